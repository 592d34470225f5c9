#pragma once
// Removing a closed tab from the register for good, keeping or deleting its profile folder.
#include <string>
#include <string_view>

#include "comum/erro.hpp"

namespace velk {

class EstadoApp;

// Returns the outcome sentence for the user; refusals and a failed register save are errors.
Resultado<std::string> desvincular_aba(EstadoApp& app, std::string_view id, bool apagar);

}  // namespace velk
