#pragma once
// A small web site on the loopback for tests: every request gets one HTML page.
#include <string>
#include <thread>

#include "comum/arquivos.hpp"

namespace velk::teste {

class SiteLocal {
 public:
  // Serves `pagina` until destroyed.
  explicit SiteLocal(std::string pagina);
  ~SiteLocal();
  SiteLocal(const SiteLocal&) = delete;
  SiteLocal& operator=(const SiteLocal&) = delete;

  // "http://127.0.0.1:{port}", no trailing "/".
  const std::string& endereco() const { return endereco_; }

 private:
  DescritorArquivo ouvinte_;
  std::string pagina_;
  std::string endereco_;
  std::jthread servidor_;  // last: stopped and joined first
};

}  // namespace velk::teste
