// The implementation of plataforma/janelas.hpp for the executables that never show a window (the
// unit tests, the tools that serve pages): no display, no loop. `iniciar` fails, so the layer
// stays as the GTK one is before it starts: nothing is posted, every call fails with
// `texto_laco_encerrado` and every callback runs at once with its failure. These executables then
// neither link nor load GTK and WebKit.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "plataforma/janelas.hpp"

namespace velk::janelas {

// Only this layer makes one; here none ever reaches a page.
struct RespostaComando::Estado {
  // Set once the state is answered, refused, or its holder is destroyed or overwritten; atomic so
  // a read on another thread sees the store.
  std::atomic<bool> respondida{false};
};

namespace {

// The one failure every `Resultado` call below returns; as a `std::unexpected<Erro>` it converts
// to each `Resultado<T>` they declare.
std::unexpected<Erro> sem_laco() { return falha(texto_laco_encerrado); }

template <class T>
std::future<T> pronto(T valor) {
  std::promise<T> promessa;
  promessa.set_value(std::move(valor));
  return promessa.get_future();
}

// Every script call answers with this failure, carrying the same closed-loop text as the other
// calls.
ResultadoScript script_sem_laco() { return {TipoResultadoScript::falha, texto_laco_encerrado}; }

void marcar_respondida(const std::shared_ptr<RespostaComando::Estado>& e) {
  // A null state, as a moved-from holder has, leaves nothing to mark.
  if (e) e->respondida.store(true);
}

}  // namespace

// The state held before the move is marked answered first, as the destructor would;
// self-assignment changes nothing.
RespostaComando& RespostaComando::operator=(RespostaComando&& outra) noexcept {
  if (this != &outra) {
    marcar_respondida(estado_);
    estado_ = std::move(outra.estado_);
  }
  return *this;
}
RespostaComando::~RespostaComando() { marcar_respondida(estado_); }
// Both answers drop their text, since no page exists to receive it, and only mark the state.
void RespostaComando::responder(std::string) { marcar_respondida(estado_); }
void RespostaComando::recusar(std::string) { marcar_respondida(estado_); }
// A holder with no state counts as answered, so an empty or moved-from one never reads as pending.
bool RespostaComando::respondida() const { return !estado_ || estado_->respondida.load(); }

}  // namespace velk::janelas

