// The page task for real, in the verification mode: a game address that refuses connections when
// the program starts and answers later. The tab's first load fails; the panel says so and lets the
// page be reloaded by hand; once the address answers, the page task's next try brings the game.
#include <gtest/gtest.h>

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
#include "apoio/loopback.hpp"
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

TEST(PaginaQueNaoCarregou, VoltaSozinhaQuandoOEnderecoResponde) {
  // Held but not listening: the game's address refuses connections until the server opens.
  std::uint16_t porta = 0;
  DescritorArquivo ouvinte(teste::reservar_no_loopback(porta));
  const std::string origem = "http://127.0.0.1:" + std::to_string(porta);
  teste::usar_motor({origem,
                     {.comandos = TabelaComandos(comandos_da_aba(PassosDoCiclo{})), .tarefa_da_pagina = vigiar_pagina}});
  ASSERT_TRUE(teste::painel_desenhado()) << "sem tela X11 (rode sob xvfb-run)";

  // The first load fails: the status line gives the browser's cause and the next try, the tab is
  // still being prepared, and only Reload game of the page's commands is usable.
  ASSERT_TRUE(status_termina_com({"Nova tentativa em 5 s."})) << estado().dump();
  Json e = estado();
  EXPECT_TRUE(e["mensagem"].get<std::string>().starts_with("Não foi possível carregar a página do jogo: ")) << e.dump();
  EXPECT_EQ(e["carregando"], true);
  EXPECT_EQ(e["cargaFalhou"], true);
  EXPECT_TRUE(verdade("painel", "!document.getElementById('recarregar').disabled&&"
                                "document.getElementById('iniciar').disabled&&"
                                "document.getElementById('chip-estado').dataset.estado==='carregando'"));

  // Reloading by hand is accepted; the address still refuses, so the next try waits longer (15 s,
  // or 30 s on a machine so slow that the first try came before the hand).
  EXPECT_EQ(chamar_do_painel(R"({nome:"recarregar",dados:null,abaId:"principal"})"), "null");
  ASSERT_TRUE(status_termina_com({"Nova tentativa em 15 s.", "Nova tentativa em 30 s."})) << estado().dump();
  EXPECT_EQ(estado()["cargaFalhou"], true);

  // The address answers: the page task's next try brings the game page, with no hand on it.
  ASSERT_EQ(::listen(ouvinte.get(), 64), 0);
  teste::ServidorEmTeste jogo(teste::jogo_sem_chaves(std::move(ouvinte)));
  ASSERT_TRUE(teste::esperar_que([] { return estado()["carregando"] == false; }, std::chrono::seconds(60)))
      << estado().dump();
  e = estado();
  EXPECT_EQ(e["cargaFalhou"], false);
  EXPECT_EQ(e["mensagem"], MENSAGEM_INICIAL);
  EXPECT_TRUE(verdade("painel", "!document.getElementById('iniciar').disabled&&"
                                "document.getElementById('chip-estado').dataset.estado==='parado'"));
}

}  // namespace
}  // namespace velk
