/*
 * Runs the free Survival mode one step at a time and follows each round to its result.
 * executar_survival first handles an attack left pending, then the failure ceiling, then uses an
 * open Survival screen or enters through the duel lobby. atacar checks cost, daily budget and
 * energy before booking and sending the attack. acompanhar_luta_survival waits out the animation,
 * skipping it when offered, presses Okay, waits for the fight page to go, counts the round and
 * decides whether the next round follows at once. Progress goes through mudar_progresso and is
 * saved under the Dados lock; tab-only flags live in situacao.
 */
#include "atividades/survival.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "motor/acoes.hpp"
#include "motor/avisos.hpp"
#include "motor/guarda.hpp"
#include "motor/laco.hpp"
#include "motor/pagina.hpp"
#include "motor/ponte.hpp"
#include "motor/tempo.hpp"
#include "motor/vista_jogo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Logged when a pending attack finds the tab away from the fight page; the round is then dropped
// uncounted.
constexpr const char* TEXTO_LUTA_SUMIU =
    "Survival: a luta anterior não está mais na tela (o app fechou no meio?). Sigo sem contar vitória nem derrota.";
constexpr const char* TEXTO_TELA_ABERTA = "Survival: conferindo a tela já aberta.";
constexpr const char* TEXTO_LOBBY = "Survival: verificando a entrada gratuita no lobby.";
constexpr const char* TEXTO_INDISPONIVEL = "Survival indisponível. Vou verificar novamente em um minuto.";
constexpr const char* TEXTO_AGUARDA_GRATUITA =
    "Survival aguardando a próxima tentativa gratuita. Não vou antecipar com ouro.";
constexpr const char* TEXTO_CONFERINDO_ATAQUE = "Survival: conferindo o botão de ataque e o custo de energia.";
constexpr const char* TEXTO_SEM_ATAQUE =
    "Survival aberto sem botão de ataque com custo visível (botões: {}). Nenhuma energia foi gasta; nova "
    "verificação em um minuto.";
constexpr const char* TEXTO_CUSTO_NAO_RECONHECIDO = "Custo de energia do Survival não reconhecido.";
constexpr const char* TEXTO_CUSTO_DIFERENTE =
    "Custo de Survival diferente de 3 ou 5 de energia. Nenhuma luta foi iniciada.";
constexpr const char* TEXTO_FORA_DO_ORCAMENTO =
    "O Survival não cabe no limite diário de energia restante. Volta na virada do dia do jogo, às 21h.";
constexpr const char* TEXTO_AGUARDA_ENERGIA =
    "Survival aguardando energia. As missões usam a energia primeiro (inclusive a reservada para a luta final da "
    "missão em andamento) e compram se puderem; o Survival não compra energia.";
constexpr const char* TEXTO_INICIANDO = "Iniciando Survival gratuito: {} de energia, dentro do orçamento.";

constexpr const char* TEXTO_AGUARDANDO_ANIMACAO = "Survival: aguardando a animação para pular e confirmar o resultado.";
constexpr const char* TEXTO_MINIMIZADA = "Survival: janela minimizada, a luta só anda com o jogo na tela. Aguardando.";
constexpr const char* TEXTO_SEM_RESULTADO =
    "O jogo não confirmou a etapa em 120 s: a rodada de Survival não mostrou o resultado.";
constexpr const char* TEXTO_SEGUE = "Rodada de Survival concluída: vitória. Seguindo para a próxima rodada.";
constexpr const char* TEXTO_SEQUENCIA_CONCLUIDA = "Sequência de Survival concluída. As outras automações continuam.";
constexpr const char* TEXTO_DERROTA = "Rodada de Survival concluída: derrota. As outras automações continuam.";
constexpr const char* TEXTO_TRAVADA =
    "Survival: o jogo não saiu da luta depois do Okay ({}). Resultado registrado; nova tentativa em 10 minutos. "
    "Botões na tela: {}";

