// The program's windows on real views: the detached panel and the mini window with the register
// and the X server's view of them; the tab strip of the panel pages at a narrow and a wide window;
// the tabs' game views stacked in "principal", their zoom and their browser data.
#include "aplicacao/janelas_app.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aplicacao/abas.hpp"
#include "aplicacao/janela_escondida.hpp"
#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/mensagens.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "modelo/registro.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
namespace j = janelas;
using teste::avaliar_json;
using teste::esperar_que;

// Every event goes to the real panel views and is kept for the test as well.
class EventosDosDois final : public DestinoEventos {
 public:
  teste::EventosGravados gravados;
  std::shared_ptr<DestinoEventos> gtk = destino_eventos_gtk();
  void entregar_nos_paineis(std::string nome, std::string dados) override {
    gravados.entregar_nos_paineis(nome, dados);
    gtk->entregar_nos_paineis(std::move(nome), std::move(dados));
  }
  int contar(const std::string& nome) {
    int n = 0;
    for (const auto& e : gravados.eventos()) n += e.nome == nome;
    return n;
  }
};

// The tab strip of a panel page as laid out: the active tab's name, whether its box lies inside
// the strip's (the strip itself inside the window and wide enough for a tab), whether the strip
// runs on past its box, and whether its edges show that. Null until the page has settled.
constexpr const char* MEDIR_FAIXA = R"((() => {
  const faixa = document.getElementById('abas'), ativa = faixa.querySelector('.aba.ativa');
  if (!ativa || document.readyState !== 'complete' || document.fonts.status !== 'loaded') return null;
  const f = faixa.getBoundingClientRect(), a = ativa.getBoundingClientRect(), s = getComputedStyle(faixa);
  const mascara = s.maskImage || s.webkitMaskImage || 'none';
  return [ativa.querySelector('.rotulo').textContent,
          f.width >= 60 && f.left >= 0 && f.right <= innerWidth && a.left >= f.left - 0.5 && a.right <= f.right + 0.5,
          faixa.scrollWidth > faixa.clientWidth + 1, mascara !== 'none'];
})())";

// Accounts with long names, each past what a tab shows of a name.
const std::vector<std::string> NOMES_LONGOS{
    "Conta principal da Ana Beatriz",        "Segunda conta do Joaquim Pereira",
    "Conta de testes de duelos e Survival",  "Última conta aberta hoje à tarde",
    "Quinta conta, a do Survival de sábado", "Sexta conta, aberta para os duelos da noite"};

struct Janelas : ::testing::Test {
  teste::PastaTemporaria pasta;
  std::shared_ptr<EventosDosDois> eventos = std::make_shared<EventosDosDois>();
  std::shared_ptr<EstadoApp> app;

  void SetUp() override { teste::garantir_janelas(); }

  void TearDown() override {
    if (!app) return;
    app->fechando.store(true);
    {
      auto abertas = app->abasAbertas.travar();
      for (auto& [id, aba] : *abertas) aba->fechada.store(true);
    }
    if (j::existe_janela(JANELA_MINI)) (void)j::destruir_janela(JANELA_MINI);
    if (j::existe_janela(JANELA_PRINCIPAL)) (void)j::destruir_janela(JANELA_PRINCIPAL);
  }

  // "principal" as the start-up makes it, with the docked panel and the window's handler.
  void abrir(Registro registro, std::string url_base = "http://127.0.0.1:1") {
    ParametrosDeInicio p{pasta.caminho() / "dados", pasta.caminho() / "legada", std::move(url_base), false};
    app = EstadoApp::criar(std::move(p), std::move(registro), eventos, operacoes_janela_gtk(), pasta.caminho() / "chave");
    j::OpcoesJanela w;
    w.rotulo = JANELA_PRINCIPAL;
    w.titulo = TITULO_PRINCIPAL;
    w.largura = 1460;
    w.altura = 1000;
    w.largura_minima = 1050;
    w.altura_minima = 740;
    ASSERT_TRUE(j::criar_janela(w));
    j::OpcoesView v;
    v.rotulo = VIEW_PAINEL;
    v.janela = JANELA_PRINCIPAL;
    v.area = {0, 0, 1460, 1000};
    v.uri = std::string(j::origem_app) + "/index.html";
    v.scripts_iniciais = {script_de_idioma(*app)};
    ASSERT_TRUE(j::criar_view_painel(v));
    ASSERT_TRUE(observar_janela_principal(app));
  }

