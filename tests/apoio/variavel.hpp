#pragma once
// One environment variable for the length of a test, then back as it was.
#include <cstdlib>
#include <optional>
#include <string>

namespace velk::teste {

class Variavel {
 public:
  // Sets it to `valor`; nothing unsets it.
  Variavel(const char* nome, std::optional<std::string> valor) : nome_(nome) {
    if (const char* antes = std::getenv(nome)) antes_ = antes;
    if (valor) ::setenv(nome, valor->c_str(), 1);
    else ::unsetenv(nome);
  }
  ~Variavel() {
    if (antes_) ::setenv(nome_, antes_->c_str(), 1);
    else ::unsetenv(nome_);
  }
  Variavel(const Variavel&) = delete;
  Variavel& operator=(const Variavel&) = delete;

 private:
  const char* nome_;
  std::optional<std::string> antes_;
};

}  // namespace velk::teste
