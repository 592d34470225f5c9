// The built program run as a user runs it: "--teste-local --cenario=status" under the X server
// must pass and write, in the verification root, the five readings of its money, queue and food
// cases exactly.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"

namespace {

using Json = nlohmann::json;

TEST(CenarioStatus, CompraStatusEComidaComoNoJogo) {
  auto c = velk::teste::rodar_cenario("status");
  ASSERT_TRUE(c.aprovado());
  Json& resultado = c.resultado;
  EXPECT_EQ(resultado["origensVerificadas"], true);
  EXPECT_EQ(resultado["detalhes"], Json::parse(R"([
    {"compras": 2, "maximo": 0, "pagina": {"attack": null, "compras": 2, "dinheiro": "200", "endurance": "12"}},
    {"compras": 1, "maximo": 1, "pagina": {"attack": null, "compras": 1, "dinheiro": "1700", "endurance": "11"}},
    {"fila": {"attack": null, "dinheiro": "200", "endurance": "11", "luck": "12"}},
    {"comida": {"equipadas": 1, "removida": null, "slots": "[\"power_bar\",\"energy_drink\",\"pasta_1\"]"}},
    {"comida": {"equipadas": 0, "removida": null, "slots": "[null,\"energy_drink\",\"pasta_1\"]"}}
  ])")) << c.texto;
}

}  // namespace
