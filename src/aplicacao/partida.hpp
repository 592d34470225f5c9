#pragma once
// What runs once the event loop is ready: the setup step that builds the application state and
// the main window with the docked panel, and the start-up task that reopens the saved tabs.
#include <functional>
#include <memory>

#include "aplicacao/contexto_app.hpp"
#include "aplicacao/estado_app.hpp"
#include "comum/erro.hpp"

namespace velk {

using Verificacao = std::function<void(EstadoApp&)>;

// Runs on the main thread. A failure stops the start (exit status 101). `verificacao` is the
// verification driver, run by the start-up task in the verification mode.
Resultado<std::shared_ptr<EstadoApp>> configurar_app(const ContextoApp& contexto, ParametrosDeInicio parametros,
                                                     Verificacao verificacao = {});

// The start-up task (on the application's tasks): selects the remembered active tab (a failure,
// such as a save of "abas.json" that fails, is told on standard error and in that tab's status and
// log, and the tab still opens when it can), detaches the panel when it was saved so, prepares the
// other open tabs, and in the verification mode runs `verificacao` and waits for it.
void tarefa_inicial(EstadoApp& app, bool painel_solto, const Verificacao& verificacao);

}  // namespace velk
