// The panel pages driving the engine for real, in the verification mode against the mock game
// server: fields typed and buttons clicked in the panel and the mini window, answered by the
// engine's per-tab commands, seen in the tab's "preferencias.json", its run state and the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/mensagens.hpp"
#include "modelo/json.hpp"
#include "motor/comandos.hpp"
#include "motor/missoes.hpp"
#include "motor/pagina.hpp"
#include "motor/ponte.hpp"
#include "plataforma/janelas.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk {
namespace {

namespace j = janelas;
using Json = nlohmann::json;
using teste::avaliar_json;
using teste::chamar_do_painel;
using teste::clicar;
using teste::escolher;
using teste::esperar_na_pagina;
using teste::js;
using teste::texto_e;
using teste::verdade;

// The program with the engine's page task and commands (missions its only step), its panel drawn
// and the tab's game page ready.
bool iniciar() {
  teste::usar_motor({teste::jogo_de_teste().origem(),
                     {.comandos = TabelaComandos(comandos_da_aba(PassosDoCiclo{.missoes = executar_missoes})),
                      .tarefa_da_pagina = vigiar_pagina}});
  if (!teste::painel_desenhado()) return false;
  return verdade("painel",
                 "document.getElementById('painel').dataset.pronto==='true'&&"
                 "!document.getElementById('iniciar').disabled");
}

Json preferencias() {
  auto texto = json::ler_arquivo(teste::aba_principal()->pasta / "preferencias.json");
  return texto && *texto ? Json::parse(**texto, nullptr, false) : Json();
}

// Polls the tab's file until `condicao` holds for a copy of it: what it then held, or null.
template <class Condicao>
Json ler_quando(Condicao condicao) {
  Json p;
  if (esperar_na_pagina([&] {
        p = preferencias();
        return p.is_object() && condicao(p);
      }))
    return p;
  return nullptr;
}

template <class Condicao>
bool no_arquivo(Condicao condicao) {
  return !ler_quando(condicao).is_null();
}

Json estado() { return Json::parse(chamar_do_painel(R"({nome:"estado",dados:null,abaId:"principal"})")); }

// The text in the panel's translation of the host's Portuguese one.
bool traduzido(std::string_view view, std::string_view seletor, std::string_view original) {
  return verdade(view, "(()=>{const e=document.querySelector(" + js(seletor) + ");const t=tr(" + js(original) +
                           ");return t!==" + js(original) + "&&e?.textContent===t})()");
}

// A number typed key by key: an input event per key, a change at the end.
void digitar(std::string_view id, std::string_view valor) {
  const std::string campo = "document.getElementById(" + js(id) + ")";
  for (std::size_t n = 1; n <= valor.size(); ++n)
    ASSERT_EQ(avaliar_json("painel", campo + ".value=" + js(valor.substr(0, n)) + ";" + campo +
                                         ".dispatchEvent(new Event('input'));true"),
              "true");
  ASSERT_EQ(avaliar_json("painel", campo + ".dispatchEvent(new Event('change'));true"), "true");
}

// Sets a switch of the panel as a click would, with its change event.
void marcar(std::string_view id, bool ligado) {
  ASSERT_EQ(avaliar_json("painel", "(()=>{const c=document.getElementById(" + js(id) +
                                       ");c.checked=" + (ligado ? "true" : "false") +
                                       ";c.dispatchEvent(new Event('change'));return true})()"),
            "true")
      << id;
}

TEST(PainelComMotor, OpcoesSalvasUmaRecusaEUmaExecucaoDeMissoes) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";

