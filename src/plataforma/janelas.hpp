#pragma once
// Windows and web views: the one interface of the program over GTK 3 and WebKitGTK 4.1, so
// that the rest of the program never sees the toolkit. This header includes no GTK or WebKit
// header. Two implementations: src/plataforma/gtk/ for the program and everything that shows a
// window, src/plataforma/sem_tela/ for the executables that never do (no display, no loop).
// Both define the functions below by their qualified names (`janelas::iniciar`), so that a
// definition that drifts from its declaration fails to compile.
//
// Threads. GTK and WebKit run on one thread, the main thread: the one that called `iniciar`
// and runs `executar_laco`. Every function below may be called from any thread unless it says
// otherwise: called on the main thread it runs at once; called from another thread it is posted
// to the main thread and the caller waits for it, at most `limite_padrao` (then it fails with
// `texto_tempo_esgotado`). Waiting functions never hold a lock of this layer while they wait;
// their callers must not hold their own locks either. Never call a waiting function from the
// main thread for work that needs a worker to finish: the main thread never waits for a worker.
//
// Callbacks that the layer calls (window events, the host command, the asset server, the
// navigation filter, completions) run on the main thread. They must return quickly: real work
// goes to a worker thread.
//
// Objects. Windows and views are named by labels ("principal", "painel", "controle", "mini",
// "jogo-{id}-{uuid}"); callers keep labels, never pointers. One label names one window or one
// view. Sizes and positions are logical pixels (physical pixels / scale factor).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "comum/erro.hpp"

