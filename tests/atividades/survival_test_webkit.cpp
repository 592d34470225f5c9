// The Survival step against the mock game page in a real game view (in a "principal" that is
// realized but never shown, as in the verification mode), called directly with the run's flags
// set, as the verification does: the page library reads the lobby, the Survival screen with the
// cost beside its button and the fight page, whose address carries a query.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/janelas.hpp"
#include "atividades/survival.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_aba_real.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/guarda.hpp"
#include "motor/ponte.hpp"
#include "motor/vista_jogo.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class SurvivalReal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(real.abrir());
    aba = real.aba;
    const auto rotulo = aba->jogo.esperar(30s);
    ASSERT_TRUE(rotulo);
    ASSERT_TRUE(teste::esperar_verdadeiro(*rotulo, "document.readyState==='complete'&&typeof telaSurvival==='function'"));
    // What the verification sets before it calls a step: the page task stays off the page.
    aba->ocupada.store(true);
    aba->definir_ativo(true);
    auto s = aba->situacao.travar();
    s->executando = true;
    s->missoesAtivas = true;
    s->survivalAtivo = true;
  }

  Json rodar(const std::string& script) {
    auto r = avaliar_script(*aba, script);
    EXPECT_TRUE(r) << r.error().mensagem();
    return r.value_or(nullptr);
  }

  // The page's Survival settings (sessionStorage texts), its counters back at zero, the given
  // energy, and the godfather menu on screen.
  void preparar_pagina(const Json& ajustes, int energia = 100) {
    rodar("(()=>{for(const [k,v] of Object.entries(" + ajustes.dump() +
          "))sessionStorage.setItem(k,v);for(const k of ['survivalAtaques','survivalResgates','survivalSkips',"
          "'entradasSurvival'])sessionStorage.setItem(k,'0');sessionStorage.removeItem('ouroSurvival');energia=" +
          std::to_string(energia) + ";barra();history.pushState({},'','/game/godfather');menu();return true;})()");
  }

  // {ataques, skips, entradas, ouro} as the page counted them.
  Json contadores() {
    return rodar(
        "({ataques:Number(sessionStorage.getItem('survivalAtaques')),skips:Number(sessionStorage.getItem('survivalSkips')),"
        "entradas:Number(sessionStorage.getItem('entradasSurvival')),ouro:sessionStorage.getItem('ouroSurvival')})");
  }

  Progresso progresso() { return aba->dados.travar()->progresso; }

  void survival(const Opcoes& opcoes = opcoes_survival()) {
    auto r = executar_survival(*aba, opcoes);
    ASSERT_TRUE(r) << r.error().mensagem();
  }

  static Opcoes opcoes_survival() {
    Opcoes o;
    o.survival = true;
    o.missoes = false;
    return o;
  }

  std::vector<std::string> registro() {
    std::vector<std::string> linhas;
    auto s = aba->situacao.travar();
    for (auto it = s->registro.rbegin(); it != s->registro.rend(); ++it) linhas.push_back(it->substr(9));
    return linhas;
  }

  teste::AbaReal real;  // closes the tab and its window at the end
  teste::VistaReal vista;
  Troca<VistaJogo> troca{real.app->entorno.vista, vista};
  std::shared_ptr<ContextoAba> aba;
};

TEST_F(SurvivalReal, RodadaGanhaFicaNaTelaETelaAbertaAtacaSemPassarPeloLobbyPago) {
  preparar_pagina({{"survivalCusto", "3"}, {"survivalPago", "0"}, {"survivalPerdeu", "0"}, {"survivalBoss", "0"},
                   {"survivalNovo", "0"}, {"survivalSemAtaque", "0"}, {"entradaAtrasada", "0"}});
  survival();
  Progresso p = progresso();
  EXPECT_EQ(p.survivalsRealizados, 1u);
  EXPECT_EQ(p.energiaGasta, 3);
  EXPECT_FALSE(p.survivalPendente);
  EXPECT_EQ(contadores(), (Json{{"ataques", 1}, {"skips", 3}, {"entradas", 1}, {"ouro", nullptr}}));
  EXPECT_EQ(caminho_da_vista(*aba), "/game/duel/survival");
  EXPECT_TRUE(aba->situacao.travar()->survivalSegue);

  // The next round of the sequence, from the screen already open, while the lobby's entry
  // would cost gold; this one is lost and the tab goes home.
  rodar("(()=>{sessionStorage.setItem('survivalPago','1');sessionStorage.setItem('survivalPerdeu','1');return true;})()");
  survival();
  p = progresso();
  EXPECT_EQ(p.survivalsRealizados, 2u);
  EXPECT_EQ(p.derrotasSurvival, 1u);
  EXPECT_EQ(p.energiaGasta, 6);
  EXPECT_EQ(contadores(), (Json{{"ataques", 2}, {"skips", 6}, {"entradas", 1}, {"ouro", nullptr}}));
  EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");
  EXPECT_FALSE(aba->situacao.travar()->survivalSegue);
  EXPECT_EQ(registro().back(), "Rodada de Survival concluída: derrota. As outras automações continuam.");
}

