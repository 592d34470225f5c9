#pragma once
// File work shared by the program: private folders, appending, and the system's error text.
#include <filesystem>
#include <string_view>

#include "comum/erro.hpp"

namespace velk::arquivo {

// The system's text for an errno value, as every file error of the program reads.
Erro erro_do_sistema(int codigo);

// Creates the folder and every missing one above it, readable by the user alone.
Resultado<void> criar_pastas_privadas(const std::filesystem::path& pasta);

// Writes the whole text to the open file, retrying short and interrupted writes.
Resultado<void> escrever_tudo(int fd, std::string_view texto);

// Appends the text to the file, creating it (0600) when missing; the folder must exist.
Resultado<void> acrescentar(const std::filesystem::path& arquivo, std::string_view texto);

}  // namespace velk::arquivo
