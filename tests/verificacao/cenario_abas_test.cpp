// The checks of the tabs scenario on what it read: the browser data kept apart, the two runs
// side by side, the closed account taken over, the unlink finished; and its fixed details.
#include <gtest/gtest.h>

#include <string>

#include "verificacao/abas.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;

// The failure text, or "" when the check passed.
std::string falha_de(const Resultado<void>& r) { return r ? "" : r.error().mensagem(); }

// Any localStorage string counts as a leak, including "" and the second account's name, while JSON
// null does not. A cookie fails only when it carries conta=primeira; for example, "x=1;
// conta=primeira" fails but "conta=segunda" and null pass.
TEST(CenarioAbas, IsolamentoSoFalhaComOValorDaPrimeiraConta) {
  const struct {
    Json local;
    Json cookies;
    std::string falha;
  } casos[] = {
      {nullptr, "", ""},
      {nullptr, "conta=segunda", ""},
      {nullptr, nullptr, ""},
      {nullptr, "x=1; conta=primeira", TEXTO_COOKIE_VAZOU},
      {"primeira", "", TEXTO_LOCAL_STORAGE_VAZOU},
      {"segunda", "", TEXTO_LOCAL_STORAGE_VAZOU},
      {"", "", TEXTO_LOCAL_STORAGE_VAZOU},
      // Both leaked: the localStorage is told first.
      {"primeira", "conta=primeira", TEXTO_LOCAL_STORAGE_VAZOU},
  };
  // Both JSON values are streamed so that a failing row can be identified.
  for (const auto& c : casos)
    EXPECT_EQ(falha_de(conferir_isolamento(c.local, c.cookies)), c.falha) << c.local << " " << c.cookies;
}

// Passes only when the first run reports 1 concluded and the second reports 2; equal counts, or an
// empty object with no count, fail.
TEST(CenarioAbas, AutomacoesEmParaleloPedemUmaEDuasMissoes) {
  const Json um{{"concluidas", 1}};
  const Json dois{{"concluidas", 2}};
  EXPECT_EQ(falha_de(conferir_automacoes(um, dois)), "");
  EXPECT_EQ(falha_de(conferir_automacoes(dois, dois)), TEXTO_AUTOMACOES_INTERFERIRAM);
  EXPECT_EQ(falha_de(conferir_automacoes(um, um)), TEXTO_AUTOMACOES_INTERFERIRAM);
  EXPECT_EQ(falha_de(conferir_automacoes(Json::object(), dois)), TEXTO_AUTOMACOES_INTERFERIRAM);
}

TEST(CenarioAbas, RecuperacaoPedeLimiteContadoresENomeDaContaFechada) {
  Registro registro;
  // This register and the arguments of the call below make the passing baseline; each later call
  // changes one thing.
  registro.abas = {Aba{"principal", "Conta 1", true, true}, Aba{"t3", "Conta 2", true, false}};
  const Json estado{{"concluidas", 2}};
  EXPECT_EQ(falha_de(conferir_recuperacao(2, estado, registro, "t2", "t3", "Conta 2")), "");

  // Each changed row alone fails the check.
  EXPECT_EQ(falha_de(conferir_recuperacao(100, estado, registro, "t2", "t3", "Conta 2")), TEXTO_CONTA_NAO_RECUPERADA);
  EXPECT_EQ(falha_de(conferir_recuperacao(2, Json{{"concluidas", 0}}, registro, "t2", "t3", "Conta 2")),
            TEXTO_CONTA_NAO_RECUPERADA);
  Registro com_a_fechada = registro;
  // The closed tab's row left in the register fails the check.
  com_a_fechada.abas.push_back(Aba{"t2", "Conta 2", false, false});
  EXPECT_EQ(falha_de(conferir_recuperacao(2, estado, com_a_fechada, "t2", "t3", "Conta 2")),
            TEXTO_CONTA_NAO_RECUPERADA);
  Registro sem_renomear = registro;
  // The taking tab keeping a name other than the closed account's fails the check.
  sem_renomear.abas[1].nome = "Conta 3";
  EXPECT_EQ(falha_de(conferir_recuperacao(2, estado, sem_renomear, "t2", "t3", "Conta 2")),
            TEXTO_CONTA_NAO_RECUPERADA);
  // A fifth argument that names no tab in the register fails as well.
  EXPECT_EQ(falha_de(conferir_recuperacao(2, estado, registro, "t2", "t4", "Conta 2")), TEXTO_CONTA_NAO_RECUPERADA);
}

TEST(CenarioAbas, DesvinculoIncompletoMostraAMensagemDoDesvinculo) {
  Registro registro;
  registro.abas = {Aba{"principal", "Conta 1", true, true}};
  const std::string mensagem = "Conta 4 saiu das contas salvas e os dados foram apagados do computador.";
  EXPECT_EQ(falha_de(conferir_desvinculo(registro, "t4", false, mensagem)), "");
  const std::string esperada =
      "Desvincular não tirou a conta da lista ou não apagou a pasta: \"Conta 4 saiu das contas salvas e os dados "
      "foram apagados do computador.\"";
  // The message is the fixed prefix followed by the given message in quotes. It appears both when
  // the third argument is true and when a t4 row remains.
  EXPECT_EQ(falha_de(conferir_desvinculo(registro, "t4", true, mensagem)), esperada);
  registro.abas.push_back(Aba{"t4", "Conta 4", false, false});
  EXPECT_EQ(falha_de(conferir_desvinculo(registro, "t4", false, mensagem)), esperada);
}

TEST(CenarioAbas, DetalhesEmOrdemDeChave) {
  // dump writes the object's keys in sorted order, so the expected string is stable.
  EXPECT_EQ(detalhes_abas().dump(),
            R"({"concluidas":[1,2],"contas":2,"desvinculouEApagou":true,"logins":true,)"
            R"("reaberturaPreservouDados":true,"recuperouContaFechada":true,"sessoesIsoladas":true})");
}

}  // namespace
}  // namespace velk
