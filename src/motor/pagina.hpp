#pragma once
// Each open tab's page task and the readings that fill the tab's run state from its page. The
// task watches the page for the tab's whole life: it tells when the freshly opened page is ready
// (which ends the tab's "being prepared" state), logs in by itself when the page lands on the
// login page and the account asks for it, and while no run goes on refreshes the top bar about
// every 15 s, so that the panel shows an idle account's energy and money.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/erro.hpp"

namespace velk {

using namespace std::chrono_literals;

inline constexpr const char* TEXTO_TOPO_DO_JOGO = "Topo do jogo: {}";
inline constexpr const char* TEXTO_OURO_NAO_RECONHECIDO = "Ouro/rank não reconhecidos no topo: {}";
inline constexpr const char* TEXTO_BALAO_NAO_APARECEU =
    "XP: o balão do perfil não apareceu; o XP ganho fica só com as missões. Topo: {}";
// The browser's cause, then the delay in seconds.
inline constexpr const char* TEXTO_PAGINA_NAO_CARREGOU =
    "Não foi possível carregar a página do jogo: {}. Nova tentativa em {} s.";
inline constexpr const char* TEXTO_PAGINA_CARREGANDO_DE_NOVO =
    "Não foi possível carregar a página do jogo: {}. Carregando de novo…";
// What a run meets on a failed load, with its cause: a temporary failure, so the page is reloaded.
inline constexpr const char* TEXTO_CARGA_FALHOU = "A página não terminou de carregar: {}.";

inline constexpr std::chrono::milliseconds PAUSA_DA_VIGIA = 1500ms;
inline constexpr std::chrono::milliseconds PAUSA_DA_PAGINA_ABRINDO = 150ms;
inline constexpr std::uint64_t INTERVALO_DA_LEITURA_OCIOSA_MS = 15000;
inline constexpr std::uint64_t INTERVALO_DO_PERFIL_MS = 120000;
inline constexpr std::uint64_t LIMITE_DO_BALAO_MS = 5000;
// A frame counter that stood still this long: the page is no longer painted.
inline constexpr std::uint64_t QUADROS_PARADOS_MS = 3000;
// An idle tab's page that stands on a failed load is loaded again after these delays, each
// counted from a failure; the last one repeats. A load under way is waited for, never cut. A
// document that commits starts them over.
inline constexpr std::array<std::chrono::seconds, 5> ESPERAS_APOS_FALHA_DE_CARGA{5s, 15s, 30s, 60s, 120s};

// The page task of an open tab, on the calling thread, until the tab is closed or `parada` asks
// it to stop. It never ends on an error. While no run goes on and the page stands on a failed
// load, the first one or any later one (no answer from the game's address, no network, the game's
// server answering with an error, the page's process ending), it says so in the status text, with
// a log line for the first failure and for each new cause, reads nothing of the page, and reloads
// the view after each delay above, once no load is under way; once a document commits, the status
// text is what it was before and the page is read again as usual.
void vigiar_pagina(ContextoAba& aba, std::stop_token parada);

// The page library's reading of the game page ("lerPagina").
Resultado<LeituraPagina> ler_pagina(ContextoAba& aba);

// A reading of the game page as the view's loads leave it, asked after the reading was taken: a
// document that commits is known to the window layer before any script runs in it. The reading
// itself when the view's last top-frame load brought a document. When that load failed (no
// answer, or the server's error page), the temporary failure TEXTO_CARGA_FALHOU, so that a run's
// retry policy reloads the page instead of playing on an error page; while another load is under
// way after it, a reading of a page still loading ({"caminho", "carregando": true}), so that it
// is waited for.
Resultado<LeituraPagina> conferir_carga(ContextoAba& aba, LeituraPagina leitura);

// Copies the top-bar values of a reading (energy, maximum energy, money, level, gold, rank) into
// the tab's run state and pushes the tab's state when they changed. An unreadable energy changes
// nothing; a missing money, level, gold or rank keeps the last one, while the maximum energy
// always follows the reading. The first top bar of a run is logged once.
void atualizar_topo(ContextoAba& aba, const LeituraPagina& leitura);

// Opens the profile balloon (hovering the portrait through the guard) and keeps its experience
// and level; a balloon that does not appear within 5 s is logged once per run and tolerated.
Resultado<void> ler_topo_e_perfil(ContextoAba& aba);

// Whether the page is still being painted: its frame counter moved within the last 3 s (always
// true in the verification mode, and for a reading without a counter).
bool pagina_viva(ContextoAba& aba, const LeituraPagina& leitura);

}  // namespace velk
