#pragma once
// The time limit of a verification run. The run goes on its own thread; the driver waits for it
// until the limit and then abandons it where it waits. Every wait of the run sleeps through its
// `Prazo`, so an abandoned run (or one whose program is ending) wakes at once and fails instead
// of going on.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "comum/tarefas.hpp"

namespace velk {

inline constexpr const char* TEXTO_EXCEDEU_CEM_SEGUNDOS = "Teste nativo excedeu cem segundos.";
inline constexpr std::chrono::milliseconds LIMITE_DA_VERIFICACAO = std::chrono::seconds(100);

class Prazo {
 public:
  using Relogio = std::chrono::steady_clock;

  explicit Prazo(Relogio::time_point fim) : fim_(fim) {}
  Prazo(const Prazo&) = delete;
  Prazo& operator=(const Prazo&) = delete;

  // Sleeps `tempo`. Fails with "Teste nativo excedeu cem segundos." when the limit comes first
  // or the run was abandoned meanwhile.
  Resultado<void> dormir(std::chrono::milliseconds tempo);
  // Asks `pronto` every `intervalo` until it holds or `limite` has passed (the last look comes
  // at or after the limit): whether it held. A failure of `pronto` or of a sleep ends the wait
  // with it.
  Resultado<bool> esperar_que(std::chrono::milliseconds intervalo, std::chrono::milliseconds limite,
                              const std::function<Resultado<bool>()>& pronto);
  // Wakes every sleep of the run, now and later.
  void abandonar();
  // Stopped once the run is abandoned: for waits of the program's own that take a stop token.
  std::stop_token token() const { return abandono_.get_token(); }

 private:
  bool encerrado() const;

  const Relogio::time_point fim_;
  std::stop_source abandono_;
  std::mutex m_;
  std::condition_variable_any cv_;
};

// Runs `corpo` on a thread of `tarefas` and waits for it at most `limite`. Its value, or its
// error; at the limit the run is abandoned and the outcome is the time-out failure at once,
// whether the run was sleeping through its `Prazo` or waiting on something else. A stop of
// `tarefas` abandons the run too.
Resultado<nlohmann::json> executar_sob_limite(Tarefas& tarefas, std::chrono::milliseconds limite,
                                              std::function<Resultado<nlohmann::json>(Prazo&)> corpo);

}  // namespace velk
