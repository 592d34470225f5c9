// The missions step and the energy re-buy against the mock game page in a real view, as the
// verification mode runs them: a tab of the real shell whose game view is created in a
// "principal" realized but never shown, taken by the test as a scenario takes it (`ocupada` and
// `ativo` set, so no page task touches the page). The page's own state is set by scripts, as
// the scenarios set it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "apoio/janelas.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_aba_real.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/ciclo.hpp"
#include "motor/guarda.hpp"
#include "motor/missoes.hpp"
#include "motor/ponte.hpp"
#include "motor/recompra.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Nomes = std::vector<std::string>;

// PAGO is the log line for a paid drink and REPOSTA the one once the energy is back; the tests
// compare whole log sequences against these exact texts.
const char* const PAGO = "Comprando +20 de energia por 125 de ouro.";
const char* const REPOSTA = "Energia reposta. Comparando as ofertas novamente.";

// Each test gets its own real tab. The tab is only taken once its game view exists and the mock
// page has finished loading with its scripts defined. It is then marked busy and active, missions
// are switched on, and re-buying is allowed up to 3 times.
class MissoesReais : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(real.abrir());
    aba = real.aba;
    auto rotulo = aba->jogo.esperar(30s);
    ASSERT_TRUE(rotulo);
    // The wait requires `menu` to be a function, so the page helpers the tests call, such as
    // `barra` and `lutaFinal`, are in place before any script runs.
    ASSERT_TRUE(teste::esperar_verdadeiro(*rotulo, "document.readyState==='complete'&&typeof menu==='function'"));
    aba->ocupada.store(true);
    aba->definir_ativo(true);
    aba->situacao.travar()->missoesAtivas = true;
    opcoes.recomprar = true;
    opcoes.maxRecompras = 3;
  }

  // Runs a page script that answers true.
  void rodar(const std::string& script) {
    // The script is wrapped in a function that returns true, so any statement list gives a boolean
    // answer. A script that throws comes back as an error, and its message is printed.
    auto r = avaliar_script(*aba, "(()=>{" + script + ";return true;})()");
    ASSERT_TRUE(r) << r.error().mensagem();
    ASSERT_EQ(*r, true);
  }
  Json sessao(const std::string& chave) {
    // A key that was never set reads as JSON null. A failed evaluation gives "<falha>", which
    // matches no expected value.
    return avaliar_script(*aba, "sessionStorage.getItem('" + chave + "')").value_or("<falha>");
  }
  Nomes mensagens() { return teste::mensagens_da_aba(*aba); }
  Progresso progresso() { return aba->dados.travar()->progresso; }

  teste::AbaReal real;  // closes the tab and its window at the end
  std::shared_ptr<ContextoAba> aba;
  Opcoes opcoes;
};

TEST_F(MissoesReais, MissaoIniciadaDepoisDeUmDrinkPago) {
  // The energy is set to 0 and the top bar redrawn, so the first missions step finds nothing to
  // spend.
  rodar("energia=0;barra()");
  // The first step finds the energy short by 1 and buys a drink. The page's paid counter goes to
  // 1, but no mission starts yet.
  ASSERT_TRUE(executar_missoes(*aba, opcoes)) << mensagens().back();
  EXPECT_EQ(aba->situacao.travar()->energiaNecessaria, 1);
  EXPECT_EQ(sessao("pagos"), "1");
  // The second step starts the best offer with the refilled energy. The rates in the log are per
  // unit of energy, and the offer costs 1, so they come out as 12 EXP and 100 money.
  ASSERT_TRUE(executar_missoes(*aba, opcoes)) << mensagens().back();
  EXPECT_EQ(mensagens(), (Nomes{PAGO, REPOSTA, "Iniciando sean: 12.00 EXP/energia, 100.00 dinheiro/energia, 1min."}));
  const Progresso p = progresso();
  EXPECT_EQ(p.recompras, 1u);
  EXPECT_EQ(p.ouroGasto, 125u);
  EXPECT_EQ(p.energiaGasta, 1);
  EXPECT_EQ(aba->situacao.travar()->xpMissao, 12);
  auto leitura = garantir_pagina(*aba);
  ASSERT_TRUE(leitura) << leitura.error().mensagem();
  EXPECT_EQ((*leitura)["esperando"], true);
  // The drink gave 20 energy and the mission took 1, which leaves "19" on the bar while the
  // mission runs.
  EXPECT_EQ((*leitura)["energia"], "19");
}

