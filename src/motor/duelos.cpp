/*
 * Runs the free-duel step on the game page: it picks an opponent, fights once and records the
 * outcome. The opponent is a fixed target found by search, a beaten opponent to be repeated today,
 * or the page's random suggestions, which are filtered by today's count against each name and by
 * the level range. Every end other than a fight sets the next duel time through `reagendar_duelo`,
 * which saves it, logs it and returns to the game page. The shared `Dados` are locked only for
 * short reads or for a change plus its save, and never across a page wait. `lutar` records and
 * saves the duel before asking the game to start it, then waits for the fight and the result.
 */
#include "motor/duelos.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "comum/relogio.hpp"
#include "modelo/json.hpp"
#include "motor/acoes.hpp"
#include "motor/avaliacao_duelo.hpp"
#include "motor/ciclo.hpp"
#include "motor/guarda.hpp"
#include "motor/laco.hpp"
#include "motor/ponte.hpp"
#include "motor/tempo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Time limits in ms for each page stage this step waits on; the player search uses the shorter one
// when the app runs in test mode.
constexpr std::uint64_t LIMITE_DA_SUGESTAO_MS = 15000;
constexpr std::uint64_t LIMITE_DA_BUSCA_MS = 8000;
constexpr std::uint64_t LIMITE_DA_BUSCA_EM_TESTE_MS = 1500;
constexpr std::uint64_t LIMITE_DO_OUTRO_OPONENTE_MS = 15000;
constexpr std::uint64_t LIMITE_DA_COMPARACAO_MS = 15000;
constexpr std::uint64_t LIMITE_DA_LUTA_MS = 15000;
constexpr std::uint64_t LIMITE_DO_RESULTADO_MS = 45000;

// A static null value, so that lookups of absent members can still return a reference instead of a
// temporary.
const Json& nulo() {
  static const Json n;
  return n;
}

const Json& ou_nulo(const Json* valor) { return valor ? *valor : nulo(); }

const Json& sugestao_de(const LeituraPagina& leitura) { return ou_nulo(json::membro(leitura, "sugestaoDuelo")); }

// A suggestion counts as loaded only when its "nivel" reads as an unsigned integer; the waits
// below rely on this to skip half-drawn pages.
bool nivel_conhecido(const Json& sugestao) {
  const Json* nivel = json::membro(sugestao, "nivel");
  return nivel && inteiro_sem_sinal(*nivel);
}

std::string formatar(const char* modelo, std::string_view valor) { return fmt::format(fmt::runtime(modelo), valor); }

// The page's visible player-search input, as both search scripts find it.
constexpr std::string_view SCRIPT_CAMPO_DE_BUSCA =
    "const visivel=(e)=>e.getClientRects().length>0&&getComputedStyle(e).visibility!=='hidden';"
    "const campo=Array.from(document.querySelectorAll('input')).find((i)=>"
    "i.getAttribute('placeholder')==='Enter name of player'&&visivel(i));";

// Returns false when no visible field is found; selecting the field makes the typed name replace
// any earlier text.
std::string script_focar_busca() {
  return fmt::format("(()=>{{{}if(!campo)return false;campo.focus();campo.select();return true}})()",
                     SCRIPT_CAMPO_DE_BUSCA);
}

// Sends the search for `nome`, which the page must show in the field exactly: the one button of
// the nearest of four containers that is neither an attack nor "Other opponent", else Enter.
// The name enters only as a JSON string value, every non-ASCII character escaped.
std::string script_enviar_busca(std::string_view nome) {
  const std::string literal = json::compacto_ascii(std::string(nome));
  // Starting at the field's parent, it climbs at most four ancestors and clicks the first one
  // holding exactly one eligible button; Enter is sent when none qualifies, so false means only a
  // missing field or a value other than `nome`.
  return fmt::format(
      "(()=>{{const nome={};{}"
      "if(!campo||campo.value!==nome)return false;"
      "let caixa=campo.parentElement;"
      "for(let n=0;caixa&&n<4;n++,caixa=caixa.parentElement){{"
      "const botoes=Array.from(caixa.querySelectorAll('button')).filter((b)=>visivel(b)&&!b.disabled&&"
      "b.getAttribute('aria-disabled')!=='true'&&!/Attack|Other opponent/.test(b.textContent||''));"
      "if(botoes.length===1){{botoes[0].click();return true}}}}"
      "campo.dispatchEvent(new KeyboardEvent('keydown',{{key:'Enter',code:'Enter',bubbles:true}}));return true}})()",
      literal, SCRIPT_CAMPO_DE_BUSCA);
}

