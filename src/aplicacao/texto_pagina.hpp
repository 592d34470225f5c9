#pragma once
// Reading what the game page shows as text: numbers with or without thousands separators, the
// free-attempt countdown, lists of texts and the top-bar resources of a page reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"

namespace velk {

// The snapshot that the page library's lerPagina returns: a JSON object.
using LeituraPagina = nlohmann::json;

// A number that the page sent as text. With `milhares` every "." and "," is a thousands
// separator and dropped; without it "," is a decimal comma. Only JSON strings are read.
Resultado<double> ler_numero(const nlohmann::json& valor, bool milhares);

// The countdown after "Free of charge in:" (m:ss or h:mm:ss), in milliseconds.
std::optional<std::uint64_t> segundos_ate_gratis(std::string_view texto);

// The JSON strings among the items, in order.
std::vector<std::string> coletar_textos(const nlohmann::json::array_t& itens);
// The text items of an array; an empty list for any other value.
std::vector<std::string> lista_de_textos(const nlohmann::json& valor);

// The first name of `lista` that is not in `ignorar` and is in `procurar` (exact bytes).
std::optional<std::string> primeiro_presente_em(const std::vector<std::string>& lista,
                                                const std::vector<std::string>& ignorar,
                                                const std::vector<std::string>& procurar);

// The top-bar resource `nome` ("gold", "rank") of a reading, read with thousands separators.
std::optional<double> ler_recurso(const LeituraPagina& leitura, std::string_view nome);

}  // namespace velk
