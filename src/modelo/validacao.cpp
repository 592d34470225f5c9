/*
 * Checks an Opcoes against fixed ranges and tables and rewrites it into one normal form.
 * validar_opcoes first rewrites classeDuelo, then checks the simple fields, the foods, the duel
 * bands and limits, trims alvoDuelo, fills or checks the four Status goals, sorts them into table
 * order, refuses repeated priorities and finally points statusAtributo at the head of the queue.
 * Each failure returns at once with a sentence for the user.
 */
#include "modelo/validacao.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "comum/texto.hpp"

namespace velk {

namespace {

constexpr std::uint64_t maximo_nivel = 10000000;
constexpr std::uint64_t maximo_quantidade = 10000000;

template <class Tabela, class Campo>
bool na_tabela(const Tabela& tabela, std::string_view valor, Campo campo) {
  return std::ranges::find(tabela, valor, campo) != tabela.end();
}

bool na_lista(const auto& lista, std::string_view valor) { return std::ranges::find(lista, valor) != lista.end(); }

// Finite, 0 to 100000 (a negative zero is zero) and at most two decimals.
bool limite_de_energia_valido(double v) {
  if (!std::isfinite(v) || v < 0 || v > 100000) return false;
  // 12.34 gives about 1234 within the tolerance and passes; 12.345 gives 1234.5, off by 0.5, and
  // fails. The tolerance absorbs binary rounding of decimal values.
  double centesimos = v * 100;
  return std::fabs(centesimos - std::round(centesimos)) <= 0.000001;
}

bool campos_simples_validos(const Opcoes& o) {
  // The uint32 fields cannot be negative, so only upper bounds are checked, apart from
  // maxRecompras, which must be 1 to 10.
  return na_tabela(CIDADES, o.cidade, &Cidade::id) && na_lista(MODOS_MISSAO, o.modo) &&
         limite_de_energia_valido(o.limiteEnergia) && o.maxRecompras >= 1 && o.maxRecompras <= 10 &&
         o.maxFalhasSurvival <= 100 && na_lista(TIPOS_FALHAS_SURVIVAL, o.tipoFalhasSurvival) &&
         na_tabela(ATRIBUTOS_STATUS, o.statusAtributo, &AtributoStatus::chave) && o.maxStatus <= 100000 &&
         contar_caracteres(o.alvoDuelo) <= 80 && o.vantagemMinima <= 99 &&
         std::ranges::all_of(std::array{o.diferencaNivel, o.abaixoMax, o.acimaMax, o.nivelMaximo, o.max_ataque,
                                        o.max_resistencia, o.max_sorte, o.max_tenacidade},
                             [](std::uint32_t n) { return n <= maximo_nivel; });
}

bool comidas_validas(const std::vector<std::string>& comidas) {
  // A sorted, deduplicated copy: if it is shorter than the list, some food was repeated.
  // ["pasta_1", "coffee_1", "pasta_1"] gives 2 distinct for 3 and fails; an empty list passes.
  std::vector<std::string> distintas = comidas;
  std::ranges::sort(distintas);
  distintas.erase(std::ranges::unique(distintas).begin(), distintas.end());
  return distintas.size() == comidas.size() && distintas.size() <= 3 &&
         std::ranges::all_of(distintas, [](const std::string& id) { return comida_por_id(id) != nullptr; });
}

std::size_t indice_do_atributo(std::string_view chave) {
  // A key not in the table gives 4, the table size, which would sort last.
  return static_cast<std::size_t>(std::ranges::find(ATRIBUTOS_STATUS, chave, &AtributoStatus::chave) -
                                  ATRIBUTOS_STATUS.begin());
}

// Exactly one goal per attribute, priorities up to 4 and quantities up to 10000000.
bool metas_validas(const std::vector<MetaStatus>& metas) {
  // Four goals with each key counted exactly once leaves no room for an unknown key.
  if (metas.size() != ATRIBUTOS_STATUS.size()) return false;
  for (const auto& a : ATRIBUTOS_STATUS)
    if (std::ranges::count(metas, a.chave, &MetaStatus::atributo) != 1) return false;
  return std::ranges::all_of(
      metas, [](const MetaStatus& m) { return m.prioridade <= 4 && m.quantidade <= maximo_quantidade; });
}

}  // namespace

std::vector<std::string_view> separar_lista(std::string_view texto) {
  std::vector<std::string_view> pecas;
  while (true) {
    auto virgula = texto.find(',');
    std::string_view peca = texto.substr(0, virgula);
    // Empty segments are dropped: ",bully,,rogue," gives "bully" and "rogue". Spaces are kept, so
    // " bully" later fails the class check.
    if (!peca.empty()) pecas.push_back(peca);
    if (virgula == std::string_view::npos) return pecas;
    texto.remove_prefix(virgula + 1);
  }
}

Resultado<void> validar_opcoes(Opcoes& o) {
  // Duel classes: every one known, then rewritten in table order; all three is "every class".
  auto pecas = separar_lista(o.classeDuelo);
  // One unknown class refuses the whole option.
  if (!std::ranges::all_of(pecas, [](std::string_view p) { return na_lista(CLASSES_DUELO, p); }))
    return falha("Confira as classes escolhidas para os duelos.");
  std::string classes;
  std::size_t escolhidas = 0;
  for (std::string_view c : CLASSES_DUELO) {
    // Walking the table, not the pieces, gives table order and drops repeats: "rogue,bully,rogue"
    // becomes "bully,rogue".
    if (!na_lista(pecas, c)) continue;
    if (!classes.empty()) classes += ',';
    classes += c;
    ++escolhidas;
  }
  // All three, like an empty list, becomes the empty string, so a second validation gives the same
  // text.
  o.classeDuelo = escolhidas == CLASSES_DUELO.size() ? std::string() : std::move(classes);

  if (!campos_simples_validos(o)) return falha("Confira as opções e os requisitos informados.");
  if (!comidas_validas(o.comidas)) return falha("Escolha até 3 comidas diferentes da lista.");
  if (o.comida && o.comidas.empty()) return falha("Marque ao menos uma comida para manter equipada.");
  if (!o.dueloAbaixo && !o.dueloIgual && !o.dueloAcima)
    return falha("Escolha ao menos uma faixa de nível para os duelos.");
  // An abaixoMax of 0 skips this check.
  if (o.abaixoMax != 0 && o.abaixoMax < o.diferencaNivel)
    return falha("O máximo de níveis abaixo precisa ser maior ou igual ao mínimo.");

  // Trimmed after the 80-character check, which therefore counts the untrimmed text.
  o.alvoDuelo = std::string(aparar(o.alvoDuelo));

  if (o.statusMetas.empty()) {
    for (const auto& a : ATRIBUTOS_STATUS)
      o.statusMetas.push_back({std::string(a.chave), static_cast<std::uint8_t>(a.chave == o.statusAtributo), 0});
  } else if (!metas_validas(o.statusMetas)) {
    return falha("Confira a fila de atributos do Status.");
  }
  std::ranges::stable_sort(o.statusMetas, {}, [](const MetaStatus& m) { return indice_do_atributo(m.atributo); });

  // Indexed by priority 1 to 4; the goals built here or checked by metas_validas keep every
  // priority within that range.
  std::array<bool, 5> prioridade_usada{};
  for (const auto& m : o.statusMetas) {
    if (m.prioridade == 0) continue;
    if (prioridade_usada[m.prioridade]) return falha("Dois atributos do Status estão com a mesma prioridade.");
    prioridade_usada[m.prioridade] = true;
  }
  auto fila = fila_status(o.statusMetas);
  if (fila.empty() && o.status) return falha("Dê prioridade a ao menos um atributo para subir o Status.");
  // Keeps statusAtributo equal to the head of the queue; with an empty queue and status off it
  // stays as given.
  if (!fila.empty()) o.statusAtributo = fila.front().atributo;
  return {};
}

}  // namespace velk
