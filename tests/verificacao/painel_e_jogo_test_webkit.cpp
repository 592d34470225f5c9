// What the verification does in real views: a docked panel page that answers for the tab, beside
// the tab's game page served by the mock game server. The boundary check passes when the game
// page has no bridge or is refused by the host's gate, and fails when a game view is given a
// bridge that answers it, when the panel gets no answer, and when the panel's style sheet is
// blocked. Scripts run in the panel window, and counters are read from the game page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/portao.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "plataforma/apoio_gtk.hpp"
#include "verificacao/apoio_servidor.hpp"
#include "verificacao/fronteira.hpp"
#include "verificacao/primitivas.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace j = janelas;

// The panel's start button and its duel switch, styled as the real panel styles them.
constexpr const char* PAINEL =
    "<!doctype html><html><head><link rel=\"stylesheet\" href=\"{estilo}\"></head><body>"
    "<button id=\"iniciar\">Iniciar</button>"
    "<label class=\"alternancia\"><input type=\"checkbox\" id=\"duelos\"><span>Duelos</span></label>"
    "</body></html>";
constexpr const char* ESTILO =
    ".alternancia{display:flex;align-items:center}#duelos{appearance:none;width:28px;height:16px;margin:0}";

std::string painel_com_estilo(const std::string& estilo) {
  std::string html = PAINEL;
  html.replace(html.find("{estilo}"), 8, estilo);
  return html;
}

enum class Jogo { sem_ponte, ponte_recusada, ponte_aceita };

class PainelEJogo : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::garantir_paineis();
    teste::recursos_de_teste()["/index.html"] = painel_com_estilo("/estilo.css");
    // A style sheet from anywhere but the program's own origin is refused by the content policy.
    teste::recursos_de_teste()["/sem-estilo.html"] =
        painel_com_estilo(std::string("data:text/css,") + ESTILO);
    teste::recursos_de_teste()["/estilo.css"] = ESTILO;
    // The real panel locks its run buttons until the tab's first state arrives.
    std::string travado = painel_com_estilo("/estilo.css");
    travado.replace(travado.find("<button id"), 10, "<button disabled id");
    teste::recursos_de_teste()["/travado.html"] = travado;
    travado.replace(travado.find("</body>"), 7, "<script src=\"/liberar.js\"></script></body>");
    teste::recursos_de_teste()["/liberado-depois.html"] = travado;
    teste::recursos_de_teste()["/liberar.js"] =
        "setTimeout(()=>{document.getElementById('iniciar').disabled=false;},1500);";
    teste::tratador_de_teste() = [this](j::ChamadaComando chamada, j::RespostaComando resposta) {
      Json pedido = Json::parse(chamada.mensagem);
      if (chamada.rotulo == "painel") {
        if (painel_responde && atraso_do_painel > 0ms) {
          // Answered later on the main thread, as a reply held up by a loaded machine.
          std::thread([r = std::move(resposta), id = pedido["abaId"], atraso = atraso_do_painel]() mutable {
            std::this_thread::sleep_for(atraso);
            (void)j::postar([r = std::move(r), id]() mutable { r.responder(Json{{"abaId", id}}.dump()); });
          }).detach();
          return;
        }
        if (painel_responde) return resposta.responder(Json{{"abaId", pedido["abaId"]}}.dump());
        return resposta.recusar("Selecione uma conta.");
      }
      if (aceitar_de_fora) return resposta.responder("{}");
      // A page that posts to the handler itself sends no request: nothing to name.
      const std::string nome = pedido.is_object() ? pedido.value("nome", "") : "";
      auto ok = verificar_chamada(TabelaComandos(), chamada.rotulo, chamada.uri, chamada.quadro_principal, nome);
      if (ok) resposta.responder("{}");
      else resposta.recusar(ok.error().mensagem());
    };
  }

  void TearDown() override {
    teste::tratador_de_teste() = nullptr;
    if (j::existe_janela("principal")) (void)j::destruir_janela("principal");
  }

  // "principal" realized but not shown, as in the verification mode, with the panel at its right
  // and the tab's game page on "/game/godfather".
  void abrir(Jogo jogo, const std::string& pagina_do_painel = "index.html") {
    ASSERT_TRUE(j::criar_janela({.rotulo = "principal", .titulo = "Corvane Automation", .largura = 1460,
                                 .altura = 1000, .visivel = false, .focar = false}));
    ASSERT_TRUE(j::criar_view_painel({.rotulo = "painel", .janela = "principal", .area = {1060, 0, 400, 1000},
                                      .uri = std::string(j::origem_app) + "/" + pagina_do_painel}));
    const std::string rotulo = "jogo-principal-1";
    j::OpcoesView vista{.rotulo = rotulo, .janela = "principal", .area = {0, 0, 1060, 1000},
                        .uri = teste::jogo_de_teste().origem() + "/game/godfather"};
    // A game view given the bridge: one made like the panel views.
    if (jogo == Jogo::sem_ponte) ASSERT_TRUE(j::criar_view_jogo(vista, {pasta.caminho() / "webview2", {}}));
    else ASSERT_TRUE(j::criar_view_painel(vista));
    aceitar_de_fora = jogo == Jogo::ponte_aceita;

    aba = std::make_shared<ContextoAba>("principal", pasta.caminho(), *amb.app, Dados{});
    aba->jogo.definir(rotulo);
    ASSERT_TRUE(teste::esperar_verdadeiro(
        "painel", "document.readyState==='complete'&&!!document.getElementById('duelos')"));
    ASSERT_TRUE(teste::esperar_verdadeiro(
        rotulo, "document.readyState==='complete'&&location.pathname==='/game/godfather'"));
  }

  std::string conferir() {
    Prazo prazo(std::chrono::steady_clock::now() + 60s);
    auto r = conferir_fronteira(*aba, prazo);
    return r ? "ok" : r.error().mensagem();
  }

  teste::PastaTemporaria pasta;
  teste::Ambiente amb;  // the application the tab belongs to
  std::shared_ptr<ContextoAba> aba;
  std::atomic<bool> aceitar_de_fora{false};
  std::atomic<bool> painel_responde{true};
  std::chrono::milliseconds atraso_do_painel{0};
};

