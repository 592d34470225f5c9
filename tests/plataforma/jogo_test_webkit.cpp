// Game views: browser data of their own per folder, navigation filter and new windows,
// clearing the data, animation frames beneath the active view (also when the window does not
// paint it), zoom.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "apoio/loopback.hpp"
#include "apoio/site.hpp"
#include "comum/arquivos.hpp"
#include "plataforma/apoio_gtk.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
namespace j = janelas;

const char* const origem = "http://corvane.test/";

Resultado<> abrir_jogo(const std::string& rotulo, const std::string& janela,
                       const std::filesystem::path& pasta, j::Retangulo area = {0, 0, 800, 600},
                       j::FiltroNavegacao filtro = {}) {
  j::OpcoesView o;
  o.rotulo = rotulo;
  o.janela = janela;
  o.area = area;
  j::OpcoesJogo jogo;
  jogo.pasta_dados = pasta;
  jogo.filtro = std::move(filtro);
  return j::criar_view_jogo(o, jogo);
}

// Loads the page and waits for the new document: the old one is marked, since it may have the
// same address.
void carregar(const std::string& rotulo, const std::string& html) {
  (void)teste::avaliar(rotulo, "window.__antigo=true");
  ASSERT_TRUE(j::carregar_html(rotulo, html, origem));
  ASSERT_TRUE(teste::esperar_verdadeiro(rotulo, "!window.__antigo&&document.readyState==='complete'&&location.href==='" +
                                                    std::string(origem) + "'"));
}

// Whether some file below the folder holds the text, in UTF-8 or UTF-16 (storage keeps the latter).
bool pasta_contem(const std::filesystem::path& pasta, std::string_view texto) {
  std::string utf16;
  for (char c : texto) utf16 += {c, '\0'};
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(pasta, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream f(it->path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), {}};
    if (bytes.find(texto) != std::string::npos || bytes.find(utf16) != std::string::npos) return true;
  }
  return false;
}

