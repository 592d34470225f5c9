#pragma once
// The application record that the shell starts with: who the program is, the policy of its
// embedded pages, its window icon and its asset table.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comum/erro.hpp"

#include "aplicacao/recursos.hpp"

namespace velk {

struct Versao {
  int maior = 0;
  int menor = 0;
  int correcao = 0;
};

// Informational only.
struct InfoPacote {
  std::string nome;
  Versao versao;
  std::vector<std::string> autores;
  std::string descricao;
  std::string nome_pacote;
};

struct ContextoApp {
  std::string nome_produto;   // also the main window's title
  std::string versao;
  std::string identificador;  // the per-user folders of the panel views derive from it
  // Sent as the Content-Security-Policy header with every embedded page.
  std::string politica_conteudo;
  InfoPacote pacote;
  // The 256-pixel "/logo.png" of the table, for the window icon; nothing when the table has no
  // logo, which costs the icon but not the start.
  std::optional<std::vector<unsigned char>> icone_png;
  RecursosEmbutidos recursos;
};

// Built once at start-up, before any window exists; takes the asset table over.
ContextoApp montar_contexto_app(RecursosEmbutidos recursos);

// Runs `montar` on a thread of its own with an 8 MiB stack (the record holds the whole asset
// table) and waits for it. An error when that thread cannot be started or `montar` throws: the
// start then stops with a line on standard error instead of aborting.
Resultado<std::unique_ptr<ContextoApp>> montar_em_pilha_grande(const std::function<ContextoApp()>& montar);

}  // namespace velk