constexpr const char* TEXTO_RESETOU = "Survival resetou: falhas zeradas, tentando de novo.";
constexpr const char* TEXTO_EM_ESPERA =
    "Survival em espera: {}/{} derrotas {}. Tento de novo quando o Survival resetar, em cerca de 1 hora. Os outros "
    "modos continuam.";
constexpr const char* TEXTO_PAUSADO =
    "Survival pausado: {}/{} derrotas {}. Zere as falhas ou aumente o teto para retomar. Missões e duelos continuam.";

constexpr std::string_view CAMINHO_LOBBY_DUELO = "/game/duel";
constexpr std::string_view CAMINHO_SURVIVAL = "/game/duel/survival";  // compared without trailing "/"
constexpr std::string_view CAMINHO_LUTA_SURVIVAL = "/game/duel/survival/fight";  // compared exactly

// Short wait for a Survival screen that was already open. If it does not settle in time, the lobby
// path is taken.
constexpr std::uint64_t ESPERA_TELA_ABERTA_MS = 5000;
constexpr std::uint64_t ESPERA_ETAPA_MS = 15000;  // the lobby entry, the screen, the fight page
constexpr std::uint64_t UM_MINUTO_MS = 60000;
// Margin added to the time that the lobby's quote gives until the free entry.
constexpr std::uint64_t FOLGA_DA_GRATUIDADE_MS = 3000;
// 120 s for the round to show a result, restarted while the window is out of sight. 20 s after the
// first Okay before the fight counts as stuck, with Okay pressed again every 3 s meanwhile.
constexpr std::uint64_t LIMITE_RESULTADO_MS = 120000;
constexpr std::uint64_t LIMITE_APOS_OKAY_MS = 20000;
constexpr std::uint64_t INTERVALO_OKAY_MS = 3000;
// Ten minutes after a stuck fight. 3630000 ms, one hour and thirty seconds, is the wait before a
// ceiling in waiting mode clears the failures.
constexpr std::uint64_t ESPERA_APOS_TRAVAR_MS = 600000;
constexpr std::uint64_t ESPERA_RESET_MS = 3630000;

