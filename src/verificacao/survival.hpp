#pragma once
// The scenario "survival": the real Survival step called directly, outside the engine loop, once
// for each row of a case table that prepares the mock page and the tab's saved data its own way
// and states the rounds, energy and page clicks the step must leave behind. Then the failure
// ceiling through a fixed sequence of calls, the failure reset alone, two clicks the page library
// must refuse, a Survival-only run through the real engine under a daily budget of 6 energy, the
// counters reset that keeps the Survival interval, the characters of the two other cities, and
// the missions' pause when the chosen city's characters are not on the page.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "modelo/dados.hpp"
#include "modelo/opcoes.hpp"
#include "verificacao/verificacao.hpp"

namespace velk {

inline constexpr const char* TEXTO_CUSTO_DESCONHECIDO_ACEITO = "Custo desconhecido foi aceito.";
inline constexpr const char* TEXTO_CONTADOR_SURVIVAL_INCORRETO = "Contador Survival incorreto: {}";
inline constexpr const char* TEXTO_ENERGIA_SURVIVAL_INCORRETA = "Energia Survival incorreta: {}";
inline constexpr const char* TEXTO_NAO_PULOU_LUTAS = "O Survival não pulou todas as lutas: {}";
inline constexpr const char* TEXTO_COBROU_OURO = "Uma tentativa cobrou ouro.";
inline constexpr const char* TEXTO_RODADA_REPETIDA = "A rodada foi iniciada mais de uma vez ou apesar dos requisitos.";
inline constexpr const char* TEXTO_SAIU_DA_SEQUENCIA = "Survival saiu da sequência na hora errada ({}): {}";
inline constexpr const char* TEXTO_TEMPORIZADOR_GRATUITO = "Não respeitou o temporizador gratuito.";
inline constexpr const char* TEXTO_DESATIVOU_MISSOES = "O Survival desativou as missões.";
inline constexpr const char* TEXTO_CONTADOR_NAO_PERSISTIU = "Contador não persistiu.";
inline constexpr const char* TEXTO_TENTATIVA_NAO_LIBERADA = "A tentativa sem resultado na tela não foi liberada.";
inline constexpr const char* TEXTO_TETO_NAO_PAUSOU = "O teto não pausou somente o Survival.";
inline constexpr const char* TEXTO_DERROTAS_NAO_CONTADAS = "Derrotas não foram contabilizadas.";
inline constexpr const char* TEXTO_REABRIR_GASTOU = "Reabrir permitiu gastar energia depois do teto.";
inline constexpr const char* TEXTO_VITORIA_ERRADA = "Vitória apagou o total ou não zerou a sequência.";
inline constexpr const char* TEXTO_TETO_ACUMULADO_IGNORADO = "O teto acumulado foi ignorado.";
inline constexpr const char* TEXTO_TETO_NAO_ESPEROU = "O teto com nova tentativa não esperou o reset.";
inline constexpr const char* TEXTO_RESET_NAO_TENTOU = "Depois do reset o Survival não zerou as falhas nem tentou de novo.";
inline constexpr const char* TEXTO_ZERAR_FALHAS_ALTEROU = "Zerar falhas alterou energia, rodadas ou intervalo.";
inline constexpr const char* TEXTO_IGNOROU_OURO = "O clique final ignorou a cobrança de ouro.";
inline constexpr const char* TEXTO_IGNOROU_CUSTO = "O clique final ignorou a mudança de custo.";
inline constexpr const char* TEXTO_ORCAMENTO_DESRESPEITADO = "Survival sozinho não respeitou o orçamento.";
inline constexpr const char* TEXTO_SAIU_ANTES_DO_FIM = "O Survival saiu da tela antes de terminar a sequência.";
inline constexpr const char* TEXTO_RESET_MUDOU_INTERVALO = "Reset não preservou o intervalo Survival.";
inline constexpr const char* TEXTO_MIAMI_NAO_RECONHECIDA = "Os personagens de Miami não foram reconhecidos.";
inline constexpr const char* TEXTO_HONG_KONG_NAO_RECONHECIDA = "Os personagens de Hong Kong não foram reconhecidos.";
inline constexpr const char* TEXTO_MISSOES_NAO_PAUSADAS = "Missões em outra cidade não foram pausadas.";

// One row of the case table: how the page and the saved data start, and what the Survival step
// must leave behind. A flag left out is false.
struct CasoSurvival {
  std::string_view nome;   // names the row in its record and in its failures
  int custo = 3;           // the cost the Survival screen shows
  int esperado = 0;        // rounds the step completes
  double gastoFinal = 0;   // the day's energiaGasta afterwards
  bool entradaAtrasada = false;  // the lobby entry is enabled only 1100 ms after it shows
  bool indisponivel = false;     // the lobby entry stays disabled
  bool aberto = false;           // the Survival screen is open when the step starts
  bool semAtaque = false;        // the Survival screen has no attack button
  bool pago = false;             // the lobby entry costs gold
  bool boss = false;             // the round ends on the character page with the boss notice
  bool novo = false;             // the attack button reads "A new attempt"
  bool perdeu = false;           // the round is lost
  int energia = 100;             // the energy the page shows
  double limite = 100;           // the options' limiteEnergia
  bool erro = false;             // the step must fail
  bool retomar = false;          // an attempt is pending and its fight is on screen
  bool pendente = false;         // an attempt is pending and no fight is on screen
};

extern const std::array<CasoSurvival, 14> CASOS_SURVIVAL;

// The page's sessionStorage entries that a row sets, all text.
nlohmann::json ajustes_da_pagina(const CasoSurvival& caso);

// Whether the row's game view must end on a given path: after one round that is not the boss's.
bool confere_caminho(const CasoSurvival& caso);

// What is read of the tab and the page once a row's step has ended.
struct LeituraDoCaso {
  nlohmann::json estado;               // the tab's "estado"
  nlohmann::json controles;            // {ataques, resgates, skips, ouro} of the page
  std::optional<std::string> caminho;  // the game view's path, when the row checks it
  std::uint64_t inicio = 0;            // when the step was called
  bool missoesAtivas = false;
  bool survivalAtivo = false;
  Progresso salvo;                     // read back from "preferencias.json"
};

// The row's checks in order: the first that fails names what went wrong (the row by its name
// where the sentence has a place for it). On success, the row's record for "casos".
Resultado<nlohmann::json> conferir_caso(const CasoSurvival& caso, const LeituraDoCaso& leitura);

Resultado<nlohmann::json> cenario_survival(RodadaDeVerificacao& rodada);

}  // namespace velk
