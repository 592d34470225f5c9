#include "aplicacao/portao.hpp"

#include <algorithm>

namespace velk {

bool endereco_proprio(std::string_view uri) {
  if (!uri.starts_with(ORIGEM_PROPRIA)) return false;
  std::string_view resto = uri.substr(ORIGEM_PROPRIA.size());
  return resto.empty() || resto.front() == '/' || resto.front() == '?' || resto.front() == '#';
}

Resultado<void> verificar_chamada(std::string_view rotulo, std::string_view uri, std::string_view nome) {
  if (std::ranges::find(ROTULOS_COM_COMANDO, rotulo) == ROTULOS_COM_COMANDO.end() || !endereco_proprio(uri))
    return falha("Origem inválida.");
  if (rotulo == "mini" && std::ranges::find(COMANDOS_DO_MINI, nome) == COMANDOS_DO_MINI.end())
    return falha("Comando não disponível no mini painel.");
  return {};
}

}  // namespace velk
