#pragma once
// A tab of the real shell on the mock game server, opened as the program opens it in the
// verification mode: "principal" realized but never shown, the engine's page task, tab "a" with
// the mock game's account saved to log in by itself. For the tests that open real views.
#include <memory>
#include <string>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk::teste {

class ContaNoJogoReal {
 public:
  ContaNoJogoReal() = default;
  // Closes the tab, joins its tasks and destroys "principal".
  ~ContaNoJogoReal();
  ContaNoJogoReal(const ContaNoJogoReal&) = delete;
  ContaNoJogoReal& operator=(const ContaNoJogoReal&) = delete;

  // Opens tab "a" with `senha` saved for "conta-ficticia"; its page task starts at once.
  void abrir(const std::string& senha);

  PastaTemporaria pasta;
  std::shared_ptr<EstadoApp> app;
  std::shared_ptr<ContextoAba> aba;
};

}  // namespace velk::teste
