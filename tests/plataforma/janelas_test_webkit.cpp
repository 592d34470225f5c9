// Windows, their events and X11 read-backs, and the main-thread dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/apoio_gtk.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
namespace j = janelas;

TEST(Despachante, EsperaDeUmaThreadETempoEsgotado) {
  teste::garantir_laco();
  EXPECT_FALSE(j::na_thread_principal());

  // A value from the main thread, computed there.
  auto r = j::no_principal([] { return j::na_thread_principal() ? 42 : -1; });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 42);

  // Resultado passes through unchanged, its error included.
  auto e = j::no_principal([]() -> Resultado<int> { return falha("x"); });
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().mensagem(), "x");

  // From the main thread itself it runs inline: no deadlock, no wait.
  auto dentro = j::no_principal([] {
    bool rodou = false;
    auto r2 = j::postar_e_esperar([&rodou] { rodou = true; }, 10ms);
    return r2.has_value() && rodou;
  });
  ASSERT_TRUE(dentro);
  EXPECT_TRUE(*dentro);

  // A task that throws produced nothing: a failure, from a worker as from the main thread.
  auto lancou = j::no_principal([]() -> int { throw std::runtime_error("x"); });
  ASSERT_FALSE(lancou);
  EXPECT_EQ(lancou.error().mensagem(), j::texto_tarefa_falhou);
  auto lancou_dentro = j::no_principal([] {
    auto r2 = j::postar_e_esperar([] { throw std::runtime_error("y"); });
    return r2 ? std::string("sucesso") : r2.error().mensagem();
  });
  ASSERT_TRUE(lancou_dentro);
  EXPECT_EQ(*lancou_dentro, j::texto_tarefa_falhou);

  // The main thread busy for 400 ms: a wait of 50 ms ends in time with the time-out text,
  // and the task still runs later.
  std::atomic<bool> liberar{false};
  ASSERT_TRUE(j::postar([&liberar] {
    while (!liberar.load()) std::this_thread::sleep_for(5ms);
  }));
  std::atomic<bool> rodou_depois{false};
  auto inicio = std::chrono::steady_clock::now();
  auto t = j::postar_e_esperar([&rodou_depois] { rodou_depois = true; }, 50ms);
  auto passou = std::chrono::steady_clock::now() - inicio;
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().mensagem(), j::texto_tempo_esgotado);
  EXPECT_GE(passou, 50ms);
  EXPECT_LT(passou, 1000ms);
  EXPECT_FALSE(rodou_depois.load());
  liberar = true;
  ASSERT_TRUE(j::postar_e_esperar([] {}, 5s));
  EXPECT_TRUE(rodou_depois.load());

  // Many workers at once.
  std::atomic<int> soma{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) {
    ts.emplace_back([&soma, i] {
      for (int k = 0; k < 20; ++k) {
        auto v = j::no_principal([i] { return j::na_thread_principal() ? i : 1000; });
        if (v) soma += *v;
      }
    });
  }
  for (auto& th : ts) th.join();
  EXPECT_EQ(soma.load(), 20 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7));
}

