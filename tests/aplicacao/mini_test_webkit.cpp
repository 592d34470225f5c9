// The mini window in the real program: opened from the panel, one card per open tab drawn from
// the host's summary, the sub-commands the host refuses it, the free-duel countdown that turns by
// itself (while in view), one column on a narrow window, and long values shrinking to 9 pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/janelas_app.hpp"
#include "comum/relogio.hpp"
#include "plataforma/janelas.hpp"

namespace velk {
namespace {

namespace j = janelas;
using teste::avaliar_json;
using teste::clicar;
using teste::empurrar;
using teste::esperar_na_pagina;
using teste::js;
using teste::verdade;

void sem_mudanca(SituacaoAba&) {}
void sem_mudanca_nos_dados(Dados&) {}

// The program with its panel drawn and the mini window opened from the panel's button.
bool abrir_mini() {
  if (!teste::painel_desenhado()) return false;
  clicar("painel", "#abrir-mini");
  return esperar_na_pagina([] { return j::existe_janela(JANELA_MINI); }) && teste::pagina_pronta(VIEW_MINI, "mini.html");
}

// The texts of each card: its tab id, its name and its cells, label and value run together.
const std::string CARTOES =
    "JSON.stringify([...document.querySelectorAll('article.conta')].map(c=>[c.dataset.id,"
    "c.querySelector('strong').textContent]))";

TEST(MiniJanela, UmCartaoPorAbaAbertaERecusaOQueNaoLheCabe) {
  ASSERT_TRUE(abrir_mini()) << "sem tela X11 (rode sob xvfb-run)";
  EXPECT_EQ(avaliar_json(VIEW_MINI, "document.title"), js("Corvane Automation · Mini"));
  EXPECT_TRUE(verdade(VIEW_MINI, CARTOES + "===" + js(R"([["principal","Account 1"]])")));
  EXPECT_TRUE(verdade(VIEW_MINI,
                      "[...document.querySelectorAll('.celulas > span')].some(c=>c.textContent==='Energy—')&&"
                      "document.querySelector('button.acao').dataset.acao==='iniciar'"));

  clicar("painel", "#nova-aba");
  ASSERT_TRUE(verdade("painel", "document.querySelectorAll('#abas .aba').length===2"));
  EXPECT_TRUE(verdade(VIEW_MINI, "document.querySelectorAll('article.conta').length===2&&"
                                 "document.querySelectorAll('article.conta strong')[1].textContent==='Account 2'"));
  clicar("painel", ".aba.ativa .fechar");
  EXPECT_TRUE(verdade(VIEW_MINI, CARTOES + "===" + js(R"([["principal","Account 1"]])")));

  // The host answers the mini window only the sub-commands it needs.
  ASSERT_EQ(avaliar_json(VIEW_MINI, "window.missoes.comandar('nova-aba').then(()=>window.__r='aceito',"
                                    "e=>window.__r=e.message);true"),
            "true");
  EXPECT_TRUE(verdade(VIEW_MINI, "window.__r==='Comando não disponível no mini painel.'"));
  EXPECT_TRUE(verdade("painel", "document.querySelectorAll('#abas .aba').length===1"));
}

// The free-duel countdown of the mini's only card.
const std::string PRAZO = "document.querySelector('b[data-prazo]')";

// The mini window showing a free duel due in `em_ms`, with the card drawn; from then on the
// summaries draw nothing, so only the page's own clock turns the countdown.
void contagem_desenhada(std::uint64_t em_ms, const std::string& primeiro_texto) {
  ASSERT_TRUE(abrir_mini()) << "sem tela X11 (rode sob xvfb-run)";
  empurrar(
      [em_ms](Dados& d) {
        d.opcoes.duelos = true;
        d.progresso.dueloGratisEm = relogio_do_sistema().agora_ms() + em_ms;
      },
      sem_mudanca);
  ASSERT_TRUE(verdade(VIEW_MINI, primeiro_texto + ".test(" + PRAZO + "?.textContent)"));
  ASSERT_EQ(avaliar_json(VIEW_MINI, "window.renderizar=()=>{};true"), "true");
}

TEST(MiniJanela, DueloGratisViraLiberadoSemNovoResumo) {
  ASSERT_NO_FATAL_FAILURE(contagem_desenhada(12000, "/^0:[01]\\d$/"));
  EXPECT_TRUE(verdade(VIEW_MINI, PRAZO + ".textContent==='ready'&&" + PRAZO +
                                     ".classList.contains('liberado')&&"
                                     "getComputedStyle(" + PRAZO + ").color==='rgb(74, 222, 128)'"));
}

// A countdown scrolled out of the window is not rewritten every second (each changed text makes
// WebKit repaint the window, seen or not); scrolled into view it shows the current time at once.
TEST(MiniJanela, ContagemForaDeVistaSoAndaQuandoAparece) {
  ASSERT_NO_FATAL_FAILURE(contagem_desenhada(120000, "/^[12]:\\d\\d$/"));
  ASSERT_TRUE(j::redimensionar_janela(JANELA_MINI, 340, 200));
  ASSERT_TRUE(verdade(VIEW_MINI, "scrollY===0&&" + PRAZO + ".getBoundingClientRect().top>innerHeight"));
  ASSERT_EQ(avaliar_json(VIEW_MINI, "window.__mudou=0;window.__t0=Date.now();new MutationObserver(()=>__mudou++)"
                                    ".observe(" + PRAZO + ",{subtree:true,childList:true,characterData:true});true"),
            "true");
  ASSERT_TRUE(verdade(VIEW_MINI, "Date.now()-__t0>2500"));
  EXPECT_TRUE(verdade(VIEW_MINI, "__mudou===0"));

  ASSERT_EQ(avaliar_json(VIEW_MINI, PRAZO + ".scrollIntoView();true"), "true");
  EXPECT_TRUE(verdade(VIEW_MINI, "__mudou>0&&" + PRAZO + ".textContent===contagem(Number(" + PRAZO + ".dataset.prazo))"));
}

TEST(MiniJanela, UmaColunaAte760PixelsEValoresLongosEncolhemAte9) {
  ASSERT_TRUE(abrir_mini()) << "sem tela X11 (rode sob xvfb-run)";
  empurrar(
      [](Dados& d) {
        d.opcoes.status = true;
        d.progresso.statusComprados = 123456789;
        d.progresso.statusPontos = 987654321;
      },
      sem_mudanca);
  const std::string colunas =
      "getComputedStyle(document.getElementById('contas')).gridTemplateColumns.split(' ').length";
  const std::string tamanhos =
      "JSON.stringify([...document.querySelectorAll('.celulas > span')].filter(c=>/^(Status|Missions)/"
      ".test(c.textContent)).map(c=>[c.querySelector('b').style.fontSize,"
      "c.querySelector('b').scrollWidth>c.querySelector('b').clientWidth]))";

  ASSERT_TRUE(j::redimensionar_janela(JANELA_MINI, 900, 500));
  EXPECT_TRUE(verdade(VIEW_MINI, "innerWidth===900&&" + colunas + "===2"));
  // The Status line does not fit even at 9 pixels and is cut there; the mission count needs no
  // shrinking.
  EXPECT_TRUE(verdade(VIEW_MINI, tamanhos + "===" + js(R"([["",false],["9px",true]])")));

  ASSERT_TRUE(j::redimensionar_janela(JANELA_MINI, 760, 500));
  EXPECT_TRUE(verdade(VIEW_MINI, "innerWidth===760&&" + colunas + "===1"));
  ASSERT_TRUE(j::redimensionar_janela(JANELA_MINI, 761, 500));
  EXPECT_TRUE(verdade(VIEW_MINI, "innerWidth===761&&" + colunas + "===2"));

  // A value that fits again after a resize grows back to the style sheet's size.
  empurrar([](Dados& d) { d.progresso.statusComprados = d.progresso.statusPontos = 0; }, sem_mudanca);
  ASSERT_TRUE(j::redimensionar_janela(JANELA_MINI, 340, 500));
  EXPECT_TRUE(verdade(VIEW_MINI, tamanhos + "===" + js(R"([["",false],["",false]])")));
}

// A running card pulses, and a card drawn anew leaves no animation behind: one pulse per running
// card, whatever the number of redraws. (Pulses put in phase by script stayed in the page after
// their cards were replaced, hundreds of MB an hour with ten accounts; the soak benchmark measures
// that growth.)
TEST(MiniJanela, CartaoRodandoPulsaESoOsCartoesAtuaisTemPulso) {
  ASSERT_TRUE(abrir_mini()) << "sem tela X11 (rode sob xvfb-run)";
  empurrar(sem_mudanca_nos_dados, [](SituacaoAba& s) {
    s.executando = true;
    s.mensagem = "passo 0";
  });
  const std::string chip = "document.querySelector('.chip[data-estado=\"rodando\"]')";
  ASSERT_TRUE(verdade(VIEW_MINI, chip + "!==null"));
  ASSERT_EQ(avaliar_json(VIEW_MINI, "window.__sombras=new Set();setInterval(()=>__sombras.add(getComputedStyle(" +
                                        chip + ",'::before').boxShadow),40);true"),
            "true");
  EXPECT_TRUE(verdade(VIEW_MINI, "__sombras.size>=3")) << avaliar_json(VIEW_MINI, "[...__sombras]");

  for (int i = 1; i <= 3; ++i) {
    empurrar(sem_mudanca_nos_dados, [i](SituacaoAba& s) { s.mensagem = "passo " + std::to_string(i); });
    ASSERT_TRUE(verdade(VIEW_MINI, "document.querySelector('.conta .mensagem').textContent==='passo " +
                                       std::to_string(i) + "'"));
  }
  EXPECT_EQ(avaliar_json(VIEW_MINI, "document.getAnimations().map(a=>a.animationName)"), R"(["pulso"])");

  empurrar(sem_mudanca_nos_dados, [](SituacaoAba& s) { s.executando = false; });
  EXPECT_TRUE(verdade(VIEW_MINI, chip + "===null&&document.getAnimations().length===0"));
}

// A summary that brings nothing new leaves every card as it is (no layout, no paint, and a running
// card's pulse goes on); a change draws its card anew. The host's replies reach the page with
// their keys in no fixed order: compared as plain text, every card was drawn again on every
// refresh.
TEST(MiniJanela, ResumoSemMudancaNaoRedesenhaOCartao) {
  ASSERT_TRUE(abrir_mini()) << "sem tela X11 (rode sob xvfb-run)";
  empurrar(sem_mudanca_nos_dados, [](SituacaoAba& s) { s.mensagem = "passo 0"; });
  ASSERT_TRUE(verdade(VIEW_MINI, "document.querySelector('.conta .mensagem').textContent==='passo 0'"));
  ASSERT_EQ(avaliar_json(VIEW_MINI, "document.querySelector('article.conta').__marca=1;window.__n=0;"
                                    "const r=renderizar;window.renderizar=(c)=>{__n++;r(c)};true"),
            "true");
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(avaliar_json(VIEW_MINI, "atualizar();true"), "true");
    ASSERT_TRUE(verdade(VIEW_MINI, "__n>=" + std::to_string(i)));
  }
  EXPECT_TRUE(verdade(VIEW_MINI, "document.querySelector('article.conta').__marca===1"));