// Saturating addition: a = max − 5 with b = 10 gives max instead of wrapping to 4, so a far-off
// time stays far off.
std::uint64_t somar(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Energy of the daily budget is booked in hundredths: x × 100 rounded, halves away from zero.
double centesimos(double x) { return std::round(x * 100); }

Resultado<void> registrar(ContextoAba& aba, std::string_view mensagem) { return registrar_mensagem(aba, mensagem, true); }

// Like dormir in the shared steps: pausa_da_aba decides the real length of the pause for this tab.
void pausar_luta(ContextoAba& aba, std::chrono::milliseconds pausa) { pausar(aba, pausa_da_aba(aba, pausa)); }

// Changes the progress record and saves it, under the Dados lock.
template <class Mudanca>
Resultado<void> mudar_progresso(ContextoAba& aba, Mudanca&& mudanca) {
  auto dados = aba.dados.travar();
  mudanca(dados->progresso);
  return salvar_preferencias(*dados, aba.pasta);
}

bool tela_survival_pronta(const LeituraPagina& leitura) {
  const Json* caminho = json::membro(leitura, "caminho");
  // The path must be the Survival screen once trailing slashes are removed. "/game/duel/survival/"
  // passes and "/game/duel/survival/fight" does not. The survival reading must also have an
  // energia member.
  if (!caminho || !caminho->is_string() || sem_barras_finais(caminho->get_ref<const std::string&>()) != CAMINHO_SURVIVAL)
    return false;
  const Json* survival = json::membro(leitura, "survival");
  return survival && json::presente(*survival, "energia");
}

bool entrada_pronta(const LeituraPagina& leitura) {
  const Json* entrada = json::membro(leitura, "entradaSurvival");
  // The lobby's Survival entry must be enabled while the page is not loading.
  return entrada && json::verdadeiro(*entrada, "habilitado") && !json::verdadeiro(leitura, "carregando");
}

// An exact comparison, so "/game/duel/survival/fight/" does not count as the fight page.
bool luta_aberta(const LeituraPagina& leitura) { return json::texto_de(leitura, "caminho") == CAMINHO_LUTA_SURVIVAL; }

// Only the engine's own marker says the click certainly did not go out; a page that threw the
// same text proves nothing.
bool nao_enviada(const Erro& erro) { return !veio_da_pagina(erro) && erro.mensagem() == TEXTO_RETOMAR_NAO_ENVIADA; }

std::uint64_t mais_um(std::uint64_t n) { return somar(n, 1); }

// Every round counts as one done. A win clears only the consecutive failures. A loss adds one to
// the losses, the total failures and the consecutive failures. Either way the pending mark is
// cleared.
void contar_rodada(Progresso& p, bool vitoria) {
  p.survivalsRealizados = mais_um(p.survivalsRealizados);
  if (vitoria) {
    p.vitoriasSurvival = mais_um(p.vitoriasSurvival);
    p.falhasSurvivalConsecutivas = 0;
  } else {
    p.derrotasSurvival = mais_um(p.derrotasSurvival);
    p.falhasSurvival = mais_um(p.falhasSurvival);
    p.falhasSurvivalConsecutivas = mais_um(p.falhasSurvivalConsecutivas);
  }
  p.survivalPendente = false;
}

// The lobby: a free entry is opened and its screen awaited. Nothing when the step was
// rescheduled instead.
Resultado<std::optional<LeituraPagina>> entrar_pelo_lobby(ContextoAba& aba) {
  VELK_TENTAR(registrar(aba, TEXTO_LOBBY));
  VELK_TENTAR(ir_para(aba, CAMINHO_LOBBY_DUELO));
  // No enabled entry within 15 s is a reschedule in a minute, not an error; other wait errors are
  // returned.
  VELK_OBTER(const auto lobby, tolerar_etapa_nao_confirmada(esperar_etapa(aba, ESPERA_ETAPA_MS, entrada_pronta)));
  if (!lobby) {
    VELK_TENTAR(reagendar_survival(aba, UM_MINUTO_MS, TEXTO_INDISPONIVEL));
    return std::nullopt;
  }
  // The member exists, because entrada_pronta accepted this very reading.
  const Json& entrada = *json::membro(*lobby, "entradaSurvival");
  if (!json::verdadeiro(entrada, "gratuito")) {
    // When the quote can be read, the retry comes after the time left plus the 3000 ms margin. An
    // unreadable quote retries after 60000 + 3000 = 63000 ms.
    const auto falta = segundos_ate_gratis(json::texto_de(entrada, "cotacao"));
    const std::uint64_t espera = falta ? somar(*falta, FOLGA_DA_GRATUIDADE_MS) : UM_MINUTO_MS + FOLGA_DA_GRATUIDADE_MS;
    VELK_TENTAR(reagendar_survival(aba, espera, TEXTO_AGUARDA_GRATUITA));
    return std::nullopt;
  }

  VELK_TENTAR(acao_guardada(aba, "abrir-survival", nullptr));
  VELK_TENTAR(registrar(aba, TEXTO_CONFERINDO_ATAQUE));
  // A time-out here reads the page once more just to list its buttons. The step is then
  // rescheduled with no energy spent.
  VELK_OBTER(auto tela, tolerar_etapa_nao_confirmada(aguardar_etapa_survival(aba, ESPERA_ETAPA_MS)));
  if (tela) return tela;
  VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba));
  const Json* visiveis = json::membro(leitura, "botoesVisiveis");
  std::string botoes;
  // Labels are joined with ", ", e.g. two labels A and B give "A, B". No labels give an empty
  // list.
  for (const std::string& rotulo : lista_de_textos(visiveis ? *visiveis : Json()))
    botoes += (botoes.empty() ? "" : ", ") + rotulo;
  VELK_TENTAR(reagendar_survival(aba, UM_MINUTO_MS, fmt::format(fmt::runtime(TEXTO_SEM_ATAQUE), botoes)));
  return std::nullopt;
}

