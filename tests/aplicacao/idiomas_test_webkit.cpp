// Both panel pages of the real program in each of the four languages, drawn with a tab's records,
// a saved set, the version line and a mini card: no text, title, placeholder or aria-label is
// left in Portuguese where the table has another translation (and, in Portuguese, none is left
// in English).
#include <gtest/gtest.h>

#include <string>

#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/janelas_app.hpp"
#include "comum/relogio.hpp"
#include "modelo/configuracoes.hpp"
#include "plataforma/janelas.hpp"

namespace velk {
namespace {

namespace j = janelas;
using teste::avaliar_json;
using teste::esperar_na_pagina;
using teste::js;
using teste::verdade;

// The texts of the page's body that the language leaves untranslated, as a JSON list.
constexpr const char* SOBRAS = R"((() => {
  const coluna = { en: 1, es: 2, fr: 3 }[idioma];
  const porChave = new Map(TEXTOS.map((l) => [l[0], l]));
  const ingles = new Set(TEXTOS.filter((l) => l[1] !== l[0]).map((l) => l[1]));
  // The game's own labels, shown as the game writes them in every language.
  const doJogo = new Set(["Attack power", "Endurance", "Luck", "Toughness"]);
  const sobra = (texto) => {
    const t = texto.replace(/\s+/g, " ").trim();
    if (coluna === undefined) return ingles.has(t) && !porChave.has(t) && !doJogo.has(t);
    const linha = porChave.get(t);
    return linha !== undefined && linha[coluna] !== t;
  };
  const achados = [];
  const andar = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = andar.nextNode(); n; n = andar.nextNode()) {
    if (!n.parentElement.closest("script, style") && sobra(n.nodeValue)) achados.push(n.nodeValue.trim());
  }
  for (const el of document.body.querySelectorAll("[title], [placeholder], [aria-label]")) {
    for (const nome of ["title", "placeholder", "aria-label"]) {
      const valor = el.getAttribute(nome);
      if (valor !== null && sobra(valor)) achados.push(`${nome}=${valor.trim()}`);
    }
  }
  return achados;
})())";

// Every block of both pages with something to show: options with every mode on, an account, a
// run under way with its log, game readings, a saved set, and the mini window.
bool preparar() {
  if (!teste::painel_desenhado()) return false;
  Opcoes opcoes;
  if (!salvar_configuracao(teste::programa().dados(), "Farm noturno", opcoes)) return false;
  teste::empurrar(
      [](Dados& d) {
        d.opcoes.duelos = d.opcoes.survival = d.opcoes.status = d.opcoes.comida = d.opcoes.recomprar = true;
        d.opcoes.comidas = {"pasta_1"};
        d.opcoes.classeDuelo = "bully";
        d.conta = Conta{"ana", "c2VsYWRv", true, "dpapi-velk-v1"};
        d.progresso.dueloGratisEm = relogio_do_sistema().agora_ms() + 600000;
        d.progresso.statusComprados = 3;
      },
      [](SituacaoAba& s) {
        s.carregando = false;
        s.executando = false;
        s.mensagem = "Automação parada. Os contadores foram preservados.";
        s.registro = {"12:00:01 Automação parada. Os contadores foram preservados.", "12:00:00 Parando…"};
        s.inicioSessao = relogio_do_sistema().agora_ms() - 3900000;
        s.fimSessao = relogio_do_sistema().agora_ms() - 60000;
        s.energiaJogo = 80;
        s.comidasAtivas = std::vector<std::string>{"Macarrão"};
      });
  teste::clicar("painel", "#abrir-mini");
  return esperar_na_pagina([] { return j::existe_janela(JANELA_MINI); }) && teste::pagina_pronta(VIEW_MINI, "mini.html");
}

TEST(PaginasNosIdiomas, NadaFicaEmPortuguesOndeHaTraducao) {
  ASSERT_TRUE(preparar()) << "sem tela X11 (rode sob xvfb-run)";
  // English last: each page is drawn after the reload that a change of language makes.
  const std::pair<const char*, const char*> idiomas[] = {{"es", "es-ES"}, {"fr", "fr-FR"}, {"pt", "pt-BR"}, {"en", "en-US"}};
  for (const auto& [codigo, locale] : idiomas) {
    teste::escolher("painel", "idioma", codigo);
    const std::string no_idioma =
        "document.documentElement.lang===" + js(locale) + "&&document.readyState==='complete'&&";
    ASSERT_TRUE(teste::mostra(no_idioma +
                              "document.getElementById('painel').dataset.pronto==='true'&&"
                              "document.getElementById('config-salva').options.length===2&&"
                              "document.getElementById('versao-resumo').textContent!==''&&"
                              "document.getElementById('registro').textContent!==''"))
        << codigo;
    ASSERT_TRUE(verdade(VIEW_MINI, no_idioma + "document.querySelectorAll('article.conta .grupo').length===4"))
        << codigo;
    for (const char* view : {"painel", VIEW_MINI}) {
      EXPECT_EQ(avaliar_json(view, SOBRAS), "[]") << codigo << " " << view;
    }
  }
}

}  // namespace
}  // namespace velk
