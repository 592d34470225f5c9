/*
 * Exercises the local test-page server over real loopback TCP sockets. Each test builds a
 * ServidorPaginaTeste with servidor_de and runs it inside ServidorEmTeste. It then connects, sends
 * raw bytes and reads until the server closes. The tests cover: the fixed answer to any request;
 * silent clients answered after the read time; silent or lingering connections not delaying the
 * next one; large requests and clients that leave early. EsperaDoServidor covers holding the exact
 * GET /game/godfather until a marker file appears or the wait limit passes.
 */
#include "verificacao/servidor_teste.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "verificacao/apoio_servidor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using teste::ServidorEmTeste;

DescritorArquivo conectar(uint16_t porta) {
  DescritorArquivo s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(porta);
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect is a non-fatal failure; the socket is still returned.
  EXPECT_EQ(connect(s.get(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  return s;
}

void enviar(const DescritorArquivo& s, std::string_view dados) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE,
  // which would end the test process.
  ASSERT_EQ(send(s.get(), dados.data(), dados.size(), MSG_NOSIGNAL), static_cast<ssize_t>(dados.size()));
}

bool chegou_algo(const DescritorArquivo& s, std::chrono::milliseconds espera) {
  pollfd p{s.get(), POLLIN, 0};
  // poll also reports an orderly close as readable, so ler_tudo sees the close through recv
  // returning 0.
  return poll(&p, 1, static_cast<int>(espera.count())) > 0;
}

// Reads until the server closes; a reset or 10 s of silence fails the test.
std::string ler_tudo(const DescritorArquivo& s) {
  std::string tudo;
  char buffer[4096];
  for (;;) {
    if (!chegou_algo(s, 10s)) {
      ADD_FAILURE() << "no answer";
      return tudo;
    }
    ssize_t n = recv(s.get(), buffer, sizeof buffer, 0);
    // The server answers with "Connection: close", so end of stream marks a complete response.
    if (n == 0) return tudo;
    if (n < 0) {
      ADD_FAILURE() << "read failed: " << std::strerror(errno);
      return tudo;
    }
    tudo.append(buffer, static_cast<std::size_t>(n));
  }
}

// Default `tempos` keeps the server's own default times.
ServidorPaginaTeste servidor_de(std::string pagina, TemposServidorTeste tempos = {}) {
  ServidorPaginaTeste s;
  s.pagina = std::move(pagina);
  s.tempos = tempos;
  return s;
}

TEST(ServidorPaginaTeste, RespondeQualquerPedidoComAPaginaEOTamanhoEmBytes) {
  const std::string pagina = "<h1>Cenário de teste local</h1> ·";
  ServidorEmTeste servidor(servidor_de(pagina));
  const std::string esperado =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 35\r\n"
      "Connection: close\r\n\r\n" + pagina;
  ASSERT_EQ(pagina.size(), 35u);  // 33 characters: "á" and "·" take two bytes each
  // "lixo" is not HTTP at all and still gets the page: neither method nor path changes the answer.
  for (const char* pedido : {"GET /game/godfather HTTP/1.1\r\nHost: x\r\n\r\n",
                             "POST /assets/cash-x.svg HTTP/1.1\r\n\r\n", "lixo"}) {
    DescritorArquivo cliente = conectar(servidor.porta());
    enviar(cliente, pedido);
    EXPECT_EQ(ler_tudo(cliente), esperado) << pedido;
  }
}

// The client never sends; after the 50 ms read time the server answers anyway.
TEST(ServidorPaginaTeste, ClienteCaladoRecebeAPaginaAposOTempoDeLeitura) {
  TemposServidorTeste tempos;
  tempos.tempo_leitura = 50ms;
  ServidorEmTeste servidor(servidor_de("ok", tempos));
  DescritorArquivo cliente = conectar(servidor.porta());
  EXPECT_TRUE(ler_tudo(cliente).ends_with("\r\n\r\nok"));
}

// With a 30 s read time, the answer to `cliente` must still arrive inside ler_tudo's 10 s limit.
// So the silent connection opened first cannot be holding it.
TEST(ServidorPaginaTeste, ConexaoCaladaNaoSeguraAProximaNaFila) {
  TemposServidorTeste tempos;
  tempos.tempo_leitura = 30s;
  tempos.tempo_descarte = 30s;
  ServidorEmTeste servidor(servidor_de("ok", tempos));
  // A spare connection: nothing sent, never closed while the next request waits behind it.
  DescritorArquivo calado = conectar(servidor.porta());
  DescritorArquivo cliente = conectar(servidor.porta());
  enviar(cliente, "GET /game/character HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(ler_tudo(cliente).ends_with("\r\n\r\nok"));
  EXPECT_TRUE(ler_tudo(calado).ends_with("\r\n\r\nok"));
}

TEST(ServidorPaginaTeste, PedidoInteiroNaoEsperaOClienteFecharParaAtenderOProximo) {
  TemposServidorTeste tempos;
  // The 30 s discard time would delay the second client past the 5 s bound if the server waited
  // for the first client to close.
  tempos.tempo_descarte = 30s;
  ServidorEmTeste servidor(servidor_de("ok", tempos));
  // The first client reads its page and keeps its end open, as the web view's network process
  // may for a while.
  DescritorArquivo primeiro = conectar(servidor.porta());
  enviar(primeiro, "GET /assets/cash-teste.svg HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(ler_tudo(primeiro).ends_with("\r\n\r\nok"));
  const auto inicio = std::chrono::steady_clock::now();
  DescritorArquivo segundo = conectar(servidor.porta());
  enviar(segundo, "GET /game/godfather HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(ler_tudo(segundo).ends_with("\r\n\r\nok"));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);
}

TEST(ServidorPaginaTeste, PedidoMaiorQueUmaLeituraAindaRecebeAPaginaInteira) {
  const std::string pagina(100000, 'p');
  ServidorEmTeste servidor(servidor_de(pagina));
  DescritorArquivo cliente = conectar(servidor.porta());
  // The header alone is over 5000 bytes; the response size check shows the whole 100000-byte page
  // still arrives with its headers.
  std::string pedido = "GET /game/duel HTTP/1.1\r\nX-Longo: " + std::string(5000, 'a') + "\r\n\r\n";
  enviar(cliente, pedido);
  const std::string resposta = ler_tudo(cliente);
  EXPECT_TRUE(resposta.ends_with(pagina));
  EXPECT_EQ(resposta.size(), resposta_pagina_teste(pagina).size());
}

TEST(ServidorPaginaTeste, ClienteQueFoiEmboraNaoDerrubaOServidor) {
  // 32 << 20 is 33554432 bytes, too large to be written before the client closes. Writing to the
  // closed socket must leave the server serving the next client.
  ServidorEmTeste servidor(servidor_de(std::string(32 << 20, 'p')));
  {
    DescritorArquivo cliente = conectar(servidor.porta());
    enviar(cliente, "GET / HTTP/1.1\r\n\r\n");
  }  // closed before the page could be written
  DescritorArquivo outro = conectar(servidor.porta());
  enviar(outro, "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(ler_tudo(outro).size(), resposta_pagina_teste(std::string(32 << 20, 'p')).size());
}

class EsperaDoServidor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep folders apart across parallel processes and across tests.
    pasta_ = std::filesystem::temp_directory_path() /
             ("velk-servidor-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(pasta_);
  }
  void TearDown() override { std::filesystem::remove_all(pasta_); }

  // The marker is polled every 5 ms, and `limite_espera` bounds how long a held request waits for
  // it.
  ServidorPaginaTeste segurando(bool segurar, std::chrono::milliseconds limite) {
    TemposServidorTeste tempos;
    tempos.limite_espera = limite;
    tempos.intervalo_marcador = 5ms;
    tempos.tempo_leitura = 100ms;
    ServidorPaginaTeste s = servidor_de("pagina", tempos);
    s.marcador = pasta_ / "liberar-pagina";
    s.segurar = segurar;
    return s;
  }

  std::filesystem::path pasta_;
};

TEST_F(EsperaDoServidor, SoOPedidoExatoDoGodfatherEsperaOMarcador) {
  ServidorEmTeste servidor(segurando(true, 60s));
  // Neither a sub-path nor a query string is held; they would take a minute otherwise.
  for (const char* pedido : {"GET /game/godfather/duel HTTP/1.1\r\n\r\n", "GET /game/godfather?x=1 HTTP/1.1\r\n\r\n",
                             "POST /game/godfather HTTP/1.1\r\n\r\n"}) {
    DescritorArquivo cliente = conectar(servidor.porta());
    enviar(cliente, pedido);
    EXPECT_TRUE(ler_tudo(cliente).ends_with("pagina")) << pedido;
  }
  DescritorArquivo segurado = conectar(servidor.porta());
  enviar(segurado, "GET /game/godfather HTTP/1.1\r\n\r\n");
  // 150 ms of silence shows the exact request is being held.
  EXPECT_FALSE(chegou_algo(segurado, 150ms));
  // Writing the marker file releases the held request.
  std::ofstream(pasta_ / "liberar-pagina") << "ok";
  EXPECT_TRUE(ler_tudo(segurado).ends_with("pagina"));
  // Once released, the same request is answered at once.
  DescritorArquivo depois = conectar(servidor.porta());
  enviar(depois, "GET /game/godfather HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(ler_tudo(depois).ends_with("pagina"));
}

// No marker is ever written; the page comes out after at least the 200 ms limit, and a later
// request is still served.
TEST_F(EsperaDoServidor, SemMarcadorAPaginaSaiNoLimiteEOServidorSegue) {
  ServidorEmTeste servidor(segurando(true, 200ms));
  const auto inicio = std::chrono::steady_clock::now();
  DescritorArquivo cliente = conectar(servidor.porta());
  enviar(cliente, "GET /game/godfather HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(ler_tudo(cliente).ends_with("pagina"));
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 200ms);
  DescritorArquivo outro = conectar(servidor.porta());
  enviar(outro, "GET /game/duel HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(ler_tudo(outro).ends_with("pagina"));
}

TEST_F(EsperaDoServidor, SemAOpcaoDeSegurarNadaEspera) {
  ServidorEmTeste servidor(segurando(false, 60s));
  DescritorArquivo cliente = conectar(servidor.porta());
  enviar(cliente, "GET /game/godfather HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(ler_tudo(cliente).ends_with("pagina"));
}

TEST(OuvinteLocal, EscutaNoLoopbackComPortaEscolhidaPeloSistema) {
  auto ouvinte = abrir_ouvinte_local();
  ASSERT_TRUE(ouvinte.has_value()) << ouvinte.error().mensagem();
  EXPECT_TRUE(ouvinte->endereco.starts_with("127.0.0.1:"));
  // A port of 0 would mean the system's choice was not read back.
  EXPECT_NE(ouvinte->endereco, "127.0.0.1:0");
}

}  // namespace
}  // namespace velk
