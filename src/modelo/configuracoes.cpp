/*
 * Keeps the named option presets in "configuracoes.json". Every call reads the file anew, changes
 * the list and writes it whole. A single mutex makes each read-change-write of a save or delete
 * run alone. Names are trimmed and must be 1 to 40 characters; they are matched without letter
 * case when saving and exactly when deleting. A saved list is always written sorted by its
 * lower-case names.
 */
#include "modelo/configuracoes.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "comum/arquivos.hpp"
#include "comum/texto.hpp"
#include "modelo/validacao.hpp"

namespace velk {

namespace {

// Two overlapping saves would both write the one "configuracoes.json.tmp" and could move a
// mixture of the two into place; each read-change-write of the presets runs alone.
std::mutex trava_configuracoes;

std::filesystem::path caminho_das_configuracoes(const std::filesystem::path& pasta_dados) {
  return pasta_dados / "configuracoes.json";
}

}  // namespace

const json::Descritor<ConfiguracaoSalva>& ConfiguracaoSalva::descritor() {
  static const json::Descritor<ConfiguracaoSalva> d{
      "struct ConfiguracaoSalva",
      {json::campo<&ConfiguracaoSalva::nome>("nome", json::Presenca::obrigatorio),
       json::campo<&ConfiguracaoSalva::opcoes>("opcoes", json::Presenca::obrigatorio)}};
  return d;
}

Resultado<std::vector<ConfiguracaoSalva>> carregar_configuracoes(const std::filesystem::path& pasta_dados) {
  const std::filesystem::path caminho = caminho_das_configuracoes(pasta_dados);
  auto lido = json::ler_json<std::vector<ConfiguracaoSalva>>(caminho);
  // The page shows this where the list would be: it names the file.
  if (!lido) return std::unexpected(arquivo::erro_ao_ler(caminho, lido.error()));
  // A file that does not exist reads as an empty optional and becomes an empty list, not an error.
  return std::move(*lido).value_or(std::vector<ConfiguracaoSalva>{});
}

Resultado<void> gravar_configuracoes(const std::filesystem::path& caminho, const std::vector<ConfiguracaoSalva>& lista) {
  return json::gravar_json(caminho, lista);
}

bool comparar_configuracoes(const ConfiguracaoSalva& a, const ConfiguracaoSalva& b) {
  return minusculas(a.nome) < minusculas(b.nome);
}

void ordenar_configuracoes(std::vector<ConfiguracaoSalva>& lista) {
  // Stable, so names that compare equal keep the order they had in the file.
  std::ranges::stable_sort(lista, comparar_configuracoes);
}

Resultado<std::vector<ConfiguracaoSalva>> salvar_configuracao(const std::filesystem::path& pasta_dados,
                                                              std::string_view nome, Opcoes opcoes) {
  std::string aparado(aparar(nome));
  std::size_t tamanho = contar_caracteres(aparado);
  // The length is counted after trimming, so a name made only of spaces counts as 0 and is
  // refused.
  if (tamanho == 0 || tamanho > 40) return falha("Dê um nome de 1 a 40 letras para a configuração.");
  if (auto ok = validar_opcoes(opcoes); !ok) return std::unexpected(ok.error());

  // The lock is taken only after the name and options pass, so a refused request never waits on
  // it.
  std::lock_guard trava(trava_configuracoes);
  auto lista = carregar_configuracoes(pasta_dados);
  if (!lista) return lista;
  std::string chave = minusculas(aparado);
  auto existente = std::ranges::find_if(*lista, [&](const ConfiguracaoSalva& c) { return minusculas(c.nome) == chave; });
  // Replacing keeps one entry but takes the new spelling: saving "Farm" over "farm" stores "Farm".
  if (existente != lista->end()) {
    existente->nome = std::move(aparado);
    existente->opcoes = std::move(opcoes);
  } else {
    // The limit applies only when adding. Replacing an entry still works when the list holds
    // MAX_CONFIGURACOES.
    if (lista->size() >= MAX_CONFIGURACOES)
      return falha(fmt::format("Limite de {} configurações salvas. Exclua uma antes.", MAX_CONFIGURACOES));
    lista->push_back({std::move(aparado), std::move(opcoes)});
  }
  ordenar_configuracoes(*lista);
  // If the write fails, the error is returned and the changed list is dropped with it.
  VELK_TENTAR(gravar_configuracoes(caminho_das_configuracoes(pasta_dados), *lista));
  return lista;
}

Resultado<std::vector<ConfiguracaoSalva>> excluir_configuracao(const std::filesystem::path& pasta_dados,
                                                               std::string_view nome) {
  std::lock_guard trava(trava_configuracoes);
  auto lista = carregar_configuracoes(pasta_dados);
  if (!lista) return lista;
  // Exact, case-sensitive comparison. Every entry with that name goes; when none matches, nothing
  // is written.
  if (std::erase_if(*lista, [&](const ConfiguracaoSalva& c) { return c.nome == nome; }) == 0)
    return falha("Configuração não encontrada.");
  VELK_TENTAR(gravar_configuracoes(caminho_das_configuracoes(pasta_dados), *lista));
  return lista;
}

nlohmann::json configuracoes_para_valor(const std::vector<ConfiguracaoSalva>& lista) {
  nlohmann::json a = nlohmann::json::array();
  // Each preset becomes an object with "nome" and "opcoes", in the list's order.
  for (const auto& c : lista) a.push_back({{"nome", c.nome}, {"opcoes", opcoes_para_valor(c.opcoes)}});
  return a;
}

}  // namespace velk