  // The first `quantas` of these accounts, all open, `ativa` active, the panel detached.
  void abrir_contas(std::size_t quantas, const std::string& ativa) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < quantas; ++i) ids.push_back(std::string(1, static_cast<char>('a' + i)));
    Registro r = teste::registro_com(ids, ids, ativa);
    for (std::size_t i = 0; i < quantas; ++i) r.abas[i].nome = NOMES_LONGOS[i];
    abrir(std::move(r));
    ASSERT_TRUE(destacar_painel(*app, true));
  }

  // The host's reply to "layout" names the calling window; here every command is refused, so the
  // test hands the page what the reply would. A page in another language reloads in this one.
  bool em_controle(const std::string& idioma) {
    app->registroAbas.travar()->idioma = idioma;
    nlohmann::json layout = layout_atual(*app);
    layout["janela"] = VIEW_CONTROLE;
    return esperar_que([&] {
      return avaliar_json(VIEW_CONTROLE, "document.readyState==='complete'&&typeof aplicarLayout==='function'&&"
                                         "(aplicarLayout(" + layout.dump() + "),idioma+' '+document.body.className)") ==
             nlohmann::json(idioma + " janela-controle").dump();
    });
  }
  void ativar(const std::string& id) {
    app->registroAbas.travar()->ativa = id;
    emitir_evento(*app, "abas", listar_abas(*app));
  }

  // Waits for the strip to show `nome` active, whole, and to run on (with its edge faded) or not.
  static ::testing::AssertionResult mostra(const char* view, const std::string& nome, bool transborda) {
    const auto esperado = nlohmann::json::array({nome, true, transborda, transborda}).dump();
    std::string visto;
    if (esperar_que([&] {
          visto = avaliar_json(view, MEDIR_FAIXA);
          if (visto.starts_with("[")) visto = nlohmann::json::parse(visto).dump();
          return visto == esperado;
        }, 15s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << view << " shows " << visto << ", not " << esperado;
  }

  bool painel_solto_no_arquivo() {
    auto r = carregar_registro(app->pastaDados);
    EXPECT_TRUE(r) << r.error().mensagem();
    return r && r->painel_solto;
  }
  int altura_do_painel() {
    auto a = j::area_da_view(VIEW_PAINEL);
    return a ? a->altura : -1;
  }
};

TEST_F(Janelas, PainelSoltoEJanelaMiniComDonoTopoEArquivo) {
  abrir(teste::registro_com({"a"}, {"a"}, "a"));
  auto aba = std::make_shared<ContextoAba>("a", pasta.caminho() / "perfil-a", *app, Dados{});
  aba->ativo.store(true);
  app->abasAbertas.travar()->emplace("a", aba);

  ASSERT_TRUE(destacar_painel(*app, true));
  EXPECT_TRUE(painel_solto_no_arquivo());
  EXPECT_TRUE(j::existe_view(VIEW_CONTROLE));
  EXPECT_EQ(altura_do_painel(), 52);
  // Events reach the detached panel's page.
  ASSERT_TRUE(esperar_que([] { return avaliar_json(VIEW_CONTROLE, "typeof window.missoes") == "\"object\""; }));
  ASSERT_EQ(avaliar_json(VIEW_CONTROLE, "window.__vistos=[];window.missoes.aoMudarLayout(d=>__vistos.push(d));1"), "1");

  ASSERT_TRUE(abrir_mini(*app));
  // A window manager applies "always on top" when it gets to the request.
  ASSERT_TRUE(esperar_que([&] {
    auto donos = conferir_donos_das_janelas(*app);
    return donos && donos->controle_da_principal && donos->mini_no_topo;
  }));
  EXPECT_EQ(j::dono_no_x11(JANELA_MINI).value(), std::nullopt);
  EXPECT_TRUE(esperar_que([] { return avaliar_json(VIEW_CONTROLE, "__vistos.some(l=>l.mini&&l.solto)") == "true"; }));
  EXPECT_TRUE(esperar_que([] { return avaliar_json(VIEW_MINI, "window.__idioma") == "\"en\""; }))
      << avaliar_json(VIEW_MINI, "[location.href, window.__idioma]");
  // Opened again: the same window, and "layout" once more.
  int layouts = eventos->contar("layout");
  ASSERT_TRUE(abrir_mini(*app));
  EXPECT_EQ(eventos->contar("layout"), layouts + 1);
  EXPECT_TRUE(layout_atual(*app)["mini"].get<bool>());

  // Its own close button docks the panel and saves that.
  ASSERT_TRUE(j::pedir_fechamento(JANELA_CONTROLE));
  EXPECT_TRUE(esperar_que([&] { return !painel_solto_no_arquivo() && altura_do_painel() == 1000; }));
  EXPECT_FALSE(j::existe_janela(JANELA_CONTROLE));

  // Docking by command destroys it.
  ASSERT_TRUE(destacar_painel(*app, true));
  ASSERT_TRUE(destacar_painel(*app, false));
  EXPECT_FALSE(j::existe_janela(JANELA_CONTROLE));
  EXPECT_FALSE(painel_solto_no_arquivo());

  // Closing "principal" while detached keeps the detached panel for the next start.
  ASSERT_TRUE(destacar_painel(*app, true));
  ASSERT_TRUE(j::pedir_fechamento(JANELA_PRINCIPAL));
  ASSERT_TRUE(esperar_que([] { return !j::existe_janela(JANELA_PRINCIPAL); }));
  EXPECT_FALSE(j::existe_janela(JANELA_CONTROLE));
  EXPECT_FALSE(j::existe_janela(JANELA_MINI));
  EXPECT_TRUE(app->fechando.load());
  EXPECT_FALSE(aba->ativo.load());
  EXPECT_TRUE(aba->fechada.load());
  // The handler of "controle" runs on the main thread in the same turn that drops the window, so
  // its task has started by now; it ends before this returns.
  app->tarefas.juntar();
  EXPECT_TRUE(painel_solto_no_arquivo());
  EXPECT_EQ(conferir_donos_das_janelas(*app).error().mensagem(), "Janela fechada");
}

// Four accounts with long names in the detached panel's narrow window: whichever tab becomes
// active is scrolled into sight, and the strip's edge shows that more tabs lie beyond, in every
// language; at a wide window every tab shows and no edge fades. The docked page follows the same.
TEST_F(Janelas, FaixaEstreitaMostraAAbaAtivaEQueHaMaisAbas) {
  abrir_contas(4, "a");
  for (const char* idioma : {"en", "pt", "es", "fr"}) {
    ASSERT_TRUE(em_controle(idioma)) << idioma;
    ativar("d");
    EXPECT_TRUE(mostra(VIEW_CONTROLE, NOMES_LONGOS[3], true)) << idioma;
    ativar("a");
    EXPECT_TRUE(mostra(VIEW_CONTROLE, NOMES_LONGOS[0], true)) << idioma;
  }
  ativar("d");
  EXPECT_TRUE(mostra(VIEW_CONTROLE, NOMES_LONGOS[3], true));
  // The docked page's bar spans the main window, whose 1460 pixels hold three of these tabs.
  EXPECT_TRUE(mostra(VIEW_PAINEL, NOMES_LONGOS[3], true));

  ASSERT_TRUE(j::redimensionar_janela(JANELA_CONTROLE, 1400, 900));
  EXPECT_TRUE(mostra(VIEW_CONTROLE, NOMES_LONGOS[3], false));
  ASSERT_TRUE(j::redimensionar_janela(JANELA_CONTROLE, 420, 900));
  EXPECT_TRUE(mostra(VIEW_CONTROLE, NOMES_LONGOS[3], true));
}

// Evaluates `expressao` in the detached panel with the tab strip at hand, in the page's pixels:
// `faixa` and its box `f`, `aba(nome)` the tab of that name, `centro(caixa)` the middle of a box as
// [x, y], and `borda(lado)` how far the edge "mais-antes" or "mais-depois" fades (none: -0.5).
nlohmann::json na_faixa(const std::string& expressao) {
  const std::string texto = avaliar_json(VIEW_CONTROLE, R"((() => {
    const faixa = document.getElementById('abas'), f = faixa.getBoundingClientRect();
    const aba = (nome) => [...faixa.querySelectorAll('.aba')].find((a) => a.querySelector('.rotulo').textContent === nome);
    const centro = (r) => [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
    const borda = (lado) => (faixa.classList.contains(lado) ? 23.5 : -0.5);
    return )" + expressao + "; })()");
  return nlohmann::json::parse(texto, nullptr, false);
}
std::string texto(const std::string& nome) { return nlohmann::json(nome).dump(); }