TEST(Jogo, DadosDeCadaPastaSobrevivemEFicamSeparados) {
  teste::garantir_laco();
  std::string janela = teste::nova_janela("dados");
  auto raiz = teste::pasta_temporaria();
  auto pasta_a = raiz / "perfis" / "a" / "webview2";
  auto pasta_b = raiz / "perfis" / "b" / "webview2";

  ASSERT_TRUE(abrir_jogo("jogo-a-1", janela, pasta_a));
  EXPECT_TRUE(std::filesystem::is_directory(pasta_a));  // created with the view
  carregar("jogo-a-1", "<p>a</p>");
  EXPECT_EQ(teste::avaliar_json("jogo-a-1", "document.cookie"), "\"\"");
  EXPECT_EQ(teste::avaliar_json("jogo-a-1",
                                "(()=>{document.cookie='sessao=abc; max-age=86400; path=/';"
                                "localStorage.setItem('chave','valor');return document.cookie})()"),
            "\"sessao=abc\"");
  // WebKit writes cookies and storage to the folder on its own schedule; a view destroyed before
  // that loses them, so wait until both stand in the folder's files.
  bool gravados = false;
  for (auto fim = std::chrono::steady_clock::now() + 20s; !gravados && std::chrono::steady_clock::now() < fim;
       std::this_thread::sleep_for(50ms))
    gravados = pasta_contem(pasta_a, "sessao") && pasta_contem(pasta_a, "valor");
  EXPECT_TRUE(gravados);
  ASSERT_TRUE(j::destruir_view("jogo-a-1"));
  EXPECT_FALSE(j::existe_view("jogo-a-1"));
  EXPECT_TRUE(std::filesystem::exists(pasta_a / "cookies.sqlite"));

  // The same folder again: cookie and storage are back.
  ASSERT_TRUE(abrir_jogo("jogo-a-2", janela, pasta_a));
  carregar("jogo-a-2", "<p>a de novo</p>");
  EXPECT_TRUE(teste::esperar_verdadeiro("jogo-a-2",
                                        "document.cookie==='sessao=abc'&&localStorage.getItem('chave')==='valor'", 5s))
      << teste::avaliar_json("jogo-a-2", "[document.cookie, localStorage.getItem('chave')]");

  // Another folder sees none of it, while the first view is still open.
  ASSERT_TRUE(abrir_jogo("jogo-b-1", janela, pasta_b, {0, 0, 400, 300}));
  carregar("jogo-b-1", "<p>b</p>");
  EXPECT_EQ(teste::avaliar_json("jogo-b-1", "[document.cookie, localStorage.getItem('chave')]"),
            R"(["",null])");

  // Clearing the browsing data of one view clears its own folder's data only.
  ASSERT_EQ(teste::avaliar_json("jogo-b-1", "(()=>{document.cookie='b=1; max-age=86400';return document.cookie})()"),
            "\"b=1\"");
  auto limpou = j::limpar_dados_navegacao("jogo-a-2");
  ASSERT_EQ(limpou.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(limpou.get());
  carregar("jogo-a-2", "<p>a limpo</p>");
  EXPECT_EQ(teste::avaliar_json("jogo-a-2", "[document.cookie, localStorage.getItem('chave')]"),
            R"(["",null])");
  EXPECT_EQ(teste::avaliar_json("jogo-b-1", "document.cookie"), "\"b=1\"");

  auto sem_view = j::limpar_dados_navegacao("nenhuma");
  ASSERT_EQ(sem_view.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(sem_view.get());
}

TEST(Jogo, FiltroDeNavegacaoENovasJanelas) {
  teste::garantir_laco();
  std::string janela = teste::nova_janela("filtro");
  struct Vistos {
    std::mutex m;
    std::vector<std::string> uris;
  };
  auto vistos = std::make_shared<Vistos>();
  auto filtro = [vistos](std::string_view uri) {
    EXPECT_TRUE(j::na_thread_principal());
    std::lock_guard t(vistos->m);
    vistos->uris.emplace_back(uri);
    return uri.starts_with("http://corvane.test/");
  };
  ASSERT_TRUE(abrir_jogo("jogo-f-1", janela, teste::pasta_temporaria(), {0, 0, 800, 600}, filtro));
  carregar("jogo-f-1", "<p>inicio</p>");

  auto visto = [vistos](std::string_view uri) {
    std::lock_guard t(vistos->m);
    return std::find(vistos->uris.begin(), vistos->uris.end(), uri) != vistos->uris.end();
  };
  auto todos_vistos = [vistos] {
    std::lock_guard t(vistos->m);
    return ::testing::PrintToString(vistos->uris);
  };

  // Refused: another origin (a loopback port where nothing listens, and not one of the ports
  // that WebKit blocks by itself, so that only the filter can stop it).
  EXPECT_EQ(teste::avaliar_json("jogo-f-1", "location.href='http://127.0.0.1:8/fora';1"), "1");
  // New windows: none, whatever the address.
  EXPECT_EQ(teste::avaliar_json("jogo-f-1", "window.open('http://corvane.test/nova')===null"), "true");
  EXPECT_TRUE(teste::esperar_que([&] { return visto("http://127.0.0.1:8/fora"); })) << todos_vistos();
  EXPECT_EQ(teste::avaliar_json("jogo-f-1", "[location.href, document.body.textContent]"),
            R"(["http://corvane.test/","inicio"])");
  // An iframe of another origin (a login or captcha frame) is the page's business, not the filter's:
  // once the frame has loaded, the filter has not been asked.
  teste::SiteLocal quadro("<p>quadro</p>");
  const std::string endereco_do_quadro = quadro.endereco() + "/quadro";
  EXPECT_EQ(teste::avaliar_json("jogo-f-1", "var f=document.createElement('iframe');f.src='" + endereco_do_quadro +
                                                "';f.onload=()=>{window.__quadro=true};document.body.appendChild(f);1"),
            "1");
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-f-1", "window.__quadro===true"));
  EXPECT_EQ(quadro.pedidos(), std::vector<std::string>{"GET /quadro HTTP/1.1"});
  EXPECT_FALSE(visto(endereco_do_quadro)) << todos_vistos();
  auto u = j::uri_atual("jogo-f-1");
  ASSERT_TRUE(u);
  EXPECT_EQ(*u, "http://corvane.test/");
  // A refused navigation is no failed load.
  auto f = j::carga_do_jogo("jogo-f-1");
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->falha.has_value());
  EXPECT_EQ(j::listar_janelas().size() >= 1, true);
  for (const auto& w : j::listar_janelas()) EXPECT_EQ(w.find("nova"), std::string::npos);
}

TEST(Jogo, ViewDeBaixoContinuaAnimandoEZoom) {
  teste::garantir_laco();
  std::string janela = teste::nova_janela("pilha");
  const char* pagina =
      "<body style='margin:0'><script>window.quadros=0;"
      "function f(){window.quadros++;requestAnimationFrame(f)}requestAnimationFrame(f);</script></body>";
  ASSERT_TRUE(abrir_jogo("jogo-p-ativa", janela, teste::pasta_temporaria()));
  ASSERT_TRUE(abrir_jogo("jogo-p-inativa", janela, teste::pasta_temporaria()));
  carregar("jogo-p-ativa", pagina);
  carregar("jogo-p-inativa", pagina);
  // The active view on top, the inactive one beneath it in the same rectangle.
  ASSERT_TRUE(j::posicionar_view("jogo-p-ativa", {0, 0, 800, 600}));
  ASSERT_TRUE(j::posicionar_view("jogo-p-inativa", {0, 0, 800, 600}));
  ASSERT_TRUE(j::elevar_view("jogo-p-ativa"));
  // Covered: the window does not paint it; its page must go on drawing frames all the same.
  ASSERT_TRUE(j::cobrir_view("jogo-p-inativa", true));
  EXPECT_TRUE(j::view_coberta("jogo-p-inativa"));
  EXPECT_FALSE(j::view_coberta("jogo-p-ativa"));

  auto quadros = [](const char* rotulo) {
    auto r = teste::avaliar(rotulo, "window.quadros");
    return r.tipo == j::TipoResultadoScript::valor ? std::stol(r.texto) : -1L;
  };
  // Frames keep coming in both: waited for, not counted over a fixed time, so a loaded machine
  // only makes it slower.
  auto anda = [&](const char* rotulo) {
    long inicio = quadros(rotulo);
    return inicio >= 0 && teste::esperar_que([&] { return quadros(rotulo) - inicio > 10; });
  };
  EXPECT_TRUE(anda("jogo-p-ativa"));
  EXPECT_TRUE(anda("jogo-p-inativa"));
  EXPECT_EQ(teste::avaliar_json("jogo-p-inativa", "document.visibilityState"), "\"visible\"");

  // Swap: the other one on top; both still run.
  ASSERT_TRUE(j::elevar_view("jogo-p-inativa"));
  ASSERT_TRUE(j::cobrir_view("jogo-p-inativa", false));
  ASSERT_TRUE(j::cobrir_view("jogo-p-ativa", true));
  EXPECT_TRUE(anda("jogo-p-ativa"));
  EXPECT_TRUE(anda("jogo-p-inativa"));

  // Zoom 0.5: the page sees twice the width.
  EXPECT_EQ(teste::avaliar_json("jogo-p-ativa", "innerWidth"), "800");
  ASSERT_TRUE(j::definir_zoom("jogo-p-ativa", 0.5));
  EXPECT_TRUE(teste::esperar_verdadeiro("jogo-p-ativa", "innerWidth===1600", 5s))
      << teste::avaliar_json("jogo-p-ativa", "innerWidth");
  EXPECT_EQ(*j::zoom_da_view("jogo-p-ativa"), 0.5);
  ASSERT_TRUE(j::definir_zoom("jogo-p-ativa", 1.0));
  EXPECT_TRUE(teste::esperar_verdadeiro("jogo-p-ativa", "innerWidth===800", 5s));
}

// A covered page that keeps changing must not make the window repaint the game area: with ten
// accounts each covered page's frame repainted the view on top (and everything with it), which
// kept the main thread busy copying pixels nobody sees.
TEST(Jogo, QuadrosDaViewCobertaNaoRepintamADeCima) {
  teste::garantir_laco();
  std::string janela = teste::nova_janela("repintura");
  ASSERT_TRUE(abrir_jogo("jogo-r-ativa", janela, teste::pasta_temporaria()));
  ASSERT_TRUE(abrir_jogo("jogo-r-coberta", janela, teste::pasta_temporaria()));
  carregar("jogo-r-ativa", "<body style='margin:0;background:#fff'>parada</body>");
  carregar("jogo-r-coberta",
           "<body style='margin:0'><script>window.quadros=0;function f(){window.quadros++;"
           "document.body.style.background=window.quadros%2?'#000':'#fff';requestAnimationFrame(f)}"
           "requestAnimationFrame(f);</script></body>");
  for (const char* v : {"jogo-r-ativa", "jogo-r-coberta"}) ASSERT_TRUE(j::posicionar_view(v, {0, 0, 800, 600}));
  ASSERT_TRUE(j::elevar_view("jogo-r-ativa"));
  ASSERT_TRUE(j::cobrir_view("jogo-r-coberta", true));
  auto area = j::area_da_view("jogo-r-coberta").value();
  EXPECT_EQ(std::tuple(area.x, area.y, area.largura, area.altura), std::tuple(0, 0, 800, 600));

  auto quadros = [] {
    auto r = teste::avaliar("jogo-r-coberta", "window.quadros");
    return r.tipo == j::TipoResultadoScript::valor ? std::stol(r.texto) : -1L;
  };
  // Let the window settle from the first paints, then count while the covered page changes.
  ASSERT_TRUE(teste::esperar_que([&] { return quadros() > 10; }));
  std::this_thread::sleep_for(300ms);
  long q0 = quadros();
  std::int64_t p0 = j::pixels_desenhados("jogo-r-ativa"), c0 = j::pixels_desenhados("jogo-r-coberta");
  ASSERT_TRUE(teste::esperar_que([&] { return quadros() - q0 > 30; }));
  std::int64_t copiados = j::pixels_desenhados("jogo-r-ativa") - p0;
  // Before: a whole 800x600 copy per covered frame, over thirty of them. Now a pixel or so each;
  // a stray expose from the window manager may still repaint the view whole once or twice.
  EXPECT_LT(copiados, 3 * 800 * 600) << copiados << " pixels over " << quadros() - q0 << " frames";
  EXPECT_EQ(j::pixels_desenhados("jogo-r-coberta"), c0);

  // Uncovered it comes back in place and is painted whole.
  ASSERT_TRUE(j::elevar_view("jogo-r-coberta"));
  ASSERT_TRUE(j::cobrir_view("jogo-r-coberta", false));
  ASSERT_TRUE(j::cobrir_view("jogo-r-ativa", true));
  EXPECT_TRUE(teste::esperar_que([&] { return j::pixels_desenhados("jogo-r-coberta") - c0 >= 800 * 600; }));
  EXPECT_EQ(teste::avaliar_json("jogo-r-coberta", "[innerWidth, innerHeight]"), "[800,600]");
}

// The view's last failed load; an empty one (number 0) when there is none.
j::FalhaDeCarga ultima_falha(const std::string& rotulo) {
  auto c = j::carga_do_jogo(rotulo);
  return c && c->falha ? *c->falha : j::FalhaDeCarga{};
}

// On a view whose one failed load was at `endereco`, which still fails: a reload asks for that
// address again and fails once more, and a document that commits then clears the failure.
void recarregar_falha_de_novo_e_um_documento_limpa(const std::string& rotulo, const std::string& endereco) {
  ASSERT_TRUE(j::recarregar(rotulo));
  ASSERT_TRUE(teste::esperar_que([&] { return ultima_falha(rotulo).numero == 2; }));
  EXPECT_EQ(ultima_falha(rotulo).uri, endereco);

  carregar(rotulo, "<p>jogo</p>");
  auto depois = j::carga_do_jogo(rotulo);
  ASSERT_TRUE(depois);
  EXPECT_FALSE(depois->falha.has_value());
}

// A load that fails is known until a document commits: through WebKit's own error page, which
// shows at the failed address, and through the loads that fail after it.
TEST(Jogo, CargaQueFalhouFicaAteUmDocumento) {
  teste::garantir_laco();
  std::string janela = teste::nova_janela("falha");
  std::uint16_t porta = 0;
  DescritorArquivo recusa(teste::reservar_no_loopback(porta));  // bound, not listening: refused
  const std::string endereco = "http://127.0.0.1:" + std::to_string(porta) + "/game/godfather";
  ASSERT_TRUE(abrir_jogo("jogo-falha-1", janela, teste::pasta_temporaria()));
  auto falha = [] { return ultima_falha("jogo-falha-1"); };
  EXPECT_EQ(falha().numero, 0u);

  ASSERT_TRUE(j::carregar_uri("jogo-falha-1", endereco));
  ASSERT_TRUE(teste::esperar_que([&] { return falha().numero == 1; }));
  EXPECT_EQ(falha().uri, endereco);
  EXPECT_FALSE(falha().motivo.empty());
  ASSERT_TRUE(teste::esperar_verdadeiro("jogo-falha-1", "location.href==='about:blank'&&document.body.innerText!==''"));
  EXPECT_EQ(j::uri_atual("jogo-falha-1").value_or(""), endereco);
  EXPECT_EQ(falha().numero, 1u);

  recarregar_falha_de_novo_e_um_documento_limpa("jogo-falha-1", endereco);
}

// A server that takes the connection and never answers: the browser would wait for good. The load
// is given up after the view's limit as a failure of its own, and a reload asks for the address
// again, though nothing of it was ever shown.
TEST(Jogo, CargaSemRespostaViraFalhaERecarregarPedeDeNovo) {
  teste::garantir_laco();
  std::string janela = teste::nova_janela("muda");
  std::uint16_t porta = 0;
  DescritorArquivo mudo(teste::ouvir_no_loopback(porta));  // takes connections, reads nothing
  const std::string endereco = "http://127.0.0.1:" + std::to_string(porta) + "/game/godfather";
  j::OpcoesView o;
  o.rotulo = "jogo-muda-1";
  o.janela = janela;
  o.area = {0, 0, 800, 600};
  j::OpcoesJogo jogo;
  jogo.pasta_dados = teste::pasta_temporaria();
  jogo.sem_resposta = 1000ms;
  ASSERT_TRUE(j::criar_view_jogo(o, jogo));
  auto falha = [] { return ultima_falha("jogo-muda-1"); };

  ASSERT_TRUE(j::carregar_uri("jogo-muda-1", endereco));
  ASSERT_TRUE(teste::esperar_que([&] { return falha().numero == 1; }));
  EXPECT_EQ(falha().uri, endereco);
  EXPECT_EQ(falha().motivo, "o endereço do jogo não respondeu em 1 s");

  recarregar_falha_de_novo_e_um_documento_limpa("jogo-muda-1", endereco);
}

// A document that the game's server answers with a server error (the game down behind its front
// server) or 429 is a failed load, though the server's own page shows. A load that the server is
// slow to answer is under way until its document commits.
TEST(Jogo, PaginaDeErroDoServidorEUmaCargaEmCurso) {
  teste::garantir_laco();
  std::string janela = teste::nova_janela("servidor");
  teste::SiteLocal site("<p>fora do ar</p>");
  const std::string endereco = site.endereco() + "/game/godfather";
  ASSERT_TRUE(abrir_jogo("jogo-s-1", janela, teste::pasta_temporaria()));
  auto carga = [] { return j::carga_do_jogo("jogo-s-1").value_or(j::CargaDoJogo{}); };

  std::uint64_t numero = 0;
  for (int status : {502, 503, 429}) {
    SCOPED_TRACE(status);
    site.responder_com(status);
    ASSERT_TRUE(j::carregar_uri("jogo-s-1", endereco));
    ASSERT_TRUE(teste::esperar_que([&] { return ultima_falha("jogo-s-1").numero == numero + 1; }));
    ++numero;
    EXPECT_EQ(ultima_falha("jogo-s-1").motivo, "o servidor do jogo respondeu " + std::to_string(status));
    EXPECT_EQ(ultima_falha("jogo-s-1").uri, endereco);
  }
  EXPECT_TRUE(teste::esperar_verdadeiro("jogo-s-1", "document.body.innerText==='fora do ar'"));

  site.responder_com(200);
  site.segurar(true);
  const std::size_t pedidos = site.pedidos().size();
  ASSERT_TRUE(j::recarregar("jogo-s-1"));
  ASSERT_TRUE(teste::esperar_que([&] { return carga().em_curso; }));
  ASSERT_TRUE(teste::esperar_que([&] { return site.pedidos().size() > pedidos; }));
  // Held by the server: still under way, and the last failure still stands.
  auto c = carga();
  EXPECT_TRUE(c.em_curso);
  ASSERT_TRUE(c.falha);
  EXPECT_EQ(c.falha->numero, numero);
  site.segurar(false);
  ASSERT_TRUE(teste::esperar_que([&] {
    auto depois = carga();
    return !depois.em_curso && !depois.falha;
  }));
  EXPECT_TRUE(teste::esperar_verdadeiro("jogo-s-1", "document.body.innerText==='fora do ar'"));
}

// A caller that stops waiting for the main thread must not leave a game view behind: it would run
// the account's game unseen, out of reach of the tab that no longer knows it.
TEST(Jogo, ViewCujaCriacaoEsgotouOTempoNaoFica) {
  teste::garantir_laco();
  std::string janela = teste::nova_janela("tarde");
  auto pasta = teste::pasta_temporaria() / "webview2";
  std::promise<void> liberar;
  ASSERT_TRUE(j::postar([ocupada = liberar.get_future()] { ocupada.wait(); }));

  auto esgotou = [&] {
    j::OpcoesView o;
    o.rotulo = "jogo-tarde-1";
    o.janela = janela;
    o.area = {0, 0, 800, 600};
    return j::criar_view_jogo(o, {pasta, {}}, 200ms);
  }();
  liberar.set_value();
  ASSERT_FALSE(esgotou);
  EXPECT_EQ(esgotou.error().mensagem(), j::texto_tempo_esgotado);

  // Everything posted before this has run by now.
  ASSERT_TRUE(j::postar_e_esperar([] {}));
  EXPECT_FALSE(j::existe_view("jogo-tarde-1"));
  EXPECT_FALSE(std::filesystem::exists(pasta));
}

}  // namespace
}  // namespace velk
