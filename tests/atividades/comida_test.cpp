// The food step on the page double: which food goes into which slot, the drag and its cancel,
// the confirmation, the next check, and the flag that keeps the tab on the character page.
#include "atividades/comida.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atividades/apoio_atividades.hpp"
#include "atividades/status.hpp"
#include "atividades/trabalho.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using teste::MotorEmTeste;
using teste::PaginaDoPersonagem;
using teste::Resposta;
using Nomes = std::vector<std::string>;

// Options with the food step on and the chosen foods in the order that decides which one goes
// first. Everything else keeps its default.
Opcoes com_comidas(std::vector<std::string> comidas) {
  Opcoes o;
  o.comida = true;
  o.comidas = std::move(comidas);
  return o;
}

// With the page's default slots and inventory, only energy_drink fits the empty middle slot:
// power_bar is already equipped and pasta_1 fills the third slot.
const std::vector<std::string> ESCOLHIDAS{"power_bar", "energy_drink", "pasta_1"};

// The three drag calls for one food and slot, all with the same JSON value, in the order the step
// makes them.
Nomes arrasto(const std::string& comida, int slot) {
  const std::string valor = Json{{"comida", comida}, {"slot", slot}}.dump();
  return {"comida-pegar " + valor, "comida-mover " + valor, "comida-soltar " + valor};
}

// Reads the progress back from the tab's saved preferences. When they cannot be loaded it fails
// the test but still returns defaults, so the caller's checks can run.
Progresso progresso_salvo(const MotorEmTeste& m) {
  auto dados = carregar_preferencias(m.aba->pasta);
  EXPECT_TRUE(dados);
  return dados ? dados->progresso : Progresso{};
}

TEST(Comida, QualComidaEmQualSlot) {
  const std::string HA_SLOT =
      "Comida: há slot vazio, mas nenhuma das comidas escolhidas está no inventário. Não compra comida.";
  struct Caso {
    const char* nome;
    Json slots;
    Json inventario;
    std::vector<std::string> escolhidas;
    Nomes acoes;
    Nomes registro;
    std::string status;
    std::uint64_t proxima;  // after the last reading of the character page
    std::uint64_t equipadas;
  };
  // Each case sets the page's slots and inventory. proxima is 3000 ms when a food was equipped and
  // 600000 ms, the ten-minute recheck, otherwise. In the two-empty case carrot_2 is chosen first,
  // so it goes to slot 0 although coffee_1 is also in stock.
  const std::vector<Caso> casos = {
      {"o slot do meio recebe o Energético", {"power_bar", nullptr, "pasta_1"}, {"coffee_1", "energy_drink", "pasta_1"},
       ESCOLHIDAS, arrasto("energy_drink", 1),
       {"Comida: equipando Energético no slot vazio.", "Comida: Energético equipada."}, "Comida: Energético equipada.",
       3000, 1},
      {"nenhuma escolhida no inventário", {nullptr, "energy_drink", "pasta_1"}, {"coffee_1"}, ESCOLHIDAS, {}, {HA_SLOT},
       HA_SLOT, 600000, 0},
      {"três slots cheios: só o status, sem linha", {"power_bar", "energy_drink", "pasta_1"}, {"coffee_1"}, ESCOLHIDAS,
       {}, {}, "Comida: os 3 slots estão ativos.", 600000, 0},
      {"dois vazios: o primeiro; a ordem da escolha decide", {nullptr, nullptr, "pasta_1"}, {"coffee_1", "carrot_2"},
       {"carrot_2", "coffee_1"}, arrasto("carrot_2", 0),
       {"Comida: equipando Cenoura no slot vazio.", "Comida: Cenoura equipada."}, "Comida: Cenoura equipada.", 3000, 1},
      {"a escolhida já equipada passa a vez", {"power_bar", nullptr, nullptr}, {"power_bar", "coffee_1"},
       {"power_bar", "coffee_1"}, arrasto("coffee_1", 1),
       {"Comida: equipando Café no slot vazio.", "Comida: Café equipada."}, "Comida: Café equipada.", 3000, 1},
      {"slots que não são lista", "nada", {"coffee_1"}, ESCOLHIDAS, {}, {}, "Comida: os 3 slots estão ativos.", 600000, 0},
  };
  // Each case gets a fresh engine and page, so no state carries over between cases.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDoPersonagem pagina(m);
    pagina.slots = c.slots;
    pagina.inventario = c.inventario;
    auto r = executar_comida(*m.aba, com_comidas(c.escolhidas));
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_EQ(teste::acoes_feitas(m), c.acoes);
    EXPECT_EQ(m.mensagens(), c.registro);
    EXPECT_EQ(m.status(), c.status);
    const Progresso p = progresso_salvo(m);
    // The next check is counted from the clock value the page double recorded at its last
    // character reading.
    EXPECT_EQ(p.proximaComida, pagina.lida_em + c.proxima);
    EXPECT_EQ(p.comidasEquipadas, c.equipadas);
    EXPECT_EQ(m.aba->dados.travar()->progresso, p);
    // After success the character-step flag is cleared and the tab is back on the main page.
    EXPECT_FALSE(m.aba->passoPersonagem.load());
    EXPECT_EQ(teste::caminho_atual(m), "/game/godfather");
  }
}

