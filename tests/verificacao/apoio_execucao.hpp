#pragma once
// The built program run as a user runs it, in a private home with nothing else set up: its exit
// status, how long it took, and what it wrote to standard output and error.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "comum/erro.hpp"

namespace velk::teste {

struct Execucao {
  int status = -1;  // -1: still running at the limit (then killed)
  std::chrono::milliseconds duracao{};
  std::string saida;
  std::string erro;
};

// `ambiente`: further "NAME=value" entries of the program's environment.
Execucao executar_programa(const std::string& programa, const std::vector<std::string>& argumentos,
                           std::chrono::milliseconds limite, const std::vector<std::string>& ambiente = {});

std::string ler_texto(const std::filesystem::path& arquivo);

// Gives the verification root's older-edition folder "dados-teste" a saved login whose password,
// sealed the way the older edition sealed it under the runs' key "chave-teste", is `senha`. A
// login already there that opens to `senha` is kept, so that runs side by side never see the
// folder half written; the preparation itself runs under a file lock.
Resultado<void> preparar_login_legado(const std::filesystem::path& raiz, std::string_view senha);

}  // namespace velk::teste
