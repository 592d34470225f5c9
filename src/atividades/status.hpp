#pragma once
// The pure rules of the Status purchases: how the page shows an attribute's value, and taking a
// counted purchase back. When a point is due (deve_comprar_status) is a rule of the profile record,
// which the engine cycle asks too.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "modelo/dados.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// The valor of the key's entry in the page's attributes object when it is a whole JSON number
// of 0 or more; a fraction (even 3.0), a negative number, null, a text or a missing entry is none.
std::optional<std::uint64_t> valor_atributo(const nlohmann::json& atributos, std::string_view chave);

// One point less for the key in statusPorAtributo, never below 0; an absent key stays absent.
void desfazer_compra_status(Progresso& progresso, std::string_view chave);

}  // namespace velk
