#include "motor/tempo.hpp"

#include "comum/perfil.hpp"

namespace velk {

namespace {

class TemporizadorReal final : public Temporizador {
 public:
  bool esperar(std::unique_lock<std::mutex>& trava, std::condition_variable& cv, std::chrono::milliseconds tempo,
               const std::function<bool()>& pronto) override {
    return cv.wait_for(trava, tempo, pronto);
  }
};

}  // namespace

Temporizador& temporizador_real() {
  static TemporizadorReal real;
  return real;
}

Temporizador& temporizador(const EstadoApp& app) {
  Temporizador* t = app.entorno.temporizador.load();
  return t ? *t : temporizador_real();
}

bool execucao_desejada(const ContextoAba& aba) { return aba.ativo.load() && !aba.fechada.load(); }

bool pausar(ContextoAba& aba, std::chrono::milliseconds tempo) {
  perfil::Trecho trecho(perfil::Parte::pausa);
  std::unique_lock trava(aba.trava_despertador);
  const bool parou = temporizador(aba.app).esperar(trava, aba.despertador, tempo,
                                                  [&aba] { return !execucao_desejada(aba); });
  return !parou;
}

bool pausar_aberta(ContextoAba& aba, std::chrono::milliseconds tempo, const std::stop_token& parada) {
  // A stop request does not go through the tab's flags: it wakes the wait itself. Taking the lock
  // first means the wake cannot fall between the test of the condition and the sleep.
  std::stop_callback acordar(parada, [&aba] {
    { std::lock_guard trava(aba.trava_despertador); }
    aba.despertador.notify_all();
  });
  std::unique_lock trava(aba.trava_despertador);
  const bool parou = temporizador(aba.app).esperar(trava, aba.despertador, tempo,
                                                  [&] { return aba.fechada.load() || parada.stop_requested(); });
  return !parou;
}

}  // namespace velk
