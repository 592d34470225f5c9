// The built program run as a user runs it: "--teste-local --cenario=status" under the X server
// must pass and write, in the verification root, the five readings of its money, queue and food
// cases exactly.
#include <chrono>
#include <iostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"
#include "configuracao.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(CenarioStatus, CompraStatusEComidaComoNoJogo) {
  const fs::path arquivo = fs::path(velk::config::raiz_verificacao) / "resultado-teste-velk-status.json";
  fs::remove(arquivo);

  auto e = velk::teste::executar_programa(VELK_PROGRAMA, {"--teste-local", "--cenario=status"}, 150s);
  const std::string texto = velk::teste::ler_texto(arquivo);
  const Json resultado = Json::parse(texto, nullptr, false);
  std::cout << "status: " << e.duracao.count() << " ms" << std::endl;
  EXPECT_EQ(e.status, 0) << texto << "\n" << e.erro;
  ASSERT_TRUE(resultado.is_object() && resultado["aprovado"] == true) << texto;
  EXPECT_EQ(resultado["cenario"], "status");
  EXPECT_EQ(resultado["oculta"], true);
  EXPECT_EQ(resultado["origensVerificadas"], true);
  EXPECT_EQ(resultado["detalhes"], Json::parse(R"([
    {"compras": 2, "maximo": 0, "pagina": {"attack": null, "compras": 2, "dinheiro": "200", "endurance": "12"}},
    {"compras": 1, "maximo": 1, "pagina": {"attack": null, "compras": 1, "dinheiro": "1700", "endurance": "11"}},
    {"fila": {"attack": null, "dinheiro": "200", "endurance": "11", "luck": "12"}},
    {"comida": {"equipadas": 1, "removida": null, "slots": "[\"power_bar\",\"energy_drink\",\"pasta_1\"]"}},
    {"comida": {"equipadas": 0, "removida": null, "slots": "[null,\"energy_drink\",\"pasta_1\"]"}}
  ])")) << texto;
}

}  // namespace
