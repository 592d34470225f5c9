#pragma once
// A small web site on the loopback for tests: every request gets one HTML page, and its first
// line is kept. It can answer with another status, as a game down behind its front server does,
// and hold its answers, as a slow server does.
#include <atomic>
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
  // The status of the answers from now on, with the same page; 200 at first.
  void responder_com(int status) { status_.store(status); }
  // While held, each request is received and left unanswered; let go, they are all answered.
  void segurar(bool segura) { segurar_.store(segura); }

 private:
  mutable std::mutex m_;
  std::vector<std::string> pedidos_;
  DescritorArquivo ouvinte_;
  std::string pagina_;
  std::string endereco_;
  std::atomic<int> status_{200};
  std::atomic<bool> segurar_{false};
  std::jthread servidor_;  // last: stopped and joined first
};

}  // namespace velk::teste