// The middle of the part of a close button that the left fade shows, with that tab's name.
constexpr const char* FECHAR_SOB_O_ESMAECIDO = R"([...faixa.querySelectorAll('.fechar')].map((b) => {
  const r = b.getBoundingClientRect(), de = Math.max(r.left, f.left), ate = Math.min(r.right, f.left + 24);
  return ate - de >= 4 ? [(de + ate) / 2, centro(r)[1], b.previousElementSibling.textContent] : null;
}).find((ponto) => ponto) ?? null)";
// The strip's box, scroll and classes, and each tab's name, box and close button's box: the layout
// a failure reports.
constexpr const char* DISPOSICAO = R"([[f.left, f.right], faixa.scrollLeft, faixa.className,
  [...faixa.querySelectorAll('.aba')].map((a) => [a.querySelector('.rotulo').textContent,
    [a.getBoundingClientRect().left, a.getBoundingClientRect().right],
    [a.lastChild.getBoundingClientRect().left, a.lastChild.getBoundingClientRect().right]])])";
// Whether the tab lies whole in the strip, clear of the edges that fade.
std::string a_vista(const std::string& nome) {
  return "((a) => a.left >= f.left + borda('mais-antes') && a.right <= f.right - borda('mais-depois'))(aba(" +
         texto(nome) + ").getBoundingClientRect())";
}

