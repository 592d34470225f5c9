/*
 * Serves test HTTP requests on the loopback, one thread per accepted connection, and records each
 * request twice: once when it is read, and again with the bytes the client took when its reply
 * ends. Waiters wake through one condition variable. A second server speaks TLS with a certificate
 * it makes and signs itself, reads one request and writes one reply. The rest builds an Ed25519
 * pair whose key and signatures come out in base64url, and a one-shot gate that held replies wait
 * on.
 */
#include "aplicacao/apoio_atualizacao.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include "apoio/loopback.hpp"
#include "comum/base64.hpp"

namespace velk::teste {

namespace {

// Hands every accepted connection to `atender` until the listener is shut down.
void aceitar_conexoes(int ouvinte, const std::function<void(int)>& atender) {
  for (;;) {
    // EINTR and ECONNABORTED only skip one attempt; any other error ends the loop, which is how
    // shutting down the listener in a destructor stops the accept thread.
    int c = ::accept4(ouvinte, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) atender(c);
    else if (errno != EINTR && errno != ECONNABORTED) return;
  }
}

// A blocked read or write gives up after 60 s, so a broken test cannot hang.
void limitar_espera(int fd) {
  // Sixty seconds and zero microseconds, applied to both directions.
  timeval t{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// Reads the request line, the headers and a body of Content-Length bytes.
bool ler_pedido(int fd, PedidoHttp& pedido) {
  std::string dados;
  char bloco[4096];
  std::size_t fim = std::string::npos;
  // Reads until the blank line ending the headers; bytes that arrive past it already belong to the
  // body.
  while ((fim = dados.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, bloco, sizeof bloco, 0);
    if (n <= 0) return false;
    dados.append(bloco, static_cast<std::size_t>(n));
  }
  std::string cabeca = dados.substr(0, fim);
  std::size_t linha = cabeca.find("\r\n");
  std::string primeira = cabeca.substr(0, linha);
  // The method runs up to the first space and the path lies between the first and last spaces. For
  // "GET /x HTTP/1.1", a is 3 and b is 6, giving "/x". A line with a single space has b equal to a
  // and is refused.
  std::size_t a = primeira.find(' '), b = primeira.rfind(' ');
  if (a == std::string::npos || b <= a) return false;
  pedido.metodo = primeira.substr(0, a);
  pedido.caminho = primeira.substr(a + 1, b - a - 1);
  // linha always points at the "\r\n" before the next header line, so each line starts two bytes
  // after it; the last line runs to the end of the head.
  while (linha != std::string::npos && linha < cabeca.size()) {
    std::size_t proxima = cabeca.find("\r\n", linha + 2);
    std::string l = cabeca.substr(linha + 2, proxima == std::string::npos ? std::string::npos : proxima - linha - 2);
    if (auto dois = l.find(':'); dois != std::string::npos) {
      std::string nome = l.substr(0, dois);
      std::ranges::transform(nome, nome.begin(), [](unsigned char c) { return std::tolower(c); });
      std::size_t v = l.find_first_not_of(' ', dois + 1);
      // Leading spaces of the value are dropped; a repeated header keeps its last value.
      pedido.cabecalhos[nome] = v == std::string::npos ? "" : l.substr(v);
    }
    linha = proxima;
  }
  pedido.corpo = dados.substr(fim + 4);
  std::size_t tamanho = 0;
  // Without a Content-Length header the body is whatever came with the head.
  if (auto it = pedido.cabecalhos.find("content-length"); it != pedido.cabecalhos.end()) tamanho = std::stoul(it->second);
  while (pedido.corpo.size() < tamanho) {
    ssize_t n = ::recv(fd, bloco, sizeof bloco, 0);
    if (n <= 0) return false;
    pedido.corpo.append(bloco, static_cast<std::size_t>(n));
  }
  return true;
}

// Sends everything it can; the count of bytes the client took.
std::uint64_t enviar(int fd, std::string_view texto) {
  std::uint64_t enviados = 0;
  while (enviados < texto.size()) {
    ssize_t n = ::send(fd, texto.data() + enviados, texto.size() - enviados, MSG_NOSIGNAL);
    // A timeout, a closed peer or an error stops sending; the caller learns how far it got from
    // the count.
    if (n <= 0) break;
    enviados += static_cast<std::uint64_t>(n);
  }
  return enviados;
}

const char* razao(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Any other status still gets a reason phrase, so the status line stays well formed.
    default: return "Status";
  }
}

}  // namespace

ServidorHttp::ServidorHttp(Tratador tratador) : tratador_(std::move(tratador)) {
  ouvinte_ = ouvir_no_loopback(porta_);
  aceitar_ = std::jthread([this] {
    aceitar_conexoes(ouvinte_, [this](int c) {
      std::lock_guard t(m_);
      // Each connection gets its own jthread kept in conexoes_, so a handler blocked on a
      // Liberacao does not hold up the next accept.
      conexoes_.emplace_back([this, c] { atender(c); });
    });
  });
}

ServidorHttp::~ServidorHttp() {
  ::shutdown(ouvinte_, SHUT_RDWR);
  // The accept thread is joined before conexoes_ is cleared, so no new connection thread can be
  // added while they are being joined.
  aceitar_.join();
  conexoes_.clear();  // joins every connection
  ::close(ouvinte_);
}

void ServidorHttp::atender(int c) {
  limitar_espera(c);
  PedidoHttp pedido;
  if (ler_pedido(c, pedido)) {
    {
      std::lock_guard t(m_);
      ++recebidos_;
    }
    // Wakes esperar_recebidos before the handler runs, so a test can see a request arrive while
    // its reply is still held.
    mudou_.notify_all();
    RespostaHttp r = tratador_(pedido);
    // The announced length counts every repetition plus the tail. A 1 MiB body with repeticoes
    // 1024 and an empty fim announces 1073741824 bytes without holding them. A Location header is
    // inserted only for a non-empty destino.
    enviar(c, fmt::format("HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n{}"
                          "Connection: close\r\n\r\n",
                          r.status, razao(r.status), r.corpo.size() * r.repeticoes + r.fim.size(),
                          r.destino.empty() ? "" : "Location: " + r.destino + "\r\n"));
    std::uint64_t enviados = 0;
    bool inteiro = true;
    // A short send means the client stopped taking bytes, so the remaining repetitions and the
    // tail are skipped and enviados keeps what actually went out.
    for (std::size_t i = 0; i < r.repeticoes && inteiro; ++i) {
      std::uint64_t n = enviar(c, r.corpo);
      enviados += n;
      inteiro = n == r.corpo.size();
    }
    if (inteiro) enviados += enviar(c, r.fim);
    {
      std::lock_guard t(m_);
      atendidos_.push_back({std::move(pedido), enviados});
    }
    mudou_.notify_all();
  }
  ::shutdown(c, SHUT_WR);
  ::close(c);
}

std::string ServidorHttp::origem() const { return fmt::format("http://127.0.0.1:{}", porta_); }

std::size_t ServidorHttp::recebidos() const {
  std::lock_guard t(m_);
  return recebidos_;
}

std::vector<Atendimento> ServidorHttp::atendidos() const {
  std::lock_guard t(m_);
  return atendidos_;
}

bool ServidorHttp::esperar_recebidos(std::size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock t(m_);
  return mudou_.wait_for(t, limite, [&] { return recebidos_ >= n; });
}

bool ServidorHttp::esperar_atendidos(std::size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock t(m_);
  return mudou_.wait_for(t, limite, [&] { return atendidos_.size() >= n; });
}

ServidorTlsAutoassinado::ServidorTlsAutoassinado(Tratador responder) : responder_(std::move(responder)) {
  // The P-256 key signs the certificate, and the context serves with the same key.
  std::shared_ptr<EVP_PKEY> chave(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
  std::shared_ptr<X509> certificado(X509_new(), &X509_free);
  if (!chave || !certificado) throw std::runtime_error("sem certificado de teste");
  X509* x = certificado.get();
  // Version value 2 is X.509 v3, which extensions need. The certificate is valid from an hour back
  // to a day ahead, and the issuer equals the subject, making it self-signed.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_NAME* nome = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x, nome);
  X509_set_pubkey(x, chave.get());
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // The IP subject alternative name lets a client check the certificate against 127.0.0.1.
  if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
    X509_add_ext(x, san, -1);
    X509_EXTENSION_free(san);
  }
  contexto_.reset(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
  if (X509_sign(x, chave.get(), EVP_sha256()) == 0 || !contexto_ || SSL_CTX_use_certificate(contexto_.get(), x) != 1 ||
      SSL_CTX_use_PrivateKey(contexto_.get(), chave.get()) != 1)
    throw std::runtime_error("sem contexto TLS de teste");
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), x) != 1) throw std::runtime_error("sem PEM de teste");
  char* dados = nullptr;
  // Copies the PEM text out of the memory BIO before the BIO is freed.
  pem_.assign(dados, static_cast<std::size_t>(BIO_get_mem_data(bio.get(), &dados)));

