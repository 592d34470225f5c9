// Panel views: the host command "comandar", the scheme velk with its content policy, events
// pushed by script; and game views without any bridge.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>
#include <vector>

#include "plataforma/apoio_gtk.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
namespace j = janelas;
using nlohmann::json;

const char* const pagina_comando = R"(<!doctype html>
<html><head><script src="/comando.js"></script></head><body>comando</body></html>)";

// Each call keeps its outcome in window.__r[id]: {ok, v} or {ok:false, m, erro}.
const char* const script_comando = R"(
window.__r = {};
window.chamar = (id, nome, dados, abaId) => {
  window.__comandar({nome, dados: dados ?? null, abaId: abaId ?? null})
    .then(v => { window.__r[id] = {ok: true, v}; },
          e => { window.__r[id] = {ok: false, m: String(e && e.message), erro: e instanceof Error}; });
  return true;
};
window.__eventos = [];
window.__receber = (nome, dados) => { window.__eventos.push([nome, dados]); };
)";

// Records each command the handler receives, in arrival order, together with whether it arrived on
// the main thread. Index i of lista matches index i of na_principal. The handler shares this
// through a shared_ptr, and m guards it.
struct Chamadas {
  std::mutex m;
  std::vector<j::ChamadaComando> lista;
  std::vector<bool> na_principal;
};

// Waits until the page's promise for call id has settled, then reads window.__r[id] back as JSON.
// If the promise never settles, it returns the string "sem resposta", so the comparisons below
// fail with a readable value. Parsing without exceptions yields a discarded value on malformed
// text instead of throwing.
json resultado(std::string_view rotulo, const std::string& id) {
  std::string expr = "window.__r['" + id + "']!==undefined";
  if (!teste::esperar_verdadeiro(rotulo, expr)) return json("sem resposta");
  auto texto = teste::avaliar_json(rotulo, "window.__r['" + id + "']");
  return json::parse(texto, nullptr, false);
}

