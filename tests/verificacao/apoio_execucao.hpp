#pragma once
// The built program run as a process, as a user runs it: in a private home, in a session of its
// own; and one scenario of its verification mode run to the end, with its result document.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/pasta_temporaria.hpp"
#include "comum/erro.hpp"

namespace velk::teste {

using Variaveis = std::map<std::string, std::string>;

// A private home with nothing else set up: its runtime folder "run" (private, as the single
// instance demands) and the variables of a user's session that point into it.
struct Casa {
  PastaTemporaria pasta;
  Casa();
  const std::filesystem::path& caminho() const { return pasta.caminho(); }
  // NO_AT_BRIDGE, HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME, and this session's
  // DISPLAY and XAUTHORITY when set.
  Variaveis variaveis() const;
};

// The program started with exactly `ambiente`, standard output and error to the given files, as
// the leader of a session (and so of a process group) of its own: the browser processes it starts
// can be told apart, and, as for a program started from a desktop, the kernel's scheduler shares
// the processor between it and the machine's other sessions as wholes, so a build beside the
// tests does not outweigh it compiler by compiler. A program that ends by itself is left to end
// its browser processes; one still running when the object goes (a test that gave up on it) is
// killed with them, and reaped. A program that cannot be started fails the test.
class ProgramaEmExecucao {
 public:
  ProgramaEmExecucao(const std::string& programa, const std::vector<std::string>& argumentos,
                     const Variaveis& ambiente, std::filesystem::path saida, std::filesystem::path erro);
  ~ProgramaEmExecucao();
  ProgramaEmExecucao(const ProgramaEmExecucao&) = delete;
  ProgramaEmExecucao& operator=(const ProgramaEmExecucao&) = delete;

  bool iniciado() const { return pid_ > 0; }
  // What it wrote so far to standard output and to standard error.
  std::string saida() const;
  std::string erro() const;
  // The exit status (128 + the signal when a signal ended it), or -1 while it still runs after
  // `limite` (and when it could not be started).
  int esperar(std::chrono::milliseconds limite);
  // Asks it to end (SIGTERM), as a user's session does, and waits up to 10 s; then kills it with
  // its browser processes.
  void encerrar();
  // Kills it with its browser processes and reaps it, unless it has ended.
  void matar();

 private:
  std::filesystem::path saida_, erro_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct Execucao {
  int status = -1;  // -1: still running at the limit (then killed)
  std::chrono::milliseconds duracao{};
  std::string saida;
  std::string erro;
};

// One run of a scenario of the verification mode and what it left.
struct CenarioRodado {
  Execucao execucao;
  std::string texto;         // the result document as written
  nlohmann::json resultado;  // discarded when the text is not JSON
  // The document is an object whose "aprovado" is true.
  bool aprovado() const;
};

// Runs `programa` with "--teste-local --cenario=NAME" and then `chaves`, in a private home with
// `ambiente` added, for at most 150 s, after removing the scenario's earlier result document from
// the verification root; prints the run's time. It expects what every scenario's run must show:
// exit status 0, a passing document for the scenario, its windows kept hidden.
CenarioRodado rodar_cenario(const std::string& programa, std::string_view nome, const std::vector<std::string>& chaves,
                            const Variaveis& ambiente);
#ifdef VELK_PROGRAMA
// In the scenario tests, which the build gives the built program's path.
inline CenarioRodado rodar_cenario(std::string_view nome, const std::vector<std::string>& chaves = {},
                                   const Variaveis& ambiente = {}) {
  return rodar_cenario(VELK_PROGRAMA, nome, chaves, ambiente);
}
#endif

// Gives the verification root's older-edition folder "dados-teste" a saved login whose password,
// sealed the way the older edition sealed it under the runs' key "chave-teste", is `senha`. A
// login already there that opens to `senha` is kept, so that runs side by side never see the
// folder half written; the preparation itself runs under a file lock.
Resultado<void> preparar_login_legado(const std::filesystem::path& raiz, std::string_view senha);

}  // namespace velk::teste
