#pragma once
// Everything the automation tells the user about a tab: the status text, the run log (in
// memory and in the profile's "missoes.log"), the events pushed into the panel pages, and the
// per-tab summary of the mini window.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "comum/erro.hpp"
#include "modelo/registro.hpp"

namespace velk {

inline constexpr std::size_t LINHAS_DO_REGISTRO = 80;
inline constexpr const char* ARQUIVO_DO_REGISTRO = "missoes.log";

// Replaces the tab's status text; with `com_registro` also logs the message (memory and file).
// Then, unless the tab was closed, pushes "estado" when it is the active tab and "abas". A
// file that cannot be opened or written is returned; the texts in memory stay changed and
// nothing is pushed. The caller holds no lock of the tab.
Resultado<void> registrar_mensagem(ContextoAba& aba, std::string_view mensagem, bool com_registro);

// Pushes the tab's state as registrar_mensagem does ("estado" when it is the active tab, and
// "abas"), leaving its status text and log alone; nothing once the tab is closed. For readings
// that changed what the panel shows.
void publicar_aba(ContextoAba& aba);

// Logs the message as registrar_mensagem does, leaving the status text and the panel alone.
Resultado<void> anotar_no_registro(ContextoAba& aba, std::string_view mensagem);

// Keeps the newest lines (the first ones).
void limitar_registro(std::vector<std::string>& registro);

// Post and forget: window.__receber?.(name, data) in each panel view that exists.
void emitir_evento(EstadoApp& app, std::string_view nome, const nlohmann::json& valor);

// "preferencias" and "estado" when the tab is the active one and has a context; "abas" always.
void enviar_estado_da_aba(EstadoApp& app, std::string_view id);

// The reply of "resumo": one item per tab marked open, in register order. An item without a
// context whose "preferencias.json" cannot be read also carries "erro", the reason.
nlohmann::json resumir_abas(EstadoApp& app);
// One item: id, nome and estado (null without a context). The caller holds the tab-map lock.
nlohmann::json resumir_aba(const Aba& aba, const std::shared_ptr<ContextoAba>& contexto);

}  // namespace velk
