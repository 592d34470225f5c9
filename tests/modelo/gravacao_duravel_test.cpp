// A save survives a power cut once it is reported done: the temporary file is flushed, whole,
// before it takes the target's name, and the folders it made and the rename that put the file in
// place are flushed to the disk. And nothing put at the temporary name while a save runs leads the
// write elsewhere. This program replaces the system's fsync and fdatasync with ones that record
// what they flushed, and its unlink with one that can put a link at a name right after removing it,
// as another program racing the save could.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "comum/arquivos.hpp"
#include "modelo/json.hpp"

namespace {

struct Descarga {
  std::filesystem::path caminho;
  bool temporario_ainda_la = false;  // "abas.json.tmp" beside the target, for a folder
  long long tamanho = -1;            // the bytes a regular file held when it was flushed
};

std::mutex trava_descargas;
std::vector<Descarga> descargas;

void anotar_descarga(int fd) {
  char destino[PATH_MAX] = {};
  std::string ligacao = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(ligacao.c_str(), destino, sizeof destino - 1);
  std::filesystem::path caminho = n > 0 ? std::string(destino, static_cast<std::size_t>(n)) : std::string();
  struct stat st {};
  const long long tamanho = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
  std::lock_guard t(trava_descargas);
  descargas.push_back({caminho, std::filesystem::exists(caminho / "abas.json.tmp"), tamanho});
}

// The name to put a link at once it has been removed, and where the link leads; empty: none.
std::mutex trava_plantio;
std::filesystem::path plantar_em;
std::filesystem::path destino_do_link;
bool plantado = false;

}  // namespace

extern "C" int fsync(int fd) {
  anotar_descarga(fd);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  anotar_descarga(fd);
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int unlink(const char* caminho) {
  const int r = ::unlinkat(AT_FDCWD, caminho, 0);
  const int erro = errno;
  {
    std::lock_guard t(trava_plantio);
    if (!plantar_em.empty() && plantar_em == caminho) {
      plantado = ::symlink(destino_do_link.c_str(), caminho) == 0;
      plantar_em.clear();
    }
  }
  errno = erro;
  return r;
}

namespace velk {
namespace {

std::vector<Descarga> descargas_de(const std::filesystem::path& caminho) {
  std::lock_guard t(trava_descargas);
  std::vector<Descarga> r;
  for (const auto& d : descargas)
    if (d.caminho == caminho) r.push_back(d);
  return r;
}

void esquecer_descargas() {
  std::lock_guard t(trava_descargas);
  descargas.clear();
}

TEST(GravacaoDuravel, PastasNovasEORenomeadoChegamAoDisco) {
  teste::PastaTemporaria tmp;
  const auto raiz = std::filesystem::canonical(tmp.caminho());
  const auto pasta = raiz / "dados" / "perfis";
  esquecer_descargas();
  ASSERT_TRUE(json::gravar_arquivo(pasta / "abas.json", "{}"));
  EXPECT_EQ(teste::ler(pasta / "abas.json"), "{}");

  // The file itself, whole, while it still had its temporary name: before the rename.
  auto do_arquivo = descargas_de(pasta / "abas.json.tmp");
  ASSERT_EQ(do_arquivo.size(), 1u);
  EXPECT_EQ(do_arquivo[0].tamanho, 2);
  // Each new folder's name, in the folder above it.
  EXPECT_EQ(descargas_de(raiz).size(), 1u);
  EXPECT_EQ(descargas_de(raiz / "dados").size(), 1u);
  // The file's own folder after the rename, when the temporary name is gone.
  auto na_pasta = descargas_de(pasta);
  ASSERT_EQ(na_pasta.size(), 1u);
  EXPECT_FALSE(na_pasta[0].temporario_ainda_la);

  // A save into a folder that exists flushes the file and that folder alone.
  esquecer_descargas();
  ASSERT_TRUE(json::gravar_arquivo(pasta / "abas.json", "[]"));
  EXPECT_TRUE(descargas_de(raiz).empty());
  EXPECT_TRUE(descargas_de(raiz / "dados").empty());
  EXPECT_EQ(descargas_de(pasta / "abas.json.tmp").size(), 1u);
  EXPECT_EQ(descargas_de(pasta).size(), 1u);
}

// The leftover at the temporary name is removed first; a link put there right after that removal
// is refused all the same: the save writes through it to no other file, and leaves it alone.
TEST(GravacaoDuravel, LinkPostoNoTemporarioDepoisDaRemocaoERecusado) {
  teste::PastaTemporaria tmp;
  const auto raiz = std::filesystem::canonical(tmp.caminho());
  const auto alvo = raiz / "abas.json";
  const auto temporario = raiz / "abas.json.tmp";
  const auto alheio = raiz / "alheio.txt";
  teste::escrever(alvo, "antigo");
  teste::escrever(alheio, "de outro programa");
  teste::escrever(temporario, "sobra");
  {
    std::lock_guard t(trava_plantio);
    plantar_em = temporario;
    destino_do_link = alheio;
    plantado = false;
  }
  auto r = json::gravar_arquivo(alvo, "{}");
  {
    std::lock_guard t(trava_plantio);
    ASSERT_TRUE(plantado);
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(),
            "Não foi possível gravar o arquivo " + temporario.string() + ": " + arquivo::texto_do_sistema(EEXIST));
  EXPECT_EQ(teste::ler(alheio), "de outro programa");
  EXPECT_EQ(teste::ler(alvo), "antigo");
  EXPECT_FALSE(std::filesystem::is_symlink(alvo));
  EXPECT_TRUE(std::filesystem::is_symlink(temporario));

  // The next save clears the link (the link alone) and writes.
  ASSERT_TRUE(json::gravar_arquivo(alvo, "{}"));
  EXPECT_EQ(teste::ler(alvo), "{}");
  EXPECT_EQ(teste::ler(alheio), "de outro programa");
}

}  // namespace
}  // namespace velk
