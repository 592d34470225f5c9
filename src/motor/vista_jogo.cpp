/*
 * Routes the engine's view operations to the window layer. VistaJogoJanelas forwards each
 * VistaJogo call to the matching janelas function under the same view label, adding nothing but
 * the wrapping of texts that may carry a password. vista_jogo chooses the instance every caller
 * uses: the one the application's Entorno holds when set, otherwise one process-wide real
 * instance.
 */
#include "motor/vista_jogo.hpp"

#include <utility>

#include "aplicacao/estado_app.hpp"
#include "comum/segredo.hpp"

namespace velk {

namespace {

class VistaJogoJanelas final : public VistaJogo {
 public:
  void avaliar(const std::string& rotulo, std::string script,
               std::function<void(janelas::ResultadoScript)> ao_concluir) override {
    // The layer takes the buffer and wipes it; a short script's bytes stay here and are wiped.
    janelas::avaliar_script(rotulo, TextoSecreto(std::move(script)).soltar(), std::move(ao_concluir));
  }
  // The body and arguments are moved to the layer as they are, without the TextoSecreto wrapping
  // that avaliar and inserir_texto apply.
  void chamar(const std::string& rotulo, std::string corpo, janelas::ArgumentosDeFuncao argumentos,
              std::function<void(janelas::ResultadoScript)> ao_concluir) override {
    janelas::chamar_funcao(rotulo, std::move(corpo), std::move(argumentos), std::move(ao_concluir));
  }
  Resultado<std::string> endereco(const std::string& rotulo) override { return janelas::uri_atual(rotulo); }
  Resultado<void> recarregar(const std::string& rotulo) override { return janelas::recarregar(rotulo); }
  Resultado<janelas::CargaDoJogo> carga(const std::string& rotulo) override { return janelas::carga_do_jogo(rotulo); }
  Resultado<void> carregar(const std::string& rotulo, const std::string& endereco) override {
    return janelas::carregar_uri(rotulo, endereco);
  }
  // Wrapped the same way as the script in avaliar.
  void inserir_texto(const std::string& rotulo, std::string texto, std::function<void(bool)> ao_concluir) override {
    janelas::inserir_texto(rotulo, TextoSecreto(std::move(texto)).soltar(), std::move(ao_concluir));
  }
  void limpar_dados(const std::string& rotulo, std::function<void(bool)> ao_concluir) override {
    janelas::limpar_dados_navegacao(rotulo, std::move(ao_concluir));
  }
};

}  // namespace

// A function-local static is built on the first call, with initialization the language makes
// thread-safe, and lives until the program ends; every caller shares it.
VistaJogo& vista_jogo_real() {
  static VistaJogoJanelas real;
  return real;
}

VistaJogo& vista_jogo(const EstadoApp& app) {
  // The atomic pointer is read once, so a change made meanwhile affects only later calls; null
  // means no other VistaJogo was set.
  VistaJogo* v = app.entorno.vista.load();
  return v ? *v : vista_jogo_real();
}

}  // namespace velk