  ouvinte_ = ouvir_no_loopback(porta_);
  aceitar_ = std::jthread([this] {
    // Unlike ServidorHttp, each TLS connection is served inline on the accept thread, one at a
    // time.
    aceitar_conexoes(ouvinte_, [this](int c) {
      limitar_espera(c);
      SSL* s = SSL_new(contexto_.get());
      SSL_set_fd(s, c);
      if (SSL_accept(s) == 1) {
        char pedido[4096];
        // Only the first read is taken, at most 4096 bytes, and only its request line is used.
        const int n = SSL_read(s, pedido, sizeof pedido);
        // The path of the request line "POST /path HTTP/1.1".
        std::string_view linha(pedido, n > 0 ? static_cast<std::size_t>(n) : 0);
        linha = linha.substr(0, linha.find("\r\n"));
        const std::size_t a = linha.find(' '), b = linha.rfind(' ');
        const std::string_view caminho = a != std::string_view::npos && b > a ? linha.substr(a + 1, b - a - 1) : "";
        const std::string resposta = responder_ ? responder_(caminho)
                                                : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        SSL_write(s, resposta.data(), static_cast<int>(resposta.size()));
        SSL_shutdown(s);
      }
      SSL_free(s);
      ::close(c);
    });
  });
}

ServidorTlsAutoassinado::~ServidorTlsAutoassinado() {
  ::shutdown(ouvinte_, SHUT_RDWR);
  aceitar_.join();
  ::close(ouvinte_);
}

