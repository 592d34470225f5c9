#include "apoio/site.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "apoio/loopback.hpp"

namespace velk::teste {

namespace {

std::string_view razao(int status) {
  switch (status) {
    case 200: return "OK";
    case 429: return "Too Many Requests";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

SiteLocal::SiteLocal(std::string pagina) : pagina_(std::move(pagina)) {
  std::uint16_t porta = 0;
  ouvinte_ = DescritorArquivo(ouvir_no_loopback(porta));
  endereco_ = fmt::format("http://127.0.0.1:{}", porta);
  servidor_ = std::jthread([this](std::stop_token parada) {
    std::vector<DescritorArquivo> seguros;
    auto responder = [this](const DescritorArquivo& c) {
      const int status = status_.load();
      const std::string resposta = fmt::format(
          "HTTP/1.1 {} {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
          "Connection: close\r\n\r\n{}",
          status, razao(status), pagina_.size(), pagina_);
      (void)::send(c.get(), resposta.data(), resposta.size(), MSG_NOSIGNAL);
    };
    while (!parada.stop_requested()) {
      if (!segurar_.load()) {
        for (const auto& c : seguros) responder(c);
        seguros.clear();
      }
      pollfd p{ouvinte_.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      DescritorArquivo c(::accept4(ouvinte_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c) continue;
      char pedido[4096];
      ssize_t n = ::recv(c.get(), pedido, sizeof pedido, 0);
      if (n > 0) {
        std::string_view texto(pedido, static_cast<std::size_t>(n));
        std::lock_guard t(m_);
        pedidos_.emplace_back(texto.substr(0, texto.find("\r\n")));
      }
      if (segurar_.load()) seguros.push_back(std::move(c));
      else responder(c);
    }
  });
}

SiteLocal::~SiteLocal() = default;

std::vector<std::string> SiteLocal::pedidos() const {
  std::lock_guard t(m_);
  return pedidos_;
}

}  // namespace velk::teste