// A pause of the step that a stop cuts short.
Resultado<void> pausar_passo(ContextoAba& aba, std::chrono::milliseconds tempo) {
  // The cut-short pause becomes an error, so a caller's VELK_TENTAR ends the step instead of going
  // on after a stop.
  if (!pausar(aba, pausa_da_aba(aba, tempo))) return falha(TEXTO_INTERROMPIDO);
  return {};
}

// Counts today's duels against `nome` under the data lock, which is released on return.
std::uint32_t duelos_hoje(ContextoAba& aba, std::string_view nome) {
  return duelos_hoje_contra(*aba.dados.travar(), nome, aba.relogio().agora_ms());
}

// Time since the own player's last free duel; a time later than now counts as none elapsed.
std::uint64_t desde(std::uint64_t instante, std::uint64_t agora) { return agora > instante ? agora - instante : 0; }

// The random search's state that outlives one candidate.
struct Busca {
  ContextoAba& aba;
  std::string repetir;  // the beaten opponent still to be repeated; empty once dropped

  // The name is taken out before the saved target is forgotten, so any later call in the same step
  // does nothing, even when the forgetting failed.
  Resultado<void> esquecer_repeticao(const char* modelo) {
    if (repetir.empty()) return {};
    std::string nome = std::exchange(repetir, {});
    return esquecer_alvo_vitoria(aba, formatar(modelo, nome));
  }
};

// The accepted opponent: the consumables ticked, the comparison checked once more, the duel
// recorded and saved before the game is asked to start it, then the fight and its result.
Resultado<void> lutar(ContextoAba& aba, const Opcoes& opcoes, std::uint64_t ultimo_gratis, std::uint32_t lutas_hoje) {
  // The consumables are set and the page is read again so that the check below sees the comparison
  // as it stands now.
  VELK_TENTAR(acao_guardada(aba, "sem-consumiveis", nullptr));
  VELK_OBTER(const LeituraPagina pronta, garantir_pagina(aba));
  const Json& duelo = ou_nulo(json::membro(pronta, "duelo"));
  const std::uint64_t agora = aba.relogio().agora_ms();
  // A rejection here ends the step with that error, before any counter or time has changed.
  VELK_TENTAR(avaliar_adversario(duelo, opcoes, ultimo_gratis, agora, lutas_hoje));
  {
    // Saved before the start is asked for, so a failed start or a failed wait still leaves this
    // duel counted, along with the own player's free-duel time, keyed by normalized name.
    auto dados = aba.dados.travar();
    dados->duelos[normalizar_nome_jogador(json::texto_de(duelo, "meuNome"))] = agora;
    registrar_duelo_contra(*dados, json::texto_de(duelo, "nomeOponente"), agora);
    dados->progresso.proximoDuelo = agora + PROXIMO_DUELO_APOS_INICIO_MS;
    dados->progresso.dueloGratisEm = agora + INTERVALO_GRATUITO_MS;
    VELK_TENTAR(salvar_preferencias(*dados, aba.pasta));
  }
  VELK_TENTAR(registrar_mensagem(aba, TEXTO_INICIANDO_DUELO, true));
  VELK_TENTAR(acao_guardada(aba, "iniciar-duelo", duelo));

  VELK_TENTAR(esperar_etapa(aba, LIMITE_DA_LUTA_MS, [](const LeituraPagina& l) {
    return json::texto_de(l, "caminho").starts_with("/game/duel/fight/");
  }));
  // The result may show Skip first; Skip is then clicked and only Okay is awaited.
  VELK_OBTER(LeituraPagina fim, esperar_etapa(aba, LIMITE_DO_RESULTADO_MS, [](const LeituraPagina& l) {
               return json::verdadeiro(l, "skip") || json::verdadeiro(l, "okay");
             }));
  if (!json::verdadeiro(fim, "okay")) {
    VELK_TENTAR(acao_guardada(aba, "botao", "Skip"));
    VELK_OBTER(fim, esperar_etapa(aba, LIMITE_DO_RESULTADO_MS,
                                  [](const LeituraPagina& l) { return json::verdadeiro(l, "okay"); }));
  }
  const bool ganhou = json::verdadeiro(fim, "ganhou");
  // Without a result the counters stay as they are and Okay is left for the user to see.
  if (!ganhou && !json::verdadeiro(fim, "perdeu")) return falha(TEXTO_RESULTADO_NAO_RECONHECIDO);
  // Okay is clicked only once a win or a loss has been read.
  VELK_TENTAR(acao_guardada(aba, "botao", "Okay"));

  const std::string nome(nome_exibido(json::texto_de(duelo, "nomeOponente")));
  std::uint32_t lutas = 0;
  bool repete = false;
  {
    auto dados = aba.dados.travar();
    Progresso& p = dados->progresso;
    ++p.duelosRealizados;
    ++(ganhou ? p.vitoriasDuelo : p.derrotasDuelo);
    lutas = duelos_hoje_contra(*dados, nome, aba.relogio().agora_ms());
    // A repeat needs no fixed target, a win, a known name and today's count, which already
    // includes this duel, below the limit. For example, with a limit of 3 a second win today
    // (count 2) repeats, and a third does not.
    repete = opcoes.alvoDuelo.empty() && ganhou && !nome.empty() && lutas < MAX_DUELOS_POR_ADVERSARIO;
    p.alvoVitoria = repete ? nome : std::string();
    VELK_TENTAR(salvar_preferencias(*dados, aba.pasta));
  }
  const std::string mensagem =
      repete ? fmt::format(fmt::runtime(TEXTO_VITORIA_REPETE), nome, lutas, MAX_DUELOS_POR_ADVERSARIO)
             : std::string(ganhou ? TEXTO_VITORIA : TEXTO_DERROTA);
  VELK_TENTAR(registrar_mensagem(aba, mensagem, true));
  // Each outcome returns to the game page, so the next step starts from it.
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
  return {};
}

}  // namespace

