#pragma once
// Each open tab's game view: the game site in a view of its own inside "principal", with its
// own browser data in the tab's profile folder ("webview2"), so that every account keeps its
// own cookies and storage. One task per new tab context, on the tab's own tasks, creates it,
// puts its label into the context's `jogo` slot, lays the main window out, and then starts the
// tab's page task (the hook `Ganchos::tarefa_da_pagina`) beside it.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "comum/erro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {

inline constexpr std::string_view CAMINHO_DO_JOGO = "/game/godfather";
inline constexpr std::string_view CAMINHO_DO_LOGIN = "/onboard/login";
inline constexpr const char* PASTA_DA_WEBVIEW = "webview2";
// Where a new game view first goes; the layout moves it at once.
inline constexpr janelas::Retangulo AREA_INICIAL_DO_JOGO{0, 48, 1100, 800};
// A load of the game that shows nothing for this long is given up as failed, and the page task
// tries again: the browser itself would wait for a silent server for good.
inline constexpr std::chrono::milliseconds LIMITE_SEM_RESPOSTA_DO_JOGO{60000};

// The origin of an address as text: scheme "://" host, and ":" port when the port is not the
// scheme's default; "null" for an address without such an origin (about:, data:, a custom
// scheme) or one that does not parse. Scheme and host in lower case.
std::string origem_de(std::string_view endereco);

// The game view's navigation filter: true exactly when the address's origin is the game's base
// address, byte for byte, so the view never leaves the game's scheme, host and port.
bool mesma_origem_do_jogo(std::string_view url_base, std::string_view endereco);

// "/onboard/login" for a profile whose browser data does not exist yet and whose saved login
// logs in by itself; "/game/godfather" otherwise. Takes the tab's Dados lock.
std::string caminho_inicial(ContextoAba& aba);

// The window side of the task, so that its order and its failures can be followed without a
// display.
class CriadorViewJogo {
 public:
  virtual ~CriadorViewJogo() = default;
  // Adds the view to "principal"; "Janela fechada" when that window does not exist. When the
  // main thread does not answer in time, no view is left behind later.
  virtual Resultado<void> criar(const janelas::OpcoesView& view, const janelas::OpcoesJogo& jogo) = 0;
  virtual Resultado<void> definir_zoom(const std::string& rotulo, double zoom) = 0;
  // Failures ignored.
  virtual void fechar(const std::string& rotulo) = 0;
};
std::shared_ptr<CriadorViewJogo> criador_view_jogo_gtk();

// The task's body on the calling thread. A failure sets `carregando` false and logs "Não foi
// possível abrir o jogo: {}"; the page task is then not started and `jogo` stays empty. A tab
// closed meanwhile ends quietly.
void executar_abertura_do_jogo(ContextoAba& aba, CriadorViewJogo& criador);

// Starts the task on the tab's tasks with the window layer, and returns at once; nothing when
// the tab is closing.
void abrir_webview_do_jogo(ContextoAba& aba);

}  // namespace velk
