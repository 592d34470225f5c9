#include "apoio/site.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>

#include <fmt/format.h>

namespace velk::teste {

SiteLocal::SiteLocal(std::string pagina)
    : ouvinte_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), pagina_(std::move(pagina)) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (!ouvinte_ || ::bind(ouvinte_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(ouvinte_.get(), 64) != 0 || ::getsockname(ouvinte_.get(), reinterpret_cast<sockaddr*>(&a), &n) != 0)
    std::abort();
  endereco_ = fmt::format("http://127.0.0.1:{}", ntohs(a.sin_port));
  servidor_ = std::jthread([this](std::stop_token parada) {
    const std::string resposta = fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
        "Connection: close\r\n\r\n{}",
        pagina_.size(), pagina_);
    while (!parada.stop_requested()) {
      pollfd p{ouvinte_.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      DescritorArquivo c(::accept4(ouvinte_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c) continue;
      char pedido[4096];
      (void)::recv(c.get(), pedido, sizeof pedido, 0);
      (void)::send(c.get(), resposta.data(), resposta.size(), MSG_NOSIGNAL);
    }
  });
}

SiteLocal::~SiteLocal() = default;

}  // namespace velk::teste
