#pragma once
// Named option presets, shared by every tab, in "configuracoes.json" of the data folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "modelo/json.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

inline constexpr std::size_t MAX_CONFIGURACOES = 50;

struct ConfiguracaoSalva {
  std::string nome;
  Opcoes opcoes;

  bool operator==(const ConfiguracaoSalva&) const = default;
  static const json::Descritor<ConfiguracaoSalva>& descritor();
};

// Nothing is cached: every operation reads the file anew. A missing file is an empty list.
Resultado<std::vector<ConfiguracaoSalva>> carregar_configuracoes(const std::filesystem::path& pasta_dados);
Resultado<void> gravar_configuracoes(const std::filesystem::path& caminho, const std::vector<ConfiguracaoSalva>& lista);
// Adds or replaces (names compared without letter case); returns the whole sorted list.
Resultado<std::vector<ConfiguracaoSalva>> salvar_configuracao(const std::filesystem::path& pasta_dados,
                                                              std::string_view nome, Opcoes opcoes);
// Removes the presets named exactly so; returns what is left, in its order.
Resultado<std::vector<ConfiguracaoSalva>> excluir_configuracao(const std::filesystem::path& pasta_dados,
                                                               std::string_view nome);
nlohmann::json configuracoes_para_valor(const std::vector<ConfiguracaoSalva>& lista);
// By the full lower-case form of the names, byte by byte.
bool comparar_configuracoes(const ConfiguracaoSalva& a, const ConfiguracaoSalva& b);
void ordenar_configuracoes(std::vector<ConfiguracaoSalva>& lista);

}  // namespace velk
