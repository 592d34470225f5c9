/*
 * Starts and ends work at a city character through the game page, sharing the remembered work
 * character per city and the work fields of the stored progress. A start takes the remembered
 * character or discovers one, opens its dialog, presses "Work" when it is free, then opens it a
 * second time to confirm it is working before recording the work and its review time. The stop
 * opens the same character, quits, acknowledges each pay summary and always frees the records.
 * Each dialog opened here is closed before the next step, so that each new opening starts from the
 * main page.
 */
#include "atividades/trabalho.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "atividades/passos.hpp"
#include "comum/relogio.hpp"
#include "modelo/json.hpp"
#include "motor/guarda.hpp"
#include "motor/laco.hpp"
#include "modelo/dados.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The waits for the work dialog (8 s) and for each pay summary (4 s); the last also decides when
// the summaries are taken as finished.
constexpr std::uint64_t LIMITE_DO_DIALOGO_MS = 8000;
constexpr std::uint64_t LIMITE_DO_RESUMO_MS = 4000;
// Both are 30 minutes, the delay the postponement messages announce.
constexpr std::uint64_t ADIAMENTO_MS = 1800000;
constexpr std::uint64_t REVISAO_MS = 1800000;
// Below this gold no drink can be bought: the work then waits for its energy target or the day.
constexpr double OURO_DE_UMA_BEBIDA = 125;
// At most this many quit attempts per stop.
constexpr int TENTATIVAS_DE_SAIDA = 2;
constexpr std::string_view CAMINHO_DOS_DUELOS = "/game/duel";
// The error prefix that marks a control not present on the page, read as "not there" rather than
// as a failure.
constexpr std::string_view CONTROLE_INDISPONIVEL = "Controle indisponível";

// Compares the reading's "trabalho" text with a state name such as "livre", "trabalhando" or
// "resumo".
bool estado_trabalho(const LeituraPagina& leitura, std::string_view estado) {
  return json::texto_de(leitura, "trabalho") == estado;
}

// The shortest decimal that reads back as the same number, never in exponent form: 20, 12.5.
std::string decimal_curto(double valor) {
  // The fixed form of any double fits in 400 characters: the longest cases run a little over 300.
  char texto[400];
  const auto [fim, erro] = std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::fixed);
  // A conversion error falls back to fmt's own formatting, which may use an exponent.
  return erro == std::errc() ? std::string(texto, fim) : fmt::format("{}", valor);
}

// The character remembered for the city, copied out while the data lock is held; nothing when the
// city has none yet.
std::optional<std::string> npc_da_cidade(ContextoAba& aba, const Cidade& cidade) {
  auto dados = aba.dados.travar();
  const auto it = dados->npc_trabalho.find(std::string(cidade.id));
  if (it == dados->npc_trabalho.end()) return std::nullopt;
  return it->second;
}

// The city's work character among the characters of the main game page: each candidate that is
// none of the city's mission and drinks characters is opened, in page order, until one shows a
// work dialog; that one is remembered for the city.
Resultado<std::optional<std::string>> descobrir_npc(ContextoAba& aba, const Cidade& cidade) {
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
  VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba));
  // A missing "personagens" member is read as an empty JSON value.
  const Json* personagens = json::membro(leitura, "personagens");
  for (const std::string& candidato : lista_de_textos(personagens ? *personagens : Json())) {
    if (std::ranges::find(cidade.personagens_missao, candidato) != cidade.personagens_missao.end() ||
        candidato == cidade.npc_bebidas)
      continue;
    VELK_TENTAR(registrar_mensagem(aba, fmt::format("Trabalho: procurando o NPC de trabalho ({}).", candidato), false));
    VELK_OBTER(const std::optional<LeituraPagina> dialogo, abrir_npc_trabalho(aba, candidato));
    // Closed after every try, dialog or not, so that the next candidate is opened from a clean
    // page.
    VELK_TENTAR(fechar_janela_trabalho(aba));
    if (!dialogo) continue;
    VELK_TENTAR(mudar_dados(aba, [&](Dados& d) { d.npc_trabalho[std::string(cidade.id)] = candidato; }));
    return candidato;
  }
  // No candidate showed a work dialog; the caller postpones.
  return std::nullopt;
}

}  // namespace

