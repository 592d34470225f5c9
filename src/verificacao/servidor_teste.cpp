#include "verificacao/servidor_teste.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

namespace velk {

namespace {

constexpr std::string_view kPrefixoSegurado = "GET /game/godfather ";
constexpr std::size_t kTamanhoLeitura = 4096;
// What a client may still send after its answer before the connection is closed anyway.
constexpr std::size_t kLimiteDescarte = 1 << 20;

using arquivo::texto_do_sistema;

void definir_tempo_leitura(int fd, std::chrono::milliseconds tempo) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(tempo.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((tempo.count() % 1000) * 1000);
  // A failure only leaves the blocking read without a limit.
  (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Whether the request's first bytes arrive within the read time-out. The web view also opens
// spare connections that never carry a request; one at a time, each would hold every later
// request up for the whole time-out. So once a connection has been silent for
// `tempos.tempo_calado` while another one waits to be accepted, it counts as empty at once.
bool pedido_chegou(int fd, int ouvinte, const TemposServidorTeste& tempos) {
  using Relogio = std::chrono::steady_clock;
  const auto inicio = Relogio::now();
  const auto limite = inicio + tempos.tempo_leitura;
  for (;;) {
    const auto agora = Relogio::now();
    if (agora >= limite) return false;
    const bool paciente = agora < inicio + tempos.tempo_calado;
    const auto ate = paciente ? std::min(limite, inicio + tempos.tempo_calado) : limite;
    std::array<pollfd, 2> vigiados{{{fd, POLLIN, 0}, {ouvinte, POLLIN, 0}}};
    const auto espera = std::chrono::ceil<std::chrono::milliseconds>(ate - agora);
    const int n = poll(vigiados.data(), paciente ? 1 : 2, static_cast<int>(espera.count()));
    if (n < 0 && errno != EINTR) return true;  // let the read report it
    if (n <= 0) continue;
    if (vigiados[0].revents != 0) return true;
    if (vigiados[1].revents != 0) return false;
  }
}

// One read of at most 4096 bytes; an error, the time-out or a spare connection counts as an
// empty request.
std::string ler_pedido(int fd, int ouvinte, const TemposServidorTeste& tempos) {
  if (!pedido_chegou(fd, ouvinte, tempos)) return {};
  std::array<char, kTamanhoLeitura> buffer{};
  for (;;) {
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n >= 0) return std::string(buffer.data(), static_cast<std::size_t>(n));
    if (errno != EINTR) return {};
  }
}

void esperar_marcador(const std::filesystem::path& marcador, const TemposServidorTeste& tempos,
                      const std::stop_token& parada) {
  const auto limite = std::chrono::steady_clock::now() + tempos.limite_espera;
  std::mutex m;
  std::condition_variable_any acordar;
  std::unique_lock trava(m);
  for (;;) {
    std::error_code erro;
    if (std::filesystem::exists(marcador, erro)) return;
    if (std::chrono::steady_clock::now() >= limite) return;
    // Wakes early when the server is stopped.
    acordar.wait_for(trava, parada, tempos.intervalo_marcador, [] { return false; });
    if (parada.stop_requested()) return;
  }
}

// Writes everything; a client that went away must not raise SIGPIPE, so MSG_NOSIGNAL.
void enviar_tudo(int fd, std::string_view dados) {
  while (!dados.empty()) {
    ssize_t n = send(fd, dados.data(), dados.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    dados.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Closing with unread request bytes would reset the connection and could drop the answer on the
// client's side: send our FIN first, then read what is left until the client closes.
void encerrar(int fd, std::chrono::milliseconds tempo) {
  if (shutdown(fd, SHUT_WR) != 0) return;
  definir_tempo_leitura(fd, tempo);
  const auto limite = std::chrono::steady_clock::now() + tempo;
  std::array<char, kTamanhoLeitura> buffer{};
  std::size_t descartados = 0;
  while (descartados < kLimiteDescarte && std::chrono::steady_clock::now() < limite) {
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    descartados += static_cast<std::size_t>(n);
  }
}

// A request read whole: its head ends in the blank line and it carries no body (the web view's
// GET), and nothing more has come after it.
bool pedido_inteiro(int fd, std::string_view pedido) {
  if (!pedido.ends_with("\r\n\r\n") || !(pedido.starts_with("GET ") || pedido.starts_with("HEAD "))) return false;
  char byte = 0;
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void atender(int fd, const ServidorPaginaTeste& servidor, std::string_view resposta, const std::stop_token& parada) {
  definir_tempo_leitura(fd, servidor.tempos.tempo_leitura);
  const std::string pedido = ler_pedido(fd, servidor.ouvinte.get(), servidor.tempos);
  // Only the path plus the space matters, so "/game/godfather/duel" and query strings go through.
  if (servidor.segurar && pedido.size() > 19 && pedido.starts_with(kPrefixoSegurado)) {
    esperar_marcador(servidor.marcador, servidor.tempos, parada);
  }
  enviar_tudo(fd, resposta);
  // A client that sent nothing, or whose whole request was read, has nothing left unread: the
  // connection closes at once. Waiting for its close would only hold up the next connection
  // (the web view opens spare connections that it never uses, and closes the others only once
  // its network process gets to them, a tenth of a second per page asset on a loaded machine).
  if (!pedido.empty() && !pedido_inteiro(fd, pedido)) encerrar(fd, servidor.tempos.tempo_descarte);
}

}  // namespace

Resultado<OuvinteLocal> abrir_ouvinte_local(std::uint16_t porta) {
  DescritorArquivo ouvinte(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!ouvinte) return falha(fmt::format("socket: {}", texto_do_sistema(errno)));
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(porta);
  // A fixed port is taken again at once after a restart, past the closed connections it held.
  if (porta != 0) {
    int sim = 1;
    (void)setsockopt(ouvinte.get(), SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
  }
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(ouvinte.get(), reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0) {
    return falha(fmt::format("bind 127.0.0.1:{}: {}", porta, texto_do_sistema(errno)));
  }
  if (listen(ouvinte.get(), 128) != 0) return falha(fmt::format("listen: {}", texto_do_sistema(errno)));
  socklen_t tamanho = sizeof endereco;
  if (getsockname(ouvinte.get(), reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    return falha(fmt::format("getsockname: {}", texto_do_sistema(errno)));
  }
  std::array<char, INET_ADDRSTRLEN> ip{};
  if (!inet_ntop(AF_INET, &endereco.sin_addr, ip.data(), ip.size())) {
    return falha(fmt::format("inet_ntop: {}", texto_do_sistema(errno)));
  }
  return OuvinteLocal{std::move(ouvinte), fmt::format("{}:{}", ip.data(), ntohs(endereco.sin_port))};
}

std::string resposta_pagina_teste(std::string_view pagina) {
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
      "Connection: close\r\n\r\n{}",
      pagina.size(), pagina);
}

void servidor_pagina_teste(ServidorPaginaTeste servidor, std::stop_token parada) {
  const std::string resposta = resposta_pagina_teste(servidor.pagina);
  // Shutting the listener down makes a blocked accept fail, which ends the loop.
  std::stop_callback ao_parar(parada, [fd = servidor.ouvinte.get()] { shutdown(fd, SHUT_RDWR); });
  while (!parada.stop_requested()) {
    DescritorArquivo conexao(accept4(servidor.ouvinte.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conexao) {
      // A signal or a client that gave up before it was accepted is no reason to stop serving.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    atender(conexao.get(), servidor, resposta, parada);
  }
}

}  // namespace velk
