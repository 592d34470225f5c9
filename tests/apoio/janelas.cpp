#include "apoio/janelas.hpp"
#include "apoio/pasta_temporaria.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "plataforma/gtk/interno.hpp"

// Last: Xlib's macros (None, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace velk::teste {

namespace {

std::thread laco;
std::promise<void> laco_voltou;
std::once_flag fim;

// Once, from the first of the end of the tests and the end of the process. It waits for the loop
// to return, not for its thread to end: a thread that served a real game page whose browser data
// were cleared can wait forever in WebKit's thread-exit cleanup.
void encerrar() {
  std::call_once(fim, [] {
    janelas::encerrar_laco(0);
    (void)laco_voltou.get_future().wait_for(30s);
  });
}

// The process then ends as the program does, without taking down what GTK and WebKit still hold:
// the tests' outcome is its status.
void sair() {
  encerrar();
  apagar_pastas_temporarias();
  std::fflush(nullptr);
  std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
}

}  // namespace

bool iniciar_laco() {
  static std::once_flag uma_vez;
  static bool ok = false;
  std::call_once(uma_vez, [] {
    std::promise<bool> pronto;
    auto futuro = pronto.get_future();
    laco = std::thread([&pronto] {
      auto r = janelas::iniciar();
      if (!r) std::fprintf(stderr, "%s\n", r.error().cadeia().c_str());
      pronto.set_value(r.has_value());
      if (r) janelas::executar_laco();
      laco_voltou.set_value();
    });
    ok = futuro.get();
    if (!ok) {
      laco.join();
      return;
    }
    // Ended when the tests are done, before the process's static objects go: the loop thread
    // still runs on them (the layer's lists of windows and views, the tests' own tables).
    struct FimDoLaco : ::testing::Environment {
      void TearDown() override { encerrar(); }
    };
    ::testing::AddGlobalTestEnvironment(new FimDoLaco);
    // The process ends as soon as the tests are reported, not when main returns: the static
    // objects made after this point (the engine's own tables among them) would be destroyed
    // first, under a tab's page task that still runs on them.
    struct FimDoPrograma : ::testing::EmptyTestEventListener {
      void OnTestProgramEnd(const ::testing::UnitTest&) override { sair(); }
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new FimDoPrograma);
    std::atexit(sair);
  });
  return ok;
}

void garantir_laco() { ASSERT_TRUE(iniciar_laco()) << "sem tela X11 (rode sob xvfb-run)"; }

janelas::ResultadoScript avaliar(std::string_view rotulo, std::string script) {
  auto f = janelas::avaliar_script(rotulo, std::move(script));
  if (f.wait_for(10s) != std::future_status::ready) return {janelas::TipoResultadoScript::falha, "tempo"};
  return f.get();
}

std::string texto_do_resultado(const janelas::ResultadoScript& r) {
  switch (r.tipo) {
    case janelas::TipoResultadoScript::valor: return r.texto;
    case janelas::TipoResultadoScript::indefinido: return "<indefinido>";
    case janelas::TipoResultadoScript::excecao: return "<excecao: " + r.texto + ">";
    case janelas::TipoResultadoScript::nulo: return "<nulo: " + r.texto + ">";
    case janelas::TipoResultadoScript::falha: return "<falha: " + r.texto + ">";
  }
  return "<?>";
}

std::string avaliar_json(std::string_view rotulo, std::string script) {
  return texto_do_resultado(avaliar(rotulo, std::move(script)));
}

bool esperar_verdadeiro(std::string_view rotulo, std::string expressao, std::chrono::milliseconds limite) {
  return esperar_que([&] { return avaliar_json(rotulo, expressao) == "true"; }, limite);
}

std::string nova_janela(std::string prefixo) {
  static std::atomic<int> n{0};
  std::string rotulo = fmt::format("{}-{}", prefixo, ++n);
  janelas::OpcoesJanela o;
  o.rotulo = rotulo;
  o.titulo = "Teste " + rotulo;
  o.largura = 800;
  o.altura = 600;
  auto r = janelas::criar_janela(o);
  EXPECT_TRUE(r) << (r ? "" : r.error().mensagem());
  return rotulo;
}

bool ha_gerenciador_de_janelas() {
  auto r = janelas::no_principal([] {
    return std::string_view(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default())) != "unknown";
  });
  return r && *r;
}

