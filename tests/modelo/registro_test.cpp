/*
 * Tests the tab register kept in abas.json: carregar_registro gives the defaults when there is no
 * file and creates nothing, salvar_registro must write text equal to the golden files byte for
 * byte, and loading checks the tab ids and repairs the active tab. pasta_do_perfil is checked for
 * where each tab's profile folder lies.
 */
#include "modelo/registro.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk {
namespace {

using teste::escrever;
using teste::ler;
using teste::PastaTemporaria;
namespace fs = std::filesystem;

fs::path golden(std::string_view nome) { return fs::path(VELK_FONTES) / "tests/modelo/golden" / nome; }

TEST(Registro, PadraoSemArquivoENadaCriado) {
  PastaTemporaria tmp;
  auto r = carregar_registro(tmp.caminho() / "dados");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, registro_padrao());
  EXPECT_EQ(r->ativa, "principal");
  EXPECT_EQ(r->abas.at(0), (Aba{"principal", "Conta 1", true, true}));
  EXPECT_FALSE(fs::exists(tmp.caminho() / "dados"));

  // Saving must create the missing dados folder itself, since loading created nothing.
  ASSERT_TRUE(salvar_registro(*r, tmp.caminho() / "dados"));
  EXPECT_EQ(ler(tmp.caminho() / "dados" / "abas.json"), ler(golden("abas-padrao.json")));
}

TEST(Registro, GoldenCompletoIdaEVolta) {
  PastaTemporaria tmp;
  fs::copy_file(golden("abas-completo.json"), tmp.caminho() / "abas.json");
  auto r = carregar_registro(tmp.caminho());
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_TRUE(r->painel_solto);
  EXPECT_EQ(r->largura_painel, 412.5);
  EXPECT_EQ(r->abas[0].nome, "Conta \"1\" / São Paulo\t\x01");
  // The copied file is removed first, so the comparison reads only what salvar_registro wrote.
  fs::remove(tmp.caminho() / "abas.json");
  ASSERT_TRUE(salvar_registro(*r, tmp.caminho()));
  EXPECT_EQ(ler(tmp.caminho() / "abas.json"), ler(golden("abas-completo.json")));
}

TEST(Registro, CarregamentoChecaIdsEReparaAtiva) {
  auto aba = [](std::string id, bool aberta = true) {
    return "{\"id\":\"" + id + "\",\"nome\":\"n\",\"aberta\":" + (aberta ? "true" : "false") + "}";
  };
  std::string id80(80, 'a'), id81(81, 'a');
  struct Caso {
    std::string texto;
    std::string resultado;  // the error, or the active tab after the load ("-" for null)
  } casos[] = {
      {"{\"abas\":[]}", "-"},
      {"{}", "missing field `abas` at line 1 column 2"},
      {"{\"abas\":[" + aba(id80) + "]}", id80},
      {"{\"abas\":[" + aba(id81) + "]}", "Registro de abas inválido."},
      {"{\"abas\":[" + aba("") + "]}", "Registro de abas inválido."},
      {"{\"abas\":[" + aba("a_b") + "]}", "Registro de abas inválido."},
      {"{\"abas\":[" + aba("a.b") + "]}", "Registro de abas inválido."},
      {"{\"abas\":[" + aba("a b") + "]}", "Registro de abas inválido."},
      {"{\"abas\":[" + aba("açaí") + "]}", "Registro de abas inválido."},
      {"{\"abas\":[" + aba("x") + "," + aba("x") + "]}", "Registro de abas inválido."},
      {"{\"ativa\":\"X\",\"abas\":[" + aba("x") + "," + aba("X") + "]}", "X"},
      {"{\"ativa\":\"um\",\"abas\":[" + aba("um", false) + "," + aba("dois") + "," + aba("tres") + "]}", "dois"},
      {"{\"ativa\":\"nada\",\"abas\":[" + aba("um", false) + "," + aba("dois") + "," + aba("tres") + "]}", "dois"},
      {"{\"ativa\":null,\"abas\":[" + aba("um", false) + "," + aba("dois") + "," + aba("tres") + "]}", "dois"},
      {"{\"ativa\":\"um\",\"abas\":[" + aba("um", false) + "]}", "-"},
      {"[null,[[\"a\",\"n\",true]]]", "a"},
      {"[null,[[\"a\",\"n\"]]]", "invalid length 2, expected struct Aba with 4 elements at line 1 column 16"},
      {"[\"a\"]", "invalid length 1, expected struct Registro with 6 elements at line 1 column 5"},
      {"{\"abas\":[{\"id\":\"a\",\"nome\":\"n\"}]}", "missing field `aberta` at line 1 column 30"},
  };
  // An id must have 1 to 80 characters, and '_', '.', space, non-ASCII letters and a repeated id
  // are refused, but ids that differ only in case count as different. A missing, unknown, null or
  // closed active tab becomes the first open tab, or null when no tab is open. In the array form a
  // tab needs its first three fields and the register its first two.
  for (const auto& c : casos) {
    PastaTemporaria tmp;
    escrever(tmp.caminho() / "abas.json", c.texto);
    auto r = carregar_registro(tmp.caminho());
    std::string obtido = !r ? r.error().mensagem() : r->ativa.value_or("-");
    EXPECT_EQ(obtido, c.resultado) << c.texto;
  }

  PastaTemporaria tmp;
  // Unknown keys are skipped, and the fields left out take the defaults checked below.
  escrever(tmp.caminho() / "abas.json", "{\"abas\":[{\"id\":\"a\",\"nome\":\"n\",\"aberta\":true,\"x\":[1]}]}");
  auto r = carregar_registro(tmp.caminho());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->abas[0].legada);
  EXPECT_EQ(r->largura_painel, 380.0);
  EXPECT_EQ(r->zoom_jogo, 1.0);
  EXPECT_EQ(r->idioma, "en");
  EXPECT_FALSE(r->painel_solto);
}

TEST(Registro, PastaDoPerfil) {
  fs::path raiz = "/dados";
  std::vector<Aba> legada{{"principal", "a", true, true}, {"outra", "b", true, true}};
  std::vector<Aba> nova{{"principal", "a", true, false}};
  // Only "principal" whose fourth field is true keeps the root itself; other tabs get perfis/<id>,
  // and an id matching no tab, including one differing only in case, is an error.
  EXPECT_EQ(pasta_do_perfil(raiz, legada, "principal").value(), raiz);
  EXPECT_EQ(pasta_do_perfil(raiz, nova, "principal").value(), raiz / "perfis" / "principal");
  EXPECT_EQ(pasta_do_perfil(raiz, legada, "outra").value(), raiz / "perfis" / "outra");
  EXPECT_EQ(pasta_do_perfil(raiz, legada, "Outra").error().mensagem(), "Aba não encontrada");
}

}  // namespace
}  // namespace velk
