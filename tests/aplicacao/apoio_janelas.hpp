#pragma once
// Support for the tests of the program's windows on real views (files *_test_webkit.cpp, under
// Xvfb): the GTK loop on a thread of its own, the panel views served from the embedded assets,
// a small game site on the loopback, and waiting for what the main thread does.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "plataforma/janelas.hpp"

namespace velk::teste {

using namespace std::chrono_literals;

// Starts the loop and configures the panel views once per process (their browser data in a
// temporary folder, the embedded pages, every host command refused); fails the test without a
// display.
void garantir_janelas();

// Answers every request with `pagina` as HTML, until destroyed.
class SiteDoJogo {
 public:
  explicit SiteDoJogo(std::string pagina);
  ~SiteDoJogo();
  SiteDoJogo(const SiteDoJogo&) = delete;
  SiteDoJogo& operator=(const SiteDoJogo&) = delete;

  // "http://127.0.0.1:{port}", no trailing "/".
  const std::string& endereco() const { return endereco_; }

 private:
  int socket_ = -1;
  std::string pagina_;
  std::string endereco_;
  std::atomic<bool> parar_{false};
  std::thread thread_;
};

// The JSON text of the script's value, or "<...>" describing any other outcome.
std::string avaliar_em(std::string_view rotulo, std::string script);
// Polls every 30 ms until `condicao` holds or `limite` passes; the last answer.
bool esperar_que(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 10s);

}  // namespace velk::teste
