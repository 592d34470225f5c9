// The checks of the "status" scenario against the page readings it takes: each case's expected
// reading passes, any wrong field fails with the case's sentence, and the food setup script puts
// the row's texts in as string literals.
#include <gtest/gtest.h>

#include "verificacao/status.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;

// Builds the reading a right purchase leaves: the row's money, endurance and purchase count, with
// attack null because it was not bought.
Json leitura_dinheiro(const CasoDinheiro& caso) {
  return Json{{"dinheiro", caso.dinheiro}, {"endurance", caso.endurance}, {"attack", nullptr}, {"compras", caso.compras}};
}

TEST(CenarioStatus, CompraConfereCadaCasoDaTabela) {
  for (const CasoDinheiro& caso : CASOS_DINHEIRO)
    EXPECT_TRUE(conferir_compra_status(caso, leitura_dinheiro(caso), "ok")) << caso.maximo;
}

TEST(CenarioStatus, CompraErradaFalhaComOMaximoDoCaso) {
  const CasoDinheiro& caso = CASOS_DINHEIRO[1];
  // A row whose expected purchases were changed: the page bought one, the row wants two.
  CasoDinheiro alterado = caso;
  alterado.compras = 2;
  // The reading is the unchanged row's (one purchase), checked against the altered row that wants
  // two.
  auto r = conferir_compra_status(alterado, leitura_dinheiro(caso), "Status: +1 em Endurance, agora 11.");
  ASSERT_FALSE(r);
  // The message carries the row's maximum, the reading dumped with sorted keys, " · ", and the
  // page's message in quotes.
  EXPECT_EQ(r.error().mensagem(),
            "Compra de status incorreta (máximo 1): {\"attack\":null,\"compras\":1,\"dinheiro\":\"1700\","
            "\"endurance\":\"11\"} · \"Status: +1 em Endurance, agora 11.\"");

  struct Caso {
    const char* quando;
    const char* chave;
    Json valor;
  };
  const Caso casos[] = {
      {"outro dinheiro", "dinheiro", "3200"},
      {"dinheiro como número", "dinheiro", 1700},
      {"outro valor de endurance", "endurance", "12"},
      {"attack comprado", "attack", "11"},
      {"compras fracionárias", "compras", 1.5},
      {"compras negativas", "compras", -1},
      {"compras como texto", "compras", "1"},
  };
  // Each case changes one field, and the value's type matters: 1700 as a number, 1.5, -1 and "1"
  // as text all fail, just as wrong values do.
  for (const auto& c : casos) {
    Json leitura = leitura_dinheiro(caso);
    leitura[c.chave] = c.valor;
    EXPECT_FALSE(conferir_compra_status(caso, leitura, nullptr)) << c.quando;
  }
  Json sem_compras = leitura_dinheiro(caso);
  sem_compras.erase("compras");
  // A reading missing the count fails, and so does a null reading.
  EXPECT_FALSE(conferir_compra_status(caso, sem_compras, nullptr));
  EXPECT_FALSE(conferir_compra_status(caso, nullptr, nullptr));
}

TEST(CenarioStatus, FilaConfereLeituraEContagens) {
  const Json leitura{{"dinheiro", "200"}, {"endurance", "11"}, {"luck", "12"}, {"attack", nullptr}};
  // The counts give how many of each attribute were bought; this pair agrees with the reading
  // above.
  const Json contagens = Json::parse(R"({"endurance":1,"luck":2})");
  EXPECT_TRUE(conferir_fila_status(leitura, contagens));

  // Endurance bought past its quantity of one.
  auto r = conferir_fila_status(Json{{"dinheiro", "200"}, {"endurance", "12"}, {"luck", "11"}, {"attack", nullptr}},
                                Json::parse(R"({"endurance":2,"luck":1})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(),
            "A fila do Status não respeitou a prioridade: {\"attack\":null,\"dinheiro\":\"200\",\"endurance\":\"12\","
            "\"luck\":\"11\"} · {\"endurance\":2,\"luck\":1}");

  EXPECT_FALSE(conferir_fila_status(leitura, Json::parse(R"({"endurance":1})")));
  // Counts must match exactly and in kind: a missing luck, 2.0 where 2 is expected, and null
  // counts all fail.
  EXPECT_FALSE(conferir_fila_status(leitura, Json::parse(R"({"endurance":1,"luck":2.0})")));
  EXPECT_FALSE(conferir_fila_status(leitura, nullptr));
  Json com_attack = leitura;
  com_attack["attack"] = "11";
  // Any attack value in the reading fails the queue check.
  EXPECT_FALSE(conferir_fila_status(com_attack, contagens));
}

TEST(CenarioStatus, ComidaConfereSlotsEContagem) {
  for (const CasoComida& caso : CASOS_COMIDA) {
    // A right reading shows the row's expected slots, its equipped count and nothing removed.
    const Json leitura{{"slots", caso.slots_esperados}, {"equipadas", caso.equipadas}, {"removida", nullptr}};
    EXPECT_TRUE(conferir_comida(caso, leitura, caso.equipadas, nullptr)) << caso.slots;

    Json removida = leitura;
    removida["removida"] = "1";
    // Each row also fails when a slot was removed, or when the saved count differs from the
    // reading by one.
    EXPECT_FALSE(conferir_comida(caso, removida, caso.equipadas, nullptr)) << "um slot cheio foi clicado";
    EXPECT_FALSE(conferir_comida(caso, leitura, caso.equipadas + 1, nullptr)) << "contagem salva diferente";
  }
  const CasoComida& caso = CASOS_COMIDA[0];
  // An untouched reading keeps the row's original slots text and zero equipped; its message below
  // shows slots as a JSON-encoded string.
  const Json intocada{{"slots", caso.slots}, {"equipadas", 0}, {"removida", nullptr}};
  auto r = conferir_comida(caso, intocada, 0, "Comida: nenhuma comida escolhida disponível.");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(),
            "Comida incorreta: {\"equipadas\":0,\"removida\":null,\"slots\":\"[\\\"power_bar\\\",null,\\\"pasta_1\\\"]\"}"
            " · \"Comida: nenhuma comida escolhida disponível.\"");
}

TEST(CenarioStatus, ScriptDaComidaPoeOsTextosComoLiterais) {
  // The row's texts are JSON-encoded into double-quoted literals, so their inner quotes are
  // escaped. The script also removes comidaRemovida and resets comidasEquipadas to '0'.
  EXPECT_EQ(script_preparar_comida(CASOS_COMIDA[1]),
            "(()=>{sessionStorage.setItem('comidaSlots',\"[null,\\\"energy_drink\\\",\\\"pasta_1\\\"]\");"
            "sessionStorage.setItem('comidaInv',\"{\\\"coffee_1\\\":5}\");sessionStorage.removeItem('comidaRemovida');"
            "sessionStorage.setItem('comidasEquipadas','0');return true;})()");
}

}  // namespace
}  // namespace velk
