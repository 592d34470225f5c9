#pragma once
// The engine's one door to a tab's game view: what the page bridge, the page actions and the
// engine loop do with the view named by the tab's `jogo` slot. The program goes through the
// window layer; a test puts a double on its own application state (teste::JogoFalso in
// tests/motor/apoio_motor.hpp), so the whole engine runs without a display.
#include <functional>
#include <optional>
#include <string>

#include "comum/erro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {

class EstadoApp;

class VistaJogo {
 public:
  virtual ~VistaJogo() = default;

  // Evaluates `script` in the page of the view `rotulo`. `ao_concluir` runs later, on any thread
  // (the main thread for real views), with the outcome: the value's JSON text, undefined, an
  // exception, no result (the page went away or was replaced meanwhile) or a failure of the
  // layer (no such view, the program is ending). It normally runs once; the caller copes with
  // a second run or none. The script may carry a password: every copy made of it is wiped.
  virtual void avaliar(const std::string& rotulo, std::string script,
                       std::function<void(janelas::ResultadoScript)> ao_concluir) = 0;
  // Calls the function of body `corpo` in the page of the view `rotulo`, its parameters the
  // named texts of `argumentos`; the outcome as for `avaliar`. The arguments may carry a
  // password: every copy made of them is wiped.
  virtual void chamar(const std::string& rotulo, std::string corpo, janelas::ArgumentosDeFuncao argumentos,
                      std::function<void(janelas::ResultadoScript)> ao_concluir) = 0;
  // The view's current address; empty when nothing was loaded.
  virtual Resultado<std::string> endereco(const std::string& rotulo) = 0;
  virtual Resultado<void> recarregar(const std::string& rotulo) = 0;
  // The view's top-frame loads: its last failed load (the browser's error page, or the server's
  // error page, shows in its place) until a document commits, and whether a load is under way.
  virtual Resultado<janelas::CargaDoJogo> carga(const std::string& rotulo) = 0;
  // Starts loading `endereco` in the view (the view's navigation filter still applies).
  virtual Resultado<void> carregar(const std::string& rotulo, const std::string& endereco) = 0;
  // Inserts `texto` at the caret of the focused element as one input, as typing would;
  // `ao_concluir(true)` once the page has it. Every copy of the text is wiped.
  virtual void inserir_texto(const std::string& rotulo, std::string texto, std::function<void(bool)> ao_concluir) = 0;
  // Clears the cookies, storage and cache of the view's own browser data; `ao_concluir(true)`
  // on success.
  virtual void limpar_dados(const std::string& rotulo, std::function<void(bool)> ao_concluir) = 0;
};

// The game views of the window layer.
VistaJogo& vista_jogo_real();

// The application's game views (Entorno::vista): the window layer's unless a test set others.
VistaJogo& vista_jogo(const EstadoApp& app);

}  // namespace velk