TEST_F(SurvivalReal, EntradaPagaAguardaAGratuidadeSemOuro) {
  preparar_pagina({{"survivalCusto", "3"}, {"survivalPago", "1"}, {"survivalPerdeu", "0"}, {"survivalBoss", "0"},
                   {"survivalNovo", "0"}, {"survivalSemAtaque", "0"}, {"entradaAtrasada", "0"}});
  const std::uint64_t antes = relogio_do_sistema().agora_ms();
  survival();
  const Progresso p = progresso();
  EXPECT_EQ(p.survivalsRealizados, 0u);
  EXPECT_EQ(p.energiaGasta, 0);
  EXPECT_GE(p.proximoSurvival, antes + 123000);  // the page shows 02:00 until the free entry
  EXPECT_EQ(contadores(), (Json{{"ataques", 0}, {"skips", 0}, {"entradas", 0}, {"ouro", nullptr}}));
  EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");
  EXPECT_EQ(registro().back(), "Survival aguardando a próxima tentativa gratuita. Não vou antecipar com ouro.");
}

TEST_F(SurvivalReal, ChefeComNovaTentativaDeCusto5ENotificacaoFechada) {
  preparar_pagina({{"survivalCusto", "5"}, {"survivalPago", "0"}, {"survivalPerdeu", "0"}, {"survivalBoss", "1"},
                   {"survivalNovo", "1"}, {"survivalSemAtaque", "0"}, {"entradaAtrasada", "0"}});
  survival();
  const Progresso p = progresso();
  EXPECT_EQ(p.survivalsRealizados, 1u);
  EXPECT_EQ(p.energiaGasta, 5);
  EXPECT_EQ(contadores(), (Json{{"ataques", 1}, {"skips", 3}, {"entradas", 1}, {"ouro", nullptr}}));
  EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");
  EXPECT_EQ(rodar("document.querySelector('[aria-modal=\"true\"]')===null"), true);
  const auto linhas = registro();
  EXPECT_NE(std::ranges::find_if(linhas, [](const std::string& l) {
              return l.starts_with("Fechando notificação: Okay (Survival - Congratulations!");
            }),
            linhas.end());
  EXPECT_NE(std::ranges::find(linhas, "Iniciando Survival gratuito: 5 de energia, dentro do orçamento."), linhas.end());
}

TEST_F(SurvivalReal, TentativaPendenteComALutaNaTelaSegueSemReservarDeNovo) {
  preparar_pagina({{"survivalCusto", "3"}, {"survivalPago", "0"}, {"survivalPerdeu", "0"}, {"survivalBoss", "0"},
                   {"survivalNovo", "0"}, {"survivalSemAtaque", "0"}, {"entradaAtrasada", "0"}});
  {
    auto dados = aba->dados.travar();
    dados->progresso.energiaGasta = 3;
    dados->progresso.survivalPendente = true;
    ASSERT_TRUE(salvar_preferencias(*dados, aba->pasta));
  }
  rodar("(()=>{telaSurvival();atacarSurvival();return true;})()");
  survival();
  const Progresso p = progresso();
  EXPECT_EQ(p.survivalsRealizados, 1u);
  EXPECT_EQ(p.energiaGasta, 3);
  EXPECT_FALSE(p.survivalPendente);
  EXPECT_EQ(contadores(), (Json{{"ataques", 1}, {"skips", 3}, {"entradas", 0}, {"ouro", nullptr}}));
  EXPECT_EQ(caminho_da_vista(*aba), "/game/duel/survival");
  auto salvo = carregar_preferencias(aba->pasta);
  ASSERT_TRUE(salvo);
  EXPECT_EQ(salvo->progresso.survivalsRealizados, 1u);
}

}  // namespace
}  // namespace velk
