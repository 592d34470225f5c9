#pragma once
// The one gate every Opcoes passes before it is stored or drives a run: refuses what is out of
// range with a sentence for the user and brings the rest into one normal form.
#include <array>
#include <string_view>
#include <vector>

#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// In this order: classeDuelo is rewritten in it.
inline constexpr std::array<std::string_view, 3> CLASSES_DUELO{"bully", "tactician", "rogue"};
inline constexpr std::array<std::string_view, 3> MODOS_MISSAO{"xp", "cash", "rapida"};
inline constexpr std::array<std::string_view, 2> TIPOS_FALHAS_SURVIVAL{"consecutivas", "acumuladas"};

// On success the options are normalised in place; on failure they may be half normalised and
// the caller drops them. Validating normalised options again changes nothing.
Resultado<void> validar_opcoes(Opcoes& opcoes);

// The non-empty segments between commas, untrimmed, as views into the text.
std::vector<std::string_view> separar_lista(std::string_view texto);

}  // namespace velk
