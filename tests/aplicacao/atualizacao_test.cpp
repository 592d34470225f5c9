// Updates against services on the loopback: the check and its offer, the service's three
// outcomes, the download proved by its signature, the swap of the program file at each of its
// failure points, the installation command and the periodic check.
#include "aplicacao/atualizacao.hpp"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "aplicacao/comandar.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/espera.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/variavel.hpp"
#include "apoio_atualizacao.hpp"
#include "apoio_estado.hpp"
#include "comum/base64.hpp"
#include "configuracao.hpp"

extern char** environ;

namespace velk {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::ler;
using teste::PedidoHttp;
using teste::RespostaHttp;
using teste::Variavel;
using teste::ServidorHttp;

constexpr const char* NAO_OFICIAL = "A atualização baixada não tem a assinatura oficial. Nada foi instalado.";
const Chamador PAINEL{"painel", "velk://app/index.html", true};

// A service whose next reply the test sets; it records every request.
struct Servico {
  std::mutex m;
  RespostaHttp resposta{200, "{}"};
  ServidorHttp servidor{[this](const PedidoHttp&) {
    std::lock_guard t(m);
    return resposta;
  }};
  Variavel endereco{"BRASK_SERVIDOR", servidor.origem()};

  void responder(int status, std::string corpo, std::size_t repeticoes = 1, std::string fim = {}) {
    std::lock_guard t(m);
    resposta = {status, std::move(corpo), repeticoes, std::move(fim)};
  }
};

// "json: …", "recusa: …" or "erro: …".
std::string descrever(const Resultado<RespostaServidor>& r) {
  if (!r) return "erro: " + r.error().mensagem();
  if (auto* v = std::get_if<Json>(&*r)) return "json: " + v->dump();
  return "recusa: " + std::get<Recusa>(*r).mensagem;
}

std::string texto(const Resultado<std::vector<std::uint8_t>>& r) {
  if (!r) return "erro: " + r.error().mensagem();
  return std::string(r->begin(), r->end());
}

std::span<const std::uint8_t> bytes(std::string_view texto) {
  return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

// A port on the loopback where nothing listens.
std::string origem_fechada() {
  std::string origem;
  {
    ServidorHttp fechado{[](const PedidoHttp&) { return RespostaHttp{}; }};
    origem = fechado.origem();
  }
  return origem;
}

TEST(Atualizacao, EnderecoDoServidor) {
  struct Caso {
    std::optional<std::string> valor;
    std::string esperado;
  };
  const Caso casos[] = {
      {std::nullopt, config::url_atualizacao},
      {"", ""},  // set, even empty
      {"http://127.0.0.1:1/", "http://127.0.0.1:1/"},
      {"http://atualiza\xE7\xE3o", config::url_atualizacao},  // not UTF-8: counts as unset
  };
  for (const Caso& c : casos) {
    Variavel v("BRASK_SERVIDOR", c.valor);
    EXPECT_EQ(endereco_do_servidor(), c.esperado) << c.valor.value_or("(unset)");
  }
}

TEST(Atualizacao, ServicoDaTresRespostas) {
  Servico servico;
  struct Caso {
    int status;
    std::string corpo;
    std::string esperado;
  };
  const Caso casos[] = {
      {200, R"({"versao":"3.0.2","notas":"n"})", R"(json: {"notas":"n","versao":"3.0.2"})"},
      {200, "[1,2]", "json: [1,2]"},
      {403, R"({"mensagem":"Conta bloqueada."})", "recusa: Conta bloqueada."},
      {403, R"({"mensagem":5})", "recusa: O serviço de atualização recusou o pedido."},
      {403, "<html>", "recusa: O serviço de atualização recusou o pedido."},
      {404, "{}", "erro: o servidor respondeu 404"},
      {500, R"({"mensagem":"x"})", "erro: o servidor respondeu 500"},
      // Read by the strict reader of the panel's messages: its text, its nesting limit.
      {200, "<html>", "erro: expected value at line 1 column 1"},
      {200, std::string(127, '[') + std::string(127, ']'), "json: " + std::string(127, '[') + std::string(127, ']')},
      {200, std::string(128, '[') + std::string(128, ']'), "erro: recursion limit exceeded at line 1 column 128"},
      {403, std::string(128, '[') + std::string(128, ']'), "recusa: O serviço de atualização recusou o pedido."},
      // A reply is held up to 1 MiB; one byte more and it is refused.
      {200, std::string((1 << 20) - 2, ' ') + "{}", "json: {}"},
      {200, std::string((1 << 20) - 1, ' ') + "{}", "erro: A resposta do serviço de atualização passou de 1 MiB e foi recusada."},
      {403, std::string(1 << 20, ' ') + "{}", "erro: A resposta do serviço de atualização passou de 1 MiB e foi recusada."},
  };
  for (const Caso& c : casos) {
    servico.responder(c.status, c.corpo);
    EXPECT_EQ(descrever(consultar_atualizacao({{"versao", "3.0.2"}})), c.esperado)
        << c.status << " " << c.corpo.substr(0, 40) << " (" << c.corpo.size() << " bytes)";
  }

  // The server books a request after its answer went out: wait for the booking.
  ASSERT_TRUE(servico.servidor.esperar_atendidos(std::size(casos)));
  const PedidoHttp pedido = servico.servidor.atendidos().front().pedido;
  EXPECT_EQ(pedido.metodo, "POST");
  EXPECT_EQ(pedido.caminho, "/api/atualizacao");
  EXPECT_EQ(pedido.cabecalhos.at("content-type"), "application/json");
  EXPECT_EQ(pedido.cabecalhos.at("user-agent"), "CorvaneAutomation/3.0.2");
  EXPECT_EQ(Json::parse(pedido.corpo), Json({{"versao", "3.0.2"}}));

  // A base address with a final slash is used as it is.
  Variavel barra("BRASK_SERVIDOR", servico.servidor.origem() + "/");
  servico.responder(200, "{}");
  EXPECT_EQ(descrever(chamar_servidor("atualizacao", Json::object())), "json: {}");
  ASSERT_TRUE(servico.servidor.esperar_atendidos(std::size(casos) + 1));
  const auto atendidos = servico.servidor.atendidos();
  EXPECT_TRUE(std::ranges::any_of(atendidos, [](const auto& a) { return a.pedido.caminho == "//api/atualizacao"; }));
}

TEST(Atualizacao, ServicoSemTroca) {
  {
    Variavel v("BRASK_SERVIDOR", origem_fechada());
    EXPECT_EQ(descrever(chamar_servidor("atualizacao", Json::object())),
              std::string("erro: ") + curl_easy_strerror(CURLE_COULDNT_CONNECT));
  }
  // Certificates are checked: one that nobody vouches for is refused before any request.
  teste::ServidorTlsAutoassinado tls;
  Variavel v("BRASK_SERVIDOR", tls.origem());
  EXPECT_EQ(descrever(chamar_servidor("atualizacao", Json::object())),
            std::string("erro: ") + curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
}

// Redirects from an https service keep to https: a plain leg would let anyone on the way write
// the offer the panel shows. A plain base address (a local service) may still redirect over http.
TEST(Atualizacao, RedirecionamentoDeHttpsSoParaHttps) {
  std::string origem_plana;
  ServidorHttp plano{[&](const PedidoHttp& p) {
    if (p.caminho == "/api/atualizacao") return RespostaHttp{.status = 302, .destino = origem_plana + "/plano"};
    return RespostaHttp{200, R"({"versao":"6.6.6"})"};
  }};
  origem_plana = plano.origem();
  auto redirecionar = [](const std::string& para) {
    return "HTTP/1.1 302 Found\r\nLocation: " + para + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  };
  std::string origem_tls;
  teste::ServidorTlsAutoassinado tls{[&](std::string_view caminho) {
    if (caminho == "/api/atualizacao") return redirecionar(plano.origem() + "/plano");
    if (caminho == "/api/seguro") return redirecionar(origem_tls + "/fim");
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 18\r\nConnection: close\r\n\r\n{\"versao\":\"7.7.7\"}");
  }};
  origem_tls = tls.origem();
  teste::PastaTemporaria tmp;
  teste::escrever(tmp.caminho() / "ca.pem", tls.certificado_pem());
  confiar_em_certificados(tmp.caminho() / "ca.pem");
  struct Desfazer {
    ~Desfazer() { confiar_em_certificados({}); }
  } desfazer;

  Variavel seguro("BRASK_SERVIDOR", tls.origem());
  EXPECT_EQ(descrever(chamar_servidor("seguro", Json::object())), R"(json: {"versao":"7.7.7"})");
  EXPECT_EQ(descrever(chamar_servidor("atualizacao", Json::object())),
            std::string("erro: ") + curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
  EXPECT_EQ(plano.recebidos(), 0u);  // nothing was sent over the plain leg

  Variavel simples("BRASK_SERVIDOR", plano.origem());
  EXPECT_EQ(descrever(chamar_servidor("atualizacao", Json::object())), R"(json: {"versao":"6.6.6"})");
}

TEST(Atualizacao, ProcuraGuardaOuLimpaAOferta) {
  teste::Ambiente amb;
  Servico servico;
  const std::string oferta = R"({"versao":"3.0.2","notas":"Correções.","assinatura":"abc","extra":[1]})";
  auto procurar = [&](int status, std::string corpo) {
    servico.responder(status, std::move(corpo));
    amb.eventos->limpar();
    return executar_comando(*amb.app, PAINEL, "procurar-atualizacao", nullptr, std::nullopt).value();
  };
  auto registro = [](Json atualizacao, Json erro = nullptr) {
    return Json{{"versao", "3.0.2"},
                {"atualizacao", std::move(atualizacao)},
                {"instalando", nullptr},
                {"erroProcura", std::move(erro)}};
  };
  EXPECT_EQ(executar_comando(*amb.app, PAINEL, "info-versao", nullptr, std::nullopt).value(), registro(nullptr));

  // The running version is offered as any other; a reply without a text "versao" clears it.
  for (const char* sem_oferta : {"{}", R"({"versao":3})"}) {
    EXPECT_EQ(procurar(200, oferta), registro(Json::parse(oferta)));
    ASSERT_EQ(amb.eventos->eventos().size(), 1u);
    EXPECT_EQ(amb.eventos->eventos()[0].nome, "info-versao");
    EXPECT_EQ(amb.eventos->eventos()[0].dados, registro(Json::parse(oferta)));
    EXPECT_EQ(procurar(200, sem_oferta), registro(nullptr)) << sem_oferta;
    EXPECT_EQ(amb.eventos->nomes(), std::vector<std::string>{"info-versao"});
  }

  // A failed check leaves the offer, says why in its own words and pushes that; an answered
  // check clears the failure. Hostile replies among them: an offer nested 100,000 levels deep
  // (200 KB), and a valid offer of 50 MiB streamed to the program, 1 MiB held here; the client
  // stops reading it at 1 MiB.
  procurar(200, oferta);
  const std::string fundo = R"({"versao":"6.6.6","notas":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  struct Falha {
    int status;
    std::string corpo;
    std::string erro{};  // the cause told, when the test knows it word for word
    std::size_t repeticoes = 1;
    std::string fim{};
  };
  const Falha falhas[] = {
      {500, "{}", "o servidor respondeu 500"},
      {403, R"({"mensagem":"Não."})", "Não."},
      {403, "{}", "O serviço de atualização recusou o pedido."},
      {200, "não é JSON"},
      {200, fundo},
      {200, std::string(std::size_t{1} << 20, ' '), {}, 50, R"({"versao":"6.6.6"})"},
  };
  for (const Falha& f : falhas) {
    servico.responder(f.status, f.corpo, f.repeticoes, f.fim);
    amb.eventos->limpar();
    const Json r = executar_comando(*amb.app, PAINEL, "procurar-atualizacao", nullptr, std::nullopt).value();
    const std::string caso = std::to_string(f.status) + " " + f.corpo.substr(0, 40) + " (" +
                             std::to_string(f.corpo.size() * f.repeticoes + f.fim.size()) + " bytes)";
    EXPECT_EQ(r["atualizacao"], Json::parse(oferta)) << caso;
    if (!f.erro.empty()) {
      EXPECT_EQ(r, registro(Json::parse(oferta), f.erro)) << caso;
    }
    EXPECT_TRUE(r["erroProcura"].is_string() && !r["erroProcura"].get<std::string>().empty()) << caso;
    ASSERT_EQ(amb.eventos->eventos().size(), 1u) << caso;
    EXPECT_EQ(amb.eventos->eventos()[0].dados, r) << caso;
  }
  ASSERT_TRUE(servico.servidor.esperar_atendidos(std::size(falhas) + 5));
  for (const teste::Atendimento& a : servico.servidor.atendidos()) EXPECT_LT(a.enviados, std::uint64_t{50} << 20);
  EXPECT_EQ(procurar(200, "{}"), registro(nullptr));
  {
    Variavel sem_servico("BRASK_SERVIDOR", origem_fechada());
    amb.eventos->limpar();
    EXPECT_EQ(executar_comando(*amb.app, PAINEL, "procurar-atualizacao", nullptr, std::nullopt).value(),
              registro(nullptr, curl_easy_strerror(CURLE_COULDNT_CONNECT)));
    EXPECT_EQ(amb.eventos->nomes(), std::vector<std::string>{"info-versao"});
  }
  EXPECT_EQ(procurar(200, "{}"), registro(nullptr));
}

TEST(Atualizacao, DownloadProvadoPelaAssinatura) {
  Servico servico;
  teste::ChaveDeTeste chave;
  const std::string arquivo = "#!/bin/sh\nexit 0\n";
  servico.responder(200, arquivo);
  const std::string assinatura = chave.assinar(arquivo);
  const std::string sessenta_e_tres = teste::base64url(std::string(63, 'a'));
  struct Caso {
    std::string assinatura;
    std::string chave;
    std::string esperado;
  };
  const Caso casos[] = {
      {assinatura, chave.publica(), arquivo},
      {" \t" + assinatura + "\n", chave.publica(), arquivo},  // trimmed
      {"", chave.publica(), "erro: Assinatura inválida."},      // no "assinatura" in the offer
      {sessenta_e_tres, chave.publica(), "erro: Assinatura inválida."},
      {assinatura + "=", chave.publica(), "erro: " + base64::decodificar_url(assinatura + "=").error().mensagem()},
      {chave.assinar("outros bytes"), chave.publica(), std::string("erro: ") + NAO_OFICIAL},
      {assinatura, teste::base64url(std::string(31, 'k')), "erro: Chave pública inválida."},
      {assinatura, "", "erro: Chave pública inválida."},  // a build without a key installs nothing
      {assinatura, chave.publica() + "=", "erro: " + base64::decodificar_url(chave.publica() + "=").error().mensagem()},
      {assinatura, teste::ChaveDeTeste().publica(), std::string("erro: ") + NAO_OFICIAL},
  };
  for (const Caso& c : casos) {
    AjustesAtualizacao ajustes{.chave_publica = c.chave};
    EXPECT_EQ(texto(baixar_atualizacao({{"versao", "9.9.9"}}, c.assinatura, ajustes)), c.esperado)
        << c.assinatura << " / " << c.chave;
  }
  EXPECT_TRUE(base64::decodificar_url(assinatura + "=").error().mensagem().starts_with("Base64 inválido"));
  ASSERT_TRUE(servico.servidor.esperar_atendidos(1));
  const PedidoHttp pedido = servico.servidor.atendidos().front().pedido;
  EXPECT_EQ(pedido.metodo, "POST");
  EXPECT_EQ(pedido.caminho, "/api/download");
  EXPECT_EQ(pedido.cabecalhos.at("user-agent"), "CorvaneAutomation/3.0.2");
  EXPECT_EQ(Json::parse(pedido.corpo), Json({{"versao", "9.9.9"}}));

  // Reading stops at the limit without an error: what was read is what the signature proves.
  servico.responder(200, "0123456789abcdefghij");
  AjustesAtualizacao curto{.chave_publica = chave.publica(), .limite = 10};
  EXPECT_EQ(texto(baixar_atualizacao({{"versao", "9.9.9"}}, chave.assinar("0123456789"), curto)), "0123456789");
  servico.responder(200, "0123456789");
  EXPECT_EQ(texto(baixar_atualizacao({{"versao", "9.9.9"}}, chave.assinar("0123456789"), curto)), "0123456789");

  AjustesAtualizacao ajustes{.chave_publica = chave.publica()};
  servico.responder(404, "{}");
  EXPECT_EQ(texto(baixar_atualizacao({{"versao", "9.9.9"}}, assinatura, ajustes)),
            "erro: Download falhou: The requested URL returned error: 404");
  Variavel sem_servico("BRASK_SERVIDOR", origem_fechada());
  EXPECT_TRUE(texto(baixar_atualizacao({{"versao", "9.9.9"}}, assinatura, ajustes)).starts_with("erro: Download falhou: "));
}

// A program file to replace: a copy of a small real program.
struct ProgramaDeTeste {
  teste::PastaTemporaria tmp;
  fs::path pasta = tmp.caminho() / "app";
  fs::path programa = pasta / "corvane-automation";
  fs::path novo = pasta / "corvane-automation.novo";
  fs::path antigo = pasta / "corvane-automation.antigo";
  std::string original;

  explicit ProgramaDeTeste(fs::perms modo = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec) {
    // Another user must be able to reach the folder in the tests that act as one.
    fs::permissions(tmp.caminho(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(pasta);
    fs::copy_file("/bin/true", programa);
    fs::permissions(programa, modo);
    original = ler(programa);
  }
};

// The exit status of the file run as a program, or -1 when it cannot be started.
int rodar(const fs::path& programa) {
  std::string caminho = programa.string();
  char* argv[] = {caminho.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, caminho.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// File-system permissions of another user for this thread (root passes every check otherwise).
template <class F>
auto como_outro_usuario(F&& f) {
  const bool root = ::geteuid() == 0;
  if (root) {
    (void)::setfsgid(65534);
    (void)::setfsuid(65534);
  }
  auto r = f();
  if (root) {
    (void)::setfsuid(0);
    (void)::setfsgid(0);
  }
  return r;
}

constexpr std::string_view NOVO = "#!/bin/sh\nexit 0\n";

TEST(Atualizacao, TrocaDeixaONovoNoLugarEOAntigoAoLado) {
  ProgramaDeTeste p;
  teste::escrever(p.novo, "sobra");
  teste::escrever(p.antigo, "sobra");
  ASSERT_TRUE(trocar_programa(p.programa, bytes(NOVO)));
  EXPECT_EQ(ler(p.programa), NOVO);
  EXPECT_EQ(ler(p.antigo), p.original);
  EXPECT_FALSE(fs::exists(p.novo));
  EXPECT_EQ(fs::status(p.programa).permissions(), fs::status(p.antigo).permissions());
  EXPECT_EQ(rodar(p.programa), 0);
  EXPECT_EQ(rodar(p.antigo), 0);
}

TEST(Atualizacao, TrocaCopiaOAntigoOndeLigacoesSaoRecusadas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  ProgramaDeTeste p;
  fs::permissions(p.pasta, fs::perms::all);
  // Hard links to another user's file are refused by the kernel's link protection.
  ASSERT_TRUE(como_outro_usuario([&] { return trocar_programa(p.programa, bytes(NOVO)); }));
  EXPECT_EQ(ler(p.programa), NOVO);
  EXPECT_EQ(ler(p.antigo), p.original);
  EXPECT_EQ(rodar(p.programa), 0);
}

TEST(Atualizacao, CadaFalhaDaTrocaDeixaOProgramaQueRoda) {
  struct Caso {
    const char* nome;
    bool so_root;  // the file of another user that this case relies on
    std::function<void(const ProgramaDeTeste&)> preparar;
    std::string esperado;
  };
  const Caso casos[] = {
      {"pasta sem gravação", false,
       [](const ProgramaDeTeste& p) {
         fs::permissions(p.pasta, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       "Não consegui gravar a nova versão na pasta do app."},
      {"antigo impedido", false,
       [](const ProgramaDeTeste& p) {
         fs::permissions(p.pasta, fs::perms::all);
         teste::escrever(p.antigo / "ocupado", "x");
       },
       "Não consegui substituir o app (a pasta permite gravação?)."},
      // A sticky folder lets anyone add files but not replace another user's program.
      {"troca recusada", true,
       [](const ProgramaDeTeste& p) { fs::permissions(p.pasta, fs::perms::all | fs::perms::sticky_bit); },
       "Não consegui colocar a nova versão no lugar."},
  };
  for (const Caso& c : casos) {
    if (c.so_root && ::geteuid() != 0) continue;
    ProgramaDeTeste p;
    c.preparar(p);
    auto r = como_outro_usuario([&] { return trocar_programa(p.programa, bytes(NOVO)); });
    fs::permissions(p.pasta, fs::perms::owner_all);
    ASSERT_FALSE(r) << c.nome;
    EXPECT_EQ(r.error().mensagem(), c.esperado) << c.nome;
    EXPECT_NE(r.error().causa(), nullptr) << c.nome;
    EXPECT_EQ(ler(p.programa), p.original) << c.nome;
    EXPECT_EQ(rodar(p.programa), 0) << c.nome;
    EXPECT_FALSE(fs::exists(p.novo)) << c.nome;
    if (c.so_root) {
      EXPECT_FALSE(fs::exists(p.antigo)) << c.nome;
    }
  }
}

TEST(Atualizacao, DownloadDe300MiBCortadoERecusadoSemGravarNada) {
  Servico servico;
  teste::ChaveDeTeste chave;
  servico.responder(200, std::string(std::size_t{1} << 20, 'x'), 300);  // streamed: 1 MiB held here
  ProgramaDeTeste p;
  AjustesAtualizacao ajustes{.chave_publica = chave.publica(), .programa = p.programa};
  auto r = instalar_atualizacao({{"versao", "9.9.9"}}, chave.assinar("outro arquivo"), ajustes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), NAO_OFICIAL);
  ASSERT_TRUE(servico.servidor.esperar_atendidos(1));
  const std::uint64_t enviados = servico.servidor.atendidos().front().enviados;
  EXPECT_GE(enviados, LIMITE_DOWNLOAD);
  EXPECT_LT(enviados, std::uint64_t{300} << 20);  // the client stopped reading
  EXPECT_EQ(ler(p.programa), p.original);
  EXPECT_FALSE(fs::exists(p.novo));
  EXPECT_FALSE(fs::exists(p.antigo));
}

// The service offers 9.9.9 and serves `arquivo`; the offer is already in the state.
struct Instalacao {
  teste::Ambiente amb;
  teste::ChaveDeTeste chave;
  teste::Liberacao liberacao;
  std::atomic<bool> segurar{false};
  std::string arquivo{NOVO};
  ServidorHttp servidor{[this](const PedidoHttp&) {
    if (segurar) liberacao.esperar();
    return RespostaHttp{200, arquivo};
  }};
  Variavel endereco{"BRASK_SERVIDOR", servidor.origem()};

  void oferecer(Json oferta) { amb.app->infoVersao.travar()->atualizacao = std::move(oferta); }
  Json oferta(std::string_view assinado) {
    return {{"versao", "9.9.9"}, {"notas", ""}, {"assinatura", chave.assinar(assinado)}};
  }
  std::string instalando() const { return info_versao(*amb.app)["instalando"].dump(); }
};

TEST(Atualizacao, InstalarRecusaSemOfertaEDuasAoMesmoTempo) {
  Instalacao t;
  auto pelo_painel = [&] {
    auto r = executar_comando(*t.amb.app, PAINEL, "instalar-atualizacao", nullptr, std::nullopt);
    return r ? r->dump() : r.error().mensagem();
  };
  EXPECT_EQ(pelo_painel(), "Nenhuma atualização disponível.");
  t.oferecer({{"versao", 3}});
  EXPECT_EQ(pelo_painel(), "Versão inválida.");
  EXPECT_TRUE(t.amb.eventos->nomes().empty());

  ProgramaDeTeste p;
  t.segurar = true;
  t.oferecer(t.oferta("outro arquivo"));
  std::optional<Resultado<Json>> primeira;
  std::jthread instalando([&] {
    primeira = instalar_atualizacao_oferecida(*t.amb.app, {.chave_publica = t.chave.publica(), .programa = p.programa});
  });
  ASSERT_TRUE(t.servidor.esperar_recebidos(1));  // the first one is downloading
  EXPECT_EQ(t.instalando(), "\"Baixando a versão 9.9.9…\"");
  EXPECT_EQ(pelo_painel(), "A atualização já está sendo instalada.");
  t.liberacao.liberar();
  instalando.join();

  ASSERT_FALSE(*primeira);
  EXPECT_EQ(primeira->error().mensagem(), NAO_OFICIAL);
  EXPECT_EQ(t.instalando(), "null");
  EXPECT_EQ(info_versao(*t.amb.app)["atualizacao"], t.oferta("outro arquivo"));  // still offered
  auto eventos = t.amb.eventos->eventos();
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_EQ(eventos[0].dados["instalando"], "Baixando a versão 9.9.9…");
  EXPECT_EQ(eventos[1].dados["instalando"], nullptr);
  EXPECT_EQ(ler(p.programa), p.original);
  EXPECT_FALSE(fs::exists(p.novo));
}

TEST(Atualizacao, NovaVersaoQueNaoAbreDeixaAsAbasParadas) {
  Instalacao t;
  for (const char* id : {"a", "b"}) {
    auto aba = t.amb.contexto(id);
    aba->ativo = true;
    t.amb.app->abasAbertas.travar()->emplace(id, aba);
  }
  ProgramaDeTeste p(fs::perms::owner_read | fs::perms::owner_write);  // the new file takes this mode: not runnable
  t.oferecer(t.oferta(NOVO));
  auto r = instalar_atualizacao_oferecida(
      *t.amb.app, {.chave_publica = t.chave.publica(), .programa = p.programa, .pausa = 0ms});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Não consegui abrir a nova versão.");
  EXPECT_EQ(t.instalando(), "\"Versão 9.9.9 instalada. Reabrindo…\"");
  {
    auto abertas = t.amb.app->abasAbertas.travar();
    for (const auto& [id, aba] : *abertas) {
      EXPECT_FALSE(aba->ativo.load()) << id;
    }
  }
  EXPECT_EQ(ler(p.programa), NOVO);
  EXPECT_EQ(ler(p.antigo), p.original);
  auto eventos = t.amb.eventos->eventos();
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_EQ(eventos[1].dados["instalando"], "Versão 9.9.9 instalada. Reabrindo…");
}

// The panel's calls as the window layer hands them over, while the service takes each request
// and never answers.
struct ServicoMudo {
  teste::Liberacao liberacao;
  ServidorHttp servidor{[this](const PedidoHttp&) {
    liberacao.esperar();
    return RespostaHttp{200, "{}"};
  }};
  Variavel endereco{"BRASK_SERVIDOR", servidor.origem()};
  teste::Ambiente amb;
  std::future<void> fim;  // the program's end, when the test asks for it
  struct Liberar {
    teste::Liberacao& l;
    ~Liberar() { l.liberar(); }  // first to go: nothing is left held, whatever failed
  } liberar{liberacao};

  void chamar(const std::string& view, const std::string& nome) {
    encaminhar_chamada(*amb.app, {view, PAINEL.uri, Json{{"nome", nome}}.dump(), true}, janelas::RespostaComando());
  }
};

TEST(Atualizacao, ProcuraSemRespostaNaoSeguraOsOutrosComandosDaView) {
  ServicoMudo t;
  t.chamar("painel", "procurar-atualizacao");
  ASSERT_TRUE(t.servidor.esperar_recebidos(1));
  t.chamar("painel", "nova-aba");
  EXPECT_TRUE(teste::esperar_que([&] { return t.amb.app->registroAbas.travar()->abas.size() == 4; }));
}

TEST(Atualizacao, OFimDoProgramaParaAProcuraEODownloadSemResposta) {
  ServicoMudo t;
  const Json oferta = {{"versao", "9.9.9"}, {"assinatura", "x"}};
  t.amb.app->infoVersao.travar()->atualizacao = oferta;
  t.chamar("painel", "procurar-atualizacao");
  t.chamar("controle", "instalar-atualizacao");
  ASSERT_TRUE(t.servidor.esperar_recebidos(2));
  EXPECT_EQ(info_versao(*t.amb.app)["instalando"], "Baixando a versão 9.9.9…");

  t.fim = std::async(std::launch::async, [&] { encerrar_tarefas(*t.amb.app); });
  ASSERT_EQ(t.fim.wait_for(30s), std::future_status::ready);  // far below the exchanges' 120 s
  EXPECT_EQ(info_versao(*t.amb.app)["instalando"], nullptr);
  EXPECT_EQ(info_versao(*t.amb.app)["atualizacao"], oferta);
  EXPECT_EQ(t.servidor.atendidos().size(), 0u);  // neither got its answer
}

TEST(Atualizacao, ProcuraPeriodicaSeRepeteEParaAoPedido) {
  {
    teste::Ambiente amb;
    Servico servico;
    std::jthread tarefa = iniciar_procura_periodica(*amb.app, 1ms);
    EXPECT_TRUE(servico.servidor.esperar_atendidos(3));
  }
  // A stop ends the wait and also a check under way: the task does not outlive its owner.
  teste::Ambiente amb;
  teste::Liberacao liberacao;
  ServidorHttp servidor{[&](const PedidoHttp&) {
    liberacao.esperar();
    return RespostaHttp{200, "{}"};
  }};
  Variavel endereco{"BRASK_SERVIDOR", servidor.origem()};
  auto inicio = std::chrono::steady_clock::now();
  {
    std::jthread tarefa = iniciar_procura_periodica(*amb.app);
    ASSERT_TRUE(servidor.esperar_recebidos(1));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 30s);  // far below the exchange's 120 s
  liberacao.liberar();
  EXPECT_EQ(servidor.recebidos(), 1u);
  EXPECT_TRUE(amb.eventos->nomes().empty());
}

}  // namespace
}  // namespace velk