namespace velk::janelas {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// Start, loop and end

// First thing in main, before any thread starts (it changes the environment): the settings of
// the web engine that only the environment carries, for the web processes it will start. A value
// the user set in the environment stays.
void preparar_processo();
// On the thread that will be the main thread, once, before anything else: forces the X11
// backend (gdk_set_allowed_backends("x11")) and initialises GTK. Fails when no X display can be
// opened. A second call does nothing.
Resultado<> iniciar();
// Runs the event loop on the main thread until `encerrar_laco`; returns the exit status given
// there (0 when none was given). Runs once per process.
int executar_laco();
// Any thread: ends the event loop with this exit status. Work posted afterwards is refused.
void encerrar_laco(int status = 0);
// Whether the calling thread is the main thread.
bool na_thread_principal();

// ---------------------------------------------------------------------------------------------
// Main-thread dispatcher

inline constexpr std::chrono::milliseconds limite_padrao = 10s;
// The texts of the dispatcher's own failures.
inline constexpr const char* texto_tempo_esgotado = "A janela não respondeu a tempo.";
inline constexpr const char* texto_laco_encerrado = "O programa está sendo encerrado.";
inline constexpr const char* texto_tarefa_falhou = "A janela não concluiu a tarefa.";

// Any thread, fire and forget: runs `tarefa` on the main thread later (also when called from the
// main thread, where it runs after the current event). False when the loop has ended (the task is
// then dropped without running).
bool postar(std::move_only_function<void()> tarefa);

// Any thread: runs `tarefa` on the main thread and waits for it at most `limite`. On the main
// thread it runs at once, inline. Fails with `texto_tempo_esgotado` after the limit (the task may
// still run later; nothing waits for it then), `texto_laco_encerrado` when the loop has ended, or
// `texto_tarefa_falhou` when the task threw (the exception stops there).
Resultado<> postar_e_esperar(std::move_only_function<void()> tarefa,
                             std::chrono::milliseconds limite = limite_padrao);

// The same with a value: `f` returns T or Resultado<T>; the result is Resultado<T>.
template <class F>
auto no_principal(F&& f, std::chrono::milliseconds limite = limite_padrao);

// ---------------------------------------------------------------------------------------------
// Windows (GtkWindow with a GtkLayout inside, in which views are placed)

struct OpcoesJanela {
  std::string rotulo;
  std::string titulo;
  int largura = 800;  // inner size
  int altura = 600;
  int largura_minima = 0;  // 0: no minimum
  int altura_minima = 0;
  std::optional<std::string> dono;  // label of the owner window (transient-for)
  bool sempre_no_topo = false;
  // false: the window is realized but never mapped (the verification mode's "principal"); its
  // views still get their sizes, are laid out and run their pages.
  bool visivel = true;
  bool focar = true;  // when visible: present it and give it the focus
};

enum class TipoEventoJanela {
  fechar_pedido,   // the user (or `pedir_fechamento`) asks to close; the handler may refuse
  destruida,       // the window is gone (its views with it); the last event of a window
  redimensionada,  // its inner size changed: largura, altura
  estado,          // minimised or maximised changed: minimizada, maximizada
  foco,            // it got the keyboard focus
  ativacao,        // while vanished, a taskbar or pager asked to activate it
};

struct EventoJanela {
  TipoEventoJanela tipo;
  std::string rotulo;
  int largura = 0;
  int altura = 0;
  bool minimizada = false;
  bool maximizada = false;
};

// Called on the main thread. For `fechar_pedido` the return value says whether the close goes
// on (true) or is refused (false); it is ignored for the other events.
using TratadorJanela = std::function<bool(const EventoJanela&)>;

struct EstadoJanela {
  int x = 0;  // position of the window on the screen (its frame's top left)
  int y = 0;
  int largura = 0;  // inner size
  int altura = 0;
  int escala = 1;  // scale factor
  bool visivel = false;  // mapped
  bool minimizada = false;
  bool maximizada = false;
  bool focada = false;
  bool sempre_no_topo = false;  // the flag as last set through this layer
  std::optional<std::string> dono;  // label of the owner as set through this layer
};

Resultado<> criar_janela(const OpcoesJanela& opcoes);
// Sets (replaces) the one event handler of a window; an empty function removes it.
Resultado<> observar_janela(std::string_view rotulo, TratadorJanela tratador);
// Destroys a window and every view in it; the handler gets `destruida`.
Resultado<> destruir_janela(std::string_view rotulo);
// Asks the window to close, as its close button would: the handler gets `fechar_pedido`.
Resultado<> pedir_fechamento(std::string_view rotulo);
bool existe_janela(std::string_view rotulo);  // false also when the dispatcher fails
std::vector<std::string> listar_janelas();

Resultado<> mostrar_janela(std::string_view rotulo);  // map it, without the focus
Resultado<> esconder_janela(std::string_view rotulo);
Resultado<> focar_janela(std::string_view rotulo);  // show, raise and give it the focus
Resultado<> minimizar_janela(std::string_view rotulo);
Resultado<> desminimizar_janela(std::string_view rotulo);
Resultado<> maximizar_janela(std::string_view rotulo, bool maximizar);
Resultado<> mover_janela(std::string_view rotulo, int x, int y);
Resultado<> redimensionar_janela(std::string_view rotulo, int largura, int altura);
Resultado<> definir_sempre_no_topo(std::string_view rotulo, bool sim);
// A vanished window stays mapped, so its views keep drawing and running their pages, yet nothing
// of it is on screen (empty shape, no decorations), it takes no pointer input and a window manager
// never gives it the keyboard focus (the focus it held goes back to the screen). It keeps its
// taskbar entry: a request to activate it there reaches its handler as `ativacao`.
Resultado<> sumir_janela(std::string_view rotulo, bool sumir);
// The icon of every window, from PNG bytes.
Resultado<> definir_icone_padrao(std::vector<unsigned char> png);
Resultado<EstadoJanela> estado_janela(std::string_view rotulo);

// Read back from the X server, for the verification mode's window checks:
// the label of the window named by WM_TRANSIENT_FOR (none when the property is absent or names
// no window of this layer) and whether _NET_WM_STATE holds _NET_WM_STATE_ABOVE.
Resultado<std::optional<std::string>> dono_no_x11(std::string_view rotulo);
Resultado<bool> sempre_no_topo_no_x11(std::string_view rotulo);
// Whether any of the window, its manager's frame included, shows within the screen, as the X
// server shapes and places it; false for a window that is not mapped.
Resultado<bool> na_tela_no_x11(std::string_view rotulo);

// ---------------------------------------------------------------------------------------------
// Views (WebKitWebView placed in a window's layout)

struct Retangulo {
  int x = 0;
  int y = 0;
  int largura = 0;
  int altura = 0;
};

struct OpcoesView {
  std::string rotulo;
  std::string janela;  // label of the window that holds the view
  Retangulo area;
  std::string uri;  // first address; empty: none (load later with carregar_uri or carregar_html)
  std::vector<std::string> scripts_iniciais;  // run at document start in the top frame, in order
  double zoom = 1.0;
  bool visivel = true;
};

// The host command of the panel pages. The top frame of a panel page calls
//   window.__comandar(value)
// which returns a Promise. That function is the view's own: it holds a token made for the run
// and posts {pedido: value, ficha: token} to the script message handler "comandar", which every
// frame of the page can reach but only the top frame can fill. The handler receives the calling
// view's label, that view's current address, `value` as JSON text, whether the token was there,
// and a responder.
struct ChamadaComando {
  std::string rotulo;
  std::string uri;
  std::string mensagem;           // JSON text of the posted value ("null" when there is none)
  bool quadro_principal = false;  // the call carried the run's token: the page's top frame made it
};

// One-shot answer to a page's host command; movable, not copyable; any thread. The first
// `responder` or `recusar` wins; later ones are ignored. The answer reaches the page from the
// main thread: `responder` resolves the Promise with the value of the JSON text (an invalid JSON
// text rejects it instead), `recusar` rejects it with an Error whose message is `mensagem`. A
// responder destroyed without an answer rejects with `texto_sem_resposta`.
class RespostaComando {
 public:
  struct Estado;
  RespostaComando() = default;
  explicit RespostaComando(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}
  RespostaComando(RespostaComando&&) noexcept = default;
  RespostaComando& operator=(RespostaComando&& outra) noexcept;
  RespostaComando(const RespostaComando&) = delete;
  RespostaComando& operator=(const RespostaComando&) = delete;
  ~RespostaComando();

