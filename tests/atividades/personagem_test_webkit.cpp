// The food, Status and work steps on a real game view against the mock game page, called as the
// verification's scenarios call them: the tab held busy and running, the steps straight on it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apoio/janelas.hpp"
#include "atividades/comida.hpp"
#include "atividades/status.hpp"
#include "atividades/trabalho.hpp"
#include "motor/apoio_aba_real.hpp"
#include "motor/guarda.hpp"
#include "motor/ponte.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Each test gets its own AbaReal and tab. The helpers evaluate page script, read the newest log
// line and copy the saved progress.
class PersonagemReal : public ::testing::Test {
 protected:
  // Tab "a" on the mock game's main page, held as a scenario holds it before it calls a step:
  // busy (the page task stays off) and running.
  void SetUp() override {
    ASSERT_TRUE(real.abrir());
    aba = real.aba;
    // Waits up to 60 s for the game view. The returned value is what the script wait for the main
    // page runs against.
    const auto rotulo = aba->jogo.esperar(60s);
    ASSERT_TRUE(rotulo);
    ASSERT_TRUE(teste::esperar_verdadeiro(
        *rotulo, "location.pathname==='/game/godfather'&&document.readyState==='complete'", 60s));
    aba->ocupada.store(true);
    aba->definir_ativo(true);
    // Running and not loading are set together under the situation lock.
    auto s = aba->situacao.travar();
    s->executando = true;
    s->carregando = false;
  }

  // Runs an expression in the tab and returns its JSON value. On failure it flags the test and
  // returns null, so the later checks still run.
  Json pagina(const std::string& expressao) {
    auto r = avaliar_script(*aba, expressao);
    EXPECT_TRUE(r) << (r ? "" : r.error().mensagem());
    return r.value_or(Json());
  }

  std::string ultima_linha() {
    auto s = aba->situacao.travar();
    // The log holds the newest line first. Its first 9 characters are cut, leaving the message
    // text.
    return s->registro.empty() ? std::string() : s->registro.front().substr(9);
  }

  Progresso progresso() { return aba->dados.travar()->progresso; }

  teste::AbaReal real;
  std::shared_ptr<ContextoAba> aba;
};

TEST_F(PersonagemReal, ComidaNoSlotVazioENenhumaSemEstoque) {
  Opcoes o;
  o.comida = true;
  o.comidas = {"power_bar", "energy_drink", "pasta_1"};
  // Reads back the mock page's sessionStorage state: the slots, the equipped count and the removed
  // item.
  const std::string LEITURA =
      "[sessionStorage.getItem('comidaSlots'),sessionStorage.getItem('comidasEquipadas'),"
      "sessionStorage.getItem('comidaRemovida')]";
  struct Caso {
    const char* slots;
    const char* inventario;
    Json leitura;
    std::uint64_t equipadas;
    std::string linha;
  };
  const std::vector<Caso> casos = {
      {R"(["power_bar",null,"pasta_1"])", R"({"coffee_1":5,"energy_drink":2,"pasta_1":4})",
       {R"(["power_bar","energy_drink","pasta_1"])", "1", nullptr}, 1, "Comida: Energético equipada."},
      {R"([null,"energy_drink","pasta_1"])", R"({"coffee_1":5})", {R"([null,"energy_drink","pasta_1"])", "0", nullptr},
       0,
       "Comida: há slot vazio, mas nenhuma das comidas escolhidas está no inventário. Não compra comida."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.slots);
    // Before each case, seeds the mock page's slots and inventory in sessionStorage, clears any
    // removed item and zeroes the equipped count.
    pagina("(()=>{sessionStorage.setItem('comidaSlots'," + Json(c.slots).dump() + ");sessionStorage.setItem('comidaInv'," +
           Json(c.inventario).dump() +
           ");sessionStorage.removeItem('comidaRemovida');sessionStorage.setItem('comidasEquipadas','0');return true;})()");
    // The saved count is zeroed as well, so each case's count is its own.
    aba->dados.travar()->progresso.comidasEquipadas = 0;
    auto r = executar_comida(*aba, o);
    ASSERT_TRUE(r) << r.error().mensagem();
    // In the first case energy_drink fills the null middle slot and the page counts 1. In the
    // second only coffee_1 is in stock and none of the choices matches, so nothing changes.
    EXPECT_EQ(pagina(LEITURA), c.leitura);
    EXPECT_EQ(progresso().comidasEquipadas, c.equipadas);
    // Both outcomes schedule a next check.
    EXPECT_NE(progresso().proximaComida, 0u);
    EXPECT_EQ(ultima_linha(), c.linha);
    EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");
    EXPECT_FALSE(aba->passoPersonagem.load());
  }
}