// Six accounts with long names in the detached panel's narrow window, the last one active. The
// user picks the tab before by the part of its name under the left fade; then the fade shows only
// the close button of the tab before that one. A click there brings that tab into view instead of
// closing its account, click after click; a close button in full view closes; the vertical wheel
// of a plain mouse moves the strip sideways; a name cut short shows whole on hover.
TEST_F(Janelas, FaixaEstreitaSoFechaAAbaQueSeVeERolaComARoda) {
  abrir_contas(6, "f");
  ASSERT_TRUE(em_controle("pt"));
  ativar("f");
  ASSERT_TRUE(mostra(VIEW_CONTROLE, NOMES_LONGOS[5], true));
  const auto cortados = nlohmann::json::array({NOMES_LONGOS[1], NOMES_LONGOS[2], NOMES_LONGOS[4], NOMES_LONGOS[5]});
  EXPECT_EQ(na_faixa("[...faixa.querySelectorAll('.rotulo')].filter((r) => r.scrollWidth > r.clientWidth).map((r) => r.title)"),
            cortados);

  const auto pedidos = [](const char* nome) { return std::ranges::count(teste::comandos_recebidos(), nome); };
  const auto clicar = [](const nlohmann::json& ponto) {
    teste::clicar_na_view(VIEW_CONTROLE, ponto[0].get<double>(), ponto[1].get<double>());
  };
  // The host answers the pick as it would.
  const auto selecoes = pedidos("selecionar-aba");
  const auto nome = na_faixa("[f.left + 12, centro(f)[1], document.elementFromPoint(f.left + 12, centro(f)[1]).textContent]");
  ASSERT_EQ(nome[2], NOMES_LONGOS[4]) << na_faixa(DISPOSICAO);
  clicar(nome);
  ASSERT_TRUE(esperar_que([&] { return pedidos("selecionar-aba") == selecoes + 1; }));
  ativar("e");
  ASSERT_TRUE(mostra(VIEW_CONTROLE, NOMES_LONGOS[4], true));

  const auto fechamentos = pedidos("fechar-aba");
  std::string trazida;
  for (int clique = 1; clique <= 4; ++clique) {
    const auto ponto = na_faixa(FECHAR_SOB_O_ESMAECIDO);
    ASSERT_TRUE(ponto.is_array()) << clique << ": " << na_faixa(DISPOSICAO);
    trazida = ponto[2].get<std::string>();
    clicar(ponto);
    ASSERT_TRUE(esperar_que([&] { return na_faixa(a_vista(trazida)) == true; }, 15s))
        << clique << ": " << trazida << " " << na_faixa(DISPOSICAO);
  }
  // A request sent after the clicks reaches the host after anything they sent.
  ASSERT_EQ(avaliar_json(VIEW_CONTROLE, "window.__comandar({nome: 'marca', dados: null, abaId: null}).catch(() => {}), 1"), "1");
  ASSERT_TRUE(esperar_que([&] { return pedidos("marca") == 1; }));
  EXPECT_EQ(pedidos("fechar-aba"), fechamentos);

  // The close button of the tab that the last click brought into view, now in full view, closes it.
  clicar(na_faixa("centro(aba(" + texto(trazida) + ").querySelector('.fechar').getBoundingClientRect())"));
  EXPECT_TRUE(esperar_que([&] { return pedidos("fechar-aba") == fechamentos + 1; }));

  // The wheel over the strip: down moves it to the right, up back to the left.
  const auto meio = na_faixa("centro(f)");
  const auto rolagem = [] { return na_faixa("faixa.scrollLeft").get<double>(); };
  const double inicio = rolagem();
  teste::rolar_na_view(VIEW_CONTROLE, meio[0].get<double>(), meio[1].get<double>(), 3);
  EXPECT_TRUE(esperar_que([&] { return rolagem() > inicio + 20; }, 15s)) << rolagem();
  const double depois = rolagem();
  teste::rolar_na_view(VIEW_CONTROLE, meio[0].get<double>(), meio[1].get<double>(), -2);
  EXPECT_TRUE(esperar_que([&] { return rolagem() < depois - 20; }, 15s)) << rolagem();
}

