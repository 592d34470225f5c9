#pragma once
// Where a verification run's time goes, for the benchmark scripts/perfil-cenarios.sh. Off unless
// the environment variable VELK_PERFIL is set; then the run's wall-clock time is split into the
// engine's written waits, page loads, page readings, its pauses and everything else (a
// scenario's own polls count there: they only wait on the program), and each step
// boundary (a tab's log line, a scenario's row) writes one line to standard error:
//   perfil<TAB>ms since start<TAB>espera<TAB>carga<TAB>leitura<TAB>pausa<TAB>outro<TAB>step
// with the milliseconds of the step that just ended. At any instant the time goes to the
// weightiest part under way on any thread (page load, then written wait, reading, pause), so the
// parts add up to the wall clock even while several threads work.
#include <string_view>

namespace velk::perfil {

enum class Parte { pausa, leitura, espera, carga };

// Whether VELK_PERFIL was set when the program started.
bool ativo();

// Counts its own lifetime in `parte`; nothing when the profile is off.
class Trecho {
 public:
  explicit Trecho(Parte parte);
  ~Trecho();
  Trecho(const Trecho&) = delete;
  Trecho& operator=(const Trecho&) = delete;

 private:
  int parte_ = -1;
};

// Ends the current step and starts the next one, named by its kind ("passo" for a tab's message,
// "linha" for a scenario's row) and `nome`.
void marco(std::string_view tipo, std::string_view nome);

}  // namespace velk::perfil
