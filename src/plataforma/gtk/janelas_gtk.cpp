// Windows: GtkWindow with a GtkLayout, their events, and the X11 read-backs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "plataforma/gtk/interno.hpp"

namespace velk::janelas {

namespace interno {

MapaJanelas& janelas() {
  static MapaJanelas mapa;
  return mapa;
}

MapaViews& views() {
  static MapaViews mapa;
  return mapa;
}

Janela* achar_janela(std::string_view rotulo) {
  VELK_NA_PRINCIPAL();
  auto it = janelas().find(rotulo);
  return it == janelas().end() ? nullptr : it->second.get();
}

View* achar_view(std::string_view rotulo) {
  VELK_NA_PRINCIPAL();
  auto it = views().find(rotulo);
  return it == views().end() ? nullptr : it->second.get();
}

void trocar_documento(View& v) {
  VELK_NA_PRINCIPAL();
  ++v.documento;
  // Taken out first: an answer may send a new script to the same view.
  auto pendentes = std::exchange(v.pendentes, {});
  for (auto& [numero, responder] : pendentes) responder();
}

std::string texto_sem_janela(std::string_view rotulo) {
  return fmt::format("Janela {} não existe.", rotulo);
}

std::string texto_sem_view(std::string_view rotulo) {
  return fmt::format("Webview {} não existe.", rotulo);
}

void alocar_se_oculta(Janela& j) {
  VELK_NA_PRINCIPAL();
  GtkWidget* w = GTK_WIDGET(j.janela);
  if (gtk_widget_get_mapped(w)) return;
  gtk_widget_realize(w);
  for (auto& [rotulo, v] : views()) {
    if (v->janela == j.rotulo && gtk_widget_get_visible(GTK_WIDGET(v->view))) {
      gtk_widget_realize(GTK_WIDGET(v->view));
    }
  }
  int largura = 0, altura = 0;
  gtk_window_get_size(j.janela, &largura, &altura);
  gtk_widget_get_preferred_size(w, nullptr, nullptr);
  GtkAllocation a{0, 0, std::max(largura, 1), std::max(altura, 1)};
  gtk_widget_size_allocate(w, &a);
}

void esquecer_views_da_janela(std::string_view janela) {
  VELK_NA_PRINCIPAL();
  auto& mapa = views();
  for (auto it = mapa.begin(); it != mapa.end();) {
    if (it->second->janela == janela) {
      std::unique_ptr<View> view = std::move(it->second);
      it = mapa.erase(it);
      trocar_documento(*view);
    } else {
      ++it;
    }
  }
}

}  // namespace interno

using namespace interno;

namespace {

const char* const chave_rotulo = "velk-rotulo";

std::string rotulo_de(gpointer objeto) {
  auto* r = static_cast<const char*>(g_object_get_data(G_OBJECT(objeto), chave_rotulo));
  return r ? r : "";
}

// Calls the window's handler with a copy of it, so that the handler may change the registry.
bool avisar(const std::string& rotulo, EventoJanela evento) {
  Janela* j = achar_janela(rotulo);
  if (!j || !j->tratador) return true;
  TratadorJanela tratador = j->tratador;
  evento.rotulo = rotulo;
  return tratador(evento);
}

gboolean ao_pedir_fechamento(GtkWidget* w, GdkEvent*, gpointer) {
  EventoJanela e{TipoEventoJanela::fechar_pedido, {}};
  bool permitir = avisar(rotulo_de(w), e);
  return permitir ? FALSE : TRUE;  // TRUE stops the close
}

void ao_destruir(GtkWidget* w, gpointer) {
  std::string rotulo = rotulo_de(w);
  auto it = janelas().find(rotulo);
  if (it == janelas().end() || GTK_WIDGET(it->second->janela) != w) return;
  TratadorJanela tratador = std::move(it->second->tratador);
  esquecer_views_da_janela(rotulo);
  janelas().erase(it);
  if (tratador) tratador(EventoJanela{TipoEventoJanela::destruida, rotulo});
}

void ao_alocar(GtkWidget* w, GdkRectangle* area, gpointer) {
  std::string rotulo = rotulo_de(w);
  Janela* j = achar_janela(rotulo);
  if (!j) return;
  int largura = area->width, altura = area->height;
  if (largura == j->largura && altura == j->altura) return;
  j->largura = largura;
  j->altura = altura;
  EventoJanela e{TipoEventoJanela::redimensionada, {}, largura, altura, j->minimizada, j->maximizada};
  avisar(rotulo, e);
}

gboolean ao_mudar_estado(GtkWidget* w, GdkEventWindowState* ev, gpointer) {
  std::string rotulo = rotulo_de(w);
  Janela* j = achar_janela(rotulo);
  if (!j) return FALSE;
  auto mascara = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED;
  if (!(ev->changed_mask & mascara)) return FALSE;
  j->minimizada = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  j->maximizada = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  EventoJanela e{TipoEventoJanela::estado, {}, j->largura, j->altura, j->minimizada, j->maximizada};
  avisar(rotulo, e);
  return FALSE;
}

bool mostrada(Janela& j) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(j.janela));
  return gw && gtk_widget_get_mapped(GTK_WIDGET(j.janela)) && !j.sumida &&
         !(gdk_window_get_state(gw) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
}

gboolean ao_focar(GtkWidget* w, GdkEventFocus*, gpointer) {
  avisar(rotulo_de(w), EventoJanela{TipoEventoJanela::foco, {}});
  return FALSE;
}

Display* display_x11() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

Window xid_de(Janela& j) {
  gtk_widget_realize(GTK_WIDGET(j.janela));
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(j.janela));
  return gw ? gdk_x11_window_get_xid(gw) : 0;
}

