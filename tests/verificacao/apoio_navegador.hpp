#pragma once
// One game view of the window layer for the page-library tests: load an address, evaluate a
// script the way the page bridge does (inside its reply envelope), type into the focused field.
#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "apoio/pasta_temporaria.hpp"
#include "comum/erro.hpp"

namespace velk::teste {

class NavegadorTeste {
 public:
  // Starts the window layer's loop (once per process) and opens a window with one game view.
  NavegadorTeste();
  ~NavegadorTeste();
  NavegadorTeste(const NavegadorTeste&) = delete;
  NavegadorTeste& operator=(const NavegadorTeste&) = delete;

  // Loads the address and waits until the new document has finished loading.
  Resultado<> abrir(const std::string& endereco);
  // The expression's value, or the message of what it threw; "A página mudou durante a
  // leitura." when the evaluation gave no result (the page went away meanwhile).
  Resultado<nlohmann::json> avaliar(const std::string& expressao);
  // Inserts the text at the caret of the focused element, as typing would.
  Resultado<> digitar(const std::string& texto);
  // Lets the page run (its timers, its frames) for this long.
  void esperar(std::chrono::milliseconds tempo);

 private:
  PastaTemporaria pasta_;
  std::string janela_;
  std::string view_;
};

}  // namespace velk::teste