TEST(Comida, SlotsQueNaoAparecem) {
  MotorEmTeste m;
  PaginaDoPersonagem pagina(m);
  // The slots read as null, so the step waits for them until it gives up.
  pagina.mostra_slots = false;
  ASSERT_TRUE(executar_comida(*m.aba, com_comidas(ESCOLHIDAS)));
  EXPECT_EQ(m.mensagens(), (Nomes{"Comida: os slots não apareceram no personagem. Nova verificação em 10 minutos."}));
  // The wait gave up 15 s after it began, one poll after its last reading.
  EXPECT_EQ(progresso_salvo(m).proximaComida, pagina.lida_em + 250 + 600000);
  // The waits recorded by the engine's time double add up to at least the 15 s the step waited.
  EXPECT_GE(m.tempo.total(), 15s);
  EXPECT_TRUE(teste::acoes_feitas(m).empty());
  EXPECT_EQ(teste::caminho_atual(m), "/game/godfather");
}

TEST(Comida, ArrastoQueNaoSegue) {
  // A call answered otherwise than true: the held item goes back first, then the message. The
  // pauses follow only the calls answered true.
  const std::string valor = Json{{"comida", "energy_drink"}, {"slot", 1}}.dump();
  struct Caso {
    const char* tipo;
    Resposta resposta;
    Nomes acoes;
    std::vector<std::chrono::milliseconds> pausas;
  };
  // Each case fails at one drag call, so the calls run up to the failing one and then comes the
  // cancel. Pauses of 250 ms after pegar and 400 ms after mover come only before the later calls.
  const std::vector<Caso> casos = {
      {"comida-pegar", Resposta::valor(false), {"comida-pegar " + valor, "comida-cancelar null"}, {}},
      {"comida-mover", Resposta::valor(false),
       {"comida-pegar " + valor, "comida-mover " + valor, "comida-cancelar null"}, {250ms}},
      {"comida-soltar", Resposta::valor("interrompida"),
       {"comida-pegar " + valor, "comida-mover " + valor, "comida-soltar " + valor, "comida-cancelar null"},
       {250ms, 400ms}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    MotorEmTeste m;
    PaginaDoPersonagem pagina(m);
    pagina.respostas_arrasto.emplace(c.tipo, c.resposta);
    std::size_t linhas_ao_cancelar = 0;
    std::vector<std::chrono::milliseconds> pausas_ao_cancelar;
    // Wraps the page's responder so that, when the cancel arrives, it snapshots the log and the
    // waits so far and then passes the call on.
    auto jogo = m.jogo.responder;
    m.jogo.responder = [&](const teste::Chamada& ch) {
      if (ch.tipo() == "comida-cancelar") {
        linhas_ao_cancelar = m.mensagens().size();
        pausas_ao_cancelar = m.tempo.esperas();
      }
      return jogo(ch);
    };
    ASSERT_TRUE(executar_comida(*m.aba, com_comidas(ESCOLHIDAS)));
    EXPECT_EQ(teste::acoes_feitas(m), c.acoes);
    EXPECT_EQ(m.mensagens(), (Nomes{"Comida: equipando Energético no slot vazio.",
                                    "Comida: o arrasto de Energético não pôde seguir com segurança. Nova verificação "
                                    "em 10 minutos."}));
    // Only the equipping line exists when the cancel arrives, which shows the failure message is
    // logged after the item goes back.
    EXPECT_EQ(linhas_ao_cancelar, 1u);
    // The calls go straight to the library: no guard reading and no action pause between them.
    ASSERT_GE(pausas_ao_cancelar.size(), c.pausas.size());
    // The trailing waits before the cancel must be exactly the drag's own pauses.
    EXPECT_EQ(std::vector(pausas_ao_cancelar.end() - static_cast<std::ptrdiff_t>(c.pausas.size()),
                          pausas_ao_cancelar.end()),
              c.pausas);
    std::uint64_t pausado = 0;
    for (auto p : c.pausas) pausado += static_cast<std::uint64_t>(p.count());
    const Progresso p = progresso_salvo(m);
    // For example, a failing soltar gives 250 + 400 = 650 ms of pauses, so the next check is
    // lida_em + 650 + 600000.
    EXPECT_EQ(p.proximaComida, pagina.lida_em + pausado + 600000);
    EXPECT_EQ(p.comidasEquipadas, 0u);
    EXPECT_FALSE(m.aba->passoPersonagem.load());
  }
}

TEST(Comida, ChamadaQueFalhaTerminaOPassoSemCancelar) {
  MotorEmTeste m;
  PaginaDoPersonagem pagina(m);
  // A thrown error, unlike an answer other than true, ends the step with that error and makes no
  // cancel call.
  pagina.respostas_arrasto.emplace("comida-mover", Resposta::lancar("drag lost"));
  auto r = executar_comida(*m.aba, com_comidas(ESCOLHIDAS));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "drag lost");
  const Nomes acoes = teste::acoes_feitas(m);
  // Only pegar and mover were called.
  ASSERT_EQ(acoes.size(), 2u);
  EXPECT_EQ(acoes.back().substr(0, 12), "comida-mover");
  // Nothing was scheduled, so proximaComida stays 0.
  EXPECT_EQ(m.aba->dados.travar()->progresso.proximaComida, 0u);
  EXPECT_FALSE(m.aba->passoPersonagem.load());
  // After an error the tab stays where the step left it.
  EXPECT_EQ(teste::caminho_atual(m), "/game/character");
}

