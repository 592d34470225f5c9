// Texts of the docked panel at its narrowest default width (380 pixels) in each of the four
// languages, read from the laid-out boxes: every countdown at the end of a tile's detail and the
// run time stay whole inside their boxes, the buttons of the saved presets keep their captions on
// one line, and a long tab name is cut with an ellipsis.
#include <gtest/gtest.h>

#include <string>

#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "modelo/registro.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using teste::avaliar_json;
using teste::js;
using teste::verdade;

// Draws each record of the cases through the page's own renderEstado and lists what does not
// show whole: a time at the end of a detail (or of the run time) outside its element's box, or an
// element outside its tile or card. Times are the widest each template takes: "59:59" and "9h59".
constexpr const char* MEDIR_PRAZOS = R"((() => {
  const agora = Date.now();
  const c = { limiteEnergia: 100, duelos: true, survival: true };
  const casos = [
    { dueloGratisEm: agora + 3599e3 },
    { dueloGratisEm: 0, proximoDuelo: agora + 3599e3 },
    { dueloGratisEm: 0, proximoDuelo: agora + 35999e3, proximoSurvival: agora + 3599e3 },
    { proximoSurvival: agora + 35999e3, inicioSessao: agora - 35999e3, fimSessao: 0 },
    { inicioSessao: agora - 35999e3, fimSessao: agora },
    { survivalAguardaEnergia: true },
  ];
  const dentro = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5;
  const ruins = [];
  for (const campos of casos) {
    renderEstado({ ...estados.get(abaAtiva), configuracao: c, survivalAguardaEnergia: false, ...campos });
    for (const id of ["proximo-duelo", "proximo-survival", "tempo-sessao"]) {
      const el = document.getElementById(id);
      const caixa = el.closest(".metrica, .cartao").getBoundingClientRect();
      if (!dentro(el.getBoundingClientRect(), caixa)) ruins.push(`${id} fora: ${el.textContent}`);
      const hora = /\d+(?::\d\d|h\d\d)$/.exec(el.textContent);
      if (!hora) continue;
      const nos = [];
      const andar = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = andar.nextNode(); n; n = andar.nextNode()) nos.push(n);
      const ultimo = nos.at(-1);
      const faixa = document.createRange();
      faixa.setStart(ultimo, ultimo.length - hora[0].length);
      faixa.setEnd(ultimo, ultimo.length);
      const r = faixa.getBoundingClientRect();
      const visivel = ultimo.parentElement.getBoundingClientRect();
      if (!(r.width > 0 && dentro(r, el.getBoundingClientRect()) && dentro(r, visivel))) {
        ruins.push(`${id} cortado: ${el.textContent}`);
      }
    }
  }
  // The saved presets' buttons: one line each, nothing cut.
  for (const b of document.querySelectorAll(".linha-config.escolha > button")) {
    if (b.scrollWidth > b.clientWidth || b.getBoundingClientRect().height > 36) ruins.push(`botão: ${b.textContent}`);
  }
  return ruins;
})())";

bool preparar() {
  if (!teste::painel_desenhado()) return false;
  teste::empurrar([](Dados&) {}, [](SituacaoAba& s) { s.carregando = false; });
  return teste::mostra("document.getElementById('painel').dataset.pronto==='true'&&"
                       "document.getElementById('painel').getBoundingClientRect().width===380");
}

TEST(PainelTextos, PrazosEBotoesInteirosA380PixelsNosQuatroIdiomas) {
  ASSERT_TRUE(preparar()) << "sem tela X11 (rode sob xvfb-run)";
  const std::pair<const char*, const char*> idiomas[] = {{"fr", "fr-FR"}, {"es", "es-ES"}, {"pt", "pt-BR"}, {"en", "en-US"}};
  for (const auto& [codigo, locale] : idiomas) {
    teste::escolher("painel", "idioma", codigo);
    ASSERT_TRUE(teste::mostra("document.documentElement.lang===" + js(locale) +
                              "&&document.readyState==='complete'&&"
                              "document.getElementById('painel').dataset.pronto==='true'&&"
                              "document.fonts.status==='loaded'"))
        << codigo;
    EXPECT_EQ(avaliar_json("painel", MEDIR_PRAZOS), "[]") << codigo;
  }
}

// The tab's label is a block whose single line the engine cuts with an ellipsis (a flex box would
// cut the name mid-letter); the whole name stays in the label's text.
TEST(PainelTextos, NomeLongoDaAbaCortadoComReticencias) {
  ASSERT_TRUE(preparar()) << "sem tela X11 (rode sob xvfb-run)";
  const std::string nome = "Uma conta com um nome comprido demais para a aba";
  ASSERT_EQ(avaliar_json("painel", "document.getElementById('nome-aba').value=" + js(nome) + ";true"), "true");
  teste::clicar("painel", "#renomear-aba");
  EXPECT_TRUE(verdade("painel", "(()=>{const r=document.querySelector('.aba.ativa .rotulo'),s=getComputedStyle(r);"
                                "return r.textContent===" + js(nome) + "&&s.display==='block'&&"
                                "s.overflowX==='hidden'&&s.textOverflow==='ellipsis'&&s.whiteSpace==='nowrap'&&"
                                "r.scrollWidth>r.clientWidth&&r.getBoundingClientRect().width<=220})()"));
}

}  // namespace
}  // namespace velk
