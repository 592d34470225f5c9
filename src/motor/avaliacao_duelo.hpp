#pragma once
// The pure decision logic of the duel mode: player names, the per-opponent daily duel count kept
// in the profile record, the level band, the comparison score shown in the panel and the ordered
// filter tests with their exact rejection sentences. Nothing here touches the page, waits or
// saves.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "modelo/dados.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

inline constexpr std::uint32_t MAX_DUELOS_POR_ADVERSARIO = 3;
// The game's interval between two free duels of one player.
inline constexpr std::uint64_t INTERVALO_GRATUITO_MS = 600000;

inline constexpr const char* TEXTO_OBSERVACAO_DUELO =
    "Pontuação heurística de 0 a 100, não probabilidade de vitória. Nível: 20%; atributos: 80%. Equipamentos entram "
    "pelos atributos finais; itens sem detalhes não são pontuados separadamente.";
inline constexpr const char* TEXTO_SEU_NIVEL = "Seu nível não foi reconhecido.";
inline constexpr const char* TEXTO_NIVEL_ADVERSARIO = "Nível do adversário não reconhecido.";
inline constexpr const char* TEXTO_NOME_NAO_RECONHECIDO = "Nome não reconhecido.";
inline constexpr const char* TEXTO_FORA_DA_FAIXA = "O nível do adversário está fora da faixa escolhida.";
inline constexpr const char* TEXTO_AGUARDE_INTERVALO = "Aguarde o intervalo gratuito.";
inline constexpr const char* TEXTO_SEM_DUELO_GRATUITO = "O jogo não confirmou duelo gratuito.";
inline constexpr const char* TEXTO_DUELOS_DO_ADVERSARIO =
    "Este adversário já recebeu {} duelos hoje; o dia do jogo vira às 21h.";
inline constexpr const char* TEXTO_NAO_E_O_ALVO = "O jogador não é o alvo exclusivo.";
inline constexpr const char* TEXTO_CLASSE_FORA = "Classe fora das escolhidas ou não reconhecida.";
inline constexpr const char* TEXTO_NIVEL_ACIMA = "Nível acima do limite.";
inline constexpr const char* TEXTO_ATRIBUTO_ACIMA = "Atributo {} acima do limite ou indisponível.";
inline constexpr const char* TEXTO_PONTUACAO_INSUFICIENTE = "Pontuação insuficiente ou dados incompletos.";

// The name as the user should read it: the part before the first "<" (the game's tags follow
// it), trimmed of Unicode white space, its case kept.
std::string_view nome_exibido(std::string_view nome);
// The shown name fully lower-cased: names that differ only in case, surrounding space or a
// trailing tag name the same player.
std::string normalizar_nome_jogador(std::string_view nome);

// Duels started today against the opponent; the map is not changed. The caller holds Dados' lock.
std::uint32_t duelos_hoje_contra(const Dados& dados, std::string_view nome, std::uint64_t agora_ms);
// Drops the entries of other days and counts one more duel today. The caller holds Dados' lock
// and saves.
void registrar_duelo_contra(Dados& dados, std::string_view nome, std::uint64_t agora_ms);

// A JSON integer that is not negative, written without fraction or exponent: 16, never 16.0,
// "16" or -3.
std::optional<std::uint64_t> inteiro_sem_sinal(const nlohmann::json& valor);

// Whether the opponent's level lies in the band the options choose: equal levels by
// `dueloIgual`; above by `dueloAcima` within `acimaMax`; below by `dueloAbaixo` from
// `diferencaNivel` to `abaixoMax` levels down (0: no maximum).
bool nivel_na_faixa(const Opcoes& opcoes, std::uint64_t meu, std::uint64_t oponente);

// The comparison score of a comparison `duelo` of the page: the five criterion rows (level and
// the four attributes) with their ratios, their weighted geometric mean `indice` and the 0 to
// 100 `pontos` (null when a row has no ratio or the result is not finite), copies of the names,
// class and equipment, and the fixed note. Keys come out in byte order.
nlohmann::json pontuar_duelo(const nlohmann::json& duelo);

// The filter tests in their order; the first that fails gives its sentence. `ultimo_gratis_ms`
// is when the own player last started a free duel (0: never); `lutas_hoje` the duels already
// started today against this opponent.
Resultado<void> avaliar_adversario(const nlohmann::json& duelo, const Opcoes& opcoes, std::uint64_t ultimo_gratis_ms,
                                   std::uint64_t agora_ms, std::uint32_t lutas_hoje);

}  // namespace velk
