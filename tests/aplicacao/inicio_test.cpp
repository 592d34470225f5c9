/*
 * Exercises the start-up helpers. Command-line switches are read into Chaves only in their exact
 * lowercase form, then turned into the script line spliced into the test page. The data folder is
 * found from APPDATA, then XDG_DATA_HOME, then HOME, with the legacy folder beside it. The tests
 * also cover removing files left by an update and placing the key folder when the state is built
 * for tests.
 */
#include "aplicacao/inicio.hpp"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"

namespace velk {
namespace {

TEST(Inicio, Chaves) {
  // The first entry is the program path; the miscased, space-padded and uppercase switches and
  // --cenario=abertura2 set nothing, as the checks below show.
  std::vector<std::string> a{"/opt/corvane-automation", "--Apos-atualizar", "--apos-atualizar ", "--teste-local",
                             "--teste-recompra",        "--teste-familia",  "--TESTE-EXPIRACAO", "--cenario=abertura2"};
  Chaves c = ler_chaves(a);
  EXPECT_TRUE(c.teste_local);
  EXPECT_FALSE(c.apos_atualizar);
  EXPECT_TRUE(c.recompra);
  EXPECT_TRUE(c.familia);
  EXPECT_FALSE(c.expiracao);
  EXPECT_FALSE(c.cenario_abertura);
  // Five flags in a fixed order; the two with no switch given here stay false.
  EXPECT_EQ(linha_de_configuracao_teste(c),
            "const comRecompra=true;const comInterrupcoes=false;const comExpiracao=false;"
            "const comFalhaTemporaria=false;const comFamilia=true;");
  std::vector<std::string> b{"--teste-local", "--apos-atualizar", "--cenario=abertura"};
  EXPECT_TRUE(ler_chaves(b).apos_atualizar);
  EXPECT_TRUE(ler_chaves(b).cenario_abertura);
  // The program path counts as an argument too.
  std::vector<std::string> so_caminho{"--teste-local"};
  EXPECT_TRUE(ler_chaves(so_caminho).teste_local);

  // Every placeholder is replaced, not just the first.
  EXPECT_EQ(pagina_de_teste_servida("a/*CONFIG_TESTE*/b/*CONFIG_TESTE*/", Chaves{}),
            "a" + linha_de_configuracao_teste({}) + "b" + linha_de_configuracao_teste({}));
}

TEST(Inicio, PastaDeDados) {
  // An empty APPDATA counts as unset and falls through to XDG_DATA_HOME; with nothing set, the
  // error message is expected instead of a path.
  struct Caso {
    std::map<std::string, std::string> ambiente;
    std::string dados;  // or the error
  } casos[] = {
      {{{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/a/Pellucar Velk"},
      {{{"APPDATA", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/Pellucar Velk"},
      {{{"HOME", "/h"}}, "/h/.local/share/Pellucar Velk"},
      {{}, "APPDATA indisponível"},
  };
  for (const auto& c : casos) {
    // The lookup reads the case's map in place of the real environment and returns null for a name
    // it lacks.
    auto r = resolver_pastas([&](const char* n) -> const char* {
      auto it = c.ambiente.find(n);
      return it == c.ambiente.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(r ? r->dados.string() : r.error().mensagem(), c.dados);
    if (r) {
      // For example, /a/Pellucar Velk gives /a/Pellucar.
      EXPECT_EQ(r->legada, r->dados.parent_path() / "Pellucar");
    }
  }
}

TEST(Inicio, SobrasDeAtualizacao) {
  teste::PastaTemporaria tmp;
  auto programa = tmp.caminho() / "corvane-automation";
  for (const char* n : {"corvane-automation", "corvane-automation.novo", "corvane-automation.antigo"})
    std::ofstream(tmp.caminho() / n) << "x";
  // Only the .novo and .antigo siblings go; the program itself stays.
  apagar_sobras_de_atualizacao(programa);
  EXPECT_TRUE(std::filesystem::exists(programa));
  EXPECT_FALSE(std::filesystem::exists(tmp.caminho() / "corvane-automation.novo"));
  EXPECT_FALSE(std::filesystem::exists(tmp.caminho() / "corvane-automation.antigo"));
  apagar_sobras_de_atualizacao(programa);  // absent leftovers are no error
}

}  // namespace
}  // namespace velk

#include "aplicacao/estado_app.hpp"

namespace velk {
namespace {

TEST(Inicio, VerificacaoGuardaAChaveJuntoDasSuasPastas) {
  teste::PastaTemporaria tmp;
  // The key folder ends up as chave-teste directly in the temporary folder that holds both data
  // paths.
  auto app = criar_estado_app({tmp.caminho() / "dados-teste-velk" / "u", tmp.caminho() / "dados-teste", "http://127.0.0.1:1", true},
                              Registro{}, nullptr, nullptr);
  ASSERT_TRUE(app);
  EXPECT_EQ((*app)->chave.pasta(), tmp.caminho() / "chave-teste");
}

}  // namespace
}  // namespace velk
