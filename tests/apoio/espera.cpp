#include "apoio/espera.hpp"

#include <thread>

namespace velk::teste {

bool esperar_que(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
  const auto prazo = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < prazo) {
    if (condicao()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condicao();
}

}  // namespace velk::teste