// Sends six commands, one per branch of the handler, and checks how each outcome reaches the
// page's promise: an answer from another thread, a refusal, a dropped responder, a null answer,
// repeated answers, and text that is not JSON.
TEST(Paineis, ComandoChegaAoHostComRotuloEEndereco) {
  teste::garantir_paineis();
  teste::recursos_de_teste()["/comando.html"] = pagina_comando;
  teste::recursos_de_teste()["/comando.js"] = script_comando;

  auto chamadas = std::make_shared<Chamadas>();
  teste::tratador_de_teste() = [chamadas](j::ChamadaComando c, j::RespostaComando r) {
    {
      std::lock_guard t(chamadas->m);
      chamadas->lista.push_back(c);
      chamadas->na_principal.push_back(j::na_thread_principal());
    }
    json msg = json::parse(c.mensagem);
    std::string nome = msg.value("nome", "");
    if (nome == "eco") {
      // Answered from a worker, as the program's commands are.
      std::thread([c, r = std::move(r)]() mutable {
        std::this_thread::sleep_for(20ms);
        json v = {{"rotulo", c.rotulo}, {"uri", c.uri}, {"recebido", json::parse(c.mensagem)}};
        r.responder(v.dump());
      }).detach();
    } else if (nome == "erro") {
      r.recusar("Selecione uma conta.");
    } else if (nome == "nulo") {
      r.responder("null");
    } else if (nome == "duas") {
      // Only the first answer counts: the page sees v = 1 (checked as e), and the second answer
      // and the refusal change nothing.
      r.responder("1");
      r.responder("2");
      r.recusar("tarde");
    } else if (nome == "invalido") {
      r.responder("{nao e json");
    }
    // "solta": the responder is dropped here without an answer.
  };

  std::string janela = teste::nova_janela("paineis");
  j::OpcoesView o;
  o.rotulo = "painel";
  o.janela = janela;
  o.area = {0, 0, 800, 600};
  o.uri = std::string(j::origem_app) + "/comando.html";
  // Initial scripts run before the page's own, while the document is still parsing, so __antes
  // holds "loading".
  o.scripts_iniciais = {"window.__idioma=\"pt\";", "window.__antes = document.readyState;"};
  ASSERT_TRUE(j::criar_view_painel(o));
  ASSERT_TRUE(teste::esperar_verdadeiro("painel", "typeof window.chamar==='function'"));
  EXPECT_EQ(teste::avaliar_json("painel", "[window.__idioma, window.__antes]"), R"(["pt","loading"])");

  // chamar returns true at once; the outcome lands later in window.__r[id], where resultado reads
  // it.
  ASSERT_EQ(teste::avaliar_json("painel", R"(chamar('a','eco',{x:[1,2]},'aba-1'))"), "true");
  ASSERT_EQ(teste::avaliar_json("painel", "chamar('b','erro')"), "true");
  ASSERT_EQ(teste::avaliar_json("painel", "chamar('c','solta')"), "true");
  ASSERT_EQ(teste::avaliar_json("painel", "chamar('d','nulo')"), "true");
  ASSERT_EQ(teste::avaliar_json("painel", "chamar('e','duas')"), "true");
  ASSERT_EQ(teste::avaliar_json("painel", "chamar('f','invalido')"), "true");

  json a = resultado("painel", "a");
  EXPECT_EQ(a["ok"], true) << a.dump();
  EXPECT_EQ(a["v"]["rotulo"], "painel");
  EXPECT_EQ(a["v"]["uri"], "velk://app/comando.html");
  EXPECT_EQ(a["v"]["recebido"], json::parse(R"({"abaId":"aba-1","dados":{"x":[1,2]},"nome":"eco"})"));

  json b = resultado("painel", "b");
  EXPECT_EQ(b, json::parse(R"({"ok":false,"m":"Selecione uma conta.","erro":true})")) << b.dump();
  json c = resultado("painel", "c");
  EXPECT_EQ(c["ok"], false);
  // A responder dropped without answering still rejects the promise, with texto_sem_resposta as
  // its message, so the page is not left waiting.
  EXPECT_EQ(c["m"], j::texto_sem_resposta);
  json d = resultado("painel", "d");
  EXPECT_EQ(d, json::parse(R"({"ok":true,"v":null})")) << d.dump();
  json e = resultado("painel", "e");
  EXPECT_EQ(e, json::parse(R"({"ok":true,"v":1})")) << e.dump();
  json f = resultado("painel", "f");
  EXPECT_EQ(f["ok"], false);
  EXPECT_EQ(f["m"], j::texto_resposta_invalida);

  {
    std::lock_guard t(chamadas->m);
    // Six calls, one per chamar above, all from this panel and all handled on the main thread.
    // Call 1 ('erro') was sent without dados or abaId, which arrive as null.
    ASSERT_EQ(chamadas->lista.size(), 6u);
    for (std::size_t i = 0; i < chamadas->lista.size(); ++i) {
      EXPECT_EQ(chamadas->lista[i].rotulo, "painel");
      EXPECT_TRUE(chamadas->na_principal[i]);
    }
    EXPECT_EQ(json::parse(chamadas->lista[1].mensagem),
              json::parse(R"({"abaId":null,"dados":null,"nome":"erro"})"));
  }

  // Events pushed by script, fire and forget.
  j::executar_script("painel", R"(window.__receber?.("layout",{"solto":false}))");
  EXPECT_TRUE(teste::esperar_verdadeiro(
      "painel", "JSON.stringify(window.__eventos)==='[[\"layout\",{\"solto\":false}]]'"));

  // A game view has no bridge at all, even on a page that looks for it.
  j::OpcoesView g;
  g.rotulo = "jogo-1-x";
  g.janela = janela;
  g.area = {0, 0, 400, 300};
  j::OpcoesJogo jogo;
  jogo.pasta_dados = teste::pasta_temporaria() / "webview2";
  ASSERT_TRUE(j::criar_view_jogo(g, jogo));
  ASSERT_TRUE(j::carregar_html("jogo-1-x", "<p>jogo</p>", "http://corvane.test/"));
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-1-x", "document.body&&document.body.textContent==='jogo'"));
  // Game views get no 'comandar' message handler at all.
  EXPECT_EQ(teste::avaliar_json("jogo-1-x", "typeof window.webkit?.messageHandlers?.comandar"),
            "\"undefined\"");
  // Nor does it know the scheme of the panel pages.
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-1-x", "window.__antigo=true"));
  // The old document was marked with __antigo first, so the wait below can tell WebKit's error
  // page from the earlier document, since both reach readyState complete.
  ASSERT_TRUE(j::carregar_uri("jogo-1-x", std::string(j::origem_app) + "/comando.html"));
  // What the view shows instead (WebKit's error page) is a new document.
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-1-x", "!window.__antigo&&document.readyState==='complete'"));
  EXPECT_EQ(teste::avaliar_json("jogo-1-x", "typeof window.chamar"), "\"undefined\"");
  // The view created its data folder even though nothing was stored in it.
  EXPECT_TRUE(std::filesystem::is_directory(jogo.pasta_dados));
}

