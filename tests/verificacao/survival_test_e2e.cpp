// The built program run as a user runs it: "--teste-local --cenario=survival" under the X server.
// It must pass, list its 14 case rows in table order with their rounds, energy and page counters,
// and write its result document into the verification root.
#include <chrono>
#include <iostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"
#include "configuracao.hpp"
#include "verificacao/survival.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(CenarioSurvival, PassaComOsCatorzeCasosEmOrdem) {
  const fs::path arquivo = fs::path(velk::config::raiz_verificacao) / "resultado-teste-velk-survival.json";
  fs::remove(arquivo);

  auto e = velk::teste::executar_programa(VELK_PROGRAMA, {"--teste-local", "--cenario=survival"}, 150s);
  std::string texto = velk::teste::ler_texto(arquivo);
  Json resultado = Json::parse(texto, nullptr, false);
  std::cout << "survival: " << e.duracao.count() << " ms" << std::endl;
  EXPECT_EQ(e.status, 0) << texto << "\n" << e.erro;
  ASSERT_TRUE(resultado.is_object() && resultado["aprovado"] == true) << texto;
  EXPECT_EQ(resultado["cenario"], "survival");
  EXPECT_EQ(resultado["oculta"], true);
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
  ASSERT_TRUE(casos.is_array()) << texto;
  ASSERT_EQ(casos.size(), velk::CASOS_SURVIVAL.size()) << texto;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const velk::CasoSurvival& c = velk::CASOS_SURVIVAL[i];
    const Json& r = casos[i];
    // A round attacked before the step (the pending fight on screen) counts as the row's one attack.
    const Json controles{{"ataques", c.esperado}, {"ouro", nullptr}, {"resgates", c.esperado}, {"skips", 3 * c.esperado}};
    EXPECT_EQ(r, (Json{{"caso", c.nome}, {"controles", controles}, {"energia", c.gastoFinal}, {"rodadas", c.esperado}}))
        << i + 1 << ": " << r.dump();
  }
}

}  // namespace