  // Every keystroke is a save, reaching the file in order.
  digitar("limite-energia", "150");
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["limiteEnergia"] == 150; })) << preferencias();
  EXPECT_TRUE(texto_e("painel", "#salvo", "This account’s choices saved automatically."));

  // A refused save keeps what was typed and the file as it was.
  escolher("painel", "diferencaNivel", "3");
  escolher("painel", "abaixoMax", "2");
  EXPECT_TRUE(texto_e("painel", "#salvo", "Check the values to save the choices."));
  EXPECT_EQ(avaliar_json("painel", "[diferencaNivel.value,abaixoMax.value]"), R"(["3","2"])");
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["diferencaNivel"] == 3; }));
  EXPECT_EQ(preferencias()["opcoes"]["abaixoMax"], 0);
  escolher("painel", "abaixoMax", "0");

  // Nothing to do: the host's refusal in the status line, translated.
  marcar("fazer-missoes", false);
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["missoes"] == false; }));
  clicar("painel", "#iniciar");
  EXPECT_TRUE(traduzido("painel", "#estado", "Ative missões, duelos, Survival, Status ou Comida."));
  EXPECT_EQ(estado()["executando"], false);

  // Missions on: running, translated log lines, the fields locked.
  marcar("fazer-missoes", true);
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["missoes"] == true; }));
  clicar("painel", "#iniciar");
  EXPECT_TRUE(texto_e("painel", "#chip-estado", "RUNNING"));
  EXPECT_TRUE(verdade("painel",
                      "document.getElementById('limite-energia').disabled&&"
                      "document.getElementById('fazer-missoes').disabled&&"
                      "!document.getElementById('parar').disabled"));
  EXPECT_TRUE(verdade("painel", "/^for /.test(document.getElementById('tempo-sessao').textContent)"));
  EXPECT_TRUE(verdade("painel",
                      "(()=>{const r=document.getElementById('registro').textContent;"
                      "return r.includes('Automation resumed. Counters and limits kept.')&&"
                      "!r.includes('Automação')})()"))
      << avaliar_json("painel", "document.getElementById('registro').textContent");

  // Stopped: the run time now tells how long it lasted, the fields unlock.
  clicar("painel", "#parar");
  EXPECT_TRUE(texto_e("painel", "#chip-estado", "STOPPED"))
      << estado().dump();
  EXPECT_TRUE(verdade("painel", "/^lasted /.test(document.getElementById('tempo-sessao').textContent)"))
      << avaliar_json("painel", "document.getElementById('tempo-sessao').textContent");
  EXPECT_TRUE(verdade("painel", "!document.getElementById('limite-energia').disabled"));

  // The page held loading: the options stay editable and still save.
  auto aba = teste::aba_principal();
  aba->situacao.travar()->carregando = true;
  enviar_estado_da_aba(*teste::programa().app, "principal");
  EXPECT_TRUE(texto_e("painel", "#chip-estado", "LOADING"));
  EXPECT_TRUE(verdade("painel", "!document.getElementById('limite-energia').disabled"));
  escolher("painel", "limite-energia", "77");
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["limiteEnergia"] == 77; })) << preferencias();
}

TEST(PainelComMotor, ConfiguracaoAplicadaContaSalvaEsquecidaEFerramentas) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";

  // A set saved with one limit, the tab moved to another, then the set applied to it.
  escolher("painel", "limite-energia", "55");
  clicar("painel", "#nova-config");
  escolher("painel", "nome-config", "Duelos");
  clicar("painel", "#confirmar-config");
  ASSERT_TRUE(verdade("painel", "document.getElementById('config-salva').value==='Duelos'"));
  escolher("painel", "limite-energia", "10");
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["limiteEnergia"] == 10; }));
  clicar("painel", "#aplicar-config");
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["limiteEnergia"] == 55; })) << preferencias();
  EXPECT_TRUE(verdade("painel", "document.getElementById('limite-energia').value==='55'"));
  EXPECT_TRUE(texto_e("painel", "#config-estado", "\"Duelos\" applied to this account."));

  // Without a saved account the switch sends nothing; the next save stores it.
  marcar("login-auto", false);
  escolher("painel", "usuario", "conta-ficticia");
  escolher("painel", "senha", "chave-simulada-prova");
  clicar("painel", "#salvar-conta");
  const Json salvo = ler_quando([](Json p) { return p["conta"].is_object(); });
  ASSERT_TRUE(salvo.is_object()) << preferencias();
  const Json conta = salvo["conta"];
  EXPECT_EQ(conta["usuario"], "conta-ficticia");
  EXPECT_EQ(conta["automatico"], false);
  EXPECT_EQ(conta["formato"], "dpapi-velk-v1");
  EXPECT_TRUE(conta["cifrada"].is_string() && !conta["cifrada"].get<std::string>().empty());
  EXPECT_EQ(salvo.dump().find("chave-simulada-prova"), std::string::npos);
  EXPECT_TRUE(traduzido("painel", "#estado", "Conta salva com a senha cifrada pela chave pessoal guardada neste computador."));
  EXPECT_TRUE(verdade("painel",
                      "document.getElementById('registro').textContent.includes("
                      "tr('Conta salva com a senha cifrada pela chave pessoal guardada neste computador.'))"));
  EXPECT_TRUE(verdade("painel",
                      "document.getElementById('senha').value===''&&"
                      "document.getElementById('senha').placeholder=="
                      "='Password saved; leave empty to keep it'"));

  // With a saved account the switch goes out at once.
  marcar("login-auto", true);
  EXPECT_TRUE(no_arquivo([](Json p) { return p["conta"]["automatico"] == true; }));
  marcar("login-auto", false);
  EXPECT_TRUE(no_arquivo([](Json p) { return p["conta"]["automatico"] == false; }));

  // Saved again with the switch on and the password left empty: kept, and the login follows.
  marcar("login-auto", true);
  clicar("painel", "#salvar-conta");
  EXPECT_TRUE(traduzido("painel", "#estado", "Login automático concluído.")) << estado().dump();
  EXPECT_TRUE(no_arquivo([&](Json p) { return p["conta"]["cifrada"] == conta["cifrada"]; }));

  // The tools: counters zeroed, a login asked for, the game page reloaded.
  teste::empurrar([](Dados &d) { d.progresso.concluidas = 7; }, [](SituacaoAba &) {});
  EXPECT_TRUE(texto_e("painel", "#concluidas", "7"));
  clicar("painel", "#zerar-contadores");
  EXPECT_TRUE(traduzido("painel", "#estado", "Contadores zerados. O intervalo dos duelos foi mantido."));
  EXPECT_TRUE(texto_e("painel", "#concluidas", "0"));
  EXPECT_TRUE(no_arquivo([](Json p) { return p["progresso"]["concluidas"] == 0; }));
  clicar("painel", "#entrar");
  EXPECT_TRUE(traduzido("painel", "#estado", "Login automático concluído.")) << estado().dump();

  auto aba = teste::aba_principal();
  const auto jogo = webview_da_aba(*aba);
  ASSERT_TRUE(jogo);
  ASSERT_EQ(avaliar_json(*jogo, "window.__antes=1;true"), "true");
  clicar("painel", "#recarregar");
  EXPECT_TRUE(verdade(*jogo, "window.__antes===undefined&&document.readyState==='complete'"));

  // Forgotten: gone from the file, with the host's note.
  clicar("painel", "#esquecer-conta");
  EXPECT_TRUE(no_arquivo([](Json p) { return p["conta"].is_null(); })) << preferencias();
  EXPECT_TRUE(traduzido("painel", "#estado", "Conta removida do login automático."));
}