Resultado<std::optional<LeituraPagina>> abrir_npc_trabalho(ContextoAba& aba, std::string_view npc) {
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
  // A missing control means the character is not on the page: its list is logged and nothing is
  // returned; any other click failure is passed up.
  if (auto clique = acao_guardada(aba, "personagem", npc); !clique) {
    if (!clique.error().comeca_com(CONTROLE_INDISPONIVEL)) return std::unexpected(std::move(clique.error()));
    VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba));
    const Json* personagens = json::membro(leitura, "personagens");
    VELK_TENTAR(registrar_mensagem(aba,
                                   fmt::format("Trabalho: {} não está na tela (personagens: {}).", npc,
                                               json::compacto(personagens ? *personagens : Json())),
                                   true));
    return std::nullopt;
  }
  // Waits until a reading carries a "trabalho" member at all, whatever its state.
  auto dialogo = esperar_etapa(aba, LIMITE_DO_DIALOGO_MS,
                               [](const LeituraPagina& l) { return json::presente(l, "trabalho") != nullptr; });
  if (dialogo) return std::optional<LeituraPagina>(std::move(*dialogo));
  // A wait that ran out without the dialog becomes nothing; other failures are passed up.
  if (etapa_nao_confirmada(dialogo.error())) return std::nullopt;
  return std::unexpected(std::move(dialogo.error()));
}

Resultado<void> fechar_janela_trabalho(ContextoAba& aba) {
  for (const char* rotulo : {"Close", "Back"}) {
    // A button that is not on the page moves on to the next label; any other failure is returned
    // as it is.
    auto clique = acao_guardada(aba, "botao", rotulo);
    if (clique) return {};
    if (!clique.error().comeca_com(CONTROLE_INDISPONIVEL)) return clique;
  }
  // The working screen has neither button: leaving the page closes it.
  VELK_TENTAR(ir_para(aba, CAMINHO_DOS_DUELOS));
  return {};
}

Resultado<void> adiar_trabalho(ContextoAba& aba, std::string_view mensagem) {
  // Sets proximoTrabalho 30 minutes ahead through agendar_proximo, which saves it and shows the
  // message.
  return agendar_proximo(aba, &Progresso::proximoTrabalho, mensagem, ADIAMENTO_MS, true);
}

Resultado<void> iniciar_trabalho(ContextoAba& aba, const Opcoes& opcoes, double energia_alvo) {
  const Cidade& cidade = cidade_por_id(opcoes.cidade);
  // The remembered character comes first; discovery opens characters one by one and runs only when
  // the city has none.
  std::optional<std::string> npc = npc_da_cidade(aba, cidade);
  if (!npc) {
    VELK_OBTER(npc, descobrir_npc(aba, cidade));
    if (!npc)
      return adiar_trabalho(
          aba, fmt::format("Trabalho: NPC de trabalho não encontrado em {}. Nova tentativa em 30 minutos.", cidade.nome));
  }

  VELK_OBTER(const std::optional<LeituraPagina> primeira, abrir_npc_trabalho(aba, *npc));
  if (!primeira) {
    // Forgotten: the next start looks for the city's work character again.
    VELK_TENTAR(mudar_dados(aba, [&](Dados& d) { d.npc_trabalho.erase(std::string(cidade.id)); }));
    return adiar_trabalho(aba, "Trabalho: o NPC não abriu. Nova tentativa em 30 minutos.");
  }
  // "Work" is pressed only on a free dialog; a dialog already "trabalhando" goes straight to the
  // confirmation below.
  if (estado_trabalho(*primeira, "livre")) {
    VELK_TENTAR(acao_guardada(aba, "botao", "Work"));
    // Gives the game time to switch the dialog's state before it is closed.
    dormir(aba, 1500ms);
  }
  VELK_TENTAR(fechar_janela_trabalho(aba));

  // Only a second look tells that the work runs.
  VELK_OBTER(const std::optional<LeituraPagina> segunda, abrir_npc_trabalho(aba, *npc));
  // A second dialog that does not open, or shows any state other than "trabalhando", counts as not
  // started.
  const bool iniciado = segunda && estado_trabalho(*segunda, "trabalhando");
  VELK_TENTAR(fechar_janela_trabalho(aba));
  if (!iniciado) return adiar_trabalho(aba, "Trabalho: o jogo não confirmou o início. Nova tentativa em 30 minutos.");

  // An unknown gold amount does not suppress the review; only a known amount below one drink does.
  const std::optional<double> gold = aba.situacao.travar()->gold;
  // Example: gold 100 gives no review; gold unknown with a target of 20 gives a review 30 minutes
  // on. A target of 0 or NaN also fails "> 0".
  const bool sem_revisao = (gold && *gold < OURO_DE_UMA_BEBIDA) || !(energia_alvo > 0);
  VELK_TENTAR(mudar_dados(aba, [&](Dados& d) {
    const std::uint64_t agora = aba.relogio().agora_ms();
    d.progresso.trabalhando = true;
    d.progresso.diaTrabalho = dia_do_jogo(agora);
    d.progresso.energiaTrabalho = energia_alvo;
    // Zero stands for no scheduled review.
    d.progresso.revisarTrabalhoEm = sem_revisao ? 0 : agora + REVISAO_MS;
  }));
  return registrar_mensagem(
      aba,
      energia_alvo > 0
          ? fmt::format("Trabalhando no NPC enquanto a energia volta a {}. Duelos, Status e Comida continuam.",
                        decimal_curto(energia_alvo))
          : std::string("Trabalhando no NPC até a virada do dia do jogo, às 21h. Duelos, Status e Comida continuam."),
      true);
}