// Counts animation frames; the rest is done by the test through scripts.
constexpr const char* PAGINA_DO_JOGO =
    "<!doctype html><title>jogo</title><body style='margin:0'><script>window.quadros=0;"
    "function f(){window.quadros++;requestAnimationFrame(f)}requestAnimationFrame(f);</script></body>";

long quadros(const std::string& rotulo) {
  auto t = avaliar_json(rotulo, "window.quadros");
  return t.starts_with("<") ? -1 : std::stol(t);
}

std::string view_da_aba(EstadoApp& app, const std::string& id) {
  std::shared_ptr<ContextoAba> aba;
  if (auto abertas = app.abasAbertas.travar(); abertas->contains(id)) aba = abertas->at(id);
  if (!aba) return "";
  return aba->jogo.esperar(10s).value_or("");
}

TEST_F(Janelas, ViewsDosJogosEmPilhaComZoomEDadosDeCadaAba) {
  teste::SiteLocal site(PAGINA_DO_JOGO);
  abrir(teste::registro_com({"a", "b"}, {"a", "b"}, "a"), site.endereco());
  ASSERT_TRUE(selecionar_aba(*app, "a"));
  ASSERT_TRUE(preparar_aba(*app, "b"));
  std::string a = view_da_aba(*app, "a"), b = view_da_aba(*app, "b");
  ASSERT_TRUE(a.starts_with("jogo-a-")) << a;
  ASSERT_TRUE(b.starts_with("jogo-b-")) << b;
  for (const auto& v : {a, b}) ASSERT_TRUE(esperar_que([&] { return quadros(v) > 0; })) << v;
  EXPECT_EQ(avaliar_json(a, "location.pathname"), "\"/game/godfather\"");

  // Both in the game's area, the inactive one beneath; it keeps drawing frames.
  dispor_webviews(*app);
  for (const auto& v : {a, b}) {
    auto area = j::area_da_view(v);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->x, 0);
    EXPECT_EQ(area->y, 52);
    EXPECT_EQ(area->largura, 1080);
    EXPECT_EQ(area->altura, 948);
  }
  // The window does not paint the view beneath: its frames go on all the same.
  EXPECT_FALSE(j::view_coberta(a));
  EXPECT_TRUE(j::view_coberta(b));
  long b0 = quadros(b);
  EXPECT_TRUE(esperar_que([&] { return quadros(b) - b0 > 10; }));
  // Switching tabs turns it around.
  ASSERT_TRUE(selecionar_aba(*app, "b"));
  EXPECT_TRUE(esperar_que([&] { return j::view_coberta(a) && !j::view_coberta(b); }));
  long a0 = quadros(a);
  EXPECT_TRUE(esperar_que([&] { return quadros(a) - a0 > 10; }));
  ASSERT_TRUE(selecionar_aba(*app, "a"));
  EXPECT_TRUE(esperar_que([&] { return !j::view_coberta(a) && j::view_coberta(b); }));
  // An active tab with no game view of its own (its choices could not be read, or its view is
  // still being made) shows no other account's game.
  app->registroAbas.travar()->ativa = "c";
  dispor_webviews(*app);
  EXPECT_TRUE(j::view_coberta(a));
  EXPECT_TRUE(j::view_coberta(b));
  app->registroAbas.travar()->ativa = "a";
  dispor_webviews(*app);
  EXPECT_TRUE(!j::view_coberta(a) && j::view_coberta(b));
  auto contexto_a = app->abasAbertas.travar()->at("a");
  EXPECT_EQ(medir_area_do_jogo(*app, *contexto_a).value(), 380.0);
  EXPECT_FALSE(jogo_ocupa_a_janela(*app, *contexto_a).value());

  // The zoom reaches every game view; a tab whose view went away meanwhile (closed while the
  // zoom was being set) does not make it fail.
  auto sumida = std::make_shared<ContextoAba>("0", pasta.caminho() / "perfil-0", *app, Dados{});
  ASSERT_TRUE(sumida->jogo.definir("jogo-0-sumida"));
  app->abasAbertas.travar()->emplace("0", sumida);
  auto zoom = definir_zoom_jogo(*app, 0.5);
  app->abasAbertas.travar()->erase("0");
  ASSERT_TRUE(zoom) << zoom.error().mensagem();
  for (const auto& v : {a, b})
    EXPECT_TRUE(esperar_que([&] { return avaliar_json(v, "innerWidth") == "2160"; })) << avaliar_json(v, "innerWidth");

  // Each tab keeps its own browser data, also across a reopen.
  ASSERT_EQ(avaliar_json(a, "document.cookie='sessao=a; max-age=86400; path=/';localStorage.setItem('k','a');"
                          "document.cookie"),
            "\"sessao=a\"");
  EXPECT_EQ(avaliar_json(b, "[document.cookie, localStorage.getItem('k')]"), R"(["",null])");
  ASSERT_TRUE(fechar_aba(*app, "a"));
  EXPECT_TRUE(esperar_que([&] { return !j::existe_view(a); }));
  ASSERT_TRUE(selecionar_aba(*app, "a"));
  std::string a2 = view_da_aba(*app, "a");
  ASSERT_TRUE(a2.starts_with("jogo-a-")) << a2;
  EXPECT_NE(a2, a);
  ASSERT_TRUE(esperar_que([&] { return quadros(a2) > 0; }));
  EXPECT_EQ(avaliar_json(a2, "[innerWidth, document.cookie]"), R"([2160,"sessao=a"])");
  EXPECT_TRUE(esperar_que([&] { return avaliar_json(a2, "localStorage.getItem('k')") == "\"a\""; }));
  EXPECT_TRUE(std::filesystem::is_directory(contexto_a->pasta / "webview2"));
}

