// The setup step for real: state, main window, docked panel from the embedded pages, the host
// command answered from the panel, and the content policy in force.
#include "aplicacao/partida.hpp"

#include <gtest/gtest.h>

#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "apoio/janelas.hpp"
#include "modelo/registro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {
namespace {

namespace j = janelas;
using namespace std::chrono_literals;

using teste::chamar_do_painel;
using teste::programa;
using teste::Programa;

bool painel_pronto() { return teste::pagina_pronta("painel"); }

TEST(Partida, JanelaPrincipalComPainelQueComanda) {
  Programa& p = programa();
  ASSERT_TRUE(p.app) << "sem tela X11 (rode sob xvfb-run)";
  ASSERT_TRUE(painel_pronto());

  auto principal = j::estado_janela("principal");
  ASSERT_TRUE(principal);
  EXPECT_EQ(principal->largura, 1460);
  EXPECT_EQ(principal->altura, 1000);
  EXPECT_EQ(j::uri_atual("painel").value_or(""), "velk://app/index.html");

  // The remembered active tab was opened: its game view stands beside the panel.
  ASSERT_TRUE(teste::esperar_que([] {
    auto views = j::listar_views();
    return std::ranges::any_of(views, [](const std::string& v) { return v.starts_with("jogo-principal-"); });
  }));

  auto lista = nlohmann::json::parse(chamar_do_painel(R"({nome:"listar-abas",dados:null,abaId:null})"));
  EXPECT_GT(lista.value("versao", 0), 0);
  lista.erase("versao");
  EXPECT_EQ(lista, nlohmann::json::parse(
                       R"({"abas":[{"aberta":true,"executando":false,"id":"principal","legada":true,"nome":"Conta 1"}],"ativa":"principal"})"));
  EXPECT_EQ(nlohmann::json::parse(chamar_do_painel(R"({nome:"layout",dados:null,abaId:null})"))["janela"], "painel");
  EXPECT_EQ(chamar_do_painel(R"({nome:"renomear-aba",dados:{nome:" "},abaId:"principal"})"), "erro: Nome inválido.");
}

TEST(Partida, ProcuraAtualizacaoAoAbrir) {
  Programa& p = programa();
  ASSERT_TRUE(p.app) << "sem tela X11 (rode sob xvfb-run)";
  ASSERT_TRUE(painel_pronto());
  ASSERT_TRUE(p.atualizacoes.esperar_atendidos(1));
  const teste::PedidoHttp pedido = p.atualizacoes.atendidos().front().pedido;
  EXPECT_EQ(pedido.caminho, "/api/atualizacao");
  EXPECT_EQ(nlohmann::json::parse(pedido.corpo), nlohmann::json({{"versao", "3.0.2"}}));
}

TEST(Partida, PoliticaDeConteudoBloqueiaScriptEmbutido) {
  Programa& p = programa();
  ASSERT_TRUE(p.app) << "sem tela X11 (rode sob xvfb-run)";
  ASSERT_TRUE(painel_pronto());
  EXPECT_EQ(teste::avaliar_json("painel",
                              "var s=document.createElement('script');s.textContent='window.__embutido=1';"
                              "document.body.appendChild(s);typeof window.__embutido"),
            "\"undefined\"");
  // The page's own scripts from the embedded assets did run.
  EXPECT_EQ(teste::avaliar_json("painel", "typeof window.__receber"), "\"function\"");
}

// WebKit hands the host a value nested some tens of thousands deep (30,000 no longer leaves the
// page); such a request is refused before it is read any further.
TEST(Partida, PedidoFundoDemaisRecusado) {
  ASSERT_TRUE(programa().app) << "sem tela X11 (rode sob xvfb-run)";
  ASSERT_TRUE(painel_pronto());
  EXPECT_EQ(chamar_do_painel("(()=>{let d=null;for(let i=0;i<20000;i++)d=[d];return {nome:'layout',dados:d,abaId:null}})()"),
            "erro: Pedido inválido.");
  EXPECT_EQ(nlohmann::json::parse(chamar_do_painel(R"({nome:"layout",dados:[[[]]],abaId:null})"))["janela"], "painel");
}

// Our pages have no frames, and none can be added: a frame would reach the host command too.
TEST(Partida, PoliticaDeConteudoNaoDeixaAbrirQuadros) {
  ASSERT_TRUE(programa().app) << "sem tela X11 (rode sob xvfb-run)";
  ASSERT_TRUE(painel_pronto());
  ASSERT_EQ(teste::avaliar_json("painel",
                                "window.__violadas=[];document.addEventListener('securitypolicyviolation',"
                                "e=>__violadas.push(e.effectiveDirective));"
                                "window.__quadro=document.createElement('iframe');__quadro.src='/index.html';"
                                "document.body.appendChild(__quadro);1"),
            "1");
  // Either the policy refuses the frame, or the frame's page runs its scripts.
  ASSERT_TRUE(teste::esperar_que([] {
    return teste::avaliar_json("painel", "__violadas.length>0||typeof __quadro.contentWindow?.__receber==='function'") ==
           "true";
  }, 30s));
  EXPECT_EQ(teste::avaliar_json("painel", "__violadas"), R"(["frame-src"])");
  EXPECT_EQ(teste::avaliar_json("painel", "typeof __quadro.contentWindow?.__receber"), "\"undefined\"");
}

// Last in this file: it ends the process's event loop.
TEST(Partida, FecharAJanelaPrincipalEncerraOLacoEDepoisAsTarefas) {
  Programa& p = programa();
  ASSERT_TRUE(p.app) << "sem tela X11 (rode sob xvfb-run)";
  ASSERT_TRUE(teste::esperar_que([&] { return p.paginas_vigiando.load() == 1; }, 60s));

  ASSERT_TRUE(j::pedir_fechamento("principal"));
  ASSERT_TRUE(teste::esperar_que([] { return !j::postar([] {}); }));  // the loop is ending
  encerrar_tarefas(*p.app);
  EXPECT_EQ(p.paginas_paradas.load(), 1);
  EXPECT_TRUE(p.app->abasAbertas.travar()->at("principal")->fechada.load());
  // The register keeps the tab open for the next start.
  EXPECT_TRUE(carregar_registro(p.dados()).value().abas.at(0).aberta);
}

}  // namespace
}  // namespace velk
