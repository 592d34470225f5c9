/*
 * Tests `ChaveUsuario`, which seals and opens bytes with a key file kept in a given folder.
 * Covered here: the round trip, the private modes (0700 folder, 0600 file of 32 bytes), and the
 * key staying unchanged across seals. It also checks that altered, truncated, empty or foreign
 * sealed data is refused, and that opening never creates the key. Unsafe key files or folders are
 * refused without being replaced, eight racing first seals end with one key, and the default
 * folder follows `XDG_CONFIG_HOME` or `HOME`. Each fixture test runs in its own temporary folder.
 */
#include "plataforma/chave_usuario.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Copies the characters byte for byte, with no terminator.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string conteudo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class ChaveUsuarioTest : public ::testing::Test {
 protected:
  fs::path pasta() const { return raiz_ / "config" / "chave"; }
  fs::path arquivo() const { return pasta() / std::string(ChaveUsuario::nome_arquivo); }
  // `lstat` reports a symlink's own mode, not its target's, and the 07777 mask keeps only the
  // permission and special bits (a folder at 040700 gives 0700).
  static unsigned modo(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }

  teste::PastaTemporaria temporaria_;
  // Declared after `temporaria_`, so it binds once that folder exists.
  const fs::path& raiz_ = temporaria_.caminho();
};

TEST_F(ChaveUsuarioTest, SelaEAbreComChaveCriadaUmaVezComPermissoesPrivadas) {
  ChaveUsuario chave(pasta());
  // The empty text is included: sealing zero bytes must still open back to an empty text.
  for (std::string_view texto : {std::string_view("senha çãõ ✓ 密码"), std::string_view("")}) {
    auto selado = chave.proteger(bytes(texto));
    ASSERT_TRUE(selado) << selado.error().cadeia();
    EXPECT_EQ(std::string(selado->begin(), selado->end()).find("senha"), std::string::npos);
    auto aberto = chave.desproteger(*selado);
    ASSERT_TRUE(aberto) << aberto.error().cadeia();
    EXPECT_EQ(aberto->texto(), texto);
  }
  EXPECT_EQ(modo(pasta()), 0700u);
  EXPECT_EQ(modo(arquivo()), 0600u);
  EXPECT_EQ(fs::file_size(arquivo()), 32u);

  // The key is kept: sealing again opens with the same file, and the file never changes.
  std::string antes = conteudo(arquivo());
  auto outro = chave.proteger(bytes("x"));
  ASSERT_TRUE(outro);
  EXPECT_EQ(conteudo(arquivo()), antes);

  // Any change to the sealed bytes, header included, is refused.
  for (std::size_t i : {std::size_t{0}, std::size_t{5}, outro->size() - 1}) {
    auto alterado = *outro;
    alterado[i] ^= 1;
    EXPECT_FALSE(chave.desproteger(alterado)) << i;
  }
  // A copy one byte short and an empty input are refused too.
  EXPECT_FALSE(chave.desproteger(std::span(*outro).first(outro->size() - 1)));
  EXPECT_FALSE(chave.desproteger({}));

  // Another user's key (another folder) cannot open it.
  ChaveUsuario alheia(raiz_ / "outra");
  ASSERT_TRUE(alheia.proteger(bytes("y")));
  EXPECT_FALSE(alheia.desproteger(*outro));
}

