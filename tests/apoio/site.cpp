/*
 * Serves one fixed HTML page on a loopback port from a background thread. The thread polls the
 * listener and the accepted connections with a 50 ms timeout and reads a request only once poll
 * reports it readable. It records the request's first line under m_, then answers with the current
 * status and the page. While segurar_ is set it parks the connection instead, and it answers every
 * parked one on the first pass after the hold is cleared. A connection closed before sending
 * anything is dropped unanswered.
 */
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
    // Any other status still gets a reason phrase, so the status line stays well formed.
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
    // Connections whose request has not come yet: the browser may open one ahead of need and send
    // nothing on it for a long time, so none is read until it has something to read.
    std::vector<DescritorArquivo> abertas;
    while (!parada.stop_requested()) {
      if (!segurar_.load()) {
        for (const auto& c : seguros) responder(c);
        seguros.clear();
      }
      std::vector<pollfd> p{{ouvinte_.get(), POLLIN, 0}};
      for (const auto& c : abertas) p.push_back({c.get(), POLLIN, 0});
      // A timeout or an error skips the pass. The 50 ms bound is what lets a stop request and a
      // released hold be seen.
      if (::poll(p.data(), p.size(), 50) <= 0) continue;
      std::vector<DescritorArquivo> ainda;
      for (std::size_t i = 1; i < p.size(); ++i) {
        DescritorArquivo& c = abertas[i - 1];
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) {
          ainda.push_back(std::move(c));
          continue;
        }
        char pedido[4096];
        ssize_t n = ::recv(c.get(), pedido, sizeof pedido, 0);
        // A closed or failing connection is not moved to ainda, so its descriptor is released
        // along with the old abertas.
        if (n <= 0) continue;
        std::string_view texto(pedido, static_cast<std::size_t>(n));
        {
          std::lock_guard t(m_);
          // One recv of at most 4096 bytes is read, and only the text up to the first CRLF is
          // kept, e.g. "GET /x HTTP/1.1".
          pedidos_.emplace_back(texto.substr(0, texto.find("\r\n")));
        }
        if (segurar_.load()) seguros.push_back(std::move(c));
        else responder(c);
      }
      abertas = std::move(ainda);
      // A newly accepted connection joins abertas after the swap, so it is first polled on the
      // next pass and the indexes of p stay aligned with abertas.
      if (p[0].revents & POLLIN) {
        DescritorArquivo c(::accept4(ouvinte_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (c) abertas.push_back(std::move(c));
      }
    }
  });
}

SiteLocal::~SiteLocal() = default;

std::vector<std::string> SiteLocal::pedidos() const {
  std::lock_guard t(m_);
  return pedidos_;
}

}  // namespace velk::teste
