#pragma once
// Survival: entering a free round from the duel lobby (or from the Survival screen already
// open), paying for it only out of the daily energy budget that missions share, attacking,
// following the round to its counted result, and the failure ceiling that holds Survival back
// after too many lost rounds. Survival never pays gold and never buys energy.
//
// An attack is booked (energy, pending round) and saved before it is sent, and taken back only
// when it certainly was not sent ("retomar-nao-enviada"); a round that may have been attacked
// is never attacked again by itself: the next step follows it when its fight is still on
// screen, or lets it go.
#include <cstdint>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// The Survival step of the engine cycle, with the run's options: resumes or lets go of a
// pending round, checks the ceiling, enters, checks cost, budget and energy, books and attacks,
// then follows the round. An entry not possible now is tried again later from the main page.
Resultado<void> executar_survival(ContextoAba& aba, const Opcoes& opcoes);

// Follows the round on the fight page: skips the animation, confirms the result with "Okay",
// counts the round once the fight page closes and decides whether the sequence goes on.
Resultado<void> acompanhar_luta_survival(ContextoAba& aba, const Opcoes& opcoes);

// True when the failure ceiling holds Survival back now: it waits for the game's Survival reset
// (`retomarSurvival`) or switches Survival off for the run. A reset that came zeroes the
// failures and answers false.
Resultado<bool> conferir_teto_falhas_survival(ContextoAba& aba, const Opcoes& opcoes);

// No Survival try before `atraso_ms` from now, saved; then the message and the main page.
Resultado<void> reagendar_survival(ContextoAba& aba, std::uint64_t atraso_ms, std::string_view mensagem);

// The first reading that shows the Survival screen with an attack cost, within `limite_ms`.
Resultado<LeituraPagina> aguardar_etapa_survival(ContextoAba& aba, std::uint64_t limite_ms);

}  // namespace velk