TEST(Janelas, DonoESempreNoTopoLidosDoX11) {
  teste::garantir_laco();
  j::OpcoesJanela p;
  p.rotulo = "principal";
  p.titulo = "Corvane Automation";
  p.largura = 900;
  p.altura = 700;
  p.largura_minima = 600;
  p.altura_minima = 400;
  ASSERT_TRUE(j::criar_janela(p));

  j::OpcoesJanela c;
  c.rotulo = "controle";
  c.titulo = "Corvane Automation · Panel";
  c.largura = 420;
  c.altura = 500;
  c.dono = "principal";
  ASSERT_TRUE(j::criar_janela(c));

  j::OpcoesJanela m;
  m.rotulo = "mini";
  m.titulo = "Corvane Automation · Mini";
  m.largura = 340;
  m.altura = 400;
  ASSERT_TRUE(j::criar_janela(m));
  // Set after the window is mapped, as the mini window's opening does.
  ASSERT_TRUE(j::definir_sempre_no_topo("mini", true));

  auto dono = j::dono_no_x11("controle");
  ASSERT_TRUE(dono) << dono.error().mensagem();
  ASSERT_TRUE(dono->has_value());
  EXPECT_EQ(**dono, "principal");
  auto sem_dono = j::dono_no_x11("mini");
  ASSERT_TRUE(sem_dono);
  EXPECT_FALSE(sem_dono->has_value());

  // A window manager applies the state when it gets to the request.
  auto no_topo = [](const char* rotulo, bool esperado) {
    return teste::esperar_que([&] { return j::sempre_no_topo_no_x11(rotulo).value_or(!esperado) == esperado; });
  };
  EXPECT_TRUE(no_topo("mini", true));
  EXPECT_TRUE(no_topo("principal", false));

  ASSERT_TRUE(j::definir_sempre_no_topo("mini", false));
  EXPECT_TRUE(no_topo("mini", false));

  // A hidden window created on top reads back on top too (the verification mode).
  j::OpcoesJanela oculta = m;
  oculta.rotulo = "mini-oculta";
  oculta.visivel = false;
  oculta.sempre_no_topo = true;
  ASSERT_TRUE(j::criar_janela(oculta));
  EXPECT_TRUE(*j::sempre_no_topo_no_x11("mini-oculta"));
  auto estado = j::estado_janela("mini-oculta");
  ASSERT_TRUE(estado);
  EXPECT_FALSE(estado->visivel);
  EXPECT_TRUE(estado->sempre_no_topo);

  auto ep = j::estado_janela("principal");
  ASSERT_TRUE(ep);
  EXPECT_TRUE(ep->visivel);
  EXPECT_EQ(ep->largura, 900);
  EXPECT_EQ(ep->altura, 700);
  EXPECT_GE(ep->escala, 1);
  auto ec = j::estado_janela("controle");
  ASSERT_TRUE(ec);
  EXPECT_EQ(ec->dono, std::optional<std::string>("principal"));

  // The owned window goes with its owner.
  ASSERT_TRUE(j::destruir_janela("principal"));
  EXPECT_FALSE(j::existe_janela("principal"));
  EXPECT_FALSE(j::existe_janela("controle"));
  EXPECT_TRUE(j::existe_janela("mini"));
  auto falta = j::dono_no_x11("controle");
  ASSERT_FALSE(falta);
  EXPECT_EQ(falta.error().mensagem(), "Janela controle não existe.");
}

struct Eventos {
  std::mutex m;
  std::vector<j::EventoJanela> lista;
  std::atomic<bool> permitir_fechar{false};

  j::TratadorJanela tratador() {
    return [this](const j::EventoJanela& e) {
      EXPECT_TRUE(j::na_thread_principal());
      std::lock_guard t(m);
      lista.push_back(e);
      return e.tipo != j::TipoEventoJanela::fechar_pedido || permitir_fechar.load();
    };
  }
  int contar(j::TipoEventoJanela tipo) {
    std::lock_guard t(m);
    int n = 0;
    for (auto& e : lista) n += e.tipo == tipo;
    return n;
  }
  std::optional<j::EventoJanela> ultimo(j::TipoEventoJanela tipo) {
    std::lock_guard t(m);
    for (auto it = lista.rbegin(); it != lista.rend(); ++it) {
      if (it->tipo == tipo) return *it;
    }
    return std::nullopt;
  }
};