namespace {

// On the main thread: the window layer names each of its windows with this key.
GdkWindow* janela_gdk(std::string_view rotulo) {
  GdkWindow* alvo = nullptr;
  GList* todas = gtk_window_list_toplevels();
  for (GList* i = todas; i && !alvo; i = i->next) {
    auto* nome = static_cast<const char*>(g_object_get_data(G_OBJECT(i->data), "velk-rotulo"));
    if (nome && rotulo == nome) alvo = gtk_widget_get_window(GTK_WIDGET(i->data));
  }
  g_list_free(todas);
  return alvo;
}

// On the main thread: delivers a pointer event of `tipo` at (x, y) of the view's own window, with
// the seat's pointer as its device, as WebKit's own tests do; `preencher` sets the rest.
Resultado<> entregar_na_view(std::string_view rotulo, GdkEventType tipo, double x, double y,
                             const std::function<void(GdkEvent&)>& preencher) {
  janelas::interno::View* v = janelas::interno::achar_view(rotulo);
  GtkWidget* w = v ? GTK_WIDGET(v->view) : nullptr;
  if (!w || !gtk_widget_get_realized(w)) return falha("sem view desenhada " + std::string(rotulo));
  GdkWindow* janela = gtk_widget_get_window(w);
  GdkEvent* e = gdk_event_new(tipo);
  e->any.window = GDK_WINDOW(g_object_ref(janela));
  GdkDevice* ponteiro = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(w)));
  gdk_event_set_device(e, ponteiro);
  gdk_event_set_source_device(e, ponteiro);
  int raiz_x = 0, raiz_y = 0;
  gdk_window_get_root_coords(janela, static_cast<int>(x), static_cast<int>(y), &raiz_x, &raiz_y);
  if (tipo == GDK_SCROLL) {
    e->scroll.time = GDK_CURRENT_TIME;
    e->scroll.x = x;
    e->scroll.y = y;
    e->scroll.x_root = raiz_x;
    e->scroll.y_root = raiz_y;
  } else {
    e->button.time = GDK_CURRENT_TIME;
    e->button.x = x;
    e->button.y = y;
    e->button.x_root = raiz_x;
    e->button.y_root = raiz_y;
  }
  preencher(*e);
  gtk_main_do_event(e);
  gdk_event_free(e);
  return {};
}

}  // namespace

void clicar_na_view(std::string_view rotulo, double x, double y) {
  auto r = janelas::no_principal([rotulo = std::string(rotulo), x, y]() -> Resultado<> {
    for (GdkEventType tipo : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      auto feito = entregar_na_view(rotulo, tipo, x, y, [](GdkEvent& e) { e.button.button = 1; });
      if (!feito) return feito;
    }
    return {};
  });
  EXPECT_TRUE(r) << r.error().mensagem();
}

void rolar_na_view(std::string_view rotulo, double x, double y, int passos) {
  auto r = janelas::no_principal([rotulo = std::string(rotulo), x, y, passos]() -> Resultado<> {
    for (int i = 0; i < std::abs(passos); ++i) {
      auto feito = entregar_na_view(rotulo, GDK_SCROLL, x, y, [passos](GdkEvent& e) {
        e.scroll.direction = passos > 0 ? GDK_SCROLL_DOWN : GDK_SCROLL_UP;
      });
      if (!feito) return feito;
    }
    return {};
  });
  EXPECT_TRUE(r) << r.error().mensagem();
}

std::pair<int, int> lugar_com_a_moldura_em(std::string_view rotulo, int x, int y) {
  // In one task on the main thread, so that no event of the moves is handled in between.
  auto r = janelas::no_principal([rotulo = std::string(rotulo), x, y]() -> Resultado<std::pair<int, int>> {
    GdkWindow* alvo = janela_gdk(rotulo);
    if (!alvo) return falha("sem janela " + rotulo);
    Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // The frame is the window's ancestor that is a child of the root.
    Window moldura = gdk_x11_window_get_xid(alvo), raiz = 0, pai = 0;
    for (;;) {
      Window* filhos = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(d, moldura, &raiz, &pai, &filhos, &n)) return falha("XQueryTree");
      if (filhos) XFree(filhos);
      if (pai == raiz) break;
      moldura = pai;
    }
    int antes_x = 0, antes_y = 0;
    unsigned int largura = 0, altura = 0, borda = 0, profundidade = 0;
    XGetGeometry(d, moldura, &raiz, &antes_x, &antes_y, &largura, &altura, &borda, &profundidade);
    XMoveWindow(d, moldura, x, y);
    XSync(d, False);
    auto estado = janelas::estado_janela(rotulo);
    XMoveWindow(d, moldura, antes_x, antes_y);
    XSync(d, False);
    if (!estado) return std::unexpected(estado.error());
    return std::pair(estado->x, estado->y);
  });
  EXPECT_TRUE(r) << r.error().mensagem();
  return r.value_or(std::pair(-1, -1));
}

