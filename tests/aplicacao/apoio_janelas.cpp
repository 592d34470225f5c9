/*
 * Starts the window loop and configures the panel views once per process, serving the embedded
 * assets and refusing every host command while recording its name; a failed setup fails each later
 * test that asks.
 */
#include "aplicacao/apoio_janelas.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "aplicacao/recursos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk::teste {

namespace {

std::mutex recebidos_m;
std::vector<std::string> recebidos;

}  // namespace

void garantir_janelas() {
  static std::once_flag uma_vez;
  static bool ok = false;
  std::call_once(uma_vez, [] {
    if (!iniciar_laco()) return;
    // Static so the capture-free server lambda can reach the assets for the life of the process.
    static RecursosEmbutidos recursos = recursos_embutidos();
    janelas::ConfiguracaoPaineis c;
    c.pasta_dados = pasta_temporaria() / "interface-webview2";
    c.politica_conteudo = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
    c.servidor = [](std::string_view caminho) -> std::optional<janelas::RecursoServido> {
      auto r = recursos.servir(caminho);
      if (!r) return std::nullopt;
      return janelas::RecursoServido{std::string(r->conteudo.begin(), r->conteudo.end()), std::string(r->tipo)};
    };
    c.tratador = [](janelas::ChamadaComando chamada, janelas::RespostaComando resposta) {
      // Parsing without exceptions yields a discarded value for bad text; that value is not an
      // object, so nome becomes end() and an empty name is recorded.
      const auto pedido = nlohmann::json::parse(chamada.mensagem, nullptr, false);
      const auto nome = pedido.is_object() ? pedido.find("nome") : pedido.end();
      {
        std::lock_guard trava(recebidos_m);
        recebidos.push_back(nome != pedido.end() && nome->is_string() ? nome->get_ref<const std::string&>() : "");
      }
      resposta.recusar("teste");
    };
    ok = janelas::configurar_paineis(std::move(c)).has_value();
  });
  // ok stays false after a failed setup, so every later call fails its test the same way.
  ASSERT_TRUE(ok) << "sem tela X11 (rode sob xvfb-run)";
}

std::vector<std::string> comandos_recebidos() {
  std::lock_guard trava(recebidos_m);
  return recebidos;
}

}  // namespace velk::teste
