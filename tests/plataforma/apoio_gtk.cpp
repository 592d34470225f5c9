/*
 * Sets up, once per process, the panel context that the platform tests share. `garantir_paineis`
 * starts the main loop, then configures panels with a temporary data folder, the test content
 * policy, a page server and a host command handler. The server answers each path from the map that
 * `recursos_de_teste` returns, and the handler forwards to the slot that `tratador_de_teste`
 * returns. Both are function-local statics, so tests fill the map and set the handler before pages
 * load or send commands.
 */
#include "plataforma/apoio_gtk.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace velk::teste {

namespace {

// Content type from the path's ending alone; any other ending, such as "/a.json", is served as
// plain text.
std::string tipo_de(std::string_view caminho) {
  if (caminho.ends_with(".html")) return "text/html; charset=utf-8";
  if (caminho.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (caminho.ends_with(".css")) return "text/css; charset=utf-8";
  return "text/plain; charset=utf-8";
}

}  // namespace

std::map<std::string, std::string>& recursos_de_teste() {
  static std::map<std::string, std::string> mapa;
  return mapa;
}

janelas::TratadorComando& tratador_de_teste() {
  static janelas::TratadorComando t;
  return t;
}

// The loop is ensured on every call, but `call_once` applies the configuration only the first
// time.
void garantir_paineis() {
  garantir_laco();
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    janelas::ConfiguracaoPaineis c;
    c.pasta_dados = pasta_temporaria() / "interface-webview2";
    c.politica_conteudo = politica_de_teste;
    // Called on the main thread: the map is filled by the test before pages load.
    c.servidor = [](std::string_view caminho) -> std::optional<janelas::RecursoServido> {
      auto& mapa = recursos_de_teste();
      auto it = mapa.find(std::string(caminho));
      if (it == mapa.end()) return std::nullopt;
      return janelas::RecursoServido{it->second, tipo_de(caminho)};
    };
    c.tratador = [](janelas::ChamadaComando chamada, janelas::RespostaComando resposta) {
      // The handler is copied at each call, so a test may set or clear it between calls; an empty
      // one refuses the command.
      auto t = tratador_de_teste();
      if (!t) {
        resposta.recusar("sem tratador");
        return;
      }
      t(std::move(chamada), std::move(resposta));
    };
    auto r = janelas::configurar_paineis(std::move(c));
    ASSERT_TRUE(r) << r.error().mensagem();
  });
}

}  // namespace velk::teste