TEST(Comida, SlotNaoConfirmado) {
  const std::string NAO_CONFIRMOU =
      "Comida: o jogo não confirmou Energético no slot. Confira o personagem; nova verificação em 10 minutos.";
  {
    SCOPED_TRACE("o slot segue vazio por 10 s");
    MotorEmTeste m;
    PaginaDoPersonagem pagina(m);
    // The drop leaves the slot empty, so the confirmation wait runs out.
    pagina.soltar_preenche = false;
    ASSERT_TRUE(executar_comida(*m.aba, com_comidas(ESCOLHIDAS)));
    EXPECT_EQ(m.mensagens().back(), NAO_CONFIRMOU);
    const Progresso p = progresso_salvo(m);
    // As with slots that never appear, the step gives up one 250 ms poll after the last reading.
    EXPECT_EQ(p.proximaComida, pagina.lida_em + 250 + 600000);
    EXPECT_EQ(p.comidasEquipadas, 0u);
    EXPECT_EQ(teste::caminho_atual(m), "/game/godfather");
  }
  {
    SCOPED_TRACE("parada durante a confirmação: o erro da espera fica de lado");
    MotorEmTeste m;
    PaginaDoPersonagem pagina(m);
    pagina.soltar_preenche = false;
    bool soltou = false;
    auto jogo = m.jogo.responder;
    m.jogo.responder = [&](const teste::Chamada& ch) {
      soltou = soltou || ch.tipo() == "comida-soltar";
      return jogo(ch);
    };
    // Once the drop has been sent, each wait turns the tab inactive, which stops the run during
    // the confirmation.
    m.tempo.durante_espera = [&](auto) {
      if (soltou) m.aba->definir_ativo(false);
    };
    auto r = executar_comida(*m.aba, com_comidas(ESCOLHIDAS));
    EXPECT_EQ(m.mensagens().back(), NAO_CONFIRMOU);
    // The message is still shown and the schedule still saved, with the next check counted from
    // the last reading.
    EXPECT_EQ(progresso_salvo(m).proximaComida, pagina.lida_em + 600000);
    // The way home then finds the run stopped.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), "interrompido");
    // The flag is cleared even when the step returns an error.
    EXPECT_FALSE(m.aba->passoPersonagem.load());
  }
}

TEST(Comida, AgendarSalvaAntesDeMostrar) {
  // The three schedules of the character's activities: saved under the lock, then reported; a
  // save that fails shows nothing.
  struct Caso {
    const char* nome;
    std::function<Resultado<void>(ContextoAba&)> agendar;
    // The Progresso field that this schedule sets.
    std::uint64_t Progresso::*campo;
    std::uint64_t atraso;
    bool com_registro;
  };
  // The delays are 600000 ms for food, 60000 ms for Status and 1800000 ms for work. The work delay
  // is chosen by adiar_trabalho itself, since the call passes none.
  const std::vector<Caso> casos = {
      {"comida com linha", [](ContextoAba& a) { return agendar_comida(a, "m", 600000, true); }, &Progresso::proximaComida,
       600000, true},
      {"comida sem linha", [](ContextoAba& a) { return agendar_comida(a, "m", 600000, false); },
       &Progresso::proximaComida, 600000, false},
      {"status", [](ContextoAba& a) { return agendar_status(a, "m", 60000); }, &Progresso::proximoStatus, 60000, true},
      {"trabalho", [](ContextoAba& a) { return adiar_trabalho(a, "m"); }, &Progresso::proximoTrabalho, 1800000, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    const std::uint64_t agora = m.amb.relogio.agora_ms();
    ASSERT_TRUE(c.agendar(*m.aba));
    EXPECT_EQ(progresso_salvo(m).*c.campo, agora + c.atraso);
    EXPECT_EQ(m.status(), "m");
    // Only the food schedule can skip the log line.
    EXPECT_EQ(m.mensagens(), c.com_registro ? Nomes{"m"} : Nomes{});

    MotorEmTeste falha;
    // A second engine whose profile folder is replaced by a regular file, so the save fails.
    std::filesystem::remove_all(falha.aba->pasta);
    {  // a regular file where the profile folder should be: the save cannot happen
      std::FILE* f = std::fopen(falha.aba->pasta.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    const std::string antes = falha.status();
    EXPECT_FALSE(c.agendar(*falha.aba));
    // A failed save changes neither the status nor the log.
    EXPECT_EQ(falha.status(), antes);
    EXPECT_TRUE(falha.mensagens().empty());
  }
}

}  // namespace
}  // namespace velk