// A property of 32-bit items of `tipo` (atoms, cardinals), as Xlib stores them: as longs. Empty
// when the window has none.
std::vector<long> ler_propriedade(Window xid, Atom propriedade, Atom tipo) {
  std::vector<long> valores;
  Atom tipo_lido = 0;
  int formato = 0;
  unsigned long quantos = 0, resto = 0;
  unsigned char* dados = nullptr;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  int r = XGetWindowProperty(display_x11(), xid, propriedade, 0, 1024, False, tipo, &tipo_lido, &formato, &quantos,
                             &resto, &dados);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (r == Success && dados) {
    if (tipo_lido == tipo && formato == 32) {
      auto* lista = reinterpret_cast<long*>(dados);
      valores.assign(lista, lista + quantos);
    }
    XFree(dados);
  }
  return valores;
}

std::vector<Atom> ler_atomos(Window xid, Atom propriedade) {
  auto valores = ler_propriedade(xid, propriedade, XA_ATOM);
  return {valores.begin(), valores.end()};
}

// The left and top widths of the manager's frame around the window, as the manager publishes
// them; none without a manager that does.
std::optional<std::pair<int, int>> bordas_da_moldura(Janela& j) {
  Window xid = xid_de(j);
  if (!xid) return std::nullopt;
  // left, right, top, bottom
  auto v = ler_propriedade(xid, XInternAtom(display_x11(), "_NET_FRAME_EXTENTS", False), XA_CARDINAL);
  if (v.size() != 4) return std::nullopt;
  return std::pair{static_cast<int>(v[0]), static_cast<int>(v[2])};
}

