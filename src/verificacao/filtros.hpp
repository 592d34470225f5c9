#pragma once
// The duel-filter scenario: the page library must not act on a document caught without a body,
// and the real duel step, called directly for one case after another, must choose, skip and
// fight opponents as each case's options and day counters say, with the page's search, switch
// and load counters to prove how it got there.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "verificacao/verificacao.hpp"

namespace velk {

inline constexpr const char* TEXTO_LEITURA_SEM_PENDENTE = "A leitura não reconheceu o documento pendente.";
inline constexpr const char* TEXTO_LOGIN_SEM_CORPO = "O login tentou ler um documento sem corpo.";
inline constexpr const char* TEXTO_ACAO_SEM_DOCUMENTO = "Uma ação foi enviada sem documento pronto.";
inline constexpr const char* TEXTO_DUELO_NAO_RETOMOU = "O duelo não retomou depois do carregamento.";
inline constexpr const char* TEXTO_CASO_DUELOS = "{}: {}";
inline constexpr const char* TEXTO_PLACAR_INCORRETO = "Placar dos duelos incorreto: {}";
inline constexpr const char* TEXTO_RECARREGOU = "O duelo recarregou a página.";
inline constexpr const char* TEXTO_COMPAROU_ESGOTADO = "{}: abriu a comparação de um adversário esgotado.";
inline constexpr const char* TEXTO_ESGOTADO_NAO_AGUARDOU = "O alvo exclusivo esgotado não aguardou a virada das 21h.";
inline constexpr const char* TEXTO_ALVO_VIROU_BUSCA = "Alvo exclusivo virou busca aleatória.";
inline constexpr const char* TEXTO_VENCIDO_INCORRETO = "{}: adversário vencido incorreto.";
inline constexpr const char* TEXTO_BUSCA_DO_VENCIDO = "{}: busca do vencido incorreta: {}";
inline constexpr const char* TEXTO_MATRIZ_NAO_LEU = "Matriz não leu os dados.";
inline constexpr const char* TEXTO_INTERVALO_NAO_PERSISTIU = "Intervalo não persistiu.";
inline constexpr const char* TEXTO_LUTA_NAO_CONTADA = "A luta do dia não foi contada para o adversário.";
inline constexpr const char* TEXTO_GRATIS_NAO_GUARDADO = "O horário do próximo duelo de graça não foi guardado.";

// The 22 cases, in the order they run. Each row is at once the case's options (read as
// `Opcoes`), its page and account settings and its expectations; see `conferir_*` below.
const nlohmann::json& casos_filtros();

// What one case left behind, as the scenario reads it after the duel step.
struct DesfechoDoCaso {
  nlohmann::json estado;             // the tab's "estado" record
  nlohmann::json contagens;          // {buscas, trocas, carregamentos} of the page
  nlohmann::json carregamentosAntes;  // the page's load count before the step
  nlohmann::json comparacoesAntes;    // comparison pages opened before the step
  nlohmann::json comparacoesDepois;   // read again only for an exhausted opponent
  std::uint64_t inicio = 0;          // when the step began
  std::string alvoValidado;          // the exclusive target after validation
  std::string alvoVitoria;           // the beaten opponent saved after the step
  bool duelosVazio = true;           // no own free-duel time kept
  std::uint32_t lutasDoAdversario = 0;  // duels today against the case's opponent
};

// The duel count and the score of the case, from its "estado".
Resultado<void> conferir_placar(const nlohmann::json& caso, const nlohmann::json& estado);

// The page counters, the day's exhaustion, the beaten opponent and what a fought duel must
// have stored, in that order; the first that fails gives the scenario's failure.
Resultado<void> conferir_desfecho(const nlohmann::json& caso, const DesfechoDoCaso& desfecho);

Resultado<nlohmann::json> cenario_filtros(RodadaDeVerificacao& rodada);

}  // namespace velk