// The next duel time is saved before the message is logged; the message carries the local clock
// time that is `atraso_ms` from now.
Resultado<void> reagendar_duelo(ContextoAba& aba, std::string_view mensagem, std::uint64_t atraso_ms) {
  {
    auto dados = aba.dados.travar();
    dados->progresso.proximoDuelo = aba.relogio().agora_ms() + atraso_ms;
    VELK_TENTAR(salvar_preferencias(*dados, aba.pasta));
  }
  VELK_TENTAR(registrar_mensagem(
      aba, fmt::format(fmt::runtime(TEXTO_PROXIMA_TENTATIVA), mensagem, aba.relogio().hora_local(atraso_ms)), true));
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
  return {};
}

// Waits until the suggestion has a known level, the "Other opponent" button is shown and the page
// is not loading.
Resultado<LeituraPagina> ler_sugestao_duelo(ContextoAba& aba) {
  return esperar_etapa(aba, LIMITE_DA_SUGESTAO_MS, [](const LeituraPagina& l) {
    return nivel_conhecido(sugestao_de(l)) && json::verdadeiro(l, "outroOponente") &&
           !json::verdadeiro(l, "carregando");
  });
}

// Focus, type, a 300 ms pause, then send. The match compares normalized names, so the result is an
// empty optional when the player never shows up.
Resultado<std::optional<LeituraPagina>> buscar_jogador_duelo(ContextoAba& aba, std::string_view nome) {
  VELK_OBTER(const Json focado, avaliar_script(aba, script_focar_busca()));
  if (focado != true) return falha(TEXTO_CAMPO_DE_BUSCA);
  VELK_TENTAR(digitar_texto(aba, nome));
  VELK_TENTAR(pausar_passo(aba, 300ms));
  VELK_OBTER(const Json enviado, avaliar_script(aba, script_enviar_busca(nome)));
  if (enviado != true) return falha(TEXTO_BUSCA_NAO_ENVIADA);

  const std::string procurado = normalizar_nome_jogador(nome);
  auto achado = esperar_etapa(
      aba, aba.app.teste ? LIMITE_DA_BUSCA_EM_TESTE_MS : LIMITE_DA_BUSCA_MS,
      [&](const LeituraPagina& l) { return normalizar_nome_jogador(json::texto_de(sugestao_de(l), "nome")) == procurado; });
  // Only the found page is returned; the wait's error is dropped on the "not found" path.
  if (achado) return std::optional<LeituraPagina>(std::move(*achado));
  // A search that does not show the player is "not found", whatever the wait ran into, unless
  // the page moved under the step or the run was stopped.
  if (classificar_falha(achado.error()) == DesfechoDaFalha::retomar || !execucao_desejada(aba))
    return std::unexpected(std::move(achado.error()));
  return std::optional<LeituraPagina>();
}