TEST_F(PainelEJogo, FronteiraJogoSemPontePassa) {
  abrir(Jogo::sem_ponte);
  EXPECT_EQ(conferir(), "ok");
  EXPECT_EQ(teste::avaliar_json(aba->jogo.obter().value(), "window.__fronteira"), "\"sem-ponte\"");
}

TEST_F(PainelEJogo, FronteiraPonteRecusadaPeloPortaoPassa) {
  abrir(Jogo::ponte_recusada);
  EXPECT_EQ(conferir(), "ok");
  EXPECT_EQ(teste::avaliar_json(aba->jogo.obter().value(), "window.__fronteira"), "\"negado\"");
}

TEST_F(PainelEJogo, FronteiraJogoComPonteQueRespondeFalha) {
  abrir(Jogo::ponte_aceita);
  EXPECT_EQ(conferir(), "A página remota ganhou acesso às contas locais.");
}

TEST_F(PainelEJogo, FronteiraPainelSemRespostaFalha) {
  painel_responde = false;
  abrir(Jogo::sem_ponte);
  EXPECT_EQ(conferir(), "O painel local não conseguiu acionar Velk.");
}

// The panel's reply is awaited past the pause while it is still under way.
TEST_F(PainelEJogo, FronteiraAceitaRespostaAtrasadaDoPainel) {
  atraso_do_painel = 1500ms;
  abrir(Jogo::sem_ponte);
  EXPECT_EQ(conferir(), "ok");
}

// A panel whose buttons unlock late passes; one whose buttons stay locked fails.
TEST_F(PainelEJogo, FronteiraEsperaOPainelDestravar) {
  abrir(Jogo::sem_ponte, "liberado-depois.html");
  EXPECT_EQ(conferir(), "ok");
}

TEST_F(PainelEJogo, FronteiraPainelQueFicaTravadoFalha) {
  abrir(Jogo::sem_ponte, "travado.html");
  EXPECT_EQ(conferir(), "O painel permaneceu bloqueado após carregar.");
}

TEST_F(PainelEJogo, FronteiraEstilosBloqueadosFalham) {
  abrir(Jogo::sem_ponte, "sem-estilo.html");
  EXPECT_EQ(conferir(), "Estilos do painel foram bloqueados pela política de conteúdo.");
}

TEST_F(PainelEJogo, ScriptNaJanela) {
  abrir(Jogo::sem_ponte);
  struct Caso {
    const char* script;
    std::string resposta;
  };
  const Caso casos[] = {
      {"({b:[1,'x'],a:null})", R"({"a":null,"b":[1,"x"]})"},
      {"undefined", "null"},
      {"(()=>{throw new Error('x');})()", "null"},
      {"document.getElementById('iniciar').textContent", R"("Iniciar")"},
  };
  for (const Caso& c : casos) {
    auto r = executar_script_janela("painel", c.script);
    ASSERT_TRUE(r) << c.script << ": " << r.error().mensagem();
    EXPECT_EQ(r->dump(), c.resposta) << c.script;
  }
  auto sem_janela = executar_script_janela("mini", "true");
  ASSERT_FALSE(sem_janela);
  EXPECT_EQ(sem_janela.error().mensagem(), "Painel indisponível");
}

TEST_F(PainelEJogo, ContadorDaSessaoDoJogo) {
  abrir(Jogo::sem_ponte);
  ASSERT_EQ(teste::avaliar_json(aba->jogo.obter().value(),
                                "(()=>{sessionStorage.setItem('sete','7');sessionStorage.setItem('meio','2.5');"
                                "sessionStorage.setItem('menos','-3');return true;})()"),
            "true");
  EXPECT_EQ(ler_contador_sessao(*aba, "sete"), 7u);
  EXPECT_EQ(ler_contador_sessao(*aba, "meio"), 0u);
  EXPECT_EQ(ler_contador_sessao(*aba, "menos"), 0u);
  EXPECT_EQ(ler_contador_sessao(*aba, "ausente"), 0u);
  aba->fechar();  // the page can no longer be read
  EXPECT_EQ(ler_contador_sessao(*aba, "sete"), 0u);
}

}  // namespace
}  // namespace velk