// Cost, budget and energy on the reading that showed the screen ready; then the attack, booked
// first, and the round.
Resultado<void> atacar(ContextoAba& aba, const Opcoes& opcoes, const LeituraPagina& tela) {
  // energiaGasta is read under a short lock, before any cost check.
  const double gasta = aba.dados.travar()->progresso.energiaGasta;
  const Json& survival = *json::membro(tela, "survival");
  const Json* valor_custo = json::membro(survival, "energia");
  // Only a JSON number is read as the cost; a text such as "3" is not recognized.
  if (!valor_custo || !valor_custo->is_number()) return falha(TEXTO_CUSTO_NAO_RECONHECIDO);
  const double custo = valor_custo->get<double>();
  if (custo != 3 && custo != 5) return falha(TEXTO_CUSTO_DIFERENTE);

  // A limit of 0 means no daily limit. The check is done in hundredths so that float sums compare
  // exactly. For example, limit 20, spent 17.5 and cost 3 give 300 <= 2000 − 1750 = 250, which is
  // false, so the budget is closed.
  if (opcoes.limiteEnergia != 0 && !(centesimos(custo) <= centesimos(opcoes.limiteEnergia) - centesimos(gasta))) {
    {
      // Survival is switched off and marked paused in the tab's situation. No next time is saved
      // here.
      auto situacao = aba.situacao.travar();
      situacao->survivalAtivo = false;
      situacao->survivalPausado = true;
    }
    VELK_TENTAR(registrar(aba, TEXTO_FORA_DO_ORCAMENTO));
    VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
    return {};
  }

  // A missing reserve counts as 0.
  const double reserva = aba.situacao.travar()->reservaEnergia.value_or(0);
  // An attack that the screen shows disabled is handled like too little energy: a retry in a
  // minute.
  if (!json::verdadeiro(survival, "habilitado")) return reagendar_survival(aba, UM_MINUTO_MS, TEXTO_AGUARDA_ENERGIA);
  const Json* topo = json::membro(tela, "energia");
  // The top-bar energy must be readable; otherwise its error ends the step before anything is
  // booked.
  VELK_OBTER(const double energia, ler_numero(topo ? *topo : Json(), false));
  // The attack must leave the reserve untouched. With reserve 10 and cost 5, energy 14 waits a
  // minute and energy 15 attacks.
  if (!(reserva + custo <= energia)) return reagendar_survival(aba, UM_MINUTO_MS, TEXTO_AGUARDA_ENERGIA);

  // Booked before the click: spent energy rounded to hundredths, the pending mark set, and the
  // next try a minute ahead. A step that ends after the click then finds the pending mark.
  VELK_TENTAR(mudar_progresso(aba, [&](Progresso& p) {
    p.energiaGasta = centesimos(p.energiaGasta + custo) / 100;
    p.survivalPendente = true;
    p.proximoSurvival = somar(aba.relogio().agora_ms(), UM_MINUTO_MS);
  }));
  VELK_TENTAR(registrar(aba, fmt::format(fmt::runtime(TEXTO_INICIANDO), static_cast<int>(custo))));

  if (auto atacou = acao_guardada(aba, "atacar-survival", survival); !atacou) {
    // Any other failure keeps the booking and the pending mark. The next call of executar_survival
    // then deals with the pending attack.
    if (!nao_enviada(atacou.error())) return atacou;
    // Not sent: the booking is taken back, never below nothing; the next try stays a minute ahead.
    VELK_TENTAR(mudar_progresso(aba, [&](Progresso& p) {
      // For example, spent 3.00 with cost 5 gives max(0, 300 − 500) / 100 = 0, not −2.
      p.energiaGasta = std::max(0.0, centesimos(p.energiaGasta) - centesimos(custo)) / 100;
      p.survivalPendente = false;
    }));
    return atacou;
  }
  // The fight page must open within 15 s. Otherwise the wait's error is returned with the attack
  // still pending.
  VELK_TENTAR(esperar_etapa(aba, ESPERA_ETAPA_MS, luta_aberta));
  return acompanhar_luta_survival(aba, opcoes);
}

