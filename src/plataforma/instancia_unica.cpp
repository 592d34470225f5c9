#include "plataforma/instancia_unica.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "comum/arquivos.hpp"
#include "comum/tarefas.hpp"

namespace velk {

namespace {

constexpr const char* nome_trava = "PellucarVelk.lock";
constexpr const char* nome_socket = "PellucarVelk.sock";
constexpr char pedido_frente = 'F';
// How long either side waits for the other's byte.
constexpr timeval limite_troca{2, 0};
// Between two tries of a lock whose holder does not answer.
constexpr std::chrono::milliseconds intervalo_espera{100};

bool endereco(const std::filesystem::path& caminho, sockaddr_un& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  std::string s = caminho.string();
  if (s.size() >= sizeof sa.sun_path) return false;
  std::memcpy(sa.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Asks the holder of the lock to present its window; true once it said it will. A holder that
// is ending has closed its socket already, and one that is starting may not have opened it yet.
bool pedir_frente(const std::filesystem::path& caminho) {
  sockaddr_un sa;
  if (!endereco(caminho, sa)) return false;
  DescritorArquivo fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  char c = pedido_frente;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limite_troca, sizeof limite_troca);
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
         ::send(fd.get(), &c, 1, MSG_NOSIGNAL) == 1 && ::recv(fd.get(), &c, 1, 0) == 1 && c == pedido_frente;
}

}  // namespace

struct InstanciaUnica::Estado {
  DescritorArquivo trava;
  DescritorArquivo servidor;
  std::function<void()> ao_pedido;
  std::filesystem::path socket;
  Tarefas ouvinte;  // last: ends before the rest goes

  void atender(const std::stop_token& parada) {
    while (!parada.stop_requested()) {
      DescritorArquivo c(::accept4(servidor.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the socket was shut down
      }
      // Only a start of the same user may bring the window forward.
      ucred cred{};
      socklen_t n = sizeof cred;
      char pedido = 0;
      ::setsockopt(c.get(), SOL_SOCKET, SO_RCVTIMEO, &limite_troca, sizeof limite_troca);
      bool valido = ::getsockopt(c.get(), SOL_SOCKET, SO_PEERCRED, &cred, &n) == 0 && cred.uid == ::getuid() &&
                    ::recv(c.get(), &pedido, 1, 0) == 1 && pedido == pedido_frente && !parada.stop_requested();
      // The answer lets the asking start end: this copy presents its window.
      if (valido) (void)::send(c.get(), &pedido, 1, MSG_NOSIGNAL);
      c = DescritorArquivo();
      if (valido && ao_pedido) ao_pedido();
    }
  }
};

InstanciaUnica::~InstanciaUnica() {
  if (!estado_) return;
  estado_->ouvinte.pedir_parada();
  if (estado_->servidor) {
    ::shutdown(estado_->servidor.get(), SHUT_RDWR);  // wakes the listener from accept
    ::unlink(estado_->socket.c_str());
  }
  estado_->ouvinte.juntar();
  // The lock is released when the process ends; closing it here would let a second start in
  // while this one is still writing its files.
  (void)estado_->trava.soltar();
}

Resultado<std::unique_ptr<InstanciaUnica>> InstanciaUnica::garantir(const std::filesystem::path& pasta,
                                                                    bool traz_frente, std::function<void()> ao_pedido,
                                                                    EsperaPelaOutra espera) {
  auto caminho_socket = pasta / nome_socket;
  auto caminho_trava = pasta / nome_trava;
  // Close-on-exec: the program started after an update must not inherit the lock.
  DescritorArquivo trava(::open(caminho_trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!trava)
    return falha(fmt::format("Não foi possível abrir a trava {}.", caminho_trava.string()),
                 arquivo::erro_do_sistema(errno));
  const auto fim = std::chrono::steady_clock::now() + espera.limite;
  for (bool esperando = false; ::flock(trava.get(), LOCK_EX | LOCK_NB) != 0;) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK)
      return falha(fmt::format("Não foi possível travar {}.", caminho_trava.string()), arquivo::erro_do_sistema(errno));
    if (!traz_frente || pedir_frente(caminho_socket)) return std::unique_ptr<InstanciaUnica>{};
    // The holder shows no window and will not: it is ending (or just starting). A user who
    // starts the program again expects a window, so wait for the lock rather than give up.
    if (!esperando && espera.ao_esperar) espera.ao_esperar();
    esperando = true;
    if (std::chrono::steady_clock::now() >= fim)
      return falha("Outra cópia do programa continua aberta e não respondeu ao pedido de mostrar a janela.");
    std::this_thread::sleep_for(intervalo_espera);
  }
  auto estado = std::make_unique<Estado>();
  estado->trava = std::move(trava);
  estado->ao_pedido = std::move(ao_pedido);
  estado->socket = caminho_socket;
  sockaddr_un sa;
  if (endereco(caminho_socket, sa)) {
    ::unlink(caminho_socket.c_str());  // left by a process that died; we hold the lock now
    DescritorArquivo s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s && ::bind(s.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::chmod(sa.sun_path, 0600) == 0 &&
        ::listen(s.get(), 8) == 0) {
      estado->servidor = std::move(s);
      Estado* e = estado.get();
      if (!estado->ouvinte.iniciar([e](std::stop_token parada) { e->atender(parada); })) estado->servidor = DescritorArquivo();
    }
  }
  std::unique_ptr<InstanciaUnica> r(new InstanciaUnica());
  r->estado_ = std::move(estado);
  return r;
}

Resultado<std::filesystem::path> pasta_de_execucao() {
  std::filesystem::path pasta;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
    pasta = xdg;
  } else {
    auto casa = arquivo::pasta_pessoal();
    if (!casa) return falha("Não encontrei a pasta pessoal do usuário (HOME indisponível).");
    pasta = *casa / ".local" / "state" / "corvane-automation";
    if (auto ok = arquivo::criar_pastas_privadas(pasta); !ok)
      return falha(fmt::format("Não foi possível criar a pasta de execução {}.", pasta.string()), ok.error());
  }
  struct stat st {};
  if (::lstat(pasta.c_str(), &st) != 0)
    return falha(fmt::format("Não foi possível abrir a pasta de execução {}.", pasta.string()),
                 arquivo::erro_do_sistema(errno));
  if (!S_ISDIR(st.st_mode)) return falha(fmt::format("A pasta de execução {} não é uma pasta.", pasta.string()));
  if (st.st_uid != ::getuid())
    return falha(fmt::format("A pasta de execução {} pertence a outro usuário.", pasta.string()));
  if ((st.st_mode & 0022) != 0)
    return falha(fmt::format("A pasta de execução {} pode ser alterada por outros usuários.", pasta.string()));
  return pasta;
}

}  // namespace velk