// A configure event may be handled late (a queued one, on a loaded machine), after the manager
// has begun to minimise the window: it marks the window hidden and then animates its frame toward
// the icon, while GDK calls it minimised only once it has read the mark. So the place is taken
// from the manager's own notice of a move, which says where the window was put when it was sent:
// the root coordinates of the window inside the frame, less the frame's widths as the manager
// publishes them (a live read of the frame may catch it mid-animation). Any other configure event
// reads the place live, and a place read live under the hidden mark is dropped.
gboolean ao_configurar(GtkWidget* w, GdkEventConfigure* ev, gpointer) {
  Janela* j = achar_janela(rotulo_de(w));
  if (!j || !mostrada(*j)) return FALSE;
  if (!ev->send_event && no_estado_x11(*j, "_NET_WM_STATE_HIDDEN")) return FALSE;
  int x = 0, y = 0;
  gtk_window_get_position(j->janela, &x, &y);
  if (ev->send_event) {
    auto bordas = bordas_da_moldura(*j);
    if (!bordas) {
      int dentro_x = 0, dentro_y = 0;
      gdk_window_get_origin(gtk_widget_get_window(w), &dentro_x, &dentro_y);
      bordas = std::pair{dentro_x - x, dentro_y - y};
    }
    x = ev->x - bordas->first;
    y = ev->y - bordas->second;
  }
  j->lugar_normal = std::pair{x, y};
  return FALSE;
}

// With no window manager to act on the request (or before the window is mapped), the state
// property is written here, as GDK would at map time, so that the read-back tells the truth.
void escrever_estado_acima(Janela& j, bool sim) {
  GtkWidget* w = GTK_WIDGET(j.janela);
  GdkScreen* tela = gtk_widget_get_screen(w);
  bool gerenciada = gtk_widget_get_mapped(w) &&
                    gdk_x11_screen_supports_net_wm_hint(
                        tela, gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE"));
  if (gerenciada) return;
  Window xid = xid_de(j);
  if (!xid) return;
  Display* d = display_x11();
  Atom estado = XInternAtom(d, "_NET_WM_STATE", False);
  Atom acima = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
  auto atomos = ler_atomos(xid, estado);
  std::erase(atomos, acima);
  if (sim) atomos.push_back(acima);
  std::vector<long> valores(atomos.begin(), atomos.end());
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XChangeProperty(d, xid, estado, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(valores.data()),
                  static_cast<int>(valores.size()));
  XFlush(d);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

// A taskbar or pager asks the window manager to activate a window with a _NET_ACTIVE_WINDOW
// message to the root window. A vanished window is never focused, so the request itself is the
// sign that the user wants it back.
GdkFilterReturn ao_filtrar_x11(GdkXEvent* bruto, GdkEvent*, gpointer) {
  auto* e = static_cast<XEvent*>(bruto);
  if (e->type != ClientMessage) return GDK_FILTER_CONTINUE;
  if (e->xclient.message_type != gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), "_NET_ACTIVE_WINDOW")) {
    return GDK_FILTER_CONTINUE;
  }
  std::string rotulo;
  for (auto& [r, j] : janelas()) {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(j->janela));
    if (j->sumida && gw && gdk_x11_window_get_xid(gw) == e->xclient.window) rotulo = r;
  }
  if (!rotulo.empty()) avisar(rotulo, EventoJanela{TipoEventoJanela::ativacao, {}});
  return GDK_FILTER_CONTINUE;
}