// The mini window opened from the panel, its card's button a user clicks.
bool abrir_mini() {
  clicar("painel", "#abrir-mini");
  return esperar_na_pagina([] { return j::existe_janela(JANELA_MINI); }) &&
         teste::pagina_pronta(VIEW_MINI, "mini.html");
}

TEST(PainelComMotor, MiniIniciaComAsOpcoesSalvasEPara) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  marcar("fazer-missoes", false);
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["missoes"] == false; }));
  ASSERT_TRUE(abrir_mini());

  // Nothing to do: the refusal in the card's message line.
  ASSERT_TRUE(verdade(VIEW_MINI, "document.querySelector('button.acao')?.disabled===false"));
  clicar(VIEW_MINI, "button.acao");
  EXPECT_TRUE(texto_e(VIEW_MINI, "article.conta .mensagem", "Turn on missions, duels, Survival, Status or Food."));
  auto aba = teste::aba_principal();
  EXPECT_FALSE(aba->ativo.load());

  // Started with the options saved in the panel, then stopped.
  marcar("fazer-missoes", true);
  EXPECT_TRUE(no_arquivo([](Json p) { return p["opcoes"]["missoes"] == true; }));
  ASSERT_TRUE(verdade(VIEW_MINI, "document.querySelector('button.acao')?.disabled===false"));
  clicar(VIEW_MINI, "button.acao");
  EXPECT_TRUE(verdade(VIEW_MINI,
                      "(()=>{const c=document.querySelector('article.conta');"
                      "return c.querySelector('.chip').textContent==='RUNNING'&&"
                      "c.querySelector('button.acao').textContent==='Stop'})()"));
  EXPECT_TRUE(aba->ativo.load());
  EXPECT_EQ(aba->situacao.travar()->executando, true);

  clicar(VIEW_MINI, "button.acao");
  EXPECT_TRUE(texto_e(VIEW_MINI, "article.conta .chip", "STOPPED"));
  EXPECT_FALSE(aba->ativo.load());
  const auto registro = aba->situacao.travar()->registro;
  EXPECT_TRUE(std::ranges::any_of(registro, [](const std::string &l) { return l.ends_with(" Parando…"); }));
  EXPECT_TRUE(verdade(VIEW_MINI, "document.querySelector('button.acao').textContent==='Start'"));
}

}  // namespace
}  // namespace velk
