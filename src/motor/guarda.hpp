#pragma once
// The page guard and navigation: nothing the engine does on the game page starts from an
// unchecked page. The guard reads the page, checks that the run is still wanted and that the
// account is logged in, waits while the page loads, clears what stands in the way (notices, a
// police encounter, a page outside the game's main areas) and only then hands back the reading.
// When it had to act on the page itself it answers "retomar" instead: the page under the caller
// changed, and the engine loop plans a new cycle.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/erro.hpp"

namespace velk {

using namespace std::chrono_literals;

inline constexpr const char* TEXTO_RETOMAR = "retomar";
inline constexpr const char* TEXTO_ENTRE_OU_CONFIGURE = "Entre na conta ou configure o login automático.";
inline constexpr const char* TEXTO_ERRO_DO_JOGO = "O jogo apresentou um erro. Recarregue a página.";
inline constexpr const char* TEXTO_RESOLVA_A_VERIFICACAO = "Resolva a verificação no jogo.";
inline constexpr const char* TEXTO_ENTRE_ANTES_DE_INICIAR = "Entre na conta antes de iniciar.";
inline constexpr const char* TEXTO_NAO_ESTABILIZOU = "A página não estabilizou após as notificações.";
inline constexpr const char* TEXTO_CARREGAMENTO_LONGO = "A página não terminou de carregar em 30 segundos.";
inline constexpr const char* TEXTO_RESOLVENDO_POLICIA = "Resolvendo encontro policial…";
inline constexpr const char* TEXTO_POLICIA_SEM_FIM = "O encontro policial não terminou em 90 segundos.";
inline constexpr const char* TEXTO_ETAPA_EM =
    "O jogo não confirmou a etapa em {} s. Tela: {}; entrada Survival: {}; custo Survival: {}; candidato: {}; "
    "comparação: {}; Skip: {}; Okay: {}.";
inline constexpr const char* TEXTO_ENDERECO_INVALIDO = "Endereço inválido: {}";

// Passes of the guard that found no loading page: the 40th without a clean page fails.
inline constexpr unsigned PASSES_DA_GUARDA = 40;
inline constexpr std::uint64_t LIMITE_DE_CARREGAMENTO_MS = 30000;
inline constexpr std::uint64_t LIMITE_DA_POLICIA_MS = 90000;
inline constexpr std::uint64_t LIMITE_DA_NAVEGACAO_MS = 15000;

// One reading of the page with the run and login checks: "interrompido" when the run is no
// longer wanted; a loading page as it is; on the login page the automatic login, then a fresh
// reading; the game's error page, a captcha and a page outside "/game/" as errors. Keeps the
// top-bar values and the equipped foods of the tab.
Resultado<LeituraPagina> conferir_sessao(ContextoAba& aba);

// Repeats conferir_sessao until the page is loaded, shows no notice and no police page, and lies
// in an accepted area ("/game/godfather…", "/game/duel…", or "/game/character" exactly while
// `passoPersonagem` is set); "retomar" when it acted on the page meanwhile.
Resultado<LeituraPagina> garantir_pagina(ContextoAba& aba);

// One page action after the guard. A guard that acted gives "retomar-nao-enviada" (nothing was
// clicked); so does a mission character asked for while a mission runs (the drinks characters
// of every city may still be opened).
Resultado<void> acao_guardada(ContextoAba& aba, std::string_view tipo, const nlohmann::json& valor);

// Goes to the game's `caminho` by one of the page's own links, or by loading it, and waits at
// most 15 s (through the guard) for a reading that shows it; trailing "/" do not count.
Resultado<LeituraPagina> ir_para(ContextoAba& aba, std::string_view caminho);

// The step wait: the first reading of the guard for which `condicao` holds, polled every 250 ms
// (80 ms in the verification mode); after `prazo_ms` the step-confirmation time-out below,
// filled from the last reading taken.
Resultado<LeituraPagina> esperar_etapa(ContextoAba& aba, std::uint64_t prazo_ms,
                                       const std::function<bool(const LeituraPagina&)>& condicao);

// The step-confirmation time-out: "O jogo não confirmou a etapa em {} s. Tela: …", filled from
// the last reading taken (nullptr: none, and the screen reads "carregando").
std::string texto_etapa_nao_confirmada(std::uint64_t segundos, const LeituraPagina* ultima);

// The base address followed by `caminho`; "Endereço inválido: {}" when the result does not lie
// on the game's origin.
Resultado<std::string> endereco_no_jogo(const EstadoApp& app, std::string_view caminho);
// The path that the tab's game view shows now.
Resultado<std::string> caminho_da_vista(ContextoAba& aba);
// Loads the game's `caminho` in the tab's game view.
Resultado<void> carregar_no_jogo(ContextoAba& aba, std::string_view caminho);

// `caminho` without any trailing "/".
std::string_view sem_barras_finais(std::string_view caminho);

}  // namespace velk
