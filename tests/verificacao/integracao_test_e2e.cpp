// The built program run as a user runs it: "--teste-local" with the default scenario, under the X
// server, with no page switch, with the re-buy, with the re-buy and four disturbances, and with all
// five disturbances of the mock page.
// Each run must pass and write its result document into the verification root.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"
#include "configuracao.hpp"
#include "verificacao/primitivas.hpp"

namespace {

using Json = nlohmann::json;

// Runs the scenario with the page switches `chaves` and gives its "detalhes". The runs of this
// file write the same result document, so they run one after another.
Json rodar_integracao(const std::vector<std::string>& chaves) {
  // The older edition's folder holds a login sealed the old way: the run must open it.
  auto preparado = velk::teste::preparar_login_legado(velk::config::raiz_verificacao, velk::SENHA_DE_TESTE);
  EXPECT_TRUE(preparado) << (preparado ? "" : preparado.error().mensagem());

  auto c = velk::teste::rodar_cenario("integracao", chaves);
  if (!c.aprovado()) return Json::object();
  EXPECT_EQ(c.resultado["origensVerificadas"], true);
  const Json& d = c.resultado["detalhes"];
  for (const char* chave : {"login", "reset", "retomada", "senhaProtegida", "cofreElectron"})
    EXPECT_EQ(d[chave], true) << chave << ": " << c.texto;
  EXPECT_EQ(d["concluidas"], 1);
  EXPECT_EQ(d["energiaGasta"], 1);
  return d;
}

TEST(CenarioIntegracao, SemChaves) {
  Json d = rodar_integracao({});
  EXPECT_EQ(d["recompras"], 0);
  // No disturbance: no page episode happened, and the page was never reloaded by a failure.
  EXPECT_EQ(d["interrupcoes"]["policiaResolvida"], nullptr);
  EXPECT_EQ(d["interrupcoes"]["falhaTemporaria"], nullptr);
  EXPECT_EQ(d["interrupcoes"]["avisos"], 0);
}

TEST(CenarioIntegracao, ComRecompra) {
  Json d = rodar_integracao({"--teste-recompra"});
  EXPECT_EQ(d["recompras"], 1);
}

// Without the family drinks the scenario's later checks (no energy nor drink, the final fight
// without energy, work, the swallowed purchase, no gold) run after the page's disturbances.
TEST(CenarioIntegracao, ComPerturbacoesSemBebidasDaFamilia) {
  Json d = rodar_integracao({"--teste-recompra", "--teste-interrupcoes", "--teste-expiracao", "--teste-falha-temporaria"});
  EXPECT_EQ(d["recompras"], 1);
  EXPECT_EQ(d["interrupcoes"]["policiaResolvida"], "1");
  EXPECT_EQ(d["interrupcoes"]["falhaTemporaria"], "1");
}

TEST(CenarioIntegracao, ComTodasAsPerturbacoes) {
  Json d = rodar_integracao({"--teste-recompra", "--teste-interrupcoes", "--teste-expiracao", "--teste-falha-temporaria",
                             "--teste-familia"});
  EXPECT_EQ(d["recompras"], 1);
  EXPECT_EQ(d["interrupcoes"]["policiaResolvida"], "1");
  EXPECT_EQ(d["interrupcoes"]["falhaTemporaria"], "1");
}

}  // namespace