Resultado<std::optional<LeituraPagina>> pedir_outro_oponente(ContextoAba& aba, const Json& sugestao) {
  VELK_TENTAR(acao_guardada(aba, "botao", "Other opponent"));
  // `anterior` points into `sugestao`, so the caller's value must outlive the wait.
  const Json* anterior = json::presente(sugestao, "href");
  auto outro = esperar_etapa(aba, LIMITE_DO_OUTRO_OPONENTE_MS, [&](const LeituraPagina& l) {
    const Json& nova = sugestao_de(l);
    const Json* href = json::presente(nova, "href");
    // Either the presence of "href" changed or its value did. For example, no href before and one
    // now counts as a new opponent, while the same href keeps waiting.
    const bool mudou = (href == nullptr) != (anterior == nullptr) || (href && *href != *anterior);
    return json::verdadeiro(l, "outroOponente") && nivel_conhecido(nova) && mudou;
  });
  if (outro) return std::optional<LeituraPagina>(std::move(*outro));
  // An unconfirmed stage means no other opponent came (an empty optional); any other error ends
  // the step.
  if (etapa_nao_confirmada(outro.error())) return std::optional<LeituraPagina>();
  return std::unexpected(std::move(outro.error()));
}

// A quote with no readable countdown saves nothing; otherwise the countdown is added to now as the
// free-duel time.
Resultado<void> guardar_duelo_gratis_em(ContextoAba& aba, std::string_view cotacao) {
  const auto contagem = segundos_ate_gratis(cotacao);
  if (!contagem) return {};
  auto dados = aba.dados.travar();
  dados->progresso.dueloGratisEm = aba.relogio().agora_ms() + *contagem;
  return salvar_preferencias(*dados, aba.pasta);
}

