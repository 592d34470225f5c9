#pragma once
// One running copy per user: a lock file held for the life of the process, and a Unix socket
// beside it through which a second start asks the running copy to present its main window.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "comum/erro.hpp"

namespace velk {

// How long a start waits for a copy that holds the lock but does not answer.
struct EsperaPelaOutra {
  std::chrono::milliseconds limite{20000};
  std::function<void()> ao_esperar;  // once, when the wait begins
};

class InstanciaUnica {
 public:
  ~InstanciaUnica();
  InstanciaUnica(const InstanciaUnica&) = delete;
  InstanciaUnica& operator=(const InstanciaUnica&) = delete;

  // Takes the lock in `pasta`; an error when the lock file cannot be opened or locked. When
  // another process holds it: without `traz_frente`, answers nothing at once; with it, asks that
  // process to present its window and answers nothing once it says it will. A holder that does
  // not answer is ending (its window is gone) or just starting: the lock is tried again until it
  // is free, then taken as by any start, or until `espera.limite` passes, an error that says so.
  // `ao_pedido` runs on the listener's thread each time a later start of the same user asks for
  // the window, after it was answered. The listener is stopped and joined when the object goes;
  // the lock stays held until the process ends.
  static Resultado<std::unique_ptr<InstanciaUnica>> garantir(const std::filesystem::path& pasta, bool traz_frente,
                                                             std::function<void()> ao_pedido, EsperaPelaOutra espera = {});

 private:
  InstanciaUnica() = default;
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

// $XDG_RUNTIME_DIR when set, else "~/.local/state/corvane-automation" (created 0700): never a
// shared folder such as /tmp, where another user could make the folder first. Refused, saying
// why, when it is not a folder, someone else owns it or others may write in it.
Resultado<std::filesystem::path> pasta_de_execucao();

}  // namespace velk