  void responder(std::string json);
  void recusar(std::string mensagem);
  bool respondida() const;

 private:
  std::shared_ptr<Estado> estado_;
};
inline constexpr const char* texto_sem_resposta = "O comando terminou sem resposta.";
inline constexpr const char* texto_resposta_invalida = "Resposta inválida do aplicativo.";

using TratadorComando = std::function<void(ChamadaComando, RespostaComando)>;

// The application's own pages: served under velk://app/{path}.
inline constexpr const char* esquema_app = "velk";
inline constexpr const char* origem_app = "velk://app";

struct RecursoServido {
  std::string bytes;
  std::string tipo;  // content type, e.g. "text/html; charset=utf-8"
};
// Called on the main thread with the path of the address ("/index.html"); nothing: not found
// (answered with status 404).
using ServidorRecursos = std::function<std::optional<RecursoServido>(std::string_view caminho)>;

struct ConfiguracaoPaineis {
  std::filesystem::path pasta_dados;  // root of the panel views' shared browser data (created)
  ServidorRecursos servidor;
  std::string politica_conteudo;  // value of the Content-Security-Policy header of every answer
  TratadorComando tratador;
};

// Once, before the first panel view: builds the panels' shared data manager and context,
// registers the scheme velk (secure) on that context only, and keeps the handler. A second call
// fails.
Resultado<> configurar_paineis(ConfiguracaoPaineis configuracao);

// A panel view ("painel", "controle", "mini"): the shared panel context; its own content manager
// with the host command "comandar".
Resultado<> criar_view_painel(const OpcoesView& opcoes);

// Called on the main thread for every navigation of the view's top frame that reaches its answer
// (iframes load freely); true lets it go on, false stops the load before it is shown. Requests to
// open a new window never come here: they are refused.
using FiltroNavegacao = std::function<bool(std::string_view uri)>;

struct OpcoesJogo {
  std::filesystem::path pasta_dados;  // the tab's "webview2" folder; created with the view
  // The one origin ("https://host" or "http://host:port", as a browser writes an origin) whose
  // documents the top frame may load: any other top-frame load is refused before its request
  // leaves, so nothing of it (its address, its query) reaches another site. Frames inside the
  // page load freely. Empty: no such rule.
  std::string origem;
  FiltroNavegacao filtro;  // empty: every navigation that gets this far goes on
  // A top-frame load that has shown nothing of its address this long (a server that takes the
  // connection and never answers, a network that drops everything) is stopped and kept as a failed
  // load (see `carga_do_jogo`) whose cause is `texto_jogo_sem_resposta`. Zero: no limit.
  std::chrono::milliseconds sem_resposta{0};
};

// A game view: its own data manager and context rooted at `pasta_dados` (cookies kept in
// "cookies.sqlite" there, local storage and cache inside it, the compiled navigation rules in
// "filtros"), no host command at all, the navigation rules and filter, and every new window
// refused. With an `origem`, only from a worker thread: the rules are compiled before the view
// exists, and the caller waits for that. A caller that stops waiting after `limite` leaves no view
// behind: the main thread, when it gets to the work late, creates none, and one it was creating at
// that moment is destroyed right after.
Resultado<> criar_view_jogo(const OpcoesView& opcoes, const OpcoesJogo& jogo,
                            std::chrono::milliseconds limite = limite_padrao);

Resultado<> destruir_view(std::string_view rotulo);
bool existe_view(std::string_view rotulo);  // false also when the dispatcher fails
std::vector<std::string> listar_views();

// Layout inside the window. When the window is not mapped the layer allocates the sizes itself.
Resultado<> posicionar_view(std::string_view rotulo, Retangulo area);
Resultado<Retangulo> area_da_view(std::string_view rotulo);
Resultado<> mostrar_view(std::string_view rotulo, bool visivel);
// Puts the view above every other view of its window (the others keep their order).
Resultado<> elevar_view(std::string_view rotulo);
// A covered view lies wholly beneath another one: its page keeps running and rendering frames,
// but the window does not paint it. Uncovering it repaints it.
Resultado<> cobrir_view(std::string_view rotulo, bool coberta);
bool view_coberta(std::string_view rotulo);
// How many pixels the window has copied from the view so far, summed over its draws: what its
// painting costs the main thread.
std::int64_t pixels_desenhados(std::string_view rotulo);
// Gives the view the keyboard focus (and its window, when it is mapped).
Resultado<> focar_view(std::string_view rotulo);

Resultado<> carregar_uri(std::string_view rotulo, std::string_view uri);
// Loads a page from text; `base` is its address (and so its origin); nothing is fetched for it.
Resultado<> carregar_html(std::string_view rotulo, std::string_view html, std::string_view base);
// After a failed load, loads the address that failed: a load stopped before anything came has
// left nothing of it in the view to reload.
Resultado<> recarregar(std::string_view rotulo);
Resultado<std::string> uri_atual(std::string_view rotulo);  // empty when nothing was loaded

// A top-frame load of a game view that failed (no answer from the address, no network, a
// document the server answered with an error status, or the page's process ending): the browser
// shows its own error page in its place, which counts as no document, or the server's page, or
// the dead page's last picture, stands there.
struct FalhaDeCarga {
  std::string uri;     // the address that did not load
  std::string motivo;  // the browser's cause, as it gives it, or `texto_servidor_respondeu`
  std::uint64_t numero = 0;  // the view's failed loads so far, this one included
};
// A game view's top-frame loads: the last one that failed, until a document of its own commits
// (a load that another one replaced or that the navigation rules stopped is no failure), and
// whether one is under way (started, and neither committed a document nor failed yet).
struct CargaDoJogo {
  std::optional<FalhaDeCarga> falha;
  bool em_curso = false;
};
Resultado<CargaDoJogo> carga_do_jogo(std::string_view rotulo);
// The cause of a load stopped after `OpcoesJogo::sem_resposta`, with its seconds.
inline constexpr const char* texto_jogo_sem_resposta = "o endereço do jogo não respondeu em {} s";
// The cause of a document the game's server answered with a server error (5xx) or "too many
// requests" (429), with the status: the game is down or refusing, so it is no game page.
inline constexpr const char* texto_servidor_respondeu = "o servidor do jogo respondeu {}";
// The cause of the failed load that the end of a view's page process leaves at its address.
inline constexpr const char* texto_processo_terminou = "o processo da página terminou";
Resultado<> definir_zoom(std::string_view rotulo, double zoom);
Resultado<double> zoom_da_view(std::string_view rotulo);

// ---------------------------------------------------------------------------------------------
// Scripts, typing, browsing data, snapshots. Asynchronous: they post to the main thread and
// answer through a callback that runs on the main thread, exactly once, or through a future.
// Only when the loop has already ended is the callback run at once on the calling thread, with
// a failure (false, or `falha` with `texto_laco_encerrado`). Callers wait on the future with
// their own time limit (wait_for).

enum class TipoResultadoScript {
  valor,       // the expression's value as JSON text (`texto`); "null" for null
  indefinido,  // the value was undefined (or has no JSON form, as a BigInt)
  excecao,     // the script threw; `texto` is the thrown value as text ("Error: x", "x")
  nulo,        // no result: the page went away or was replaced while the script ran (the view
               // was sent elsewhere or committed another document before the answer came), or
               // the value cannot leave the page (a function, a node, a promise)
  falha,       // the layer could not run it (no such view, loop ended); `texto` says why
};

struct ResultadoScript {
  TipoResultadoScript tipo = TipoResultadoScript::falha;
  std::string texto;
};

// Evaluates `script` in the main world of the view's page.
void avaliar_script(std::string_view rotulo, std::string script,
                    std::function<void(ResultadoScript)> ao_concluir);
std::future<ResultadoScript> avaliar_script(std::string_view rotulo, std::string script);

// Named texts, the parameters of a function called in a page.
using ArgumentosDeFuncao = std::vector<std::pair<std::string, std::string>>;
// Calls `corpo` as the body of an async function in the main world of the view's page, with one
// parameter per argument, named by it and holding its text; the outcome is what the function
// returns (what its promise resolves to), as for `avaliar_script`. A page's process keeps about
// as much memory as each distinct script text it was given and does not give it back, so a
// script sent again and again with changing values must keep one body and pass the values here.
// The arguments may carry a password: every copy this layer makes of them is wiped.
void chamar_funcao(std::string_view rotulo, std::string corpo, ArgumentosDeFuncao argumentos,
                   std::function<void(ResultadoScript)> ao_concluir);
// Post and forget: the result is dropped.
void executar_script(std::string_view rotulo, std::string script);
// An event pushed into a panel page: window.__receber?.(nome, dados) with the data parsed from
// its JSON text (valid UTF-8), through one fixed function, so the page compiles the call once.
// A script text per event would be compiled, and kept by the page's code cache, once per event.
// Post and forget; a missing view or a page without __receber ignores it.
void entregar_evento(std::string_view rotulo, std::string nome, std::string dados_json);

// Inserts `texto` at the caret of the page's focused element as one input (as typing or pasting
// would): true when the editor took it. The layer wipes its copies of the text.
void inserir_texto(std::string_view rotulo, std::string texto, std::function<void(bool)> ao_concluir);
std::future<bool> inserir_texto(std::string_view rotulo, std::string texto);

// Clears every kind of browsing data of the view's own data manager: true on success.
void limpar_dados_navegacao(std::string_view rotulo, std::function<void(bool)> ao_concluir);
std::future<bool> limpar_dados_navegacao(std::string_view rotulo);

// Writes a PNG picture of the view, at the view's size, to `arquivo` (replaced): true on success.
// Scrollbars are not drawn in it (their strip stays transparent).
void capturar_png(std::string_view rotulo, std::filesystem::path arquivo,
                  std::function<void(bool)> ao_concluir);
std::future<bool> capturar_png(std::string_view rotulo, std::filesystem::path arquivo);

// ---------------------------------------------------------------------------------------------
// Template definitions

namespace detalhe {
template <class T>
struct EhResultado : std::false_type {};
template <class T>
struct EhResultado<std::expected<T, Erro>> : std::true_type {};
}  // namespace detalhe

template <class F>
auto no_principal(F&& f, std::chrono::milliseconds limite) {
  using R = std::invoke_result_t<F&>;
  if constexpr (detalhe::EhResultado<R>::value) {
    auto saida = std::make_shared<std::optional<R>>();
    auto r = postar_e_esperar([saida, f = std::forward<F>(f)]() mutable { saida->emplace(f()); },
                              limite);
    if (!r) return R(std::unexpected(std::move(r.error())));
    return std::move(**saida);
  } else if constexpr (std::is_void_v<R>) {
    return postar_e_esperar(std::forward<F>(f), limite);
  } else {
    auto saida = std::make_shared<std::optional<R>>();
    auto r = postar_e_esperar([saida, f = std::forward<F>(f)]() mutable { saida->emplace(f()); },
                              limite);
    if (!r) return Resultado<R>(std::unexpected(std::move(r.error())));
    return Resultado<R>(std::move(**saida));
  }
}

}  // namespace velk::janelas
