#pragma once
// The one shared state of the running application, the two narrow doors through which it
// reaches the windows (the push of events into the panel pages, and the window-side work of the
// tab operations: laying out, closing a game view, opening one), the hooks through which the
// layers above the shell (the engine) plug their work in, and its surroundings: the clock, the
// engine's waits, the game views and the window records, which a test replaces on its own state.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "aplicacao/janela_escondida.hpp"
#include "aplicacao/tabela_comandos.hpp"
#include "comum/erro.hpp"
#include "comum/tarefas.hpp"
#include "comum/travas.hpp"
#include "modelo/registro.hpp"
#include "plataforma/chave_usuario.hpp"

namespace velk {

class ContextoAba;
class EstadoApp;
class Relogio;       // comum/relogio.hpp
class Temporizador;  // motor/tempo.hpp
class VistaJogo;     // motor/vista_jogo.hpp

// What one application reads the time from, lets time pass through and reaches the game views
// through, and the records its windows keep. The doors start empty, which means the real ones
// (the system clock, real waits, the window layer's views); a test puts its own doubles on its
// own state, for a scope with Troca. A double must outlive its use.
class Entorno {
 public:
  std::atomic<const Relogio*> relogio{nullptr};
  std::atomic<Temporizador*> temporizador{nullptr};
  std::atomic<VistaJogo*> vista{nullptr};

  // Where the hidden main window comes back to (see janela_escondida.hpp).
  EsconderijoJanela janelaEscondida;
  // The interface language that the verification mode forces, when it does. Under its own lock,
  // never held together with another one.
  Travado<std::optional<std::string>> travar_idioma_forcado() { return {trava_idioma_, idioma_forcado_}; }

 private:
  std::mutex trava_idioma_;
  std::optional<std::string> idioma_forcado_;
};

// Puts `novo` in one of the doors of an Entorno for one scope and gives the previous one back at
// its end.
template <class T>
class Troca {
 public:
  Troca(std::atomic<T*>& porta, std::type_identity_t<T>& novo) : porta_(porta), anterior_(porta.exchange(&novo)) {}
  ~Troca() { porta_.store(anterior_); }
  Troca(const Troca&) = delete;
  Troca& operator=(const Troca&) = delete;

 private:
  std::atomic<T*>& porta_;
  T* anterior_;
};

// The work of the layers above the shell, set by the program entry before any tab opens and
// never changed afterwards.
struct Ganchos {
  // The host command's sub-commands: the shell's own rows, and those the engine adds.
  TabelaComandos comandos;
  // The page task of a tab, started on the tab's own tasks once its game view exists. Empty: none.
  std::function<void(ContextoAba& aba, std::stop_token parada)> tarefa_da_pagina;
};

// Filled by the program entry, moved into the setup step.
struct ParametrosDeInicio {
  std::filesystem::path pastaDados;
  std::filesystem::path pastaLegada;
  std::string urlBase;  // scheme, host (and port), no trailing "/"
  bool teste = false;
  Ganchos ganchos;
  // The interface language the verification mode shows from the start instead of its own.
  std::optional<std::string> idiomaForcado;
};

// The update fields, all under one lock; the version text itself is a build constant.
struct InfoVersao {
  nlohmann::json atualizacao = nullptr;    // the service's offer, or null
  std::optional<std::string> instalando;  // progress text of an installation under way
  // Why the last update check failed, as the service or the client said it; empty after a
  // check that got an answer.
  std::optional<std::string> erroProcura;
};

// Where events go: the panel views. Implemented over the window layer.
class DestinoEventos {
 public:
  virtual ~DestinoEventos() = default;
  // Calls window.__receber?.(nome, dados) in each panel view that exists at that moment,
  // "painel", "controle" and "mini" in that order, with `dados` the event's compact JSON text,
  // and ignores the outcome; a missing view is skipped. Any thread; returns at once. Called
  // under the tab-map lock: it must neither wait for the main thread nor take any lock of the
  // application state or of a tab.
  virtual void entregar_nos_paineis(std::string nome, std::string dados) = 0;
};

// Window-side work that the tab operations ask for. Called from worker threads with no lock
// of the application state or of a tab held.
class OperacoesJanela {
 public:
  virtual ~OperacoesJanela() = default;
  // Places "painel" and the game view of every open tab inside "principal"; failures are
  // ignored.
  virtual void dispor_webviews(EstadoApp& app) = 0;
  // Closes a tab's game view, named by its label; a failure is ignored.
  virtual void fechar_view_do_jogo(const std::string& rotulo) = 0;
  // Starts the task that creates the game view of a new context (and then its page task);
  // returns at once.
  virtual void abrir_webview_do_jogo(ContextoAba& aba) = 0;
};

using AbasAbertas = std::map<std::string, std::shared_ptr<ContextoAba>, std::less<>>;

// Lives from the setup step until the process ends; always held through a shared handle.
class EstadoApp : public std::enable_shared_from_this<EstadoApp> {
  struct Chave {};