void mover_e_minimizar_de_uma_vez(std::string_view rotulo, int x, int y) {
  // In one task on the main thread, so that GDK reads none of the events it causes until the
  // manager has marked the window hidden.
  auto r = janelas::no_principal([rotulo = std::string(rotulo), x, y]() -> Resultado<> {
    janelas::interno::Janela* j = janelas::interno::achar_janela(rotulo);
    if (!j) return falha("sem janela " + rotulo);
    GtkWindow* janela = j->janela;
    Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // Polled on the main thread, so GDK reads no event meanwhile.
    auto marcada_oculta = [j] { return janelas::interno::no_estado_x11(*j, "_NET_WM_STATE_HIDDEN"); };
    // The manager handles requests in order: the mark of an earlier minimise is gone first.
    if (!esperar_que([&] { return !marcada_oculta(); }, 10s)) return falha("still marked hidden from before");
    gtk_window_move(janela, x, y);
    XFlush(d);
    if (!esperar_que([&] {
          int agora_x = 0, agora_y = 0;
          gtk_window_get_position(janela, &agora_x, &agora_y);
          return agora_x == x && agora_y == y;
        }, 10s)) {
      return falha("the manager did not move the window");
    }
    gtk_window_iconify(janela);
    XFlush(d);
    if (!esperar_que(marcada_oculta, 10s)) return falha("the manager did not mark the window hidden");
    return {};
  });
  EXPECT_TRUE(r) << r.error().mensagem();
}

void ativar_pela_barra(std::string_view rotulo) {
  auto r = janelas::no_principal([rotulo = std::string(rotulo)]() -> Resultado<> {
    GdkWindow* alvo = janela_gdk(rotulo);
    if (!alvo) return falha("sem janela " + rotulo);
    Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gdk_x11_window_get_xid(alvo);
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager or taskbar: the user's request
    e.xclient.data.l[1] = static_cast<long>(gdk_x11_get_server_time(alvo));
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
    return {};
  });
  EXPECT_TRUE(r) << r.error().mensagem();
}

namespace {

struct Processo {
  pid_t pai = 0;
  std::string nome;
  std::uint64_t cpu = 0;  // user and system time, in clock ticks
};

// Every process, as /proc/N/stat gives it: "N (name) state ppid … utime stime …".
std::map<pid_t, Processo> processos() {
  std::map<pid_t, Processo> todos;
  for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
    const std::string nome = entrada.path().filename();
    if (nome.empty() || !std::ranges::all_of(nome, [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::ifstream arquivo(entrada.path() / "stat");
    std::string linha;
    if (!std::getline(arquivo, linha)) continue;
    const auto abre = linha.find('('), fecha = linha.rfind(')');
    if (abre == std::string::npos || fecha == std::string::npos) continue;
    std::istringstream resto(linha.substr(fecha + 2));
    std::string campo;
    std::vector<std::string> campos;
    while (resto >> campo) campos.push_back(campo);
    if (campos.size() < 13) continue;  // state is field 3; utime and stime are 14 and 15
    todos[std::stoi(nome)] = {static_cast<pid_t>(std::stol(campos[1])), linha.substr(abre + 1, fecha - abre - 1),
                              std::stoull(campos[11]) + std::stoull(campos[12])};
  }
  return todos;
}

// This test process's browser processes (WebKit names them "WebKitWebProcess", cut to 15
// characters), with their CPU time.
std::map<pid_t, std::uint64_t> processos_de_paginas() {
  const auto todos = processos();
  std::map<pid_t, std::uint64_t> nossos;
  for (const auto& [pid, p] : todos) {
    if (!p.nome.starts_with("WebKitWebProces")) continue;
    for (pid_t acima = p.pai; acima > 1;) {
      if (acima == ::getpid()) {
        nossos[pid] = p.cpu;
        break;
      }
      auto it = todos.find(acima);
      acima = it == todos.end() ? 0 : it->second.pai;
    }
  }
  return nossos;
}

}  // namespace

pid_t processo_da_pagina(std::string_view rotulo) {
  const auto antes = processos_de_paginas();
  // A fixed amount of work, a few tenths of a second of CPU however busy the machine is.
  EXPECT_NE(avaliar_json(rotulo, "(()=>{let x=0;for(let i=0;i<3e8;i++)x=(x+i)%7;return 1})()"), "") << rotulo;
  pid_t escolhido = 0;
  std::uint64_t maior = 0;
  for (const auto& [pid, cpu] : processos_de_paginas()) {
    auto it = antes.find(pid);
    const std::uint64_t cresceu = it == antes.end() ? 0 : cpu - std::min(cpu, it->second);
    if (cresceu <= maior) continue;
    escolhido = pid;
    maior = cresceu;
  }
  return escolhido;
}

}  // namespace velk::teste
