#pragma once
// Support for the update tests: a small HTTP service on the loopback that answers what each
// test tells it (a reply may be streamed far beyond what the test holds in memory, or held
// until the test lets it go), an HTTPS server whose certificate nobody trusts, and an Ed25519
// key pair made for the test run.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <openssl/types.h>

namespace velk::teste {

using namespace std::chrono_literals;

struct PedidoHttp {
  std::string metodo;
  std::string caminho;
  std::map<std::string, std::string> cabecalhos;  // names in lower case
  std::string corpo;
};

struct RespostaHttp {
  int status = 200;
  std::string corpo;
  std::size_t repeticoes = 1;  // the body is sent this many times over (Content-Length covers all)
  std::string fim{};           // sent once after the repetitions
  std::string destino{};       // the Location header of a redirect; none when empty
};

// One request and how many bytes of its reply the client took before the connection ended.
struct Atendimento {
  PedidoHttp pedido;
  std::uint64_t enviados = 0;
};

class ServidorHttp {
 public:
  using Tratador = std::function<RespostaHttp(const PedidoHttp&)>;
  // Each connection is served on its own thread: a handler may block until the test lets it go.
  explicit ServidorHttp(Tratador tratador);
  ~ServidorHttp();
  ServidorHttp(const ServidorHttp&) = delete;
  ServidorHttp& operator=(const ServidorHttp&) = delete;

  // "http://127.0.0.1:{port}"
  std::string origem() const;
  // Requests read so far, and those whose reply has ended.
  std::size_t recebidos() const;
  std::vector<Atendimento> atendidos() const;
  bool esperar_recebidos(std::size_t n, std::chrono::milliseconds limite = 20s) const;
  bool esperar_atendidos(std::size_t n, std::chrono::milliseconds limite = 20s) const;

 private:
  void atender(int conexao);

  Tratador tratador_;
  int ouvinte_ = -1;
  std::uint16_t porta_ = 0;
  mutable std::mutex m_;
  mutable std::condition_variable mudou_;
  std::size_t recebidos_ = 0;
  std::vector<Atendimento> atendidos_;
  std::vector<std::jthread> conexoes_;
  std::jthread aceitar_;
};

// Speaks TLS on the loopback with a fresh self-signed certificate for 127.0.0.1, so only its
// trust can fail. A client that accepted it gets the whole HTTP reply `responder` gives for the
// path asked ({} by default).
class ServidorTlsAutoassinado {
 public:
  using Tratador = std::function<std::string(std::string_view caminho)>;
  explicit ServidorTlsAutoassinado(Tratador responder = {});
  ~ServidorTlsAutoassinado();
  ServidorTlsAutoassinado(const ServidorTlsAutoassinado&) = delete;
  ServidorTlsAutoassinado& operator=(const ServidorTlsAutoassinado&) = delete;

  // "https://127.0.0.1:{port}"
  std::string origem() const;
  // The certificate in PEM, for a client told to trust it.
  const std::string& certificado_pem() const { return pem_; }

 private:
  Tratador responder_;
  std::string pem_;
  std::shared_ptr<SSL_CTX> contexto_;
  int ouvinte_ = -1;
  std::uint16_t porta_ = 0;
  std::jthread aceitar_;
};

// Base64url without "=", as the update service writes keys and signatures.
std::string base64url(std::string_view bytes);

class ChaveDeTeste {
 public:
  ChaveDeTeste();
  const std::string& publica() const { return publica_; }
  std::string assinar(std::string_view bytes) const;

 private:
  std::shared_ptr<EVP_PKEY> par_;
  std::string publica_;
};

// Lets a held reply go when the test says so (or when it ends).
class Liberacao {
 public:
  void liberar();
  void esperar() const;

 private:
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  bool livre_ = false;
};

}  // namespace velk::teste