// A window manager keeps a managed window partly on screen and focuses it when it comes back from
// being minimised; a window that is not mapped stops drawing its views. So a vanished window stays
// mapped but has an empty shape (its manager's frame takes the client's shape when the window has
// no decorations), takes no input, and announces neither the input hint nor WM_TAKE_FOCUS, which
// is what a manager asks before it gives a window the focus.
void aplicar_sumico(Janela& j, bool sumir) {
  Window xid = xid_de(j);
  if (!xid) return;
  GdkDisplay* tela = gdk_display_get_default();
  Display* d = display_x11();
  gdk_x11_display_error_trap_push(tela);
  if (sumir) {
    static bool filtrando = false;
    if (!filtrando) gdk_window_add_filter(nullptr, ao_filtrar_x11, nullptr);
    filtrando = true;
    // Messages sent to the root window for its children reach the clients that watch its
    // substructure.
    GdkWindow* raiz = gdk_get_default_root_window();
    gdk_window_set_events(raiz, static_cast<GdkEventMask>(gdk_window_get_events(raiz) | GDK_SUBSTRUCTURE_MASK));
    gtk_window_set_accept_focus(j.janela, FALSE);
    Atom* atomos = nullptr;
    int quantos = 0;
    j.protocolos.clear();
    if (XGetWMProtocols(d, xid, &atomos, &quantos)) {
      j.protocolos.assign(atomos, atomos + quantos);
      XFree(atomos);
    }
    std::vector<Atom> sem_foco(j.protocolos.begin(), j.protocolos.end());
    std::erase(sem_foco, gdk_x11_get_xatom_by_name_for_display(tela, "WM_TAKE_FOCUS"));
    XSetWMProtocols(d, xid, sem_foco.data(), static_cast<int>(sem_foco.size()));
    if (gtk_window_is_active(j.janela)) XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    gtk_window_set_decorated(j.janela, FALSE);
    XShapeCombineRectangles(d, xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XShapeCombineRectangles(d, xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  } else {
    XShapeCombineMask(d, xid, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(d, xid, ShapeInput, 0, 0, None, ShapeSet);
    gtk_window_set_decorated(j.janela, TRUE);
    std::vector<Atom> protocolos(j.protocolos.begin(), j.protocolos.end());
    if (!protocolos.empty()) XSetWMProtocols(d, xid, protocolos.data(), static_cast<int>(protocolos.size()));
    gtk_window_set_accept_focus(j.janela, TRUE);
  }
  XFlush(d);
  gdk_x11_display_error_trap_pop_ignored(tela);
  j.sumida = sumir;
}

template <class F>
Resultado<> com_janela(std::string_view rotulo, F f) {
  return no_principal([rotulo = std::string(rotulo), f = std::move(f)]() mutable -> Resultado<> {
    Janela* j = achar_janela(rotulo);
    if (!j) return falha(texto_sem_janela(rotulo));
    return f(*j);
  });
}

}  // namespace

bool interno::no_estado_x11(Janela& j, const char* nome) {
  Window xid = xid_de(j);
  if (!xid) return false;
  Display* d = display_x11();
  auto atomos = ler_atomos(xid, XInternAtom(d, "_NET_WM_STATE", False));
  return std::ranges::find(atomos, XInternAtom(d, nome, False)) != atomos.end();
}

}  // namespace velk::janelas

namespace velk {

Resultado<> janelas::criar_janela(const OpcoesJanela& opcoes) {
  return no_principal([o = opcoes]() -> Resultado<> {
    if (o.rotulo.empty()) return falha("Rótulo de janela vazio.");
    if (achar_janela(o.rotulo) || achar_view(o.rotulo)) {
      return falha(fmt::format("Já existe uma janela ou webview {}.", o.rotulo));
    }
    Janela* dono = nullptr;
    if (o.dono) {
      dono = achar_janela(*o.dono);
      if (!dono) return falha(texto_sem_janela(*o.dono));
    }
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data_full(G_OBJECT(w), chave_rotulo, g_strdup(o.rotulo.c_str()), g_free);
    gtk_window_set_title(GTK_WINDOW(w), o.titulo.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w), std::max(o.largura, 1), std::max(o.altura, 1));
    if (o.largura_minima > 0 || o.altura_minima > 0) {
      GdkGeometry g{};
      g.min_width = std::max(o.largura_minima, 1);
      g.min_height = std::max(o.altura_minima, 1);
      gtk_window_set_geometry_hints(GTK_WINDOW(w), nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(w), layout);
    gtk_widget_show(layout);

    auto j = std::make_unique<Janela>();
    j->rotulo = o.rotulo;
    j->janela = GTK_WINDOW(w);
    j->layout = GTK_LAYOUT(layout);
    j->largura = std::max(o.largura, 1);
    j->altura = std::max(o.altura, 1);
    if (dono) {
      gtk_window_set_transient_for(GTK_WINDOW(w), dono->janela);
      gtk_window_set_destroy_with_parent(GTK_WINDOW(w), TRUE);  // closes with its owner
      j->dono = o.dono;
    }
    j->sempre_no_topo = o.sempre_no_topo;
    gtk_window_set_keep_above(GTK_WINDOW(w), o.sempre_no_topo);

    g_signal_connect(w, "delete-event", G_CALLBACK(ao_pedir_fechamento), nullptr);
    g_signal_connect(w, "destroy", G_CALLBACK(ao_destruir), nullptr);
    g_signal_connect(w, "size-allocate", G_CALLBACK(ao_alocar), nullptr);
    g_signal_connect(w, "window-state-event", G_CALLBACK(ao_mudar_estado), nullptr);
    g_signal_connect(w, "configure-event", G_CALLBACK(ao_configurar), nullptr);
    g_signal_connect(w, "focus-in-event", G_CALLBACK(ao_focar), nullptr);

    Janela& ref = *j;
    janelas().emplace(o.rotulo, std::move(j));
    if (o.visivel) {
      if (o.focar) {
        gtk_window_present(GTK_WINDOW(w));
      } else {
        gtk_window_set_focus_on_map(GTK_WINDOW(w), FALSE);
        gtk_widget_show(w);
      }
    } else {
      gtk_widget_realize(w);
      if (o.sempre_no_topo) escrever_estado_acima(ref, true);
      alocar_se_oculta(ref);
    }
    return {};
  });
}

Resultado<> janelas::observar_janela(std::string_view rotulo, TratadorJanela tratador) {
  return com_janela(rotulo, [t = std::move(tratador)](Janela& j) mutable -> Resultado<> {
    j.tratador = std::move(t);
    return {};
  });
}

Resultado<> janelas::destruir_janela(std::string_view rotulo) {
  return com_janela(rotulo, [](Janela& j) -> Resultado<> {
    gtk_widget_destroy(GTK_WIDGET(j.janela));
    return {};
  });
}

Resultado<> janelas::pedir_fechamento(std::string_view rotulo) {
  return com_janela(rotulo, [](Janela& j) -> Resultado<> {
    gtk_window_close(j.janela);
    return {};
  });
}

bool janelas::existe_janela(std::string_view rotulo) {
  auto r = no_principal([r = std::string(rotulo)] { return achar_janela(r) != nullptr; });
  return r && *r;
}

std::vector<std::string> janelas::listar_janelas() {
  auto r = no_principal([] {
    std::vector<std::string> nomes;
    for (auto& [rotulo, j] : janelas()) nomes.push_back(rotulo);
    return nomes;
  });
  return r ? std::move(*r) : std::vector<std::string>{};
}

Resultado<> janelas::mostrar_janela(std::string_view rotulo) {
  return com_janela(rotulo, [](Janela& j) -> Resultado<> {
    gtk_window_set_focus_on_map(j.janela, FALSE);
    gtk_widget_show(GTK_WIDGET(j.janela));
    gtk_window_set_focus_on_map(j.janela, TRUE);
    return {};
  });
}

Resultado<> janelas::esconder_janela(std::string_view rotulo) {
  return com_janela(rotulo, [](Janela& j) -> Resultado<> {
    gtk_widget_hide(GTK_WIDGET(j.janela));
    alocar_se_oculta(j);
    return {};
  });
}

Resultado<> janelas::focar_janela(std::string_view rotulo) {
  return com_janela(rotulo, [](Janela& j) -> Resultado<> {
    // With the server's time, not "now": a manager that prevents focus stealing weighs the
    // request against the user's last input.
    gtk_widget_realize(GTK_WIDGET(j.janela));
    gtk_window_present_with_time(j.janela, gdk_x11_get_server_time(gtk_widget_get_window(GTK_WIDGET(j.janela))));
    return {};
  });
}

Resultado<> janelas::minimizar_janela(std::string_view rotulo) {
  return com_janela(rotulo, [](Janela& j) -> Resultado<> {
    gtk_window_iconify(j.janela);
    return {};
  });
}

Resultado<> janelas::desminimizar_janela(std::string_view rotulo) {
  return com_janela(rotulo, [](Janela& j) -> Resultado<> {
    gtk_window_deiconify(j.janela);
    return {};
  });
}

Resultado<> janelas::maximizar_janela(std::string_view rotulo, bool maximizar) {
  return com_janela(rotulo, [maximizar](Janela& j) -> Resultado<> {
    if (maximizar) {
      gtk_window_maximize(j.janela);
    } else {
      gtk_window_unmaximize(j.janela);
    }
    return {};
  });
}

Resultado<> janelas::mover_janela(std::string_view rotulo, int x, int y) {
  return com_janela(rotulo, [x, y](Janela& j) -> Resultado<> {
    gtk_window_move(j.janela, x, y);
    return {};
  });
}

Resultado<> janelas::redimensionar_janela(std::string_view rotulo, int largura, int altura) {
  return com_janela(rotulo, [largura, altura](Janela& j) -> Resultado<> {
    gtk_window_resize(j.janela, std::max(largura, 1), std::max(altura, 1));
    alocar_se_oculta(j);
    return {};
  });
}

Resultado<> janelas::definir_sempre_no_topo(std::string_view rotulo, bool sim) {
  return com_janela(rotulo, [sim](Janela& j) -> Resultado<> {
    gtk_window_set_keep_above(j.janela, sim);
    j.sempre_no_topo = sim;
    escrever_estado_acima(j, sim);
    return {};
  });
}

Resultado<> janelas::sumir_janela(std::string_view rotulo, bool sumir) {
  return com_janela(rotulo, [sumir](Janela& j) -> Resultado<> {
    if (j.sumida != sumir) aplicar_sumico(j, sumir);
    return {};
  });
}

Resultado<> janelas::definir_icone_padrao(std::vector<unsigned char> png) {
  return no_principal([png = std::move(png)]() -> Resultado<> {
    GdkPixbufLoader* leitor = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!leitor) return falha("Ícone inválido.");
    bool ok = gdk_pixbuf_loader_write(leitor, png.data(), png.size(), nullptr) &&
              gdk_pixbuf_loader_close(leitor, nullptr);
    GdkPixbuf* imagem = ok ? gdk_pixbuf_loader_get_pixbuf(leitor) : nullptr;
    if (imagem) gtk_window_set_default_icon(imagem);
    g_object_unref(leitor);
    if (!imagem) return falha("Ícone inválido.");
    return {};
  });
}

Resultado<janelas::EstadoJanela> janelas::estado_janela(std::string_view rotulo) {
  return no_principal([rotulo = std::string(rotulo)]() -> Resultado<EstadoJanela> {
    Janela* j = achar_janela(rotulo);
    if (!j) return falha(texto_sem_janela(rotulo));
    EstadoJanela e;
    GtkWidget* w = GTK_WIDGET(j->janela);
    if (mostrada(*j) || !j->lugar_normal) {
      gtk_window_get_position(j->janela, &e.x, &e.y);
    } else {
      std::tie(e.x, e.y) = *j->lugar_normal;
    }
    gtk_window_get_size(j->janela, &e.largura, &e.altura);
    e.escala = gtk_widget_get_scale_factor(w);
    e.visivel = gtk_widget_get_mapped(w);
    if (GdkWindow* gw = gtk_widget_get_window(w)) {
      GdkWindowState s = gdk_window_get_state(gw);
      e.minimizada = (s & GDK_WINDOW_STATE_ICONIFIED) != 0;
      e.maximizada = (s & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    }
    e.focada = gtk_window_is_active(j->janela);
    e.sempre_no_topo = j->sempre_no_topo;
    e.dono = j->dono;
    return e;
  });
}

Resultado<std::optional<std::string>> janelas::dono_no_x11(std::string_view rotulo) {
  return no_principal([rotulo = std::string(rotulo)]() -> Resultado<std::optional<std::string>> {
    Janela* j = achar_janela(rotulo);
    if (!j) return falha(texto_sem_janela(rotulo));
    Window xid = xid_de(*j);
    if (!xid) return falha(fmt::format("A janela {} não tem janela X11.", rotulo));
    gdk_display_sync(gdk_display_get_default());
    Window dono = 0;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Status ok = XGetTransientForHint(display_x11(), xid, &dono);
    if (gdk_x11_display_error_trap_pop(gdk_display_get_default()) != 0) {
      return falha(fmt::format("Não foi possível ler o dono da janela {}.", rotulo));
    }
    if (!ok || !dono) return std::optional<std::string>{};
    for (auto& [outro, oj] : janelas()) {
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(oj->janela));
      if (gw && gdk_x11_window_get_xid(gw) == dono) return std::optional<std::string>(outro);
    }
    return std::optional<std::string>{};
  });
}

Resultado<bool> janelas::sempre_no_topo_no_x11(std::string_view rotulo) {
  return no_principal([rotulo = std::string(rotulo)]() -> Resultado<bool> {
    Janela* j = achar_janela(rotulo);
    if (!j) return falha(texto_sem_janela(rotulo));
    Window xid = xid_de(*j);
    if (!xid) return falha(fmt::format("A janela {} não tem janela X11.", rotulo));
    gdk_display_sync(gdk_display_get_default());
    return no_estado_x11(*j, "_NET_WM_STATE_ABOVE");
  });
}

Resultado<bool> janelas::na_tela_no_x11(std::string_view rotulo) {
  return no_principal([rotulo = std::string(rotulo)]() -> Resultado<bool> {
    Janela* j = achar_janela(rotulo);
    if (!j) return falha(texto_sem_janela(rotulo));
    if (!gtk_widget_get_mapped(GTK_WIDGET(j->janela))) return false;
    Window xid = xid_de(*j);
    if (!xid) return falha(fmt::format("A janela {} não tem janela X11.", rotulo));
    GdkDisplay* tela = gdk_display_get_default();
    gdk_display_sync(tela);
    Display* d = display_x11();
    gdk_x11_display_error_trap_push(tela);
    // Up to the child of the root window: the manager's frame, or the window itself without one.
    Window w = xid;
    for (;;) {
      Window raiz = 0, pai = 0, *filhos = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(d, w, &raiz, &pai, &filhos, &n)) break;
      if (filhos) XFree(filhos);
      if (pai == raiz || pai == 0) break;
      w = pai;
    }
    XWindowAttributes a{};
    bool visivel = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    bool na_tela = false;
    if (visivel) {
      // The shape's rectangles, or the whole window when it has none.
      int quantos = 0, ordem = 0;
      XRectangle* r = XShapeGetRectangles(d, w, ShapeBounding, &quantos, &ordem);
      int largura = WidthOfScreen(a.screen), altura = HeightOfScreen(a.screen);
      for (int i = 0; i < quantos && !na_tela; ++i) {
        int x = a.x + r[i].x, y = a.y + r[i].y;
        na_tela = r[i].width > 0 && r[i].height > 0 && x < largura && y < altura && x + r[i].width > 0 &&
                  y + r[i].height > 0;
      }
      if (r) XFree(r);
    }
    if (gdk_x11_display_error_trap_pop(tela) != 0) {
      return falha(fmt::format("Não foi possível ler a posição da janela {}.", rotulo));
    }
    return na_tela;
  });
}

}  // namespace velk
