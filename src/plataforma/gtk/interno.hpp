#pragma once
// Inside the GTK/WebKit implementation of plataforma/janelas.hpp only. Everything here runs on
// the main thread (checked by VELK_NA_PRINCIPAL).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "plataforma/janelas.hpp"

namespace velk::janelas::interno {

// Aborts with a message when a GTK or WebKit call would run off the main thread. Always on: a
// GTK call from another thread is a bug that would otherwise show up as a rare crash.
void exigir_principal(const char* funcao);
#define VELK_NA_PRINCIPAL() ::velk::janelas::interno::exigir_principal(__func__)

// The completion of a task that answers later, from a callback of the main thread: the first call
// counts, later ones are ignored. Copyable; any thread.
using Termino = std::function<void(Resultado<>)>;
// From a worker thread: runs `tarefa` on the main thread and waits until it (or a callback it set
// up) calls its completion, at most `limite`. Fails as postar_e_esperar does: time-out, loop ended,
// or a task that threw before it concluded.
Resultado<> esperar_conclusao(std::move_only_function<void(Termino)> tarefa, std::chrono::milliseconds limite);

struct Janela {
  std::string rotulo;
  GtkWindow* janela = nullptr;  // owned by GTK (toplevels are kept by GTK until destroyed)
  GtkLayout* layout = nullptr;
  TratadorJanela tratador;
  std::optional<std::string> dono;
  bool sempre_no_topo = false;
  int largura = 0;  // last inner size reported
  int altura = 0;
  bool minimizada = false;
  bool maximizada = false;
  // Drawing but out of sight: no shape, no decorations, no input, never focused by the manager.
  bool sumida = false;
  std::vector<unsigned long> protocolos;  // its WM_PROTOCOLS atoms before it vanished
  // Where it last stood shown (x, y as `estado_janela` reads them). A minimised window reads there:
  // while the manager minimises it, the frame may travel toward its icon (an animation), and a
  // position read then is no place the window ever stood.
  std::optional<std::pair<int, int>> lugar_normal;
};

struct View {
  std::string rotulo;
  std::string janela;
  WebKitWebView* view = nullptr;  // owned by its window's layout
  bool painel = false;
  Retangulo area;
  FiltroNavegacao filtro;
  // Wholly hidden beneath another view: its page runs and renders, but it is held all but one
  // pixel outside the window and the window does not copy its pixels when it paints. `area` stays
  // the place it has when uncovered.
  bool coberta = false;
  std::int64_t pixels_desenhados = 0;
  // A game view's last failed top-frame load, until a document of its own commits; and how many
  // failed so far.
  std::optional<FalhaDeCarga> falha_de_carga;
  std::uint64_t cargas_falhas = 0;
  // A game view's top-frame load has started and has neither committed a document nor failed.
  bool carga_em_curso = false;
  // A game view's limit for a top-frame load that shows nothing (zero: none), and the timer of the
  // load under way.
  std::chrono::milliseconds sem_resposta{0};
  guint vigia_da_carga = 0;
  // Moves with every navigation the host asks for and every document the main frame commits:
  // a script's result that arrives after it moved belongs to a page that is going or gone.
  std::uint64_t documento = 0;
  // The scripts sent to the current document and not answered yet, each by its number, with
  // what answers it "no result".
  std::map<std::uint64_t, std::function<void()>> pendentes;
};

// The document of `v` is going (a navigation, a new document, the end of its process or of the
// view): `documento` moves on and every script still waiting on the old one is answered "no
// result" at once, as its late reply would be, instead of holding its caller up until WebKit
// answers, if it ever does.
void trocar_documento(View& v);

using MapaJanelas = std::map<std::string, std::unique_ptr<Janela>, std::less<>>;
using MapaViews = std::map<std::string, std::unique_ptr<View>, std::less<>>;
MapaJanelas& janelas();
MapaViews& views();
Janela* achar_janela(std::string_view rotulo);
View* achar_view(std::string_view rotulo);

// Whether the window's state property (_NET_WM_STATE), as the X server holds it now, names `nome`.
bool no_estado_x11(Janela& j, const char* nome);

std::string texto_sem_janela(std::string_view rotulo);
std::string texto_sem_view(std::string_view rotulo);

// After a layout change in a window that is not mapped: GTK does not allocate sizes there, and
// a view without an allocation has a 0x0 viewport, so the layer allocates them itself.
void alocar_se_oculta(Janela& janela);

// Removes from the registry the views of a window that is being destroyed.
void esquecer_views_da_janela(std::string_view janela);

}  // namespace velk::janelas::interno
