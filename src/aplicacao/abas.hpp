#pragma once
// The four operations on tabs: prepare (create the tab's context once), select, list, close.
// Lock order on every path: the Registro lock, the tab-map lock, a tab's Dados, its
// SituacaoAba; window work and event pushes happen with no lock held, except the pushes of
// enviar_estado_da_aba.
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "comum/erro.hpp"

namespace velk {

// The tab's context, created at the first call: its profile folder made, its
// "preferencias.json" read, its state pushed and its game view task started. Later calls
// return the same context and do nothing else.
Resultado<std::shared_ptr<ContextoAba>> preparar_aba(EstadoApp& app, std::string_view id);

// Marks the tab open and active and saves the register, prepares it, lays the views out and
// pushes its state. Earlier steps are not undone when a later one fails.
Resultado<void> selecionar_aba(EstadoApp& app, std::string_view id);

// The tabs record {ativa, abas: [{id, nome, aberta, legada, executando}]} in register order.
nlohmann::json listar_abas(EstadoApp& app);

// Stops the tab's tasks and waits for them (never on the main thread), closes its game view,
// drops its context, marks it closed in the register (the first tab still open becomes active
// when it was the active one) and saves, lays out and pushes.
Resultado<void> fechar_aba(EstadoApp& app, std::string_view id);

}  // namespace velk
