#pragma once
// The moves that every verification scenario is made of: log a tab into the mock game, send a
// per-tab command as the panel does, wait for a tab's page or for its automation to stop, run a
// script in one of the program's own windows, read a counter of the mock page, and condense a
// tab's log for a failure message. Every wait sleeps through the run's `Prazo` and holds no lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/dados.hpp"
#include "verificacao/prazo.hpp"

namespace velk {

// The mock game's account: any user name logs in with this password.
inline constexpr const char* SENHA_DE_TESTE = "chave-simulada-prova";

inline constexpr const char* TEXTO_LOGIN_NAO_CONCLUIU = "Login nativo não concluiu.";
inline constexpr const char* TEXTO_PAGINA_NAO_ABRIU = "A página de teste não terminou de abrir.";
inline constexpr const char* TEXTO_AUTOMACAO_EXCEDEU = "A automação excedeu o prazo: {}";
inline constexpr const char* TEXTO_PAINEL_INDISPONIVEL = "Painel indisponível";
inline constexpr const char* TEXTO_TEMPO_DO_SCRIPT = "deadline has elapsed";

// Sends the per-tab sub-command through the host command, as the panel "painel" sends it for
// the tab; a refusal that begins with "Aguarde" is sent again every 80 ms for 10 s.
Resultado<nlohmann::json> enviar_comando_aba(ContextoAba& aba, std::string_view nome, const nlohmann::json& dados,
                                             Prazo& prazo);

// Saves the test account under `usuario` with the automatic login, logs in, and checks that the
// game view is on "/game/godfather".
Resultado<void> entrar_conta_ficticia(ContextoAba& aba, std::string_view usuario, Prazo& prazo);

// Waits, at most 20 s, until the tab's page has arrived and nothing uses the tab.
Resultado<void> esperar_pagina_teste(ContextoAba& aba, Prazo& prazo);

// Waits, at most 30 s, until the tab's engine loop has ended; past that it clears the run flag
// and fails with the tab's status text.
Resultado<void> esperar_automacao_parar(ContextoAba& aba, Prazo& prazo);

// Runs an activity step of the tab outside the engine loop under a time limit of its own: past
// `limite` the tab's run flag is cleared, so the step stops at its next check, and the outcome is
// the failure "deadline has elapsed" in place of the step's. Otherwise the step's own outcome.
Resultado<Resultado<void>> executar_passo_sob_limite(ContextoAba& aba, std::chrono::milliseconds limite,
                                                     const std::function<Resultado<void>()>& passo);

// Runs `script` in the view "painel", "controle" or "mini" and gives its answer (null when the
// script threw or gave nothing); 5 s at most.
Resultado<nlohmann::json> executar_script_janela(std::string_view rotulo, std::string script);

// The mock page's sessionStorage counter `chave`; 0 when it cannot be read or is not a
// non-negative whole number.
std::uint64_t ler_contador_sessao(ContextoAba& aba, std::string_view chave);

// The 14 newest lines of a tab state's "registro", joined by " | "; nothing when it is not an
// array.
std::optional<std::string> resumir_registro(const nlohmann::json* registro);

// The work character found for "nova-york", if any.
std::optional<std::string> npc_salvo_de_nova_york(const Dados& dados);

}  // namespace velk