// The fight page stayed (or kept loading) 20 s after the first "Okay": the result read counts,
// the next try waits ten minutes, and the page is reloaded. The ceiling waits for the next step.
Resultado<void> luta_travada(ContextoAba& aba, bool vitoria, const LeituraPagina& ultima) {
  // No next round follows a stuck fight.
  aba.situacao.travar()->survivalSegue = false;
  VELK_TENTAR(mudar_progresso(aba, [&](Progresso& p) {
    contar_rodada(p, vitoria);
    p.proximoSurvival = somar(aba.relogio().agora_ms(), ESPERA_APOS_TRAVAR_MS);
  }));
  const Json* botoes = json::membro(ultima, "botoesVisiveis");
  // The buttons are shown as compact JSON, or as null when the last reading had none.
  VELK_TENTAR(registrar(aba, fmt::format(fmt::runtime(TEXTO_TRAVADA), vitoria ? "vitória" : "derrota",
                                         botoes ? json::compacto(*botoes) : std::string("null"))));
  VELK_OBTER(const std::string rotulo, webview_da_aba(aba));
  // The game view is reloaded to leave the stuck page. A failure there is returned, after the
  // round has already been counted and saved.
  VELK_TENTAR(vista_jogo(aba.app).recarregar(rotulo));
  pausar_luta(aba, 1500ms);
  return {};
}

}  // namespace

Resultado<LeituraPagina> aguardar_etapa_survival(ContextoAba& aba, std::uint64_t limite_ms) {
  // Shared by the check of an already open screen and by the lobby path.
  return esperar_etapa(aba, limite_ms, tela_survival_pronta);
}

Resultado<void> reagendar_survival(ContextoAba& aba, std::uint64_t atraso_ms, std::string_view mensagem) {
  // Every reschedule saves first, then logs, then sends the tab to the main game page; the first
  // failure stops the rest.
  VELK_TENTAR(mudar_progresso(aba, [&](Progresso& p) { p.proximoSurvival = somar(aba.relogio().agora_ms(), atraso_ms); }));
  VELK_TENTAR(registrar(aba, mensagem));
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
  return {};
}

Resultado<bool> conferir_teto_falhas_survival(ContextoAba& aba, const Opcoes& opcoes) {
  // Outcomes: resetou clears the failures and lets this step go on; em_espera starts the wait;
  // ainda_em_espera keeps the next try at the reset time; desligado stops Survival for the run. A
  // ceiling not reached returns false before any of them.
  enum class Teto { resetou, em_espera, ainda_em_espera, desligado } teto;
  std::uint64_t falhas = 0;
  Resultado<void> salvo;
  {
    auto dados = aba.dados.travar();
    Progresso& p = dados->progresso;
    if (!teto_falhas_survival_atingido(opcoes, p)) return false;
    // The count shown follows the ceiling's type: total failures for "acumuladas", consecutive
    // failures otherwise.
    falhas = opcoes.tipoFalhasSurvival == "acumuladas" ? p.falhasSurvival : p.falhasSurvivalConsecutivas;
    const std::uint64_t agora = aba.relogio().agora_ms();
    if (!opcoes.retomarSurvival) {
      teto = Teto::desligado;
    } else if (p.survivalRetomarEm != 0 && agora >= p.survivalRetomarEm) {
      teto = Teto::resetou;
      p.falhasSurvival = 0;
      p.falhasSurvivalConsecutivas = 0;
      p.survivalRetomarEm = 0;
    } else if (p.survivalRetomarEm == 0) {
      teto = Teto::em_espera;
      // First time at the ceiling: the reset time and the next try are both set 3630000 ms ahead.
      p.survivalRetomarEm = somar(agora, ESPERA_RESET_MS);
      p.proximoSurvival = p.survivalRetomarEm;
    } else {
      teto = Teto::ainda_em_espera;
      p.proximoSurvival = p.survivalRetomarEm;
    }
    // The save happens under the same lock. The desligado case changes nothing in Dados and saves
    // nothing.
    if (teto != Teto::desligado) salvo = salvar_preferencias(*dados, aba.pasta);
  }
  // The save's result is checked only after the lock is released, before anything is logged.
  VELK_TENTAR(salvo);

  // Only em_espera and desligado log. ainda_em_espera returns without a message, so repeated
  // checks during the wait add no lines.
  switch (teto) {
    case Teto::resetou:
      VELK_TENTAR(registrar(aba, TEXTO_RESETOU));
      return false;
    case Teto::em_espera:
      VELK_TENTAR(registrar(aba, fmt::format(fmt::runtime(TEXTO_EM_ESPERA), falhas, opcoes.maxFalhasSurvival,
                                             opcoes.tipoFalhasSurvival)));
      return true;
    case Teto::ainda_em_espera:
      return true;
    case Teto::desligado:
      // For the rest of the run: the game-day turn does not bring it back, a new start does.
      aba.situacao.travar()->survivalAtivo = false;
      VELK_TENTAR(registrar(aba, fmt::format(fmt::runtime(TEXTO_PAUSADO), falhas, opcoes.maxFalhasSurvival,
                                             opcoes.tipoFalhasSurvival)));
      return true;
  }
  return true;
}

