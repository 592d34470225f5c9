#include "aplicacao/apoio_janelas.hpp"

#include "apoio/resultado_script.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "aplicacao/recursos.hpp"
#include "apoio/loopback.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk::teste {

void garantir_janelas() {
  static std::once_flag uma_vez;
  static bool ok = false;
  std::call_once(uma_vez, [] {
    std::promise<bool> pronto;
    auto futuro = pronto.get_future();
    // Lives until the process ends: the layer's objects are never torn down in tests.
    std::thread([&pronto] {
      auto r = janelas::iniciar();
      if (!r) std::fprintf(stderr, "%s\n", r.error().cadeia().c_str());
      pronto.set_value(r.has_value());
      if (r) janelas::executar_laco();
    }).detach();
    if (!futuro.get()) return;

    static PastaTemporaria pasta;
    static RecursosEmbutidos recursos = recursos_embutidos();
    janelas::ConfiguracaoPaineis c;
    c.pasta_dados = pasta.caminho() / "interface-webview2";
    c.politica_conteudo = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
    c.servidor = [](std::string_view caminho) -> std::optional<janelas::RecursoServido> {
      auto r = recursos.servir(caminho);
      if (!r) return std::nullopt;
      return janelas::RecursoServido{std::string(r->conteudo.begin(), r->conteudo.end()), std::string(r->tipo)};
    };
    c.tratador = [](janelas::ChamadaComando, janelas::RespostaComando resposta) { resposta.recusar("teste"); };
    ok = janelas::configurar_paineis(std::move(c)).has_value();
  });
  ASSERT_TRUE(ok) << "sem tela X11 (rode sob xvfb-run)";
}

SiteDoJogo::SiteDoJogo(std::string pagina) : pagina_(std::move(pagina)) {
  std::uint16_t porta = 0;
  socket_ = ouvir_no_loopback(porta);
  endereco_ = fmt::format("http://127.0.0.1:{}", porta);
  thread_ = std::thread([this] {
    while (!parar_.load()) {
      pollfd p{socket_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      char pedido[4096];
      (void)::recv(c, pedido, sizeof pedido, 0);
      std::string resposta = fmt::format(
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
          "Connection: close\r\n\r\n{}",
          pagina_.size(), pagina_);
      (void)::send(c, resposta.data(), resposta.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  });
}

SiteDoJogo::~SiteDoJogo() {
  parar_.store(true);
  thread_.join();
  ::close(socket_);
}

std::string avaliar_em(std::string_view rotulo, std::string script) {
  auto f = janelas::avaliar_script(rotulo, std::move(script));
  if (f.wait_for(10s) != std::future_status::ready) return "<tempo>";
  return texto_do_resultado(f.get());
}

bool esperar_que(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
  auto prazo = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < prazo) {
    if (condicao()) return true;
    std::this_thread::sleep_for(30ms);
  }
  return condicao();
}

}  // namespace velk::teste