// Minimised under a window manager, "principal" vanishes: nothing of it on screen, no focus, and
// its game view still drawing frames; its taskbar entry and a second start bring it back in place.
std::string descrever(const j::EstadoJanela& e) {
  return fmt::format("{},{} {}x{} visivel={} minimizada={} focada={}", e.x, e.y, e.largura, e.altura, e.visivel,
                     e.minimizada, e.focada);
}

TEST_F(Janelas, MinimizadaSomeSemFocoEVoltaPelaBarraEPeloSegundoInicio) {
  if (!teste::ha_gerenciador_de_janelas()) GTEST_SKIP() << "needs a window manager (scripts/com_gerenciador.sh)";
  teste::SiteLocal site(PAGINA_DO_JOGO);
  abrir(teste::registro_com({"a"}, {"a"}, "a"), site.endereco());
  ASSERT_TRUE(selecionar_aba(*app, "a"));
  std::string a = view_da_aba(*app, "a");
  ASSERT_TRUE(esperar_que([&] { return quadros(a) > 0; })) << a;
  auto na_tela = [] { return j::na_tela_no_x11(JANELA_PRINCIPAL).value_or(false); };
  ASSERT_TRUE(esperar_que([&] { return j::estado_janela(JANELA_PRINCIPAL).value().focada && na_tela(); }));
  auto lugar = j::estado_janela(JANELA_PRINCIPAL).value();

  auto escondida = [&] {
    auto e = j::estado_janela(JANELA_PRINCIPAL).value();
    return e.visivel && !e.minimizada && !e.focada && !na_tela();
  };
  // In place: the same size, and the same spot up to the window manager's rounding. Openbox
  // puts a window shown again by its frame extents, which may come back a pixel apart from where
  // they were; a window that really moved (the hiding place is -30000,-30000) is far beyond that.
  constexpr int folga_do_gerenciador = 2;
  auto de_volta = [&] {
    auto e = j::estado_janela(JANELA_PRINCIPAL).value();
    return e.focada && !e.minimizada && std::abs(e.x - lugar.x) <= folga_do_gerenciador &&
           std::abs(e.y - lugar.y) <= folga_do_gerenciador && e.largura == lugar.largura &&
           e.altura == lugar.altura && na_tela();
  };
  for (bool pela_barra : {true, false}) {
    ASSERT_TRUE(j::minimizar_janela(JANELA_PRINCIPAL));
    ASSERT_TRUE(esperar_que(escondida)) << pela_barra;
    EXPECT_TRUE(app->entorno.janelaEscondida.travar()->has_value());
    long antes = quadros(a);
    EXPECT_TRUE(esperar_que([&] { return quadros(a) - antes > 10; })) << pela_barra;
    if (pela_barra) {
      teste::ativar_pela_barra(JANELA_PRINCIPAL);
    } else {
      ASSERT_TRUE(mostrar_principal(*app));
    }
    EXPECT_TRUE(esperar_que(de_volta)) << pela_barra << " " << descrever(j::estado_janela(JANELA_PRINCIPAL).value())
                                       << " na tela: " << na_tela() << "; antes " << descrever(lugar);
    EXPECT_FALSE(app->entorno.janelaEscondida.travar()->has_value());
  }
}

}  // namespace
}  // namespace velk
