#pragma once
// What the food, Status and work steps share: a change of the account's data saved under its
// lock, a next-run time set and then reported, a sleep that the verification mode shortens, and
// a step that works on the character page.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/dados.hpp"

namespace velk {

inline constexpr std::string_view CAMINHO_DO_PERSONAGEM = "/game/character";

// Changes the tab's Dados and saves the profile, both under its lock. A failed save is returned;
// the change stays in memory.
Resultado<void> mudar_dados(ContextoAba& aba, const std::function<void(Dados&)>& mudar);

// Sets the next-run time `campo` of the progress record to now + `atraso_ms` and saves; once the
// lock is released, reports `mensagem` (with a log line when asked). A failed save shows nothing.
Resultado<void> agendar_proximo(ContextoAba& aba, std::uint64_t Progresso::*campo, std::string_view mensagem,
                                std::uint64_t atraso_ms, bool com_registro);

// Waits `tempo` (at most 80 ms in the verification mode); a stop ends it early, and the next
// reading of the page guard answers it.
void dormir(ContextoAba& aba, std::chrono::milliseconds tempo);

// Runs `passo` with `passoPersonagem` set, so that the page guard keeps the tab on the character
// page, and clears it however the step ends. After a success the tab goes back to the main game
// page; after an error it stays where it is.
Resultado<void> no_personagem(ContextoAba& aba, const std::function<Resultado<void>()>& passo);

}  // namespace velk