std::string ServidorTlsAutoassinado::origem() const { return fmt::format("https://127.0.0.1:{}", porta_); }

// Converts standard Base64 to the URL alphabet and drops the padding. The bytes FB FF encode as
// "+/8=" and come out as "-_8".
std::string base64url(std::string_view bytes) {
  std::string texto = base64::codificar({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  std::erase(texto, '=');
  std::ranges::replace(texto, '+', '-');
  std::ranges::replace(texto, '/', '_');
  return texto;
}

ChaveDeTeste::ChaveDeTeste() : par_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
  std::string publica(32, '\0');
  std::size_t n = publica.size();
  if (!par_ || EVP_PKEY_get_raw_public_key(par_.get(), reinterpret_cast<unsigned char*>(publica.data()), &n) != 1)
    throw std::runtime_error("sem chave Ed25519 de teste");
  publica_ = base64url(publica);
}

std::string ChaveDeTeste::assinar(std::string_view bytes) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::string assinatura(64, '\0');
  std::size_t n = assinatura.size();
  // Ed25519 signs in one shot with no separate digest, hence the null digest in the init and the
  // single EVP_DigestSign call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, par_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &n,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
    throw std::runtime_error("assinatura de teste falhou");
  return base64url(assinatura);
}

void Liberacao::liberar() {
  {
    std::lock_guard t(m_);
    // The flag is set under the lock before notifying, so a waiter that checks it afterwards still
    // sees the release.
    livre_ = true;
  }
  cv_.notify_all();
}

void Liberacao::esperar() const {
  std::unique_lock t(m_);
  // Returns after 60 s even without a release, so a held reply cannot block a test forever.
  cv_.wait_for(t, 60s, [&] { return livre_; });
}

}  // namespace velk::teste
