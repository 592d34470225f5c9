#pragma once
// The mock game page of the verification mode, embedded at build time from pagina_teste.html.
#include <string_view>

namespace velk {

// The page as embedded, with its placeholder "/*CONFIG_TESTE*/" for the five test constants.
std::string_view pagina_teste();

}  // namespace velk
