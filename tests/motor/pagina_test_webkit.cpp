// The page task for real, in the verification mode: a game address that refuses connections when
// the program starts and answers later, or whose server answers with an error, then slowly; a page
// that had shown the game and then moves to an address that fails; a page whose process ends. The
// failed load is told, the panel lets the page be reloaded by hand, and once the address answers,
// the page task's next try brings the game.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "apoio/espera.hpp"
#include "apoio/janelas.hpp"
#include "apoio/loopback.hpp"
#include "apoio/site.hpp"
#include "motor/ciclo.hpp"
#include "motor/comandos.hpp"
#include "motor/pagina.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;
using teste::chamar_do_painel;
using teste::esperar_na_pagina;
using teste::verdade;

Json estado() { return Json::parse(chamar_do_painel(R"({nome:"estado",dados:null,abaId:"principal"})")); }

// Waits for a status text that ends with one of `fins`.
bool status_termina_com(std::initializer_list<std::string_view> fins) {
  return esperar_na_pagina([&] {
    const Json e = estado();
    if (!e["mensagem"].is_string()) return false;
    const std::string mensagem = e["mensagem"];
    return std::ranges::any_of(fins, [&](std::string_view fim) { return mensagem.ends_with(fim); });
  });
}

// The tab still being prepared after a failed load: only Reload game of the page's commands is
// usable.
void confere_falha_mostrada() {
  const Json e = estado();
  EXPECT_EQ(e["carregando"], true);
  EXPECT_EQ(e["cargaFalhou"], true);
  EXPECT_TRUE(verdade("painel", "!document.getElementById('recarregar').disabled&&"
                                "document.getElementById('iniciar').disabled&&"
                                "document.getElementById('chip-estado').dataset.estado==='carregando'"));
}

// The page task's next try brings the game page, with no hand on it: the tab is ready to start.
void confere_jogo_por_si() {
  ASSERT_TRUE(teste::esperar_que([] { return estado()["carregando"] == false; }, std::chrono::seconds(60)))
      << estado().dump();
  const Json e = estado();
  EXPECT_EQ(e["cargaFalhou"], false);
  EXPECT_EQ(e["mensagem"], MENSAGEM_INICIAL);
  EXPECT_TRUE(verdade("painel", "!document.getElementById('iniciar').disabled&&"
                                "document.getElementById('chip-estado').dataset.estado==='parado'"));
}

// The program's own page task and tab commands, against a game at `origem`.
void usar_motor_em(std::string origem) {
  teste::usar_motor({std::move(origem),
                     {.comandos = TabelaComandos(comandos_da_aba(PassosDoCiclo{})), .tarefa_da_pagina = vigiar_pagina}});
}

std::string view_do_jogo() {
  auto aba = teste::aba_principal();
  auto rotulo = aba ? aba->jogo.obter() : std::nullopt;
  return rotulo ? *rotulo : std::string();
}

const char* const PAGINA_DO_JOGO = "<!doctype html><title>Corvane</title><p>Corvane</p>";

TEST(PaginaQueNaoCarregou, VoltaSozinhaQuandoOEnderecoResponde) {
  // Held but not listening: the game's address refuses connections until the server opens.
  std::uint16_t porta = 0;
  DescritorArquivo ouvinte(teste::reservar_no_loopback(porta));
  usar_motor_em("http://127.0.0.1:" + std::to_string(porta));
  ASSERT_TRUE(teste::painel_desenhado()) << "sem tela X11 (rode sob xvfb-run)";

  // The first load fails: the status line gives the browser's cause and the next try, the tab is
  // still being prepared, and only Reload game of the page's commands is usable.
  ASSERT_TRUE(status_termina_com({"Nova tentativa em 5 s."})) << estado().dump();
  EXPECT_TRUE(estado()["mensagem"].get<std::string>().starts_with("Não foi possível carregar a página do jogo: "))
      << estado().dump();
  confere_falha_mostrada();

  // Reloading by hand is accepted; the address still refuses, so the next try waits longer (15 s,
  // or 30 s on a machine so slow that the first try came before the hand).
  EXPECT_EQ(chamar_do_painel(R"({nome:"recarregar",dados:null,abaId:"principal"})"), "null");
  ASSERT_TRUE(status_termina_com({"Nova tentativa em 15 s.", "Nova tentativa em 30 s."})) << estado().dump();
  EXPECT_EQ(estado()["cargaFalhou"], true);

  // The address answers: the page task's next try brings the game page, with no hand on it.
  ASSERT_EQ(::listen(ouvinte.get(), 64), 0);
  teste::ServidorEmTeste jogo(teste::jogo_sem_chaves(std::move(ouvinte)));
  confere_jogo_por_si();
}

