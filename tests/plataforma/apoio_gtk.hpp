#pragma once
// The panel context of the platform tests, on top of the shared support for views.
#include <map>
#include <string>

#include "apoio/janelas.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "plataforma/janelas.hpp"

namespace velk::teste {

// The panel context of the process, configured once with the assets below (path -> page text,
// typed by extension) and a host command handler that calls `tratador_de_teste()` when it is set
// (else refuses with "sem tratador").
inline constexpr const char* politica_de_teste =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";
std::map<std::string, std::string>& recursos_de_teste();
janelas::TratadorComando& tratador_de_teste();
void garantir_paineis();

}  // namespace velk::teste
