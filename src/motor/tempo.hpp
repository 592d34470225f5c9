#pragma once
// How the engine lets time pass. Every engine wait goes through the Temporizador of the tab's
// application, so a test can put virtual time on its own state (tests/motor/apoio_motor.hpp) and
// a 120 s retry wait passes at once, while the program waits on real condition variables that a
// stop wakes.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include "aplicacao/contexto_aba.hpp"

namespace velk {

class Temporizador {
 public:
  virtual ~Temporizador() = default;
  // Waits until `pronto()` holds or `tempo` has passed, and returns `pronto()`. `trava` holds the
  // mutex under which `pronto` is tested; whoever changes what `pronto` reads does it under that
  // mutex and then notifies `cv`.
  virtual bool esperar(std::unique_lock<std::mutex>& trava, std::condition_variable& cv,
                       std::chrono::milliseconds tempo, const std::function<bool()>& pronto) = 0;
};

// Real time: a condition-variable wait on the steady clock.
Temporizador& temporizador_real();

// The application's Temporizador (Entorno::temporizador): real time unless a test set another.
Temporizador& temporizador(const EstadoApp& app);

// Whether the tab's run is still wanted: `ativo` set and `fechada` clear.
bool execucao_desejada(const ContextoAba& aba);

// Waits `tempo`, or less when the run stops meanwhile (`ativo` cleared or `fechada` set: the
// wait wakes at once). True when the run is still wanted at the end. No lock may be held.
bool pausar(ContextoAba& aba, std::chrono::milliseconds tempo);

// The same for the tab's own tasks, which also work while no run goes on (the page task, a
// command): the wait ends early when the tab is closed or `parada` asks the task to stop. True
// when neither happened.
bool pausar_aberta(ContextoAba& aba, std::chrono::milliseconds tempo, const std::stop_token& parada);

}  // namespace velk
