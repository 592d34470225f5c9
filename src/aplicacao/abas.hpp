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

// A profile record that cannot be read: the account's name, the file's path, the reader's text.
inline constexpr const char* TEXTO_PREFERENCIAS_ILEGIVEIS =
    "Não foi possível abrir a conta {}: o arquivo \"{}\" está danificado ou ilegível e não foi alterado. "
    "Motivo: {}";

// The tab's context, created at the first call: its profile folder made, its
// "preferencias.json" read (a file that cannot be read fails with TEXTO_PREFERENCIAS_ILEGIVEIS),
// its state pushed and its game view task started. Later calls return the same context and do
// nothing else.
Resultado<std::shared_ptr<ContextoAba>> preparar_aba(EstadoApp& app, std::string_view id);

// Why a tab that the register keeps open could not be prepared: its "preferencias.json" read
// again (only read) and its failure as preparar_aba gives it. Success for any other tab.
Resultado<void> conferir_preferencias_da_aba(EstadoApp& app, std::string_view id);

// Marks the tab open and active and saves the register (a save that fails changes nothing),
// prepares it, lays the views out and pushes its state. Earlier steps are not undone when a later
// one fails, and the views are laid out and the tabs pushed whatever the outcome: a tab that
// could not be prepared stays the active one, showing no game.
Resultado<void> selecionar_aba(EstadoApp& app, std::string_view id);

// The tabs record {ativa, abas: [{id, nome, aberta, legada, executando}]} in register order.
nlohmann::json listar_abas(EstadoApp& app);

// Stops the tab's tasks and waits for them (never on the main thread), closes its game view,
// drops its context, marks it closed in the register (the first tab still open becomes active
// when it was the active one) and saves, lays out and pushes.
Resultado<void> fechar_aba(EstadoApp& app, std::string_view id);

}  // namespace velk
