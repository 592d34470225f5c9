/*
 * Runs a verification body on a thread of `Tarefas` under a time limit and lets every sleep of
 * that body end early. `Prazo` pairs a fixed end point with a stop source. Its sleeps wait on that
 * source's token, so `abandonar` wakes them at once. `executar_sob_limite` shares a `Prazo` and a
 * promise with the thread, waits on the future until the end point, and then abandons the run.
 */
#include "verificacao/prazo.hpp"

#include <future>
#include <memory>

#include "plataforma/janelas.hpp"

namespace velk {

bool Prazo::encerrado() const { return abandono_.stop_requested() || Relogio::now() >= fim_; }

Resultado<void> Prazo::dormir(std::chrono::milliseconds tempo) {
  // Clamped to `fim_`: with 3 s left and `tempo` 5 s, the wait ends at the limit and the check
  // below fails.
  auto ate = std::min(fim_, Relogio::now() + tempo);
  {
    std::unique_lock trava(m_);
    // The predicate never holds, so only `ate` or a stop of the abandon token ends the wait.
    cv_.wait_until(trava, abandono_.get_token(), ate, [] { return false; });
  }
  if (encerrado()) return falha(TEXTO_EXCEDEU_CEM_SEGUNDOS);
  return {};
}

Resultado<bool> Prazo::esperar_que(std::chrono::milliseconds intervalo, std::chrono::milliseconds limite,
                                   const std::function<Resultado<bool>()>& pronto) {
  const auto fim = Relogio::now() + limite;
  for (;;) {
    VELK_OBTER(const bool feito, pronto());
    if (feito) return true;
    // Tested after `pronto`, so the last look happens at or after `fim`.
    if (Relogio::now() >= fim) return false;
    VELK_TENTAR(dormir(intervalo));
  }
}

// The sleeps wait on the abandon token itself, so none can miss it.
void Prazo::abandonar() { abandono_.request_stop(); }

Resultado<nlohmann::json> executar_sob_limite(Tarefas& tarefas, std::chrono::milliseconds limite,
                                              std::function<Resultado<nlohmann::json>(Prazo&)> corpo) {
  // Shared with the run's thread, which may outlive this call once abandoned.
  struct Rodada {
    explicit Rodada(Prazo::Relogio::time_point fim) : prazo(fim) {}
    Prazo prazo;
    std::promise<Resultado<nlohmann::json>> resultado;
  };
  const auto fim = Prazo::Relogio::now() + limite;
  // Held by shared pointer because the thread may still set the promise after this call has
  // returned on time-out.
  auto rodada = std::make_shared<Rodada>(fim);
  auto futuro = rodada->resultado.get_future();
  bool iniciada = tarefas.iniciar([rodada, corpo = std::move(corpo)](std::stop_token parada) {
    // A stop of `tarefas` is forwarded as an abandon, waking the body's sleeps.
    std::stop_callback abandono(parada, [&rodada] { rodada->prazo.abandonar(); });
    rodada->resultado.set_value(corpo(rodada->prazo));
  }).has_value();
  if (!iniciada) return falha(janelas::texto_laco_encerrado);
  // `wait_until` uses the same end point as the `Prazo`, so the driver and the run's sleeps time
  // out together.
  if (futuro.wait_until(fim) == std::future_status::ready) return futuro.get();
  rodada->prazo.abandonar();
  return falha(TEXTO_EXCEDEU_CEM_SEGUNDOS);
}

}  // namespace velk