  empurrar(sem_mudanca_nos_dados, [](SituacaoAba& s) { s.mensagem = "passo 1"; });
  EXPECT_TRUE(verdade(VIEW_MINI, "document.querySelector('.conta .mensagem').textContent==='passo 1'&&"
                                 "document.querySelector('article.conta').__marca===undefined"));
}

// A small window with two cards scrolled to its end: the header with the brand and "Open app"
// stays at the top of the window.
TEST(MiniJanela, CabecalhoFicaNoTopoComAListaRolada) {
  ASSERT_TRUE(abrir_mini()) << "sem tela X11 (rode sob xvfb-run)";
  clicar("painel", "#nova-aba");
  ASSERT_TRUE(verdade(VIEW_MINI, "document.querySelectorAll('article.conta').length===2"));
  ASSERT_TRUE(j::redimensionar_janela(JANELA_MINI, 340, 260));
  ASSERT_TRUE(verdade(VIEW_MINI, "innerWidth===340&&innerHeight===260"));
  for (const char* onde : {"scrollingElement.scrollHeight", "scrollingElement.scrollHeight/2"}) {
    const std::string rolar = std::string("(()=>{const d=document;d.scrollingElement.scrollTop=d.") + onde +
                              ";return d.scrollingElement.scrollTop>200})()";
    ASSERT_EQ(avaliar_json(VIEW_MINI, rolar), "true") << onde;
    EXPECT_TRUE(verdade(VIEW_MINI,
                        "(()=>{const t=document.querySelector('.mini-topo').getBoundingClientRect(),"
                        "b=document.getElementById('mostrar-principal').getBoundingClientRect();"
                        "return t.top===0&&b.top>=0&&b.bottom<=t.bottom})()"))
        << onde;
  }
}

}  // namespace
}  // namespace velk
