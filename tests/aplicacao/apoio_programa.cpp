/*
 * Builds the whole program once per process: private folders and the local update server through
 * the environment, the window loop on a detached thread, and the application state set up on the
 * main window thread.
 */
#include "aplicacao/apoio_programa.hpp"

#include <stdlib.h>

#include <future>
#include <thread>

#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/partida.hpp"
#include "aplicacao/recursos.hpp"
#include "plataforma/janelas.hpp"

namespace velk::teste {

namespace j = janelas;

Programa::Programa() {
  ::setenv("XDG_DATA_HOME", (pasta.caminho() / "xdg").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (pasta.caminho() / "config").c_str(), 1);
  ::setenv("BRASK_SERVIDOR", atualizacoes.origem().c_str(), 1);
  std::promise<bool> pronto;
  std::thread([&pronto] {
    auto r = j::iniciar();
    pronto.set_value(r.has_value());
    if (r) j::executar_laco();
  }).detach();
  // When the window layer cannot start, contexto and app stay null.
  if (!pronto.get_future().get()) return;
  contexto = std::make_unique<ContextoApp>(montar_contexto_app(recursos_embutidos()));
  auto r = j::no_principal([&]() -> Resultado<std::shared_ptr<EstadoApp>> {
    return configurar_app(*contexto, {dados(), pasta.caminho() / "legada", "http://127.0.0.1:9", false});
  });
  if (r) app = *r;
}

Programa& programa() {
  // Allocated and never deleted, so its destructor never runs at process exit.
  static Programa* p = new Programa();
  return *p;
}

bool pagina_pronta(std::string_view rotulo, std::string_view pagina, std::chrono::milliseconds limite) {
  std::string esperado = "\"velk://app/" + std::string(pagina) + " complete\"";
  return esperar_que(
      [&] { return avaliar_em(rotulo, "location.href.replace(/#.*/, '') + ' ' + document.readyState") == esperado; },
      limite);
}

}  // namespace velk::teste
