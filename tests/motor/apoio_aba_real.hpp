#pragma once
// A tab of the real shell against the mock game server, as the verification mode runs it: the
// application in the verification mode, "principal" realized but never shown, and the tab's game
// view created as the program creates it. The end closes the tab, stops and joins its tasks and
// destroys the window.
#include <memory>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk::teste {

class AbaReal {
 public:
  // The application with `ganchos` (the page task, for one) and its main window.
  explicit AbaReal(Ganchos ganchos = {});
  ~AbaReal();
  AbaReal(const AbaReal&) = delete;
  AbaReal& operator=(const AbaReal&) = delete;

  // Opens tab "a", whose profile a test may save first in perfil(); false (the test failed)
  // when it could not be opened.
  bool abrir();
  std::filesystem::path perfil() const;

  PastaTemporaria pasta;
  std::shared_ptr<EstadoApp> app;
  std::shared_ptr<ContextoAba> aba;
};

}  // namespace velk::teste
