// The built program run as a user runs it: "--teste-local --cenario=survival" under the X server.
// It must pass, list its 14 case rows in table order with their rounds, energy and page counters,
// and write its result document into the verification root.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"
#include "verificacao/survival.hpp"

namespace {

using Json = nlohmann::json;

TEST(CenarioSurvival, PassaComOsCatorzeCasosEmOrdem) {
  auto c = velk::teste::rodar_cenario("survival");
  ASSERT_TRUE(c.aprovado());
  Json& resultado = c.resultado;
  EXPECT_EQ(resultado["origensVerificadas"], true);

  const Json& d = resultado["detalhes"];
  std::vector<std::string> chaves;
  for (const auto& [chave, valor] : d.items()) chaves.push_back(chave);
  EXPECT_EQ(chaves, (std::vector<std::string>{"casos", "cidadeConferida", "cliquesValidados", "modoIndependente",
                                              "resetExclusivo", "resetPreservaIntervalo", "sequenciaContinua",
                                              "tetoAcumulado", "tetoPersistente", "vitoriaZeraSequencia"}));
  for (const auto& [chave, valor] : d.items()) {
    if (chave != "casos") {
      EXPECT_EQ(valor, true) << chave;
    }
  }

  const Json& casos = d["casos"];
  ASSERT_TRUE(casos.is_array()) << c.texto;
  ASSERT_EQ(casos.size(), velk::CASOS_SURVIVAL.size()) << c.texto;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const velk::CasoSurvival& caso = velk::CASOS_SURVIVAL[i];
    const Json& r = casos[i];
    // A round attacked before the step (the pending fight on screen) counts as the row's one attack.
    const Json controles{
        {"ataques", caso.esperado}, {"ouro", nullptr}, {"resgates", caso.esperado}, {"skips", 3 * caso.esperado}};
    EXPECT_EQ(r, (Json{{"caso", caso.nome}, {"controles", controles}, {"energia", caso.gastoFinal}, {"rodadas", caso.esperado}}))
        << i + 1 << ": " << r.dump();
  }
}

}  // namespace
