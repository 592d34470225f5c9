#pragma once
// The options of one account, the Status queue built from them, and the fixed game tables
// (cities, foods, Status attributes) that the options are checked against and played by.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "modelo/json.hpp"

namespace velk {

// One Status goal.
struct MetaStatus {
  std::string atributo;          // a chave of ATRIBUTOS_STATUS
  std::uint8_t prioridade = 0;   // 0: not queued; 1 to 4: place in the queue
  std::uint64_t quantidade = 0;  // points to buy before the queue moves on; 0: no limit

  bool operator==(const MetaStatus&) const = default;
  static const json::Descritor<MetaStatus>& descritor();
};

// The options of one account. The member order is the order of the written keys and of the
// array form; the initialisers are the defaults.
struct Opcoes {
  std::string cidade = "nova-york";
  std::string modo = "xp";
  double limiteEnergia = 100.0;
  bool recomprar = false;
  std::uint32_t maxRecompras = 1;
  bool trabalhar = false;
  bool missoes = true;
  bool duelos = false;
  bool survival = false;
  std::uint32_t maxFalhasSurvival = 3;
  std::string tipoFalhasSurvival = "consecutivas";
  bool retomarSurvival = false;
  bool status = false;
  std::string statusAtributo = "attack";
  std::vector<MetaStatus> statusMetas;
  bool comida = false;
  std::vector<std::string> comidas;
  std::uint32_t maxStatus = 0;
  std::string alvoDuelo;
  std::string classeDuelo;
  std::uint32_t diferencaNivel = 1;
  bool dueloAbaixo = true;
  bool dueloIgual = false;
  bool dueloAcima = false;
  std::uint32_t abaixoMax = 0;
  std::uint32_t acimaMax = 1;
  std::uint32_t nivelMaximo = 0;
  std::uint32_t vantagemMinima = 0;
  std::uint32_t max_ataque = 0;
  std::uint32_t max_resistencia = 0;
  std::uint32_t max_sorte = 0;
  std::uint32_t max_tenacidade = 0;

  bool operator==(const Opcoes&) const = default;
  static const json::Descritor<Opcoes>& descritor();
};

Opcoes opcoes_padrao();
// Options sent by a panel page; keys it does not give keep their defaults.
Resultado<Opcoes> opcoes_de_valor(const nlohmann::json& valor);
// Writes the member "opcoes" into the object the writer has open.
void escrever_opcoes(json::Escritor& escritor, const Opcoes& opcoes);
// An object value; its keys come out in byte order, like every in-memory object.
nlohmann::json opcoes_para_valor(const Opcoes& opcoes);
Opcoes clonar_opcoes(const Opcoes& opcoes);

// ---- Status queue ---------------------------------------------------------------------------

struct ItemFilaStatus {
  std::string atributo;
  std::uint64_t quantidade = 0;  // 0: no limit

  bool operator==(const ItemFilaStatus&) const = default;
};

// The goals whose prioridade is not 0, lowest prioridade first, ties in list order.
std::vector<ItemFilaStatus> fila_status(const std::vector<MetaStatus>& metas);
// The first item still to buy: no limit, or fewer bought (absent counts 0) than its quantidade.
std::optional<std::string> proximo_atributo_status(const std::vector<ItemFilaStatus>& fila,
                                                   const std::map<std::string, std::uint64_t>& por_atributo);

// ---- Game tables ------------------------------------------------------------------------------

struct Cidade {
  std::string_view id;
  std::string_view nome;
  std::array<std::string_view, 3> personagens_missao;  // order in which their offers are read
  std::string_view npc_bebidas;
};

struct ItemComida {
  std::string_view id;
  std::string_view rotulo;  // name · tier · effect
};

struct AtributoStatus {
  std::string_view chave;
  std::string_view rotulo;  // as the game's character page shows it
};

// The first row is the fallback of cidade_por_id.
inline constexpr std::array<Cidade, 3> CIDADES{{
    {"nova-york", "Nova York", {"sean", "velvet", "vincenzo"}, "cookie"},
    {"miami", "Miami", {"isabel", "dwayne", "jose"}, "carlos"},
    {"hong-kong", "Hong Kong", {"amaya", "mihn", "akuma"}, "mr_woo"},
}};

inline constexpr std::array<ItemComida, 10> COMIDAS{{
    {"pasta_1", "Macarrão · Ouro I · Ataque +5%"},
    {"pasta_2", "Macarrão · Ouro II · Ataque +13%"},
    {"coffee_1", "Café · Ouro I · Resistência +5%"},
    {"coffee_2", "Café · Ouro II · Resistência +13%"},
    {"multivitamin_juice_1", "Suco multivitamínico · Ouro I · Dureza +5%"},
    {"multivitamin_juice_2", "Suco multivitamínico · Ouro II · Dureza +13%"},
    {"carrot_1", "Cenoura · Ouro I · Sorte +5%"},
    {"carrot_2", "Cenoura · Ouro II · Sorte +13%"},
    {"energy_drink", "Energético · Ouro III · Resistência +25%"},
    {"power_bar", "Barra energética · Épico I · todos +12%"},
}};

// Its order is the order of the goals in a validated statusMetas.
inline constexpr std::array<AtributoStatus, 4> ATRIBUTOS_STATUS{{
    {"attack", "Attack power"},
    {"endurance", "Endurance"},
    {"luck", "Luck"},
    {"toughness", "Toughness"},
}};

// A Status point costs 1.500 in game cash.
inline constexpr double PRECO_STATUS = 1500;

// Lookups compare ids byte for byte.
const Cidade& cidade_por_id(std::string_view id);
const ItemComida* comida_por_id(std::string_view id);
// "Macarrão" for "pasta_1"; an unknown id unchanged.
std::string nome_da_comida(std::string_view id);
// One text per slot holding a string, in slot order: "Macarrão (Ouro I)" for a known food,
// the text itself otherwise. Anything that is not an array gives nothing.
std::vector<std::string> nomes_comidas_equipadas(const nlohmann::json& slots);
// "Attack power" for "attack"; an unknown key unchanged.
std::string rotulo_atributo(std::string_view chave);

}  // namespace velk