TEST(Paineis, EsquemaServeComPoliticaDeConteudo) {
  teste::garantir_paineis();
  // Two inline scripts and one external one: under the policy, only the external script may run.
  teste::recursos_de_teste()["/csp.html"] = R"(<!doctype html>
<html><head><script src="/csp.js"></script><script>window.__inline = true;</script></head>
<body><p id="p">csp</p><script>window.__inline2 = true;</script></body></html>)";
  // The script records the directive of each policy violation, fetches itself to read the response
  // headers, and fetches a missing resource to read its status.
  teste::recursos_de_teste()["/csp.js"] = R"(
window.__externo = true;
window.__violacoes = [];
document.addEventListener('securitypolicyviolation', e => { window.__violacoes.push(e.effectiveDirective); });
fetch('/csp.js').then(r => { window.__politica = r.headers.get('content-security-policy'); window.__tipo = r.headers.get('content-type'); },
                      e => { window.__politica = 'erro: ' + e; });
fetch('/nao-existe.html').then(r => { window.__status = r.status; }, e => { window.__status = 'erro: ' + e; });
)";
  std::string janela = teste::nova_janela("csp");
  j::OpcoesView o;
  o.rotulo = "painel-csp";
  o.janela = janela;
  o.area = {0, 0, 800, 600};
  o.uri = std::string(j::origem_app) + "/csp.html";
  ASSERT_TRUE(j::criar_view_painel(o));
  ASSERT_TRUE(teste::esperar_verdadeiro("painel-csp", "window.__externo===true&&!!document.getElementById('p')"));
  // The first violation reported is script-src-elem, from the blocked inline script.
  ASSERT_TRUE(teste::esperar_verdadeiro("painel-csp", "window.__violacoes.length>=1"));
  EXPECT_EQ(teste::avaliar_json("painel-csp", "[typeof window.__inline, typeof window.__inline2]"),
            R"(["undefined","undefined"])");
  EXPECT_EQ(teste::avaliar_json("painel-csp", "window.__violacoes[0]"), "\"script-src-elem\"");
  EXPECT_EQ(teste::avaliar_json("painel-csp", "[location.protocol, location.host, isSecureContext]"),
            R"(["velk:","app",true])");
  ASSERT_TRUE(teste::esperar_verdadeiro("painel-csp", "window.__politica!==undefined&&window.__status!==undefined"));
  // avaliar_json returns JSON text, so the expected policy is serialized the same way before
  // comparing.
  EXPECT_EQ(teste::avaliar_json("painel-csp", "window.__politica"),
            nlohmann::json(teste::politica_de_teste).dump());
  EXPECT_EQ(teste::avaliar_json("painel-csp", "window.__tipo"), "\"text/javascript; charset=utf-8\"");
  // A missing resource is answered with a 404 status, not a failed fetch.
  EXPECT_EQ(teste::avaliar_json("painel-csp", "window.__status"), "404");
}

}  // namespace
}  // namespace velk
