/*
 * Decides whether a host-command call may run. The caller's address must be exactly the program's
 * own origin, its view one of the three panel labels, and the call from the top frame. The mini
 * window is further limited to the rows marked for it.
 */
#include "aplicacao/portao.hpp"

#include <algorithm>

namespace velk {

bool endereco_proprio(std::string_view uri) {
  if (!uri.starts_with(ORIGEM_PROPRIA)) return false;
  std::string_view resto = uri.substr(ORIGEM_PROPRIA.size());
  return resto.empty() || resto.front() == '/' || resto.front() == '?' || resto.front() == '#';
}

Resultado<void> verificar_origem(std::string_view rotulo, std::string_view uri, bool quadro_principal) {
  // The view's address alone does not tell a frame inside the page from the page: the token does.
  if (std::ranges::find(ROTULOS_COM_COMANDO, rotulo) == ROTULOS_COM_COMANDO.end() || !endereco_proprio(uri) ||
      !quadro_principal)
    return falha("Origem inválida.");
  return {};
}

Resultado<void> verificar_chamada(const TabelaComandos& tabela, std::string_view rotulo, std::string_view uri,
                                  bool quadro_principal, std::string_view nome) {
  if (auto ok = verificar_origem(rotulo, uri, quadro_principal); !ok) return ok;
  // Only the "mini" label is checked against the row. Other views pass this gate even with a name
  // that has no row.
  if (const ComandoHost* linha = tabela.achar(nome); rotulo == "mini" && (!linha || !linha->do_mini))
    return falha("Comando não disponível no mini painel.");
  return {};
}

}  // namespace velk
