#pragma once
// The file work of an open tab: its private profile folder and the append-only "missoes.log".
#include <filesystem>
#include <string_view>

#include "comum/erro.hpp"

namespace velk::arquivo {

// The system's text for an errno value, as every file error of the program reads.
Erro erro_do_sistema(int codigo);

// Creates the folder and every missing one above it, readable by the user alone.
Resultado<void> criar_pastas_privadas(const std::filesystem::path& pasta);

// Appends the text to the file, creating it (0600) when missing; the folder must exist.
Resultado<void> acrescentar(const std::filesystem::path& arquivo, std::string_view texto);

}  // namespace velk::arquivo