bool esperar(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 5s) {
  auto prazo = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < prazo) {
    if (condicao()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condicao();
}

// A minimised window reads at the place it stood: a window manager may move the frame toward its
// icon while it minimises it (openbox animates it), and the place read then was stored as the
// window's own, so it came back somewhere else.
TEST(Janelas, MinimizadaLidaNoLugarEmQueEstava) {
  teste::garantir_laco();
  if (!teste::ha_gerenciador_de_janelas()) GTEST_SKIP() << "needs a window manager (scripts/com_gerenciador.sh)";
  std::string rotulo = teste::nova_janela("minimizada");
  ASSERT_TRUE(teste::esperar_que([&] {
    auto e = j::estado_janela(rotulo);
    return e && e->visivel && j::na_tela_no_x11(rotulo).value_or(false);
  }));
  ASSERT_TRUE(j::mover_janela(rotulo, 123, 145));
  ASSERT_TRUE(teste::esperar_que([&] {
    auto e = j::estado_janela(rotulo).value();
    return e.x == 123 && e.y == 145;
  }));

  ASSERT_TRUE(j::minimizar_janela(rotulo));
  ASSERT_TRUE(teste::esperar_que([&] { return j::estado_janela(rotulo).value().minimizada; }));
  EXPECT_EQ(teste::lugar_com_a_moldura_em(rotulo, 700, 1100), std::pair(123, 145));

  ASSERT_TRUE(j::desminimizar_janela(rotulo));
  ASSERT_TRUE(teste::esperar_que([&] { return !j::estado_janela(rotulo).value().minimizada; }));

  // Moved and minimised at once on a loaded machine: the manager's notice of the move is handled
  // only once it has marked the window hidden.
  teste::mover_e_minimizar_de_uma_vez(rotulo, 321, 234);
  ASSERT_TRUE(teste::esperar_que([&] { return j::estado_janela(rotulo).value().minimizada; }));
  auto e = j::estado_janela(rotulo).value();
  EXPECT_EQ(std::pair(e.x, e.y), std::pair(321, 234));

  // Shown again, it reads where it is.
  ASSERT_TRUE(j::desminimizar_janela(rotulo));
  ASSERT_TRUE(j::mover_janela(rotulo, 200, 210));
  EXPECT_TRUE(teste::esperar_que([&] {
    auto e = j::estado_janela(rotulo).value();
    return !e.minimizada && e.x == 200 && e.y == 210;
  }));
}

TEST(Janelas, EventosFechamentoELayoutEmJanelaOculta) {
  teste::garantir_paineis();
  teste::recursos_de_teste()["/vazio.html"] = "<!doctype html><title>v</title><body></body>";

  Eventos ev;
  std::string rotulo = teste::nova_janela("eventos");
  ASSERT_TRUE(j::observar_janela(rotulo, ev.tratador()));
  j::OpcoesView vo;
  vo.rotulo = rotulo + "-view";
  vo.janela = rotulo;
  vo.area = {0, 0, 300, 200};
  vo.uri = std::string(j::origem_app) + "/vazio.html";
  ASSERT_TRUE(j::criar_view_painel(vo));

  // Resize: one event with the new inner size.
  ASSERT_TRUE(j::redimensionar_janela(rotulo, 640, 480));
  ASSERT_TRUE(esperar([&] {
    auto e = ev.ultimo(j::TipoEventoJanela::redimensionada);
    return e && e->largura == 640 && e->altura == 480;
  }));
  EXPECT_EQ(ev.ultimo(j::TipoEventoJanela::redimensionada)->rotulo, rotulo);

  ASSERT_TRUE(j::mover_janela(rotulo, 30, 40));
  ASSERT_TRUE(esperar([&] {
    auto e = j::estado_janela(rotulo);
    return e && e->x == 30 && e->y == 40;
  }));

  // A refused close leaves the window; an allowed one destroys it and its views.
  ASSERT_TRUE(j::pedir_fechamento(rotulo));
  ASSERT_TRUE(esperar([&] { return ev.contar(j::TipoEventoJanela::fechar_pedido) == 1; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(j::existe_janela(rotulo));
  EXPECT_TRUE(j::existe_view(vo.rotulo));
  ev.permitir_fechar = true;
  ASSERT_TRUE(j::pedir_fechamento(rotulo));
  ASSERT_TRUE(esperar([&] { return ev.contar(j::TipoEventoJanela::destruida) == 1; }));
  EXPECT_FALSE(j::existe_janela(rotulo));
  EXPECT_FALSE(j::existe_view(vo.rotulo));
  EXPECT_EQ(j::posicionar_view(vo.rotulo, {0, 0, 1, 1}).error().mensagem(),
            "Webview " + vo.rotulo + " não existe.");

  // A window that is never shown: its view still gets its size, also after a move.
  j::OpcoesJanela oculta;
  oculta.rotulo = "oculta";
  oculta.titulo = "oculta";
  oculta.largura = 1000;
  oculta.altura = 700;
  oculta.visivel = false;
  ASSERT_TRUE(j::criar_janela(oculta));
  j::OpcoesView vv = vo;
  vv.rotulo = "oculta-view";
  vv.janela = "oculta";
  vv.area = {0, 52, 620, 500};
  ASSERT_TRUE(j::criar_view_painel(vv));
  EXPECT_TRUE(teste::esperar_verdadeiro("oculta-view", "innerWidth===620&&innerHeight===500"))
      << teste::avaliar_json("oculta-view", "[innerWidth,innerHeight]");
  ASSERT_TRUE(j::posicionar_view("oculta-view", {10, 52, 410, 300}));
  EXPECT_TRUE(teste::esperar_verdadeiro("oculta-view", "innerWidth===410&&innerHeight===300"))
      << teste::avaliar_json("oculta-view", "[innerWidth,innerHeight]");
  auto area = j::area_da_view("oculta-view");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->x, 10);
  EXPECT_EQ(area->largura, 410);
  EXPECT_FALSE(j::estado_janela("oculta")->visivel);

  // Its previews can be taken all the same (the verification mode's panel windows are hidden).
  auto arquivo = teste::pasta_temporaria() / "preview-oculta.png";
  auto capturou = j::capturar_png("oculta-view", arquivo);
  ASSERT_EQ(capturou.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(capturou.get());
  EXPECT_GT(std::filesystem::file_size(arquivo), 100u);
}

}  // namespace
}  // namespace velk