// A game down behind its front server answers every address with 502 and a page of its own: a
// failed load like any other, told with the status and tried again, never taken for the game. The
// next try, held by a slow server, is under way and said so; then the game answers.
TEST(PaginaQueNaoCarregou, ServidorQueResponde502EDepoisDevagarVoltaSozinho) {
  teste::SiteLocal site(PAGINA_DO_JOGO);
  site.responder_com(502);
  usar_motor_em(site.endereco());
  ASSERT_TRUE(teste::painel_desenhado()) << "sem tela X11 (rode sob xvfb-run)";

  ASSERT_TRUE(status_termina_com({": o servidor do jogo respondeu 502. Nova tentativa em 5 s."})) << estado().dump();
  confere_falha_mostrada();

  site.segurar(true);
  ASSERT_TRUE(status_termina_com({": o servidor do jogo respondeu 502. Carregando de novo…"})) << estado().dump();
  EXPECT_EQ(estado()["cargaFalhou"], true);

  site.responder_com(200);
  site.segurar(false);
  confere_jogo_por_si();
}

// A tab that had shown the game, whose page then moves by itself (a click in the game, the page's
// own reload) to an address whose server answers 502: not ready meanwhile, and back by itself.
TEST(PaginaQueNaoCarregou, AbaQueJaMostrouOJogoVoltaDeUmEnderecoQueFalha) {
  teste::SiteLocal site(PAGINA_DO_JOGO);
  usar_motor_em(site.endereco());
  ASSERT_TRUE(teste::painel_desenhado()) << "sem tela X11 (rode sob xvfb-run)";
  confere_jogo_por_si();

  site.responder_com(502);
  ASSERT_EQ(teste::avaliar_json(view_do_jogo(), "location.assign('/game/duel');1"), "1");
  ASSERT_TRUE(status_termina_com({": o servidor do jogo respondeu 502. Nova tentativa em 5 s."})) << estado().dump();
  confere_falha_mostrada();

  site.responder_com(200);
  confere_jogo_por_si();
  EXPECT_TRUE(teste::esperar_verdadeiro(view_do_jogo(), "location.pathname==='/game/duel'"));
}

// The end of the game page's process is a failed load, at rest and during a load: told at once
// with its cause (a load it cut short is not waited for until the view's 60 s limit), and the game
// comes back by itself.
TEST(PaginaQueNaoCarregou, ProcessoDaPaginaQueTerminaEUmaCargaFalha) {
  const std::string TERMINOU = ": o processo da página terminou. Nova tentativa em 5 s.";
  teste::SiteLocal site(PAGINA_DO_JOGO);
  usar_motor_em(site.endereco());
  ASSERT_TRUE(teste::painel_desenhado()) << "sem tela X11 (rode sob xvfb-run)";
  confere_jogo_por_si();

  {
    SCOPED_TRACE("em repouso");
    const pid_t processo = teste::processo_da_pagina(view_do_jogo());
    ASSERT_GT(processo, 0);
    ASSERT_EQ(::kill(processo, SIGKILL), 0);
    ASSERT_TRUE(status_termina_com({TERMINOU})) << estado().dump();
    confere_falha_mostrada();
    confere_jogo_por_si();
  }
  {
    SCOPED_TRACE("durante uma carga");
    const pid_t processo = teste::processo_da_pagina(view_do_jogo());
    ASSERT_GT(processo, 0);
    site.segurar(true);
    const std::size_t pedidos = site.pedidos().size();
    ASSERT_EQ(teste::avaliar_json(view_do_jogo(), "location.reload();1"), "1");
    ASSERT_TRUE(teste::esperar_que([&] { return site.pedidos().size() > pedidos; }));
    ASSERT_EQ(::kill(processo, SIGKILL), 0);
    ASSERT_TRUE(status_termina_com({TERMINOU})) << estado().dump();
    confere_falha_mostrada();
    site.segurar(false);
    confere_jogo_por_si();
  }
}

}  // namespace
}  // namespace velk
