#pragma once
// The scenario "status": Status points bought through the real engine only while the game's cash
// allows and up to the overall maximum, the priority queue with its per-attribute quantities, the
// per-attribute counts kept by the counters reset and cleared by "recomecar-fila", the game's cash
// shown in the panel, and the food step filling an empty slot from the inventory or leaving the
// slots alone when no chosen food is there. After every case the tab must be back on the main
// game page.
#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "verificacao/verificacao.hpp"

namespace velk {

inline constexpr const char* TEXTO_COMPRA_STATUS_INCORRETA = "Compra de status incorreta (máximo {}): {} · {}";
inline constexpr const char* TEXTO_CONTAGEM_STATUS = "A contagem de status comprados não bate com o jogo.";
inline constexpr const char* TEXTO_PONTOS_STATUS = "Pontos do Status no jogo não foram somados: {} para {} compras";
inline constexpr const char* TEXTO_NAO_VOLTOU_STATUS = "O bot não voltou às missões depois de comprar status.";
inline constexpr const char* TEXTO_ZERAR_APAGOU_FILA = "Zerar os contadores apagou a contagem da fila do Status.";
inline constexpr const char* TEXTO_FILA_SEM_PRIORIDADE = "A fila do Status não respeitou a prioridade: {} · {}";
inline constexpr const char* TEXTO_PAINEL_SEM_DINHEIRO = "O painel não mostrou o dinheiro do jogo.";
inline constexpr const char* TEXTO_COMIDA_INCORRETA = "Comida incorreta: {} · {}";
inline constexpr const char* TEXTO_NAO_VOLTOU_COMIDA = "O bot não voltou às missões depois de conferir a comida.";

// A run with 3200 of cash and the maximum `maximo` (0: none): the purchases it must make, and the
// cash and endurance the page must show afterwards.
struct CasoDinheiro {
  std::uint32_t maximo;
  std::uint64_t compras;
  const char* dinheiro;
  const char* endurance;
};

inline constexpr std::array<CasoDinheiro, 2> CASOS_DINHEIRO{{
    {0, 2, "200", "12"},
    {1, 1, "1700", "11"},
}};

// A food run: the page's slots and inventory as it stores them, the foods it must equip, and the
// slots it must show afterwards.
struct CasoComida {
  const char* slots;
  const char* inventario;
  std::uint64_t equipadas;
  const char* slots_esperados;
};

inline constexpr std::array<CasoComida, 2> CASOS_COMIDA{{
    {R"(["power_bar",null,"pasta_1"])", R"({"coffee_1":5,"energy_drink":2,"pasta_1":4})", 1,
     R"(["power_bar","energy_drink","pasta_1"])"},
    {R"([null,"energy_drink","pasta_1"])", R"({"coffee_1":5})", 0, R"([null,"energy_drink","pasta_1"])"},
}};

// The page script that puts a food case's slots and inventory in place.
std::string script_preparar_comida(const CasoComida& caso);

// The page reading after a money case against what the case expects; `mensagem` is the tab's
// status text, shown in the failure.
Resultado<void> conferir_compra_status(const CasoDinheiro& caso, const nlohmann::json& leitura,
                                       const nlohmann::json& mensagem);

// The page reading and the tab's per-attribute counts after the queue case.
Resultado<void> conferir_fila_status(const nlohmann::json& leitura, const nlohmann::json& por_atributo);

// The page reading and the tab's count of equipped foods after a food case.
Resultado<void> conferir_comida(const CasoComida& caso, const nlohmann::json& leitura, std::uint64_t equipadas,
                                const nlohmann::json& mensagem);

Resultado<nlohmann::json> cenario_status(RodadaDeVerificacao& rodada);

}  // namespace velk
