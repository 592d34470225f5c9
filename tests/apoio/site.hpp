#pragma once
// A small web site on the loopback for tests: every request gets one HTML page, and its first
// line is kept.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  // The request lines received so far ("GET /x?y HTTP/1.1"), in order.
  std::vector<std::string> pedidos() const;

 private:
  mutable std::mutex m_;
  std::vector<std::string> pedidos_;
  DescritorArquivo ouvinte_;
  std::string pagina_;
  std::string endereco_;
  std::jthread servidor_;  // last: stopped and joined first
};

}  // namespace velk::teste