TEST_F(MissoesReais, DrinkDaFamiliaACustoZero) {
  // With the `familia` flag the page offers the free family drink, which the re-buy takes before
  // paying.
  rodar("energia=0;barra();sessionStorage.setItem('familia','1')");
  ASSERT_TRUE(repor_energia(*aba, opcoes, std::nullopt)) << mensagens().back();
  EXPECT_EQ(mensagens(), (Nomes{"Tomando o drink grátis da família: +20 de energia.", REPOSTA}));
  EXPECT_EQ(sessao("familiaUsada"), "1");
  // No paid drink was made. A free drink still counts as a re-buy, at 0 gold.
  EXPECT_EQ(sessao("pagos"), nullptr);
  EXPECT_EQ(progresso().recompras, 1u);
  EXPECT_EQ(progresso().ouroGasto, 0u);
}

TEST_F(MissoesReais, CompraEngolidaAcertadaNaRecompraSeguinte) {
  // With `compraFalha` the page takes the purchase but never confirms it. The gold is counted, and
  // the drink stays pending as the pair {0, 125}.
  rodar("energia=0;barra();sessionStorage.setItem('compraFalha','1')");
  ASSERT_TRUE(repor_energia(*aba, opcoes, std::nullopt)) << mensagens().back();
  EXPECT_EQ(mensagens(), (Nomes{PAGO, fmt::format(fmt::runtime(TEXTO_DRINK_SEM_CONFIRMACAO), 1)}));
  EXPECT_EQ(progresso().recompras, 1u);
  EXPECT_EQ(progresso().ouroGasto, 125u);
  EXPECT_EQ(aba->situacao.travar()->bebidaPendente, (std::pair<std::uint64_t, std::uint64_t>{0, 125}));

  // The next re-buy reads the game's drink counter as 0 against the 1 it had recorded, then buys
  // again. The totals end at one re-buy and 125 gold, and the pending drink and unconfirmed count
  // are cleared.
  ASSERT_TRUE(repor_energia(*aba, opcoes, std::nullopt)) << mensagens().back();
  const Nomes todas = mensagens();
  // The first two messages belong to the first re-buy.
  EXPECT_EQ(Nomes(todas.begin() + 2, todas.end()),
            (Nomes{"Drinks hoje pelo jogo: 0 (o contador estava em 1).", PAGO, REPOSTA}));
  EXPECT_EQ(progresso().recompras, 1u);
  EXPECT_EQ(progresso().ouroGasto, 125u);
  EXPECT_EQ(sessao("pagos"), "1");
  auto s = aba->situacao.travar();
  EXPECT_FALSE(s->bebidaPendente);
  EXPECT_EQ(s->bebidasNaoConfirmadas, 0u);
}

TEST_F(MissoesReais, OuroInsuficienteDesfazNaHora) {
  // With `semOuro` the page answers the purchase with an insufficient-gold notice.
  rodar("energia=0;barra();sessionStorage.setItem('semOuro','1')");
  ASSERT_TRUE(repor_energia(*aba, opcoes, std::nullopt)) << mensagens().back();
  const Nomes todas = mensagens();
  // There are exactly three lines: the attempt, the notice closed, and the missions left waiting
  // for natural regeneration.
  ASSERT_EQ(todas.size(), 3u);
  EXPECT_EQ(todas[0], PAGO);
  EXPECT_TRUE(todas[1].starts_with("Fechando notificação: Close (Insufficient gold")) << todas[1];
  EXPECT_TRUE(todas[2].starts_with("Missões aguardando a energia regenerar: " + std::string(MOTIVO_AVISO_SEM_OURO)))
      << todas[2];
  // The failed purchase is not counted, and the page records that its dialog was closed through
  // the "Close" button.
  EXPECT_EQ(progresso().recompras, 0u);
  EXPECT_EQ(progresso().ouroGasto, 0u);
  EXPECT_EQ(sessao("botao:Insufficient gold"), "Close");
  auto leitura = garantir_pagina(*aba);
  ASSERT_TRUE(leitura) << leitura.error().mensagem();
  // No drink dialog is left open on the page.
  EXPECT_EQ((*leitura)["bebida"], nullptr);
}