 public:
  static std::shared_ptr<EstadoApp> criar(ParametrosDeInicio parametros, Registro registro,
                                          std::shared_ptr<DestinoEventos> eventos,
                                          std::shared_ptr<OperacoesJanela> janelas,
                                          Resultado<std::filesystem::path> pasta_chave);
  EstadoApp(Chave, ParametrosDeInicio parametros, Registro registro, std::shared_ptr<DestinoEventos> eventos,
            std::shared_ptr<OperacoesJanela> janelas, Resultado<std::filesystem::path> pasta_chave);
  // Ends every thread of the application and of its tabs first (encerrar_tarefas): none of them
  // owns the state, so none may outlive it. Never run on one of those threads, which hold the
  // state by reference only.
  ~EstadoApp();
  EstadoApp(const EstadoApp&) = delete;
  EstadoApp& operator=(const EstadoApp&) = delete;

  // The window doors (the shell's application handle).
  const std::shared_ptr<DestinoEventos> eventos;
  const std::shared_ptr<OperacoesJanela> janelas;

  // Set once, never changed: read without a lock.
  const std::filesystem::path pastaDados;
  const std::filesystem::path pastaLegada;
  const std::string urlBase;
  const bool teste;
  // The user's sealing key, for the saved game passwords.
  const ChaveUsuario chave;
  const Ganchos ganchos;
  Entorno entorno;
  // The clock of `entorno`: the system's unless a test set another.
  const Relogio& relogio() const;

  Protegido<Registro, NivelTrava::registro> registroAbas;
  Protegido<AbasAbertas, NivelTrava::mapa_abas> abasAbertas;
  Protegido<InfoVersao, NivelTrava::info_versao> infoVersao;
  std::atomic<bool> fechando{false};
  // Numbers each tab listing, taken under the register's lock: a page drops a listing older than
  // the one it drew (an event built on a worker thread may arrive after a newer reply).
  std::atomic<std::uint64_t> versaoAbas{0};
  // Numbers each tab's "estado" record, taken under that tab's locks while the record is built, so
  // a record built later shows a later state and carries a higher number, a reopened tab's too:
  // the panel drops a record older than the one it holds for the tab.
  std::atomic<std::uint64_t> versaoEstados{0};
  // Game views are made one at a time: each is a burst of work on the main thread, and a tab's
  // wait for its own view must not also cover the views of every tab that opened with it.
  std::timed_mutex criacaoDeViews;

  // The application's own threads, last so that they end first: the periodic update check
  // (outside the verification mode); the start-up task, the window work handed off the main
  // thread and the host-command calls that run apart from their view's sequence; and the
  // host-command calls, one sequence per calling view.
  std::jthread procuraAtualizacao;
  Tarefas tarefas;
  Sequencias comandos;
};

// Changes the register and saves "abas.json" under the register's lock. A save that fails changes
// nothing in memory, so a click after a failure does not repeat a change that was kept anyway
// (json::gravar_mudanca). `mudar` returns nothing, or an error that refuses the change.
template <class Mudar>
Resultado<void> mudar_e_salvar_registro(EstadoApp& app, Mudar&& mudar) {
  auto registro = app.registroAbas.travar();
  return json::gravar_mudanca(*registro, std::forward<Mudar>(mudar),
                              [&app](const Registro& r) { return salvar_registro(r, app.pastaDados); });
}

// Once the event loop has ended (and again, at no cost, when the state goes): stops and joins every
// thread of the application, in this order: the host-command calls (queued ones are dropped), the
// start-up task, the window work and the calls run apart (an update check or download under way
// ends at once), then every open tab's tasks (each tab marked closed first). A
// worker still waiting for the main thread is answered at once that the program is ending. The
// register keeps the open tabs. Not from a thread of the application or of a tab.
void encerrar_tarefas(EstadoApp& app);

// The state with the user's key in its usual folder. A folder that cannot be told does not stop
// the start: only sealing and opening a password fail then, saying why.
Resultado<std::shared_ptr<EstadoApp>> criar_estado_app(ParametrosDeInicio parametros, Registro registro,
                                                       std::shared_ptr<DestinoEventos> eventos,
                                                       std::shared_ptr<OperacoesJanela> janelas);

}  // namespace velk
