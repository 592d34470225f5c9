// The panel page's options cards and run state in the real program: the records the host pushes
// for the active tab, built from its Dados and SituacaoAba, drawn into the cards, the counters
// and the log; the locks that follow them; and the collapsed cards kept over a reload.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/contexto_aba.hpp"

namespace velk {
namespace {

using teste::avaliar_json;
using teste::clicar;
using teste::empurrar;
using teste::escolher;
using teste::js;
using teste::mostra;
using teste::texto_e;
using teste::verdade;

std::shared_ptr<ContextoAba> principal() { return teste::aba_principal(); }

void sem_mudanca(Dados&) {}

// The tab at rest: its page ready, no run, no log.
void parada(SituacaoAba& s) {
  s.carregando = false;
  s.executando = false;
  s.inicioSessao = 0;
  s.fimSessao = 0;
}

// Builds a check that the first element matching `seletor` has exactly `texto` as its text. The
// optional chaining turns a missing element into a false result instead of a script error.
bool mostra_texto(std::string_view seletor, std::string_view texto) {
  return mostra("document.querySelector(" + js(seletor) + ")?.textContent===" + js(texto));
}

// Compares the element's disabled property with `sim`. Unlike `mostra_texto`, an id absent from
// the page makes the script throw rather than return false.
bool desabilitado(std::string_view id, bool sim) {
  return mostra("document.getElementById(" + js(id) + ").disabled===" + (sim ? "true" : "false"));
}

// Fails at once when no panel could be drawn, which the callers report as a missing X display.
// Otherwise it pushes the rest state and waits for the ready flag and an enabled energy limit
// field. That second condition shows the push reached the page, since the options lock while
// running.
bool iniciar() {
  if (!teste::painel_desenhado()) return false;
  empurrar(sem_mudanca, parada);
  return mostra("document.getElementById('painel').dataset.pronto==='true'&&"
                "!document.getElementById('limite-energia').disabled");
}

TEST(PainelCartoes, DesenhaOsRegistrosQueOHostEmpurra) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  // Several option strings hold markup so that the checks below can prove the page draws them as
  // text and never as elements.
  empurrar(
      [](Dados& d) {
        d.opcoes.cidade = "miami";
        d.opcoes.duelos = true;
        d.opcoes.classeDuelo = "bully";
        d.opcoes.alvoDuelo = "<img src=x>";
        d.opcoes.status = true;
        // Each entry reads as priority then quantity, as the later field checks show: luck has
        // priority 1 and 5 points, attack has priority 2 and 0. The summary follows the
        // priorities, so it lists Luck 5 points first, then Attack with 0 read as "no limit".
        // Entries with priority 0 stay out of it.
        d.opcoes.statusMetas = {{"attack", 2, 0}, {"endurance", 0, 0}, {"luck", 1, 5}, {"toughness", 0, 0}};
        d.opcoes.comida = true;
        d.opcoes.comidas = {"coffee_1"};
        d.progresso.concluidas = 7;
        d.progresso.duelosRealizados = 6;
        d.progresso.vitoriasDuelo = 4;
        d.progresso.derrotasDuelo = 2;
      },
      [](SituacaoAba& s) {
        parada(s);
        s.mensagem = "Automação parada.";
        s.registro = {"12:00:01 Automação parada.", "12:00:00 Parando…"};
        s.energiaJogo = 24;
        s.energiaMaxima = 120;
        // The null class and null score are there to produce the "Class unavailable" and "not
        // enough data" wording checked below. The markup in the name and in the equipment must
        // also stay text.
        s.avaliacaoDuelo = nlohmann::json{
            {"nome", "<img src=y>"}, {"classe", nullptr}, {"pontos", nullptr},
            {"lutasHoje", 1},        {"maxLutas", 3},     {"linhas", nlohmann::json::array()},
            {"equipamentos", {{"meu", {"<b>Colt</b>"}}, {"outro", nlohmann::json::array()}}}};
      });