TEST_F(MissoesReais, LutaFinalBloqueadaCompradaPeloTalkTo) {
  // This sets up a final fight blocked for lack of energy, which the page offers to unlock through
  // its talk-to link.
  rodar("energia=0;barra();sessionStorage.setItem('finalSemEnergia','1');lutaFinal()");
  auto bloqueada = garantir_pagina(*aba);
  ASSERT_TRUE(bloqueada) << bloqueada.error().mensagem();
  ASSERT_EQ((*bloqueada)["finalBloqueado"], true);
  ASSERT_TRUE((*bloqueada)["falarNpc"].is_string());
  // The page's `falarNpc` value is passed through, so the drink is bought from that link instead
  // of the usual path.
  ASSERT_TRUE(repor_energia(*aba, opcoes, (*bloqueada)["falarNpc"].get<std::string>())) << mensagens().back();
  EXPECT_EQ(mensagens(), (Nomes{PAGO, REPOSTA}));
  EXPECT_EQ(sessao("pagos"), "1");
  // Close went back to the fight, which the drink unlocked.
  auto depois = garantir_pagina(*aba);
  ASSERT_TRUE(depois) << depois.error().mensagem();
  EXPECT_EQ((*depois)["final"], true);
  EXPECT_EQ((*depois)["finalBloqueado"], false);
}

// A reload in the middle of the final fight shows the fight again, and the cycle finishes it.
TEST_F(MissoesReais, LutaFinalRecarregadaTerminaNoCiclo) {
  // This opens the final fight's duel page.
  rodar("lutaFinal();document.querySelector('a[href=\"/game/godfather/duel\"]').click()");
  // `__antes` marks the old document. The reload is scheduled with a timer so that this script
  // returns its answer first.
  rodar("window.__antes=true;setTimeout(()=>location.reload(),0)");
  ASSERT_TRUE(teste::esperar_que([&] {
    // The new document is recognised by the missing marker, a finished load and the duel path.
    auto r = avaliar_script(*aba, "!window.__antes&&document.readyState==='complete'&&location.pathname");
    return r && *r == "/game/godfather/duel";
  }));
  std::uint64_t ultimaEtapa = relogio_do_sistema().agora_ms();
  // Up to 3 cycles run, stopping as soon as a mission is counted as done.
  for (int i = 0; i < 3 && progresso().concluidas == 0; ++i) {
    auto r = executar_ciclo(*aba, opcoes, ultimaEtapa, PassosDoCiclo{});
    ASSERT_TRUE(r) << r.error().mensagem();
  }
  EXPECT_EQ(progresso().concluidas, 1u);
  EXPECT_EQ(avaliar_script(*aba, "location.pathname").value_or("<falha>"), "/game/godfather");
}

TEST_F(MissoesReais, ContaEmMiamiPausaAsMissoes) {
  // The page library knows the characters of the other cities.
  auto imagens = [](const Nomes& nomes) {
    std::string s = "area.replaceChildren(";
    for (const auto& n : nomes)
      s += "el('img',{class:'clickable','aria-haspopup':'dialog',src:'/assets/" + n + ".svg'}),";
    return s + ")";
  };
  auto personagens = [&] {
    auto l = chamar_biblioteca(*aba, "lerPagina", Json::array());
    return l ? (*l)["personagens"] : Json("<falha>");
  };
  rodar("history.pushState({},'','/game/godfather');" +
        imagens({"little_joe-21TRv4P1", "carlos-DmlsAxCG", "isabel-0sYf2_zY", "dwayne-DxCaFyPt", "jose-C0FVChEK"}));
  // The name is cut at the first hyphen, so "mihn-bIHr-vXu" below reads as "mihn".
  EXPECT_EQ(personagens(), Json({"little_joe", "carlos", "isabel", "dwayne", "jose"}));
  rodar(imagens({"amaya-BcdkryR9", "mihn-bIHr-vXu", "katara-CEpomZpO", "mr_woo-BWquoDQ6", "akuma-04RsDVbl"}));
  EXPECT_EQ(personagens(), Json({"amaya", "mihn", "katara", "mr_woo", "akuma"}));

  // The Nova York menu while the account's city is Miami.
  rodar("menu()");
  // The account's city is Miami while the page shows the other city's menu, so the step pauses
  // missions instead of starting one.
  opcoes.cidade = "miami";
  ASSERT_TRUE(executar_missoes(*aba, opcoes));
  EXPECT_FALSE(aba->situacao.travar()->missoesAtivas);
  EXPECT_EQ(mensagens(), (Nomes{"Missões pausadas: a conta não está em Miami. Viaje no jogo ou troque a cidade no card "
                                "de Missões. Duelos e Survival continuam."}));
  auto leitura = garantir_pagina(*aba);
  ASSERT_TRUE(leitura) << leitura.error().mensagem();
  // No mission was started on the page.
  EXPECT_NE((*leitura)["start"], true);
}

}  // namespace
}  // namespace velk
