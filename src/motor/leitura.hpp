#pragma once
// The members of a page reading (and of the objects inside it) as the engine tests them: a
// member counts as true only when it is the JSON value true, as present when it exists and is
// not null; a text member that holds anything else counts as the empty text.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velk {

// The member, null included; nullptr when `objeto` is no object or lacks it.
const nlohmann::json* membro(const nlohmann::json& objeto, std::string_view chave);
// The member when it is there and not null.
const nlohmann::json* presente(const nlohmann::json& objeto, std::string_view chave);
// The member, or null when `objeto` is no object or lacks it.
const nlohmann::json& valor_de(const nlohmann::json& objeto, std::string_view chave);
bool verdadeiro(const nlohmann::json& objeto, std::string_view chave);
std::string_view texto_de(const nlohmann::json& objeto, std::string_view chave);
// A whole non-negative JSON number (16, never "16" or 16.5).
std::optional<std::uint64_t> inteiro_nao_negativo(const nlohmann::json& valor);

}  // namespace velk
