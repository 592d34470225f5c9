// The scenario primitives that need no view: a per-tab command sent as the panel sends it, with
// its retry while the tab asks to wait; the waits for a tab's page and for its loop; the log
// summary and the saved work character.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "aplicacao/apoio_estado.hpp"
#include "verificacao/primitivas.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Test double for a tab's commands. Its three tab-scoped commands all route to `responder` and
// count each call. The environment holds one tab, "principal", which is also registered in
// `abasAbertas` so that commands sent to it are accepted.
struct ComandosDaAba {
  // Atomic because the handlers and the tests read and write it; it is reset between parts of a
  // test.
  std::atomic<int> chamadas{0};
  // Left empty by the constructor; each test assigns it before sending, and may swap it mid-test
  // to change what the handler answers.
  std::function<Resultado<Json>(int chamada, std::string_view nome, const Json& dados)> responder;
  std::unique_ptr<teste::Ambiente> ambiente;
  std::shared_ptr<ContextoAba> aba;

  // The handlers capture `this`, so `responder` and `chamadas` can be set after construction. The
  // command table goes into `Ganchos` before the environment takes it by move.
  ComandosDaAba() {
    Ganchos ganchos;
    std::vector<ComandoHost> linhas;
    for (std::string_view nome : {"salvar-opcoes", "iniciar", "parar"})
      linhas.push_back({.nome = nome, .alcance = Alcance::aba, .executar = [this, nome](PedidoComando& p) {
                          // Pre-increment: the first call sees 1, so `responder` can fail calls 1
                          // and 2 and succeed on call 3.
                          return responder(++chamadas, nome, p.dados);
                        }});
    ganchos.comandos = TabelaComandos(std::move(linhas));
    ambiente = std::make_unique<teste::Ambiente>(teste::registro_com({"principal"}, {"principal"}, "principal"),
                                                 teste::INSTANTE_PADRAO, true, std::move(ganchos));
    aba = ambiente->contexto("principal");
    // Without this entry the command is refused before any handler runs; the test at 118 clears
    // the map to get exactly that.
    ambiente->app->abasAbertas.travar()->emplace("principal", aba);
  }
};

// Calls 1 and 2 get the "Aguarde…" failure, which enviar_comando_aba retries; call 3 returns the
// echo, giving 3 calls. Any other failure message comes back after a single call.
TEST(Primitivas, ComandoDaAbaRepeteSoEnquantoPedemParaAguardar) {
  ComandosDaAba c;
  c.responder = [](int chamada, std::string_view nome, const Json& dados) -> Resultado<Json> {
    if (chamada < 3) return falha("Aguarde a operação em andamento terminar.");
    return Json{{"nome", nome}, {"dados", dados}};
  };
  Prazo prazo(std::chrono::steady_clock::now() + 60s);
  auto r = enviar_comando_aba(*c.aba, "salvar-opcoes", Json{{"limiteEnergia", 1}}, prazo);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(*r, (Json{{"nome", "salvar-opcoes"}, {"dados", {{"limiteEnergia", 1}}}}));
  EXPECT_EQ(c.chamadas.load(), 3);

  // Reset so the second part counts only its own calls.
  c.chamadas = 0;
  c.responder = [](int, std::string_view, const Json&) -> Resultado<Json> { return falha("Comando inválido."); };
  r = enviar_comando_aba(*c.aba, "iniciar", nullptr, prazo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Comando inválido.");
  EXPECT_EQ(c.chamadas.load(), 1);
}

TEST(Primitivas, ComandoParaAbaQueNaoEstaAbertaNaoChegaAoManipulador) {
  ComandosDaAba c;
  c.responder = [](int, std::string_view, const Json&) -> Resultado<Json> { return Json(nullptr); };
  // With no open tab, the command fails with "Selecione uma conta." and the handler is never
  // reached, so the count stays 0.
  c.ambiente->app->abasAbertas.travar()->clear();
  Prazo prazo(std::chrono::steady_clock::now() + 60s);
  auto r = enviar_comando_aba(*c.aba, "parar", nullptr, prazo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Selecione uma conta.");
  EXPECT_EQ(c.chamadas.load(), 0);
}

TEST(Primitivas, PaginaDeTesteEsperaAAbaFicarLivre) {
  ComandosDaAba c;
  // The page is marked as loaded but the tab as busy, so only `ocupada` going false can end the
  // wait.
  c.aba->situacao.travar()->carregando = false;
  c.aba->ocupada.store(true);
  std::atomic<bool> liberada{false};
  std::thread comando([&] {
    std::this_thread::sleep_for(150ms);
    // `liberada` is stored before `ocupada` is cleared. If the wait returned before the release,
    // `liberada` would still read false.
    liberada.store(true);
    c.aba->ocupada.store(false);
  });
  Prazo prazo(std::chrono::steady_clock::now() + 60s);
  auto r = esperar_pagina_teste(*c.aba, prazo);
  comando.join();
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_TRUE(liberada.load());
}

TEST(Primitivas, EsperasAcabamNoLimiteDaRodada) {
  ComandosDaAba c;
  Prazo prazo(std::chrono::steady_clock::now() + 100ms);
  auto r = esperar_pagina_teste(*c.aba, prazo);  // the page never arrives
  ASSERT_FALSE(r);
  // The message names a fixed limit whatever the deadline, here 100 ms.
  EXPECT_EQ(r.error().mensagem(), "Teste nativo excedeu cem segundos.");
}

TEST(Primitivas, AutomacaoQueNaoRodaJaEstaParada) {
  ComandosDaAba c;
  Prazo prazo(std::chrono::steady_clock::now());  // no time at all: it must not wait
  // Automation never started, so the result is true at once even with the deadline already
  // reached.
  EXPECT_TRUE(esperar_automacao_parar(*c.aba, prazo));
}

TEST(Primitivas, ResumoDoRegistro) {
  Json linhas = Json::array();
  // Twenty entries, "linha 20" down to "linha 1". The expected summary joins "linha 20" through
  // "linha 7" with " | ", so only the first 14 are kept, in order.
  for (int i = 20; i > 0; --i) linhas.push_back("linha " + std::to_string(i));
  std::string esperado = "linha 20";
  for (int i = 19; i > 6; --i) esperado += " | linha " + std::to_string(i);
  EXPECT_EQ(resumir_registro(&linhas), esperado);

  Json misturado = Json::array({"a", 3, nullptr, "b"});
  // Non-string entries (3 and null) become empty text between separators.
  EXPECT_EQ(resumir_registro(&misturado), "a |  |  | b");
  Json vazio = Json::array();
  EXPECT_EQ(resumir_registro(&vazio), "");
  Json texto = "registro";
  // Anything that is not an array, and a null pointer, give nullopt rather than an empty string.
  EXPECT_EQ(resumir_registro(&texto), std::nullopt);
  EXPECT_EQ(resumir_registro(nullptr), std::nullopt);
}

TEST(Primitivas, PersonagemDeTrabalhoDeNovaYork) {
  Dados dados;
  EXPECT_EQ(npc_salvo_de_nova_york(dados), std::nullopt);
  // Only the "nova-york" key is read; the "miami" entry is ignored.
  dados.npc_trabalho = {{"miami", "tony"}, {"nova-york", "rosa"}};
  EXPECT_EQ(npc_salvo_de_nova_york(dados), "rosa");
}

}  // namespace
}  // namespace velk
