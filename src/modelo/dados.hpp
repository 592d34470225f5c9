#pragma once
// The profile record "preferencias.json" of one tab: options, counters and deadlines, the saved
// login and the small maps of the duel and work activities.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "comum/erro.hpp"
#include "modelo/json.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

inline constexpr std::uint64_t MS_POR_DIA = 86400000;
inline constexpr std::uint64_t dia_do_jogo(std::uint64_t agora_ms) { return agora_ms / MS_POR_DIA; }

// Counters and deadlines of one account. Times are Unix milliseconds, 0 meaning nothing pending.
struct Progresso {
  std::uint64_t concluidas = 0;
  double energiaGasta = 0;
  std::uint32_t recompras = 0;
  std::uint64_t ouroGasto = 0;
  std::uint64_t duelosRealizados = 0;
  std::uint64_t vitoriasDuelo = 0;
  std::uint64_t derrotasDuelo = 0;
  std::uint64_t proximoDuelo = 0;
  std::uint64_t dueloGratisEm = 0;
  std::uint64_t survivalsRealizados = 0;
  std::uint64_t vitoriasSurvival = 0;
  std::uint64_t derrotasSurvival = 0;
  std::uint64_t proximoSurvival = 0;
  bool survivalPendente = false;
  std::uint64_t falhasSurvival = 0;
  std::uint64_t falhasSurvivalConsecutivas = 0;
  std::uint64_t survivalRetomarEm = 0;
  std::uint64_t statusComprados = 0;
  std::uint64_t statusPontos = 0;
  std::map<std::string, std::uint64_t> statusPorAtributo;
  std::uint64_t proximoStatus = 0;
  std::uint64_t comidasEquipadas = 0;
  std::uint64_t proximaMissao = 0;
  std::uint64_t proximaComida = 0;
  std::uint64_t diaOrcamento = 0;
  std::string alvoVitoria;
  bool trabalhando = false;
  std::uint64_t diaTrabalho = 0;
  double energiaTrabalho = 0;
  std::uint64_t proximoTrabalho = 0;
  std::uint64_t revisarTrabalhoEm = 0;

  bool operator==(const Progresso&) const = default;
  static const json::Descritor<Progresso>& descritor();
};

// The saved game login. The clear password never stands here.
struct Conta {
  std::string usuario;
  std::string cifrada;  // standard base64 of the sealed bytes
  bool automatico = false;
  std::string formato;  // "dpapi-velk-v1", or anything else for the older edition's seal

  bool operator==(const Conta&) const = default;
  static const json::Descritor<Conta>& descritor();
};

// The duels of one game day against one opponent; in the file the array [dia, quantidade].
struct DuelosDoDia {
  std::uint64_t dia = 0;
  std::uint32_t quantidade = 0;

  bool operator==(const DuelosDoDia&) const = default;
};

struct Dados {
  Opcoes opcoes;
  Progresso progresso;
  std::optional<Conta> conta;
  std::map<std::string, std::uint64_t> duelos;        // own normalised player name -> last free duel
  std::map<std::string, DuelosDoDia> duelos_alvo;     // normalised opponent name -> duels that day
  std::map<std::string, std::string> npc_trabalho;    // city id -> character that offers work

  bool operator==(const Dados&) const = default;
  static const json::Descritor<Dados>& descritor();
};

// The Survival failure ceiling: false when maxFalhasSurvival is 0; otherwise whether the chosen
// count reached it (every loss for "acumuladas", losses in a row for any other value).
bool teto_falhas_survival_atingido(const Opcoes& opcoes, const Progresso& progresso);

// A Status point is due: the mode is on, proximoStatus has come, maxStatus is not reached, the
// queue still has an attribute to buy and the cash was read and covers the price.
bool deve_comprar_status(const Opcoes& opcoes, const Progresso& progresso, std::optional<double> dinheiro,
                         std::uint64_t agora_ms);

// The defaults when the file is missing; a damaged file, options the validation refuses or a
// negative or not finite energiaGasta are errors. Loading never writes.
Resultado<Dados> carregar_preferencias(const std::filesystem::path& pasta);
// The caller holds the tab's Dados lock.
Resultado<void> salvar_preferencias(const Dados& dados, const std::filesystem::path& pasta);

namespace json {
template <>
struct Tipo<DuelosDoDia> {
  static Leitura<void> ler(const No& no, DuelosDoDia& v);
  static void escrever(Escritor& e, const DuelosDoDia& v);
  static nlohmann::json valor(const DuelosDoDia& v);
};
}  // namespace json

}  // namespace velk
