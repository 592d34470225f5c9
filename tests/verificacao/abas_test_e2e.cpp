// The built program run as a user runs it with "--teste-local --cenario=abas": four tabs, two
// accounts logged in and running side by side, a tab reopened, a closed account taken over and an
// account unlinked with its folder. The run must pass with the scenario's exact details.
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

TEST(CenarioAbas, PassaComOsDetalhesDaVerificacao) {
  const fs::path arquivo = fs::path(velk::config::raiz_verificacao) / "resultado-teste-velk-abas.json";
  fs::remove(arquivo);

  auto e = velk::teste::executar_programa(VELK_PROGRAMA, {"--teste-local", "--cenario=abas"}, 150s);
  std::string texto = velk::teste::ler_texto(arquivo);
  std::cout << "abas: " << e.duracao.count() << " ms" << std::endl;
  EXPECT_EQ(e.status, 0) << texto << "\n" << e.erro;
  Json resultado = Json::parse(texto, nullptr, false);
  ASSERT_TRUE(resultado.is_object() && resultado["aprovado"] == true) << texto;
  EXPECT_EQ(resultado["cenario"], "abas");
  EXPECT_EQ(resultado["oculta"], true);
  EXPECT_EQ(resultado["origensVerificadas"], true);
  EXPECT_EQ(resultado["detalhes"], (Json{{"concluidas", {1, 2}},
                                         {"contas", 2},
                                         {"desvinculouEApagou", true},
                                         {"logins", true},
                                         {"reaberturaPreservouDados", true},
                                         {"recuperouContaFechada", true},
                                         {"sessoesIsoladas", true}}));
}

}  // namespace