Resultado<void> encerrar_trabalho(ContextoAba& aba, const Opcoes& opcoes) {
  // The stop request is cleared first, so it is consumed even when a step below fails.
  aba.situacao.travar()->pararTrabalho = false;
  const std::optional<std::string> npc = npc_da_cidade(aba, cidade_por_id(opcoes.cidade));
  std::optional<std::string> total;
  // With no remembered character no quit is tried, yet the records below are still freed.
  for (int tentativa = 0; npc && tentativa < TENTATIVAS_DE_SAIDA; ++tentativa) {
    VELK_OBTER(const std::optional<LeituraPagina> dialogo, abrir_npc_trabalho(aba, *npc));
    // A dialog that does not open ends the attempts.
    if (!dialogo) break;
    // A dialog that is not working has nothing to quit: it is closed and the attempts end.
    if (!estado_trabalho(*dialogo, "trabalhando")) {
      VELK_TENTAR(fechar_janela_trabalho(aba));
      break;
    }
    VELK_TENTAR(registrar_mensagem(aba, "Trabalho: encerrando (Quit).", true));
    VELK_TENTAR(acao_guardada(aba, "botao", "Quit"));
    // Every pay summary is acknowledged; the last one read gives the total. Whatever ends the
    // wait ends the summaries.
    while (auto resumo = esperar_etapa(aba, LIMITE_DO_RESUMO_MS,
                                       [](const LeituraPagina& l) { return estado_trabalho(l, "resumo"); })) {
      const Json* texto = json::membro(*resumo, "trabalhoTotal");
      // A summary without a text total clears what an earlier summary gave.
      total = texto && texto->is_string() ? std::optional(texto->get<std::string>()) : std::nullopt;
      VELK_TENTAR(acao_guardada(aba, "botao", "Okay"));
      dormir(aba, 300ms);
    }
    VELK_OBTER(const LeituraPagina depois, garantir_pagina(aba));
    // Any work dialog still showing after the summaries is closed before the next attempt or the
    // exit.
    if (json::presente(depois, "trabalho")) VELK_TENTAR(fechar_janela_trabalho(aba));
  }

  // Freed whatever the page showed; a zero next-mission time makes the missions due at once.
  VELK_TENTAR(mudar_dados(aba, [](Dados& d) {
    d.progresso.trabalhando = false;
    d.progresso.proximaMissao = 0;
  }));
  return registrar_mensagem(aba,
                            total ? fmt::format("Trabalho encerrado: recebeu {}. Voltando às missões.", *total)
                                  : std::string("Trabalho encerrado. Voltando às missões."),
                            true);
}

}  // namespace velk