Resultado<void> executar_duelos(ContextoAba& aba, const Opcoes& opcoes) {
  VELK_TENTAR(registrar_mensagem(aba, TEXTO_PROCURANDO_ADVERSARIO, true));
  const std::string& alvo = opcoes.alvoDuelo;
  Busca busca{aba, {}};

  if (!alvo.empty()) {
    // The day turns at a multiple of MS_POR_DIA. For example, at 22:00 UTC the remainder is
    // 79200000, so the wait is 86400000 − 79200000 = 7200000 ms plus the slack.
    if (duelos_hoje(aba, alvo) >= MAX_DUELOS_POR_ADVERSARIO) {
      // 3 s after the next 00:00 UTC, when the game day turns.
      return reagendar_duelo(aba, TEXTO_ALVO_ESGOTADO, MS_POR_DIA - aba.relogio().agora_ms() % MS_POR_DIA + FOLGA_DUELO_MS);
    }
  } else {
    // A repeat applies only to the random search; one already at today's limit is forgotten at
    // once.
    busca.repetir = aba.dados.travar()->progresso.alvoVitoria;
    if (!busca.repetir.empty() && duelos_hoje(aba, busca.repetir) >= MAX_DUELOS_POR_ADVERSARIO)
      VELK_TENTAR(busca.esquecer_repeticao(TEXTO_VENCIDO_ESGOTADO));
  }

  VELK_OBTER(const LeituraPagina inicio, garantir_pagina(aba));
  // When the own level is missing, the level filter below is not applied.
  const Json* nivel_lido = json::membro(inicio, "meuNivel");
  const std::optional<std::uint64_t> meu_nivel = nivel_lido ? inteiro_sem_sinal(*nivel_lido) : std::nullopt;

  VELK_TENTAR(ir_para(aba, "/game/duel"));
  // The page's suggestion is awaited in every case, so the duel page has loaded before any search
  // types into it.
  VELK_OBTER(LeituraPagina candidato, ler_sugestao_duelo(aba));

  if (!alvo.empty()) {
    VELK_OBTER(auto achado, buscar_jogador_duelo(aba, alvo));
    if (!achado) return reagendar_duelo(aba, TEXTO_ALVO_NAO_ENCONTRADO, NOVA_BUSCA_MS);
    candidato = std::move(*achado);
  } else if (!busca.repetir.empty()) {
    VELK_OBTER(auto achado, buscar_jogador_duelo(aba, busca.repetir));
    if (achado) {
      candidato = std::move(*achado);
      VELK_TENTAR(registrar_mensagem(aba, formatar(TEXTO_REPETINDO, busca.repetir), true));
    } else {
      // The missing player is forgotten, and the game page is left and entered again so that a new
      // random suggestion is awaited.
      VELK_TENTAR(busca.esquecer_repeticao(TEXTO_VENCIDO_SUMIU));
      VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
      VELK_TENTAR(ir_para(aba, "/game/duel"));
      VELK_OBTER(candidato, ler_sugestao_duelo(aba));
    }
  }

  // The candidate loop: each suggestion is skipped, compared and rejected, or accepted.
  unsigned considerados = 0;
  std::uint64_t ultimo_gratis = 0;
  std::uint32_t lutas_hoje = 0;
  while (true) {
    // The counter is checked before it is raised, so exactly CANDIDATOS_POR_BUSCA candidates are
    // looked at before the step gives up.
    if (considerados == CANDIDATOS_POR_BUSCA) return reagendar_duelo(aba, TEXTO_NENHUM_ADVERSARIO, NOVA_BUSCA_MS);
    ++considerados;
    const Json sugestao = sugestao_de(candidato);

    // When the suggestion is not free, the wait is the quote's countdown or NOVA_BUSCA_MS, plus
    // the slack.
    if (!json::verdadeiro(sugestao, "gratuito")) {
      const std::string_view cotacao = json::texto_de(sugestao, "cotacao");
      VELK_TENTAR(guardar_duelo_gratis_em(aba, cotacao));
      return reagendar_duelo(aba, TEXTO_AGUARDANDO_GRATUITO,
                             segundos_ate_gratis(cotacao).value_or(NOVA_BUSCA_MS) + FOLGA_DUELO_MS);
    }

    bool pular = false;
    // The filters apply only to the random search: a fixed target is never skipped here.
    if (alvo.empty()) {
      const Json* nome = json::membro(sugestao, "nome");
      const std::string_view nome_texto = json::texto_de(sugestao, "nome");
      const Json* nivel = json::membro(sugestao, "nivel");
      const auto nivel_sugerido = nivel ? inteiro_sem_sinal(*nivel) : std::nullopt;
      if (duelos_hoje(aba, nome_texto) >= MAX_DUELOS_POR_ADVERSARIO) {
        // The name goes into the log only when the page gave it as a string.
        const bool e_texto = nome && nome->is_string();
        VELK_TENTAR(registrar_mensagem(
            aba, formatar(TEXTO_TROCANDO_ADVERSARIO, e_texto ? nome_texto : std::string_view(TEXTO_O_ADVERSARIO)),
            true));
        pular = true;
      } else if (nivel_sugerido && meu_nivel && !nivel_na_faixa(opcoes, *meu_nivel, *nivel_sugerido)) {
        pular = true;
      }
    }
    if (pular) {
      // Skipping any candidate drops a pending repeat, since the page now moves to someone else.
      VELK_TENTAR(busca.esquecer_repeticao(TEXTO_SAIU_DOS_FILTROS));
      VELK_OBTER(auto outro, pedir_outro_oponente(aba, sugestao));
      if (!outro) return reagendar_duelo(aba, TEXTO_SEM_OUTRO_ADVERSARIO, NOVA_BUSCA_MS);
      candidato = std::move(*outro);
      continue;
    }

    // The comparison page of this candidate.
    VELK_TENTAR(acao_guardada(aba, "comparar-duelo", ou_nulo(json::membro(sugestao, "href"))));
    VELK_TENTAR(esperar_etapa(aba, LIMITE_DA_COMPARACAO_MS, [](const LeituraPagina& l) {
      return json::presente(l, "duelo") && !json::verdadeiro(l, "carregando");
    }));
    // A fixed pause after loading, before the comparison is read for good.
    VELK_TENTAR(pausar_passo(aba, 900ms));
    VELK_OBTER(const LeituraPagina comparacao, garantir_pagina(aba));
    const Json* lido = json::presente(comparacao, "duelo");
    if (!lido) return falha(TEXTO_COMPARACAO_NAO_CARREGOU);
    const Json& duelo = *lido;

    const std::uint64_t agora = aba.relogio().agora_ms();
    {
      auto dados = aba.dados.travar();
      // The own player's last free duel, keyed by normalized name; 0 means none is recorded.
      auto it = dados->duelos.find(normalizar_nome_jogador(json::texto_de(duelo, "meuNome")));
      ultimo_gratis = it == dados->duelos.end() ? 0 : it->second;
    }
    const std::uint64_t decorrido = desde(ultimo_gratis, agora);
    // For example, with an interval of 3600000 and 600000 elapsed, `resto` is 3000000, and the
    // wait is the larger of that and the quote's countdown (or NOVA_BUSCA_MS), plus the slack.
    const bool no_intervalo = ultimo_gratis != 0 && decorrido < INTERVALO_GRATUITO_MS;
    if (no_intervalo || !json::verdadeiro(duelo, "gratuito")) {
      const std::string_view cotacao = json::texto_de(duelo, "cotacao");
      VELK_TENTAR(guardar_duelo_gratis_em(aba, cotacao));
      const std::uint64_t resto = no_intervalo ? INTERVALO_GRATUITO_MS - decorrido : 0;
      const std::uint64_t espera = std::max(segundos_ate_gratis(cotacao).value_or(NOVA_BUSCA_MS), resto);
      return reagendar_duelo(aba, TEXTO_PROXIMA_GRATUITA, espera + FOLGA_DUELO_MS);
    }

    // The score, with today's count and the limit, is put in the run state before the decision, so
    // it reflects this candidate even when it is rejected.
    lutas_hoje = duelos_hoje(aba, json::texto_de(duelo, "nomeOponente"));
    Json avaliacao = pontuar_duelo(duelo);
    avaliacao["lutasHoje"] = lutas_hoje;
    avaliacao["maxLutas"] = MAX_DUELOS_POR_ADVERSARIO;
    aba.situacao.travar()->avaliacaoDuelo = std::move(avaliacao);

    auto aceito = avaliar_adversario(duelo, opcoes, ultimo_gratis, agora, lutas_hoje);
    if (aceito) break;
    VELK_TENTAR(registrar_mensagem(aba, formatar(TEXTO_ADVERSARIO_IGNORADO, aceito.error().mensagem()), true));
    // A rejected fixed target ends the step; a random search returns to the duel page and asks for
    // another opponent.
    if (!alvo.empty()) return reagendar_duelo(aba, TEXTO_NENHUM_ADVERSARIO, NOVA_BUSCA_MS);
    VELK_TENTAR(busca.esquecer_repeticao(TEXTO_SAIU_DOS_FILTROS));
    VELK_TENTAR(ir_para(aba, "/game/duel"));
    VELK_OBTER(const LeituraPagina de_volta, ler_sugestao_duelo(aba));
    VELK_OBTER(auto outro, pedir_outro_oponente(aba, sugestao_de(de_volta)));
    if (!outro) return reagendar_duelo(aba, TEXTO_SEM_OUTRO_ADVERSARIO, NOVA_BUSCA_MS);
    candidato = std::move(*outro);
  }
  // `ultimo_gratis` and `lutas_hoje` come from the accepted candidate's comparison, and `lutar`
  // checks them again against a fresh read.
  return lutar(aba, opcoes, ultimo_gratis, lutas_hoje);
}

}  // namespace velk
