#pragma once
// Player names and the per-opponent daily duel count kept in the profile record.
#include <cstdint>
#include <string>
#include <string_view>

#include "modelo/dados.hpp"

namespace velk {

inline constexpr std::uint32_t MAX_DUELOS_POR_ADVERSARIO = 3;

// The part before the first "<", trimmed of Unicode white space, fully lower-cased: names that
// differ only so name the same player.
std::string normalizar_nome_jogador(std::string_view nome);

// Duels started today against the opponent; the map is not changed. The caller holds Dados' lock.
std::uint32_t duelos_hoje_contra(const Dados& dados, std::string_view nome, std::uint64_t agora_ms);
// Drops the entries of other days and counts one more duel today. The caller holds Dados' lock
// and saves.
void registrar_duelo_contra(Dados& dados, std::string_view nome, std::uint64_t agora_ms);

}  // namespace velk
