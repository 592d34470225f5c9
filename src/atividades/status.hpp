#pragma once
// The pure rules of the Status purchases: when a point is due, how the page shows an
// attribute's value, and taking a counted purchase back.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "modelo/dados.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// True when the mode is on, proximoStatus has come, maxStatus is not reached, the queue still
// has an attribute to buy and the cash was read and covers the price.
bool deve_comprar_status(const Opcoes& opcoes, const Progresso& progresso, std::optional<double> dinheiro,
                         std::uint64_t agora_ms);

// The valor of the key's entry in the page's attributes object when it is a whole JSON number
// of 0 or more; a fraction (even 3.0), a negative number, null, a text or a missing entry is none.
std::optional<std::uint64_t> valor_atributo(const nlohmann::json& atributos, std::string_view chave);

// One point less for the key in statusPorAtributo, never below 0; an absent key stays absent.
void desfazer_compra_status(Progresso& progresso, std::string_view chave);

}  // namespace velk