TEST_F(ChaveUsuarioTest, AbrirNuncaCriaAChave) {
  ChaveUsuario chave(pasta());
  // A 64-byte buffer with a fixed 4-byte prefix; opening fails without creating the folder.
  std::vector<std::uint8_t> selado(64, 0);
  std::copy_n("CVK\x01", 4, selado.begin());
  auto r = chave.desproteger(selado);
  ASSERT_FALSE(r);
  EXPECT_FALSE(fs::exists(pasta()));

  // Even with the folder present and private, a failed open leaves it empty.
  fs::create_directories(pasta());
  fs::permissions(pasta(), fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_FALSE(chave.desproteger(selado));
  EXPECT_TRUE(fs::is_empty(pasta()));
}

// A key file that someone else could have planted or read is never used, and never replaced.
TEST_F(ChaveUsuarioTest, RecusaArquivoDeChaveInseguroSemSobrescrever) {
  struct Caso {
    const char* nome;
    std::function<void(const fs::path& arquivo, const fs::path& pasta)> estragar;
  };
  const Caso casos[] = {
      {"dono 65534", [](const fs::path& a, const fs::path&) { ASSERT_EQ(::chown(a.c_str(), 65534, 65534), 0); }},
      {"lido pelo grupo", [](const fs::path& a, const fs::path&) { ASSERT_EQ(::chmod(a.c_str(), 0640), 0); }},
      {"lido por outros", [](const fs::path& a, const fs::path&) { ASSERT_EQ(::chmod(a.c_str(), 0604), 0); }},
      {"link simbólico",
       [](const fs::path& a, const fs::path& p) {
         fs::rename(a, p / "real");
         fs::create_symlink(p / "real", a);
       }},
      {"tamanho errado", [](const fs::path& a, const fs::path&) { std::ofstream(a, std::ios::app) << 'x'; }},
      {"pasta de outro dono", [](const fs::path&, const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); }},
      {"pasta aberta à escrita", [](const fs::path&, const fs::path& p) { ASSERT_EQ(::chmod(p.c_str(), 0777), 0); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Removing the folder makes each case start from a freshly created key.
    fs::remove_all(pasta());
    ChaveUsuario chave(pasta());
    auto selado = chave.proteger(bytes("segredo"));
    ASSERT_TRUE(selado);
    caso.estragar(arquivo(), pasta());
    // Snapshot after spoiling, so the last check shows that neither the open nor the new seal
    // rewrote the file.
    std::string antes = conteudo(arquivo());

    auto aberto = chave.desproteger(*selado);
    EXPECT_FALSE(aberto);
    auto novo = chave.proteger(bytes("segredo"));
    EXPECT_FALSE(novo);
    EXPECT_EQ(conteudo(arquivo()), antes);
  }
}

TEST_F(ChaveUsuarioTest, OitoThreadsSelandoPelaPrimeiraVezFicamComUmaSoChave) {
  constexpr int n = 8;
  ChaveUsuario chave(pasta());
  // Each slot starts as a failure, so a thread that never ran shows "não rodou".
  std::vector<Resultado<std::vector<std::uint8_t>>> selados(n, falha("não rodou"));
  // The latch releases all eight threads together, so they race to create the key.
  std::latch largada(n);
  {
    // The jthreads join at the end of this block, before any result is read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < n; ++i)
      threads.emplace_back([&, i] {
        largada.arrive_and_wait();
        selados[i] = chave.proteger(bytes("senha " + std::to_string(i)));
      });
  }
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(selados[i]) << selados[i].error().cadeia();
    auto aberto = chave.desproteger(*selados[i]);
    ASSERT_TRUE(aberto) << aberto.error().cadeia();
    EXPECT_EQ(aberto->texto(), "senha " + std::to_string(i));
  }
  std::vector<std::string> nomes;
  // Only the key file may remain, with no leftover files from the race.
  for (const auto& e : fs::directory_iterator(pasta())) nomes.push_back(e.path().filename().string());
  EXPECT_EQ(nomes, std::vector<std::string>{std::string(ChaveUsuario::nome_arquivo)});
}

TEST(PastaChavePadrao, FicaNaConfiguracaoDoUsuario) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // `xdg` points into the environment, which the `setenv` calls below may change, so its text is
  // copied now and restored at the end.
  std::string xdg_antes = xdg ? xdg : "";
  ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(pasta_chave_padrao().value(), fs::path("/x/cfg/corvane-automation/chave"));
  ::setenv("XDG_CONFIG_HOME", "relativa", 1);  // not absolute: ignored
  const char* casa = std::getenv("HOME");
  // The fallback is checked only when `HOME` is absolute.
  if (casa && casa[0] == '/') {
    EXPECT_EQ(pasta_chave_padrao().value(), fs::path(casa) / ".config/corvane-automation/chave");
  }
  if (xdg) ::setenv("XDG_CONFIG_HOME", xdg_antes.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace velk