Resultado<void> executar_survival(ContextoAba& aba, const Opcoes& opcoes) {
  // A booked attack whose fight page is still open is followed to its result, with no new ceiling
  // or budget check.
  if (aba.dados.travar()->progresso.survivalPendente) {
    VELK_OBTER(const std::string caminho, caminho_da_vista(aba));
    if (caminho == CAMINHO_LUTA_SURVIVAL) return acompanhar_luta_survival(aba, opcoes);
    // Whether that attack went out is unknown: it is let go, its energy stays counted, and
    // nothing is attacked again in its place.
    VELK_TENTAR(mudar_progresso(aba, [&aba](Progresso& p) {
      p.survivalPendente = false;
      p.proximoSurvival = somar(aba.relogio().agora_ms(), UM_MINUTO_MS);
    }));
    return registrar(aba, TEXTO_LUTA_SUMIU);
  }

  // true means the ceiling holds Survival back for this step.
  VELK_OBTER(const bool contido, conferir_teto_falhas_survival(aba, opcoes));
  if (contido) return {};

  std::optional<LeituraPagina> tela;
  VELK_OBTER(const std::string caminho, caminho_da_vista(aba));
  // An already open Survival screen is used if it settles within 5 s. A time-out falls through to
  // the lobby.
  if (sem_barras_finais(caminho) == CAMINHO_SURVIVAL) {
    VELK_TENTAR(registrar(aba, TEXTO_TELA_ABERTA));
    VELK_OBTER(tela, tolerar_etapa_nao_confirmada(aguardar_etapa_survival(aba, ESPERA_TELA_ABERTA_MS)));
  }
  if (!tela) {
    VELK_OBTER(tela, entrar_pelo_lobby(aba));
    if (!tela) return {};
  }
  return atacar(aba, opcoes, *tela);
}