namespace velk {

void janelas::preparar_processo() {}
// Always fails, which keeps every later call on the not-started path described above.
Resultado<> janelas::iniciar() { return falha("Este executável não abre janelas."); }

int janelas::executar_laco() {
  // As in the GTK layer before `iniciar`: a loop that cannot run is a fault of the caller.
  std::fprintf(stderr, "velk: executar_laco chamada sem tela\n");
  std::abort();
}

// No loop to end; the exit code is ignored.
void janelas::encerrar_laco(int) {}
// No thread belongs to a loop, so this is false on every thread.
bool janelas::na_thread_principal() { return false; }

// The task is dropped without running, and false reports that nothing was posted.
bool janelas::postar(std::move_only_function<void()>) { return false; }
Resultado<> janelas::postar_e_esperar(std::move_only_function<void()>, std::chrono::milliseconds) {
  // Fails at once: the task never runs and the timeout is never waited on.
  return sem_laco();
}

Resultado<> janelas::criar_janela(const OpcoesJanela&) { return sem_laco(); }
Resultado<> janelas::observar_janela(std::string_view, TratadorJanela) { return sem_laco(); }
Resultado<> janelas::destruir_janela(std::string_view) { return sem_laco(); }
Resultado<> janelas::pedir_fechamento(std::string_view) { return sem_laco(); }
// Queries about windows answer as if none exist rather than failing: false here, an empty list
// next.
bool janelas::existe_janela(std::string_view) { return false; }
std::vector<std::string> janelas::listar_janelas() { return {}; }
Resultado<> janelas::mostrar_janela(std::string_view) { return sem_laco(); }
Resultado<> janelas::esconder_janela(std::string_view) { return sem_laco(); }
Resultado<> janelas::focar_janela(std::string_view) { return sem_laco(); }
Resultado<> janelas::minimizar_janela(std::string_view) { return sem_laco(); }
Resultado<> janelas::desminimizar_janela(std::string_view) { return sem_laco(); }
Resultado<> janelas::maximizar_janela(std::string_view, bool) { return sem_laco(); }
Resultado<> janelas::mover_janela(std::string_view, int, int) { return sem_laco(); }
Resultado<> janelas::redimensionar_janela(std::string_view, int, int) { return sem_laco(); }
Resultado<> janelas::definir_sempre_no_topo(std::string_view, bool) { return sem_laco(); }
Resultado<> janelas::sumir_janela(std::string_view, bool) { return sem_laco(); }
Resultado<> janelas::definir_icone_padrao(std::vector<unsigned char>) { return sem_laco(); }
Resultado<janelas::EstadoJanela> janelas::estado_janela(std::string_view) { return sem_laco(); }
Resultado<std::optional<std::string>> janelas::dono_no_x11(std::string_view) { return sem_laco(); }
Resultado<bool> janelas::sempre_no_topo_no_x11(std::string_view) { return sem_laco(); }
Resultado<bool> janelas::na_tela_no_x11(std::string_view) { return sem_laco(); }

Resultado<> janelas::configurar_paineis(ConfiguracaoPaineis) { return sem_laco(); }
Resultado<> janelas::criar_view_painel(const OpcoesView&) { return sem_laco(); }
Resultado<> janelas::criar_view_jogo(const OpcoesView&, const OpcoesJogo&, std::chrono::milliseconds) {
  return sem_laco();
}
Resultado<> janelas::destruir_view(std::string_view) { return sem_laco(); }
// Views likewise: none exists, none is covered and no pixels are drawn.
bool janelas::existe_view(std::string_view) { return false; }
std::vector<std::string> janelas::listar_views() { return {}; }
Resultado<> janelas::posicionar_view(std::string_view, Retangulo) { return sem_laco(); }
Resultado<janelas::Retangulo> janelas::area_da_view(std::string_view) { return sem_laco(); }
Resultado<> janelas::mostrar_view(std::string_view, bool) { return sem_laco(); }
Resultado<> janelas::elevar_view(std::string_view) { return sem_laco(); }
Resultado<> janelas::cobrir_view(std::string_view, bool) { return sem_laco(); }
bool janelas::view_coberta(std::string_view) { return false; }
std::int64_t janelas::pixels_desenhados(std::string_view) { return 0; }
Resultado<> janelas::focar_view(std::string_view) { return sem_laco(); }
Resultado<> janelas::carregar_uri(std::string_view, std::string_view) { return sem_laco(); }
Resultado<> janelas::carregar_html(std::string_view, std::string_view, std::string_view) { return sem_laco(); }
Resultado<> janelas::recarregar(std::string_view) { return sem_laco(); }
Resultado<std::string> janelas::uri_atual(std::string_view) { return sem_laco(); }
Resultado<janelas::CargaDoJogo> janelas::carga_do_jogo(std::string_view) { return sem_laco(); }
Resultado<> janelas::definir_zoom(std::string_view, double) { return sem_laco(); }
Resultado<double> janelas::zoom_da_view(std::string_view) { return sem_laco(); }

void janelas::avaliar_script(std::string_view, std::string, std::function<void(ResultadoScript)> ao_concluir) {
  // The callback, when one is given, runs on the caller's thread before this returns; an empty
  // `std::function` is skipped.
  if (ao_concluir) ao_concluir(script_sem_laco());
}
std::future<janelas::ResultadoScript> janelas::avaliar_script(std::string_view, std::string) {
  // The future is already ready with the same failure.
  return pronto(script_sem_laco());
}
void janelas::chamar_funcao(std::string_view, std::string, ArgumentosDeFuncao,
                            std::function<void(ResultadoScript)> ao_concluir) {
  if (ao_concluir) ao_concluir(script_sem_laco());
}
// Calls with no result to report do nothing at all.
void janelas::executar_script(std::string_view, std::string) {}
void janelas::entregar_evento(std::string_view, std::string, std::string) {}

void janelas::inserir_texto(std::string_view, std::string, std::function<void(bool)> ao_concluir) {
  // false means the operation did not happen; the callback still runs at once.
  if (ao_concluir) ao_concluir(false);
}
std::future<bool> janelas::inserir_texto(std::string_view, std::string) { return pronto(false); }

void janelas::limpar_dados_navegacao(std::string_view, std::function<void(bool)> ao_concluir) {
  if (ao_concluir) ao_concluir(false);
}
std::future<bool> janelas::limpar_dados_navegacao(std::string_view) { return pronto(false); }

void janelas::capturar_png(std::string_view, std::filesystem::path, std::function<void(bool)> ao_concluir) {
  if (ao_concluir) ao_concluir(false);
}
std::future<bool> janelas::capturar_png(std::string_view, std::filesystem::path) { return pronto(false); }

}  // namespace velk