  // The fields, the class tiles, the queue and the foods follow the options.
  EXPECT_TRUE(mostra("(()=>{const e=(i)=>document.getElementById(i);return e('cidade').value==='miami'&&"
                     "e('duelos').checked&&e('classe-bully').checked&&!e('classe-todas').checked&&"
                     "e('prioridade-luck').value==='1'&&e('prioridade-attack').value==='2'&&"
                     "e('quantidade-luck').value==='5'&&e('alvoDuelo').value==='<img src=x>'&&"
                     "document.querySelector('[data-comida=coffee_1]').checked})()"));
  EXPECT_TRUE(mostra_texto("#resumo-duelos", "Bully · level below · only <img src=x>"));
  EXPECT_TRUE(mostra_texto("#resumo-status", "Luck 5 points → Attack power no limit · unlimited purchases"));

  // The run state, translated; game texts stay text.
  EXPECT_TRUE(mostra_texto("#chip-estado", "STOPPED"));
  // The second comparison keeps the check from passing with no translation: tr must actually
  // change the message.
  EXPECT_TRUE(mostra("document.getElementById('estado').textContent===tr('Automação parada.')&&"
                     "tr('Automação parada.')!=='Automação parada.'"));
  // The log shows the pushed lines in their pushed order, each one translated and joined by a
  // newline.
  EXPECT_TRUE(mostra("document.getElementById('registro').textContent==="
                     "tr('12:00:01 Automação parada.')+'\\n'+tr('12:00:00 Parando…')"));
  EXPECT_TRUE(mostra_texto("#concluidas", "7"));
  EXPECT_TRUE(mostra_texto("#placar-duelos", "4W · 2L"));
  EXPECT_TRUE(mostra_texto("#energia-jogo", "24"));
  EXPECT_TRUE(mostra_texto("#energia-maxima", "/ 120"));
  EXPECT_TRUE(
      mostra_texto("#avaliacao-nome", "<img src=y> · Class unavailable · Score: not enough data · today 1/3"));
  EXPECT_TRUE(mostra_texto("#matriz-duelo tr td:nth-child(2)", "<b>Colt</b>"));
  // Zero img elements outside the class tiles, and no b inside the duel matrix, means none of the
  // pushed markup became elements.
  EXPECT_EQ(avaliar_json("painel", "document.querySelectorAll('#painel img:not(.classe img), #matriz-duelo b').length"),
            "0");

  // What the opening check of the verification reads: the start enabled, the styled switch in a
  // flex row.
  EXPECT_EQ(avaliar_json("painel",
                       "(()=>{const b=document.getElementById('iniciar');const c=document.getElementById('duelos');"
                       "return [!b.disabled,getComputedStyle(c.parentElement).display,"
                       "c.getBoundingClientRect().width<30]})()"),
            R"([true,"flex",true])");
}

TEST(PainelCartoes, TravasSeguemCadaRegistro) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  EXPECT_TRUE(desabilitado("iniciar", false));
  EXPECT_TRUE(desabilitado("parar", true));

  // Running: every option locked, the stop usable.
  principal()->ativo.store(true);
  // The host-side active flag was set just before this push, so the host and the page both see a
  // running tab.
  empurrar(sem_mudanca, [](SituacaoAba& s) {
    s.executando = true;
    s.carregando = false;
  });
  EXPECT_TRUE(mostra_texto("#chip-estado", "RUNNING"));
  // The selector covers every editable control of the missions, duels, status and food cards,
  // leaving out the duel card's hidden inputs. A count of zero means all of them are locked.
  EXPECT_TRUE(mostra("document.querySelectorAll('#cartao-missoes input:not(:disabled),"
                     "#cartao-duelos input:not([type=hidden]):not(:disabled),#cartao-status select:not(:disabled),"
                     "[data-comida]:not(:disabled)').length===0"));
  EXPECT_TRUE(desabilitado("iniciar", true));
  EXPECT_TRUE(desabilitado("parar", false));
  EXPECT_TRUE(desabilitado("zerar-falhas-survival", true));

