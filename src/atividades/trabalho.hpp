#pragma once
// Work at a character of the city while missions wait for energy: the start finds the city's
// work character among those on the main game page (once, then it is remembered per city),
// starts the work and checks that it runs; the stop quits it and collects the pay.
#include <optional>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// Opens the character `npc` on the main game page and waits up to 8 s for its work dialog: the
// reading that shows it; nothing when the character is not on the page (logged) or no work
// dialog showed in time.
Resultado<std::optional<LeituraPagina>> abrir_npc_trabalho(ContextoAba& aba, std::string_view npc);

// Closes the work dialog: "Close", else "Back", else a move to the duels page.
Resultado<void> fechar_janela_trabalho(ContextoAba& aba);

// No new start for 30 minutes, saved; then `mensagem` with a log line. A failed save is
// returned and nothing is shown.
Resultado<void> adiar_trabalho(ContextoAba& aba, std::string_view mensagem);

// Starts the work with the run's options; `energia_alvo` is the energy at which it should end,
// 0 for the turn of the game day.
Resultado<void> iniciar_trabalho(ContextoAba& aba, const Opcoes& opcoes, double energia_alvo);

// Ends the work: at most two attempts at quitting at the city's work character, each pay
// summary acknowledged; then the account is free in the records, whatever the page showed, and
// the missions are due at once.
Resultado<void> encerrar_trabalho(ContextoAba& aba, const Opcoes& opcoes);

}  // namespace velk
