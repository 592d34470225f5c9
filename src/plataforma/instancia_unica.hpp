#pragma once
// One running copy per user: a lock file held for the life of the process, and a Unix socket
// beside it through which a second start asks the running copy to present its main window.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "comum/erro.hpp"

namespace velk {

class InstanciaUnica {
 public:
  ~InstanciaUnica();
  InstanciaUnica(const InstanciaUnica&) = delete;
  InstanciaUnica& operator=(const InstanciaUnica&) = delete;

  // Takes the lock in `pasta`. When another process holds it, answers nothing and, with
  // `traz_frente`, asks that process to present its window; an error when the lock file cannot be
  // opened. `ao_pedido` runs on the listener's thread each time a later start of the same user
  // asks for the window. The listener is stopped and joined when the object goes; the lock stays
  // held until the process ends.
  static Resultado<std::unique_ptr<InstanciaUnica>> garantir(const std::filesystem::path& pasta, bool traz_frente,
                                                             std::function<void()> ao_pedido);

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