  // The page being prepared: the options stay editable, only the start waits.
  principal()->ativo.store(false);
  // The active flag was cleared again just before this push, so this state is loading without
  // running.
  empurrar(sem_mudanca, [](SituacaoAba& s) {
    s.executando = false;
    s.carregando = true;
  });
  EXPECT_TRUE(mostra_texto("#chip-estado", "LOADING"));
  EXPECT_TRUE(desabilitado("limite-energia", false));
  EXPECT_TRUE(desabilitado("classe-rogue", false));
  EXPECT_TRUE(desabilitado("iniciar", true));
  EXPECT_TRUE(desabilitado("parar", true));
  // Changing a field while loading proves it really accepts input. Choosing 0 turns the summary's
  // energy part into "unlimited energy".
  escolher("painel", "limite-energia", "0");
  EXPECT_TRUE(texto_e("painel", "#resumo-fazer-missoes", "New York · EXP per energy · unlimited energy"));

  // Back at rest, the start button is usable again.
  empurrar(sem_mudanca, parada);
  EXPECT_TRUE(mostra_texto("#chip-estado", "STOPPED"));
  EXPECT_TRUE(desabilitado("iniciar", false));
}

TEST(PainelCartoes, RecolhidosERegrasSobrevivemARecarga) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  // The ids of the collapsed cards, in document order. The comparisons below therefore expect
  // duels before food.
  const std::string recolhidos =
      "JSON.stringify([...document.querySelectorAll('.modo.recolhido')].map(c=>c.id))";
  // Builds a check that the named card's body is not hidden by display:none.
  const auto corpo_visivel = [](std::string_view cartao) {
    return "getComputedStyle(document.querySelector('#" + std::string(cartao) + " .corpo')).display!=='none'";
  };
  clicar("painel", "#cartao-duelos .recolher");
  clicar("painel", "#cartao-comida .recolher");
  EXPECT_TRUE(verdade("painel", recolhidos + "==='[\"cartao-duelos\",\"cartao-comida\"]'"));
  EXPECT_TRUE(verdade("painel", "!(" + corpo_visivel("cartao-duelos") + ")&&" + corpo_visivel("cartao-missoes")));
  // A collapsed card still shows its summary line; only its body is hidden.
  EXPECT_TRUE(verdade("painel", "getComputedStyle(document.getElementById('resumo-duelos')).display!=='none'"));

  // A rules box opens and closes from its button.
  clicar("painel", "#cartao-survival .info");
  EXPECT_TRUE(verdade("painel",
                      "getComputedStyle(document.getElementById('regras-survival')).display!=='none'&&"
                      "document.querySelector('#cartao-survival .info').getAttribute('aria-expanded')==='true'"));

  // The reload is scheduled with setTimeout so this evaluation can return before the page goes
  // away. `__antes` marks the old document: when it reads undefined, a new document has loaded.
  ASSERT_EQ(avaliar_json("painel", "window.__antes=1;setTimeout(()=>location.reload());true"), "true");
  ASSERT_TRUE(verdade("painel", "window.__antes===undefined&&document.readyState==='complete'"));
  // The collapsed cards come back after the reload, and their buttons offer "Expand". The rules
  // box opened above does not stay open.
  EXPECT_TRUE(verdade("painel", recolhidos + "==='[\"cartao-duelos\",\"cartao-comida\"]'"));
  EXPECT_TRUE(verdade("painel", "document.querySelector('#cartao-duelos .recolher').title==='Expand'"));
  EXPECT_TRUE(verdade("painel", "getComputedStyle(document.getElementById('regras-survival')).display==='none'"));
}

}  // namespace
}  // namespace velk
