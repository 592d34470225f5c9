/*
 * Binds Opcoes and MetaStatus to the json layer through static field descriptors, turns the Status
 * goals into an ordered buying queue, and looks up rows of the fixed city, food and attribute
 * tables. fila_status builds the queue once from statusMetas, and proximo_atributo_status is then
 * asked, with the points bought so far per attribute, which attribute to buy next. Food labels are
 * split on the " · " separator to show a name and a tier. A lookup that misses falls back to the
 * first city, to null, or to the id or key it was given.
 */
#include "modelo/opcoes.hpp"

#include <algorithm>

namespace velk {

using json::campo;

namespace {

constexpr std::string_view separador_rotulo = " · ";

// The name and the tier of a food label (its first two segments).
std::pair<std::string_view, std::string_view> nome_e_nivel(std::string_view rotulo) {
  // The separator is several bytes long (the middle dot is not ASCII), so the search is for the
  // whole string, not one character.
  auto p = rotulo.find(separador_rotulo);
  // A label without a separator is all name and has an empty tier.
  if (p == std::string_view::npos) return {rotulo, {}};
  // Skips the full separator length; skipping one byte would leave part of the dot in the tier.
  std::string_view resto = rotulo.substr(p + separador_rotulo.size());
  // The second find may miss when there is no third segment; substr up to npos then keeps the rest
  // whole. For "Macarrão · Ouro I · Ataque +5%" this gives {"Macarrão", "Ouro I"}.
  return {rotulo.substr(0, p), resto.substr(0, resto.find(separador_rotulo))};
}

}  // namespace

const json::Descritor<MetaStatus>& MetaStatus::descritor() {
  // Built once on first call; the entries follow the member order of MetaStatus.
  static const json::Descritor<MetaStatus> d{"struct MetaStatus",
                                             {campo<&MetaStatus::atributo>("atributo"),
                                              campo<&MetaStatus::prioridade>("prioridade"),
                                              campo<&MetaStatus::quantidade>("quantidade")}};
  return d;
}

const json::Descritor<Opcoes>& Opcoes::descritor() {
  // The entries are kept in the member order of Opcoes, which the header ties to the written key
  // order and the array form, so a new member needs its entry in the same place.
  static const json::Descritor<Opcoes> d{"struct Opcoes",
                                         {campo<&Opcoes::cidade>("cidade"),
                                          campo<&Opcoes::modo>("modo"),
                                          campo<&Opcoes::limiteEnergia>("limiteEnergia"),
                                          campo<&Opcoes::recomprar>("recomprar"),
                                          campo<&Opcoes::maxRecompras>("maxRecompras"),
                                          campo<&Opcoes::trabalhar>("trabalhar"),
                                          campo<&Opcoes::missoes>("missoes"),
                                          campo<&Opcoes::duelos>("duelos"),
                                          campo<&Opcoes::survival>("survival"),
                                          campo<&Opcoes::maxFalhasSurvival>("maxFalhasSurvival"),
                                          campo<&Opcoes::tipoFalhasSurvival>("tipoFalhasSurvival"),
                                          campo<&Opcoes::retomarSurvival>("retomarSurvival"),
                                          campo<&Opcoes::status>("status"),
                                          campo<&Opcoes::statusAtributo>("statusAtributo"),
                                          campo<&Opcoes::statusMetas>("statusMetas"),
                                          campo<&Opcoes::comida>("comida"),
                                          campo<&Opcoes::comidas>("comidas"),
                                          campo<&Opcoes::maxStatus>("maxStatus"),
                                          campo<&Opcoes::alvoDuelo>("alvoDuelo"),
                                          campo<&Opcoes::classeDuelo>("classeDuelo"),
                                          campo<&Opcoes::diferencaNivel>("diferencaNivel"),
                                          campo<&Opcoes::dueloAbaixo>("dueloAbaixo"),
                                          campo<&Opcoes::dueloIgual>("dueloIgual"),
                                          campo<&Opcoes::dueloAcima>("dueloAcima"),
                                          campo<&Opcoes::abaixoMax>("abaixoMax"),
                                          campo<&Opcoes::acimaMax>("acimaMax"),
                                          campo<&Opcoes::nivelMaximo>("nivelMaximo"),
                                          campo<&Opcoes::vantagemMinima>("vantagemMinima"),
                                          campo<&Opcoes::max_ataque>("max_ataque"),
                                          campo<&Opcoes::max_resistencia>("max_resistencia"),
                                          campo<&Opcoes::max_sorte>("max_sorte"),
                                          campo<&Opcoes::max_tenacidade>("max_tenacidade")}};
  return d;
}

Opcoes opcoes_padrao() { return Opcoes{}; }

// Only converts; validar_opcoes is not called here, so the result may still be out of range or not
// in normal form.
Resultado<Opcoes> opcoes_de_valor(const nlohmann::json& valor) { return json::de_valor<Opcoes>(valor); }

void escrever_opcoes(json::Escritor& escritor, const Opcoes& opcoes) {
  // The key must come first: the writer is inside an open object and the value that follows
  // belongs to it.
  escritor.chave("opcoes");
  json::Tipo<Opcoes>::escrever(escritor, opcoes);
}

nlohmann::json opcoes_para_valor(const Opcoes& opcoes) { return json::para_valor(opcoes); }

// A plain copy; the strings and vectors inside are copied by the implicit copy constructor.
Opcoes clonar_opcoes(const Opcoes& opcoes) { return opcoes; }

std::vector<ItemFilaStatus> fila_status(const std::vector<MetaStatus>& metas) {
  // Pointers into metas, which stay valid because metas is not changed while this function runs.
  std::vector<const MetaStatus*> na_fila;
  for (const auto& m : metas)
    if (m.prioridade != 0) na_fila.push_back(&m);
  // Stable, so equal priorities keep list order. With priorities attack 2, endurance 0, luck 1,
  // toughness 2 the queue is luck, attack, toughness.
  std::ranges::stable_sort(na_fila, {}, &MetaStatus::prioridade);
  std::vector<ItemFilaStatus> fila;
  fila.reserve(na_fila.size());
  for (const MetaStatus* m : na_fila) fila.push_back({m->atributo, m->quantidade});
  return fila;
}

std::optional<std::string> proximo_atributo_status(const std::vector<ItemFilaStatus>& fila,
                                                   const std::map<std::string, std::uint64_t>& por_atributo) {
  for (const auto& item : fila) {
    // A goal with no limit is always still to buy, so any item after it is never reached.
    if (item.quantidade == 0) return item.atributo;
    auto achado = por_atributo.find(item.atributo);
    std::uint64_t comprados = achado == por_atributo.end() ? 0 : achado->second;
    // With queue attack 10 then luck 0 and 10 attack points bought, attack is done (10 is not
    // below 10), and luck is returned.
    if (comprados < item.quantidade) return item.atributo;
  }
  // Reached when the queue is empty or every item has its limit met.
  return std::nullopt;
}

const Cidade& cidade_por_id(std::string_view id) {
  auto achada = std::ranges::find(CIDADES, id, &Cidade::id);
  // An unknown id gives the first row, "nova-york"; the reference points into the constant table
  // and never dangles.
  return achada == CIDADES.end() ? CIDADES.front() : *achada;
}

const ItemComida* comida_por_id(std::string_view id) {
  auto achada = std::ranges::find(COMIDAS, id, &ItemComida::id);
  return achada == COMIDAS.end() ? nullptr : &*achada;
}

std::string nome_da_comida(std::string_view id) {
  const ItemComida* c = comida_por_id(id);
  // The view points into the table's label or into id, so it is copied into a string before id can
  // go out of scope.
  return std::string(c ? nome_e_nivel(c->rotulo).first : id);
}

std::vector<std::string> nomes_comidas_equipadas(const nlohmann::json& slots) {
  std::vector<std::string> nomes;
  // A non-array gives an empty list rather than an error.
  if (!slots.is_array()) return nomes;
  for (const auto& slot : slots) {
    if (!slot.is_string()) continue;  // an empty slot comes as null
    const auto& id = slot.get_ref<const std::string&>();
    const ItemComida* c = comida_por_id(id);
    if (!c) {
      // An id not in COMIDAS is shown as it came.
      nomes.push_back(id);
      continue;
    }
    auto [nome, nivel] = nome_e_nivel(c->rotulo);
    // "pasta_1" gives "Macarrão (Ouro I)".
    nomes.push_back(std::string(nome) + " (" + std::string(nivel) + ")");
  }
  return nomes;
}

std::string rotulo_atributo(std::string_view chave) {
  auto achado = std::ranges::find(ATRIBUTOS_STATUS, chave, &AtributoStatus::chave);
  // An unknown key is returned as given.
  return std::string(achado == ATRIBUTOS_STATUS.end() ? chave : achado->rotulo);
}

}  // namespace velk
