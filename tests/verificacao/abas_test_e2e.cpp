// The built program run as a user runs it with "--teste-local --cenario=abas": four tabs, two
// accounts logged in and running side by side, a tab reopened, a closed account taken over and an
// account unlinked with its folder. The run must pass with the scenario's exact details.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"

namespace {

using Json = nlohmann::json;

TEST(CenarioAbas, PassaComOsDetalhesDaVerificacao) {
  auto c = velk::teste::rodar_cenario("abas");
  ASSERT_TRUE(c.aprovado());
  Json& resultado = c.resultado;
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
