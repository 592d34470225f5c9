#pragma once
// The program's setup step for real inside a test process (files *_test_webkit.cpp, under
// Xvfb): the window layer's loop, the panels served from the embedded pages with the
// real host command, the main window "principal" with the docked panel, and the start-up task.
// The panels' context is configured once per process, so there is one program per process; ctest
// runs every test case in a process of its own.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "aplicacao/apoio_atualizacao.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/contexto_app.hpp"
#include "aplicacao/estado_app.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk::teste {

struct Programa {
  PastaTemporaria pasta;
  // The update service the program asks; nothing on offer until a test answers otherwise.
  ServidorHttp atualizacoes{[this](const PedidoHttp& pedido) { return responder_atualizacao(pedido); }};
  std::unique_ptr<ContextoApp> contexto;
  std::shared_ptr<EstadoApp> app;  // null without a display
  // Each tab's page task stands for the engine's: it runs until it is told to stop.
  std::atomic<int> paginas_vigiando{0};
  std::atomic<int> paginas_paradas{0};

  Programa();
  // The data folder, holding "abas.json".
  std::filesystem::path dados() const { return pasta.caminho() / "dados"; }
  void responder_atualizacoes(ServidorHttp::Tratador tratador);

 private:
  RespostaHttp responder_atualizacao(const PedidoHttp& pedido);
  std::mutex m_;
  ServidorHttp::Tratador tratador_;
};

// Started at the first call; lives until the process ends, like the program's own state.
Programa& programa();

// What the program runs instead, when given before the first call to programa(): the engine's own
// page task and per-tab commands against a game at `url_jogo`, in the verification mode.
struct Motor {
  std::string url_jogo;
  Ganchos ganchos;
};
void usar_motor(Motor motor);

// When given before the first call to programa(): the panels' content policy lets frames from
// `origem` load (the program's own lets none), so a test can put a foreign frame in a panel page.
void permitir_quadros_de(std::string origem);

// Waits until the view shows the embedded page `pagina` with everything loaded. A program starts
// several browser processes; on a busy machine that takes a while.
bool pagina_pronta(std::string_view rotulo, std::string_view pagina = "index.html",
                   std::chrono::milliseconds limite = std::chrono::seconds(60));

// The program with its docked panel drawn; "abas.json" then holds the default register.
bool painel_desenhado();

// The tab of the default register, once its context is open.
std::shared_ptr<ContextoAba> aba_principal();
// Changes that tab's records as the engine would, then pushes them as the host does for the
// active tab ("preferencias", "estado" and "abas").
void empurrar(const std::function<void(Dados&)>& dados, const std::function<void(SituacaoAba&)>& situacao);
// Polls until the expression holds in the panel, pushing the tab's records again before each look:
// a late reply to one of the page's own first requests may have drawn over an earlier push.
bool mostra(const std::string& expressao);

// Reading and using a panel page as a user would. Each wait ends as soon as its condition holds;
// the long limit only counts on a busy machine.
bool esperar_na_pagina(const std::function<bool()>& condicao);
// A text as a script literal.
std::string js(std::string_view texto);
// Calls the host command from the panel page "painel" as its bridge does, and waits for the
// page's view of the outcome: the reply's JSON text, or "erro: " and the error's text.
std::string chamar_do_painel(std::string_view pedido);
// Polls a script of the view until it evaluates to true.
bool verdade(std::string_view view, const std::string& expressao);
bool texto_e(std::string_view view, std::string_view seletor, std::string_view texto);
void clicar(std::string_view view, std::string_view seletor);
// A field set as a user does it: its value, then the input and change events.
void escolher(std::string_view view, std::string_view id, std::string_view valor);

}  // namespace velk::teste
