// Script evaluation and its outcomes, typing with InsertText, snapshots to PNG.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/apoio_gtk.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
namespace j = janelas;
using T = j::TipoResultadoScript;

std::string abrir(const std::string& rotulo, const std::string& html) {
  std::string janela = teste::nova_janela("scripts");
  j::OpcoesView o;
  o.rotulo = rotulo;
  o.janela = janela;
  o.area = {0, 0, 640, 480};
  j::OpcoesJogo jogo;
  jogo.pasta_dados = teste::pasta_temporaria();
  EXPECT_TRUE(j::criar_view_jogo(o, jogo));
  EXPECT_TRUE(j::carregar_html(rotulo, html, "http://corvane.test/"));
  EXPECT_TRUE(teste::esperar_verdadeiro(rotulo, "document.readyState==='complete'&&location.host==='corvane.test'"));
  return janela;
}

// Reloads the page of `rotulo` while the four-second script behind `ocupada` runs: the script
// answers "no result" at once, not when the old page is done with it.
void recarregar_durante(const std::string& rotulo, std::future<j::ResultadoScript> ocupada) {
  std::this_thread::sleep_for(300ms);
  const auto recarregada = std::chrono::steady_clock::now();
  ASSERT_TRUE(j::recarregar(rotulo));
  ASSERT_EQ(ocupada.wait_for(10s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - recarregada, 2s);
  EXPECT_EQ(ocupada.get().tipo, T::nulo);
}

TEST(Scripts, CadaDesfechoDaAvaliacaoEDistinto) {
  teste::garantir_laco();
  abrir("jogo-s-1", "<p id=p>texto</p>");

  auto r = teste::avaliar("jogo-s-1", "undefined");
  EXPECT_EQ(r.tipo, T::indefinido);
  r = teste::avaliar("jogo-s-1", "null");
  EXPECT_EQ(r.tipo, T::valor);
  EXPECT_EQ(r.texto, "null");
  r = teste::avaliar("jogo-s-1", "({b:[1,'x',true],a:document.getElementById('p').textContent})");
  EXPECT_EQ(r.tipo, T::valor);
  EXPECT_EQ(nlohmann::json::parse(r.texto), nlohmann::json::parse(R"({"a":"texto","b":[1,"x",true]})"));
  r = teste::avaliar("jogo-s-1", "'a:1:2: b'");  // a text that looks like a location is a value
  EXPECT_EQ(r.tipo, T::valor);
  EXPECT_EQ(r.texto, R"("a:1:2: b")");
  r = teste::avaliar("jogo-s-1", "throw new Error('x')");
  EXPECT_EQ(r.tipo, T::excecao);
  EXPECT_EQ(r.texto, "Error: x");
  r = teste::avaliar("jogo-s-1", "throw 'simples'");
  EXPECT_EQ(r.tipo, T::excecao);
  EXPECT_EQ(r.texto, "simples");
  r = teste::avaliar("jogo-s-1", "throw new TypeError('a:1:2: b')");
  EXPECT_EQ(r.tipo, T::excecao);
  EXPECT_EQ(r.texto, "TypeError: a:1:2: b");
  r = teste::avaliar("jogo-s-1", "\n1+");  // a syntax error: WebKit names the line, no column
  EXPECT_EQ(r.tipo, T::excecao);
  EXPECT_TRUE(r.texto.starts_with("SyntaxError: ")) << r.texto;
  // The reply envelope, as the page bridge wraps every expression.
  r = teste::avaliar("jogo-s-1",
                     "(()=>{try{return {ok:true,valor:(undefined)};}catch(e){return {ok:false,erro:String(e.message)};}})()");
  EXPECT_EQ(r.tipo, T::valor);
  EXPECT_EQ(r.texto, R"({"ok":true})");
  // A value that cannot leave the page: WebKit's "no result", WebView2's null.
  r = teste::avaliar("jogo-s-1", "document.body");
  EXPECT_EQ(r.tipo, T::nulo);
  r = teste::avaliar("nenhuma", "1");
  EXPECT_EQ(r.tipo, T::falha);
  EXPECT_EQ(r.texto, "Webview nenhuma não existe.");

  // The page goes away while the script runs: no result.
  auto pendente = j::avaliar_script(
      "jogo-s-1", "(()=>{const t=Date.now();while(Date.now()-t<1500);return 7})()");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(j::destruir_view("jogo-s-1"));
  ASSERT_EQ(pendente.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(pendente.get().tipo, T::nulo);

  // The page is reloaded while the script runs: no result at once, not when the old page is
  // done with it; a reading of the new page answers as usual.
  abrir("jogo-s-3", "<p>c</p>");
  ASSERT_NO_FATAL_FAILURE(recarregar_durante(
      "jogo-s-3", j::avaliar_script("jogo-s-3", "(()=>{const t=Date.now();while(Date.now()-t<4000);return 7})()")));
  EXPECT_TRUE(teste::esperar_verdadeiro("jogo-s-3", "document.readyState==='complete'"));
  ASSERT_TRUE(j::destruir_view("jogo-s-3"));

  // The callback form answers on the main thread, exactly once.
  abrir("jogo-s-2", "<p>b</p>");
  std::atomic<int> chamadas{0};
  std::atomic<bool> na_principal{false};
  std::promise<void> feito;
  j::avaliar_script("jogo-s-2", "1+1", [&](j::ResultadoScript res) {
    na_principal = j::na_thread_principal();
    EXPECT_EQ(res.texto, "2");
    if (++chamadas == 1) feito.set_value();
  });
  ASSERT_EQ(feito.get_future().wait_for(10s), std::future_status::ready);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(chamadas.load(), 1);
  EXPECT_TRUE(na_principal.load());
}

std::future<j::ResultadoScript> chamar(const std::string& rotulo, std::string corpo, j::ArgumentosDeFuncao argumentos) {
  auto promessa = std::make_shared<std::promise<j::ResultadoScript>>();
  auto futuro = promessa->get_future();
  j::chamar_funcao(rotulo, std::move(corpo), std::move(argumentos),
                   [promessa](j::ResultadoScript r) { promessa->set_value(std::move(r)); });
  return futuro;
}

j::ResultadoScript chamado(const std::string& rotulo, std::string corpo, j::ArgumentosDeFuncao argumentos = {}) {
  auto f = chamar(rotulo, std::move(corpo), std::move(argumentos));
  if (f.wait_for(10s) != std::future_status::ready) return {T::falha, "sem resposta"};
  return f.get();
}

TEST(Scripts, FuncaoChamadaRecebeOsArgumentosComoTextosIntactos) {
  teste::garantir_laco();
  abrir("jogo-f-1", "<p id=p>texto</p>");

  // Texts that would break a script if they were written into it.
  const std::string estranho = "\"aspas\" \\ '\n</script>${x} \u2028 é 🙂";
  auto r = chamado("jogo-f-1", "return [a, b, document.getElementById('p').textContent];",
                   {{"a", estranho}, {"b", R"(["botao","Okay"])"}});
  ASSERT_EQ(r.tipo, T::valor) << r.texto;
  EXPECT_EQ(nlohmann::json::parse(r.texto), (nlohmann::json{estranho, R"(["botao","Okay"])", "texto"}));

  r = chamado("jogo-f-1", "return new Promise(ok => setTimeout(() => ok({v: 2}), 10));");
  EXPECT_EQ(r.tipo, T::valor);
  EXPECT_EQ(r.texto, R"({"v":2})");
  EXPECT_EQ(chamado("jogo-f-1", "return undefined;").tipo, T::indefinido);
  r = chamado("jogo-f-1", "throw new Error('x');");
  EXPECT_EQ(r.tipo, T::excecao);
  EXPECT_NE(r.texto.find("x"), std::string::npos) << r.texto;
  r = chamado("nenhuma", "return 1;");
  EXPECT_EQ(r.tipo, T::falha);
  EXPECT_EQ(r.texto, "Webview nenhuma não existe.");

  // The page is reloaded while the function runs: no result at once.
  ASSERT_NO_FATAL_FAILURE(
      recarregar_durante("jogo-f-1", chamar("jogo-f-1", "const t=Date.now();while(Date.now()-t<4000);return 7;", {})));
  ASSERT_TRUE(j::destruir_view("jogo-f-1"));
}

TEST(Scripts, InsertTextNoCampoFocadoECaptura) {
  teste::garantir_laco();
  abrir("jogo-t-1",
        "<input id=u value='antigo'><input id=v>"
        "<script>window.entradas=[];document.getElementById('u').addEventListener('input',"
        "e=>window.entradas.push([e.inputType,e.isTrusted]))</script>");
  ASSERT_TRUE(j::focar_view("jogo-t-1"));
  ASSERT_EQ(teste::avaliar_json("jogo-t-1", "(()=>{const u=document.getElementById('u');u.focus();u.select();"
                                            "return document.activeElement.id})()"),
            "\"u\"");
  auto ok = j::inserir_texto("jogo-t-1", "senha çá 123");
  ASSERT_EQ(ok.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(ok.get());
  // The barrier: once the answer came, the page has the text.
  EXPECT_EQ(teste::avaliar_json("jogo-t-1", "[document.getElementById('u').value, document.getElementById('v').value]"),
            R"(["senha çá 123",""])");
  EXPECT_EQ(teste::avaliar_json("jogo-t-1", "window.entradas[0]"), R"(["insertText",true])");

  // Nothing focused that takes text: false.
  ASSERT_EQ(teste::avaliar_json("jogo-t-1", "(()=>{document.activeElement.blur();return document.activeElement===document.body})()"),
            "true");
  auto nao = j::inserir_texto("jogo-t-1", "x");
  ASSERT_EQ(nao.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(nao.get());
  auto sem_view = j::inserir_texto("nenhuma", "x");
  ASSERT_EQ(sem_view.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(sem_view.get());

  // A snapshot of the view as a PNG file.
  ASSERT_TRUE(j::carregar_html("jogo-t-1", "<body style='background:#1a7f37;margin:0'></body>", "http://corvane.test/"));
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-t-1", "document.readyState==='complete'&&document.body.style.margin==='0px'"));
  auto arquivo = teste::pasta_temporaria() / "preview-teste.png";
  auto capturou = j::capturar_png("jogo-t-1", arquivo);
  ASSERT_EQ(capturou.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(capturou.get());
  // IHDR width and height: the view's size.
  auto tamanho = [&] {
    std::ifstream png(arquivo, std::ios::binary);
    std::string cabeca(24, '\0');
    png.read(cabeca.data(), 24);
    EXPECT_EQ(cabeca.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](int i) {
      auto b = [&](int k) { return static_cast<unsigned>(static_cast<unsigned char>(cabeca[i + k])); };
      return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
    };
    return std::pair(be32(16), be32(20));
  };
  EXPECT_EQ(tamanho(), std::pair(640u, 480u));
  // A page that scrolls: WebKit leaves its scrollbar out of the snapshot, the picture keeps the
  // view's size.
  ASSERT_TRUE(j::carregar_html("jogo-t-1", "<body style='height:5000px;margin:0'>alta</body>", "http://corvane.test/"));
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-t-1", "document.readyState==='complete'&&document.body.textContent==='alta'"));
  auto rolavel = j::capturar_png("jogo-t-1", arquivo);
  ASSERT_EQ(rolavel.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(rolavel.get());
  EXPECT_EQ(tamanho(), std::pair(640u, 480u));
  auto falhou = j::capturar_png("nenhuma", arquivo);
  ASSERT_EQ(falhou.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(falhou.get());
}

// Events reach the page's __receber in the order sent, the data whole (quotes, line breaks,
// accents, nesting); through one fixed function, so the page's code cache holds that one call
// however many events come.
TEST(Scripts, EventosChegamAoReceberEmOrdem) {
  teste::garantir_laco();
  abrir("jogo-e-1", "<script>window.recebidos=[];window.__receber=(n,d)=>window.recebidos.push([n,d]);</script>");
  const std::vector<std::pair<std::string, std::string>> eventos = {
      {"abas", R"({"ativa":null,"abas":[]})"},
      {"estado", R"({"mensagem":"Automação \"parada\".\nLinha 2 ✓","n":[1,2.5,null,true],"o":{"a":{}}})"},
      {"layout", "null"},
  };
  for (const auto& [nome, dados] : eventos) j::entregar_evento("jogo-e-1", nome, dados);
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-e-1", "window.recebidos.length===3"));
  nlohmann::json esperado = nlohmann::json::array();
  for (const auto& [nome, dados] : eventos) esperado.push_back({nome, nlohmann::json::parse(dados)});
  EXPECT_EQ(nlohmann::json::parse(teste::avaliar_json("jogo-e-1", "window.recebidos")), esperado);

  // A page without __receber, and a view that does not exist, ignore the event.
  ASSERT_TRUE(j::carregar_html("jogo-e-1", "<p>sem receptor</p>", "http://corvane.test/"));
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-e-1", "document.readyState==='complete'&&!window.recebidos"));
  j::entregar_evento("jogo-e-1", "abas", "{}");
  j::entregar_evento("nenhuma", "abas", "{}");
  EXPECT_EQ(teste::avaliar_json("jogo-e-1", "document.body.textContent"), R"("sem receptor")");
}

// An event's arguments are the program's to free once handed over: a thousand events of 20 kB
// leave the program's heap as it was (a leak would keep 20 MB of them).
TEST(Scripts, EventosEntreguesNaoFicamNaMemoriaDoPrograma) {
  teste::garantir_laco();
  abrir("jogo-e-2", "<script>window.n=0;window.__receber=()=>{window.n++;};</script>");
  const std::string dados = nlohmann::json(std::string(20'000, 'x')).dump();
  const auto em_uso = [] { return mallinfo2().uordblks; };
  j::entregar_evento("jogo-e-2", "aquecer", dados);
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-e-2", "window.n===1"));
  const size_t antes = em_uso();
  for (int i = 0; i < 1000; ++i) j::entregar_evento("jogo-e-2", "estado", dados);
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-e-2", "window.n===1001"));
  const size_t depois = em_uso();
  EXPECT_LT(depois, antes + 5'000'000) << "antes " << antes << ", depois " << depois;
}

}  // namespace
}  // namespace velk
