#pragma once
// A real tab on the mock game server with the mock game's account saved to log in by itself and
// the engine's page task running. For the tests that open real views.
#include <string>

#include "motor/apoio_aba_real.hpp"

namespace velk::teste {

class ContaNoJogoReal : public AbaReal {
 public:
  ContaNoJogoReal();

  // Opens tab "a" with `senha` saved for "conta-ficticia"; its page task starts at once.
  void abrir(const std::string& senha);
};

}  // namespace velk::teste
