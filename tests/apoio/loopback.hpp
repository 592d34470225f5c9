#pragma once
// Sockets on 127.0.0.1 with a port of the system's choice, for the tests' servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

namespace velk::teste {

// A socket bound on 127.0.0.1 to a port of the system's choice, not listening: the port is
// held, and a connection to it is refused until listen() is called on the socket. The port goes
// to `porta`. Aborts when the loopback refuses.
inline int reservar_no_loopback(std::uint16_t& porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    std::abort();
  porta = ntohs(a.sin_port);
  return fd;
}

// The listener's descriptor; the port goes to `porta`. Aborts when the loopback refuses.
inline int ouvir_no_loopback(std::uint16_t& porta) {
  int fd = reservar_no_loopback(porta);
  if (::listen(fd, 64) != 0) std::abort();
  return fd;
}

}  // namespace velk::teste