Resultado<void> acompanhar_luta_survival(ContextoAba& aba, const Opcoes& opcoes) {
  VELK_TENTAR(registrar(aba, TEXTO_AGUARDANDO_ANIMACAO));
  // An absolute deadline on the tab's clock, in milliseconds.
  std::uint64_t limite = somar(aba.relogio().agora_ms(), LIMITE_RESULTADO_MS);
  bool avisou_minimizada = false;
  bool vitoria = false;
  while (true) {
    VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba));
    // A result needs both the Okay button and a win or loss mark. vitoria is true only when ganhou
    // is set.
    if (json::verdadeiro(leitura, "okay") &&
        (json::verdadeiro(leitura, "ganhou") || json::verdadeiro(leitura, "perdeu"))) {
      vitoria = json::verdadeiro(leitura, "ganhou");
      break;
    }
    // The message is logged once per call. Later readings out of sight only push the deadline and
    // wait a second.
    if (!pagina_viva(aba, leitura)) {
      // A window out of sight does not animate the fight: the time allowed starts again.
      if (!avisou_minimizada) VELK_TENTAR(registrar(aba, TEXTO_MINIMIZADA));
      avisou_minimizada = true;
      limite = somar(aba.relogio().agora_ms(), LIMITE_RESULTADO_MS);
      pausar_luta(aba, 1000ms);
    } else if (aba.relogio().agora_ms() > limite) {
      return falha(TEXTO_SEM_RESULTADO);
    } else if (json::verdadeiro(leitura, "skip")) {
      // The skip goes through the guard. A failure whose text begins "Controle indisponível" is
      // tolerated, and the loop keeps reading.
      auto pulou = acao_guardada(aba, "survival-resultado", "Skip");
      if (!pulou && !pulou.error().comeca_com("Controle indisponível")) return pulou;
      pausar_luta(aba, 400ms);
    } else {
      pausar_luta(aba, 150ms);
    }
  }

  // The first Okay goes through the guard. If it fails, the step ends before the round is counted,
  // leaving the attack pending.
  VELK_TENTAR(acao_guardada(aba, "survival-resultado", "Okay"));
  const std::uint64_t travada = somar(aba.relogio().agora_ms(), LIMITE_APOS_OKAY_MS);
  std::uint64_t proximo_okay = somar(aba.relogio().agora_ms(), INTERVALO_OKAY_MS);
  while (true) {
    VELK_OBTER(const LeituraPagina leitura, conferir_sessao(aba));
    const bool carregando = json::verdadeiro(leitura, "carregando");
    // The wait ends once the page is not loading and its path is no longer the fight page.
    if (!carregando && !luta_aberta(leitura)) break;
    const std::uint64_t agora = aba.relogio().agora_ms();
    if (agora > travada) return luta_travada(aba, vitoria, leitura);
    if (!carregando) {
      // A notice on the page is handled first, and the loop reads again without its pause.
      if (json::presente(leitura, "aviso")) {
        VELK_TENTAR(tratar_aviso(aba, leitura));
        continue;
      }
      // Okay is pressed again at most every 3 s, straight through executar_acao, with its result
      // ignored.
      if (json::verdadeiro(leitura, "okay") && agora >= proximo_okay) {
        proximo_okay = somar(agora, INTERVALO_OKAY_MS);
        (void)executar_acao(aba, "survival-resultado", "Okay");
      }
    }
    pausar_luta(aba, 250ms);
  }

  VELK_TENTAR(mudar_progresso(aba, [&](Progresso& p) {
    contar_rodada(p, vitoria);
    // A win allows the next round at once; a loss waits a minute.
    p.proximoSurvival = vitoria ? aba.relogio().agora_ms() : somar(aba.relogio().agora_ms(), UM_MINUTO_MS);
  }));
  VELK_OBTER(const std::string caminho, caminho_da_vista(aba));
  // The next round follows only after a win that left the tab on the Survival screen.
  const bool segue = vitoria && sem_barras_finais(caminho) == CAMINHO_SURVIVAL;
  aba.situacao.travar()->survivalSegue = segue;
  VELK_TENTAR(registrar(aba, segue ? TEXTO_SEGUE : vitoria ? TEXTO_SEQUENCIA_CONCLUIDA : TEXTO_DERROTA));
  // The ceiling is checked again, so a loss that reaches it takes effect now. The tab stays on
  // Survival only when the next round follows and the ceiling does not hold it back.
  VELK_OBTER(const bool contido, conferir_teto_falhas_survival(aba, opcoes));
  if (contido || !segue) VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
  return {};
}

}  // namespace velk