TEST_F(PersonagemReal, StatusCompradoEConfirmado) {
  Opcoes o;
  o.status = true;
  o.statusMetas = {{"attack", 0, 0}, {"endurance", 1, 0}, {"luck", 0, 0}, {"toughness", 0, 0}};
  const std::string LEITURA =
      "[sessionStorage.getItem('dinheiro'),sessionStorage.getItem('attr-endurance'),Number(sessionStorage.getItem('compras'))]";
  // Seeds 3200 cash and no purchases, clears the stored endurance so the page falls back to its
  // own value, then calls the page's barra().
  pagina("(()=>{sessionStorage.setItem('dinheiro','3200');sessionStorage.setItem('compras','0');"
         "sessionStorage.removeItem('attr-endurance');barra();return true;})()");

  // Endurance 10 with the foods' 37 % shows 14, and 15 after the point.
  auto r = executar_status(*aba, o);
  ASSERT_TRUE(r) << r.error().mensagem();
  // 3200 − 1500 leaves 1700, the stored endurance is 11, and one purchase is counted.
  EXPECT_EQ(pagina(LEITURA), (Json{"1700", "11", 1}));
  EXPECT_EQ(ultima_linha(), "Status: +1 em Endurance, agora 15.");
  EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");

  // From 12 (16 shown) one point shows 18: the game rose by 2.
  pagina("(()=>{sessionStorage.setItem('attr-endurance','12');return true;})()");
  r = executar_status(*aba, o);
  ASSERT_TRUE(r) << r.error().mensagem();
  // A second 1500 leaves 200, the stored endurance is 13, and two purchases are counted.
  EXPECT_EQ(pagina(LEITURA), (Json{"200", "13", 2}));
  EXPECT_EQ(ultima_linha(), "Status: +1 comprado em Endurance; no jogo subiu +2 (bônus de comida ou itens), agora 18.");
  const Progresso p = progresso();
  // Two buys gave three points shown (1 + 2), both on endurance.
  EXPECT_EQ(p.statusComprados, 2u);
  EXPECT_EQ(p.statusPontos, 3u);
  EXPECT_EQ(p.statusPorAtributo.at("endurance"), 2u);
  EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");
  EXPECT_FALSE(aba->passoPersonagem.load());
}

TEST_F(PersonagemReal, TrabalhoEmRosaDoInicioAoPagamento) {
  Opcoes o;
  o.trabalhar = true;
  const std::string LEITURA =
      "[sessionStorage.getItem('trabalhos'),sessionStorage.getItem('saidas'),sessionStorage.getItem('trabalhando')]";

  // Starts work until the energy is back at 20. The chosen NPC, rosa, is saved under the key
  // nova-york.
  auto r = iniciar_trabalho(*aba, o, 20);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(ultima_linha(), "Trabalhando no NPC enquanto a energia volta a 20. Duelos, Status e Comida continuam.");
  EXPECT_EQ(aba->dados.travar()->npc_trabalho, (std::map<std::string, std::string>{{"nova-york", "rosa"}}));
  EXPECT_TRUE(progresso().trabalhando);
  // The mock page counts one work start, marks the work as running and has no quit yet.
  EXPECT_EQ(pagina(LEITURA), (Json{"1", nullptr, "1"}));

  // Ending the work reads the pay summary 1,350 from the mock and leaves the tab on the main page.
  r = encerrar_trabalho(*aba, o);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(ultima_linha(), "Trabalho encerrado: recebeu 1,350. Voltando às missões.");
  EXPECT_FALSE(progresso().trabalhando);
  // One quit is recorded and the working mark is cleared.
  EXPECT_EQ(pagina(LEITURA), (Json{"1", "1", nullptr}));
  EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");
}

}  // namespace
}  // namespace velk
