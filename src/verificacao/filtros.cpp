/*
 * Runs the duel-filter scenario on the tab "principal": `cenario_filtros` builds a `Filtros`,
 * which takes the tab as a running automation would, checks how the page reads while its document
 * has no body, then runs every case of `casos_filtros` in order and collects one line per case.
 * For each case, the page's session switches and the account data are set, the duel step runs once
 * under a time limit with the case's options, and what the page counted and the account stored is
 * gathered into a `DesfechoDoCaso`. `conferir_placar` and `conferir_desfecho` then judge that
 * outcome, and the first failing case ends the run.
 */
#include "verificacao/filtros.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/registros_aba.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "comum/perfil.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "modelo/opcoes.hpp"
#include "modelo/validacao.hpp"
#include "motor/avaliacao_duelo.hpp"
#include "motor/duelos.hpp"
#include "motor/guarda.hpp"
#include "motor/ponte.hpp"
#include "verificacao/primitivas.hpp"
#include "verificacao/resultado.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The mock page's weaker opponent, whose day counters the cases set.
constexpr std::string_view ADVERSARIO_1 = "Adversario-1";
// Each case's duel step gets at most 20 s.
constexpr std::chrono::milliseconds LIMITE_DO_DUELO = 20s;

// The body is kept on `window` so that `SCRIPT_DEVOLVER_CORPO` can put it back; the restore fires
// 200 ms after that script returns, so the guard meets the bodiless page first.
constexpr const char* SCRIPT_TIRAR_CORPO =
    "(()=>{window.__corpoTeste=document.body;document.body.remove();return true;})()";
constexpr const char* SCRIPT_DEVOLVER_CORPO =
    "(()=>{setTimeout(()=>{document.documentElement.appendChild(window.__corpoTeste);delete "
    "window.__corpoTeste;},200);return true;})()";
// The `{}` receives `'1'` or `'0'` from `chave_da_pagina` through fmt.
constexpr const char* SCRIPT_PERMITIR_ACIMA = "sessionStorage.setItem('permitirAcima',{})";
constexpr const char* SCRIPT_SEM_TROCA = "sessionStorage.setItem('semTroca',{})";
// Doubled braces are literal braces for fmt; the two `{}` take the semAtributos and pago switches
// in that order, and the search and switch counters restart at 0.
constexpr const char* SCRIPT_PREPARAR_DUELOS =
    "(()=>{{sessionStorage.setItem('alvo','2');sessionStorage.setItem('trocas','0');"
    "sessionStorage.setItem('buscas','0');sessionStorage.setItem('semAtributos',{});"
    "sessionStorage.setItem('pago',{});return true;}})()";
constexpr const char* SCRIPT_CARREGAMENTOS = "Number(sessionStorage.getItem('carregamentos'))";
constexpr const char* SCRIPT_COMPARACOES = "Number(sessionStorage.getItem('comparacoes'))";
// Read after the step: the searches and switches counted since `SCRIPT_PREPARAR_DUELOS` reset
// them, and the loads to compare with the count read before the step.
constexpr const char* SCRIPT_CONTAGENS =
    "({buscas:Number(sessionStorage.getItem('buscas')),trocas:Number(sessionStorage.getItem('trocas')),"
    "carregamentos:Number(sessionStorage.getItem('carregamentos'))})";

// A page switch as the page stores it: "1" only for the JSON value true.
std::string chave_da_pagina(const Json& caso, std::string_view chave) {
  // Any value other than JSON true, including a missing key, gives '0'; both come quoted for use
  // inside the scripts.
  return json::valor_de(caso, chave) == true ? "'1'" : "'0'";
}

std::string nome_do_caso(const Json& caso) { return texto_json(json::valor_de(caso, "nome")); }

// The day's duels against Adversario-1 that the case sets, when it sets them.
std::optional<std::uint64_t> lutas_hoje(const Json& caso) {
  return json::inteiro_nao_negativo(json::valor_de(caso, "lutasHoje"));
}

bool esgotado(const Json& caso) {
  auto lutas = lutas_hoje(caso);
  // Cases without lutasHoje are never spent; a spent case has a count at or above
  // `MAX_DUELOS_POR_ADVERSARIO`.
  return lutas && *lutas >= MAX_DUELOS_POR_ADVERSARIO;
}

// The opponent whose day count a fought case must have raised.
std::string adversario_do_caso(const Json& caso) {
  const Json& alvo = json::valor_de(caso, "alvoDuelo");
  // Cases without a string alvoDuelo run a search, and the opponent they fight is expected to be
  // Adversario-1.
  return alvo.is_string() ? alvo.get<std::string>() : std::string(ADVERSARIO_1);
}

bool inteiro_ao_menos(const Json& valor, std::uint64_t minimo) {
  auto n = json::inteiro_nao_negativo(valor);
  // A missing or non-integer value fails.
  return n && *n >= minimo;
}

std::string com_nome(const char* modelo, const Json& caso) {
  return fmt::format(fmt::runtime(modelo), nome_do_caso(caso));
}

}  // namespace

const Json& casos_filtros() {
  // Built once on the first call, as a function-local static. Each case mixes options read by
  // `opcoes_de_valor` with test keys: esperado, lutasHoje, vencido, vencidoDepois, semTrocas and
  // the page switches.
  static const Json casos = Json::array({
      {{"nome", "alvo exato com matriz"}, {"alvoDuelo", "Adversario-1"}, {"classeDuelo", "bully"},
       {"vantagemMinima", 60}, {"max_ataque", 20}, {"esperado", 1}},
      {{"nome", "classe diferente"}, {"alvoDuelo", "Adversario-1"}, {"classeDuelo", "rogue"}, {"esperado", 0}},
      {{"nome", "uma das classes escolhidas"}, {"alvoDuelo", "Adversario-1"}, {"classeDuelo", "rogue,bully"},
       {"esperado", 1}},
      {{"nome", "atributo acima do teto"}, {"alvoDuelo", "Adversario-1"}, {"max_ataque", 5}, {"esperado", 0}},
      {{"nome", "alvo inexistente"}, {"alvoDuelo", "Nao-existe"}, {"esperado", 0}},
      {{"nome", "nível alto"}, {"alvoDuelo", "Adversario-2"}, {"esperado", 0}},
      {{"nome", "acima liberado até 5 níveis"}, {"alvoDuelo", "Adversario-2"}, {"dueloAcima", true}, {"acimaMax", 5},
       {"esperado", 1}},
      {{"nome", "acima além do limite"}, {"alvoDuelo", "Adversario-2"}, {"dueloAcima", true}, {"acimaMax", 3},
       {"esperado", 0}},
      {{"nome", "abaixo além do máximo"}, {"alvoDuelo", "Adversario-1"}, {"abaixoMax", 10}, {"esperado", 0}},
      {{"nome", "pontuação insuficiente"}, {"alvoDuelo", "Adversario-1"}, {"vantagemMinima", 99}, {"esperado", 0}},
      {{"nome", "dados ausentes"}, {"alvoDuelo", "Adversario-1"}, {"vantagemMinima", 60}, {"semAtributos", true},
       {"esperado", 0}},
      {{"nome", "duelo pago"}, {"alvoDuelo", "Adversario-1"}, {"pago", true}, {"esperado", 0}},
      {{"nome", "busca sem refresh"}, {"esperado", 1}},
      {{"nome", "adversário não muda e busca é adiada"}, {"semTroca", true}, {"esperado", 0}},
      {{"nome", "terceira luta do dia ainda permitida"}, {"alvoDuelo", "Adversario-1"}, {"lutasHoje", 2},
       {"esperado", 1}},
      {{"nome", "alvo exclusivo esgotado até as 21h"}, {"alvoDuelo", "Adversario-1"}, {"lutasHoje", 3},
       {"esperado", 0}},
      {{"nome", "busca pula adversário esgotado"}, {"lutasHoje", 3}, {"esperado", 0}},
      {{"nome", "vitória na busca aleatória marca o adversário"}, {"esperado", 1}, {"vencidoDepois", "Adversario-1"}},
      {{"nome", "repete o adversário vencido"}, {"vencido", "Adversario-1"}, {"lutasHoje", 1}, {"esperado", 1},
       {"vencidoDepois", "Adversario-1"}, {"semTrocas", true}},
      {{"nome", "3ª luta do vencido volta à busca aleatória"}, {"vencido", "Adversario-1"}, {"lutasHoje", 2},
       {"esperado", 1}, {"vencidoDepois", ""}, {"semTrocas", true}},
      {{"nome", "vencido sumiu da busca"}, {"vencido", "Nao-existe"}, {"esperado", 1},
       {"vencidoDepois", "Adversario-1"}},
      {{"nome", "vencido fora dos filtros"}, {"abaixoMax", 10}, {"vencido", "Adversario-1"}, {"esperado", 0},
       {"vencidoDepois", ""}},
  });
  return casos;
}

Resultado<void> conferir_placar(const Json& caso, const Json& estado) {
  const Json& esperado = json::valor_de(caso, "esperado");
  // JSON comparison, so duelosRealizados must equal esperado as a number; the page's message goes
  // into the failure text.
  if (json::valor_de(estado, "duelosRealizados") != esperado)
    return falha(fmt::format(fmt::runtime(TEXTO_CASO_DUELOS), nome_do_caso(caso),
                             texto_json(json::valor_de(estado, "mensagem"))));
  // Every duel must be a win: the victories equal esperado and there are no defeats.
  if (json::valor_de(estado, "vitoriasDuelo") != esperado || json::valor_de(estado, "derrotasDuelo") != 0)
    return falha(com_nome(TEXTO_PLACAR_INCORRETO, caso));
  return {};
}

Resultado<void> conferir_desfecho(const Json& caso, const DesfechoDoCaso& d) {
  const Json& contagens = d.contagens;
  // The step moves between the page's own screens: a reload would lose what the page holds.
  if (json::valor_de(contagens, "carregamentos") != d.carregamentosAntes) return falha(TEXTO_RECARREGOU);

  if (esgotado(caso)) {
    if (d.comparacoesDepois != d.comparacoesAntes) return falha(com_nome(TEXTO_COMPAROU_ESGOTADO, caso));
    // For example, with `inicio` in game day n the next turnover is (n+1)·MS_POR_DIA; a spent
    // exact target must set proximoDuelo at or after that point.
    const std::uint64_t proxima_virada = (dia_do_jogo(d.inicio) + 1) * MS_POR_DIA;
    if (!d.alvoValidado.empty() && !inteiro_ao_menos(json::valor_de(d.estado, "proximoDuelo"), proxima_virada))
      return falha(TEXTO_ESGOTADO_NAO_AGUARDOU);
  } else if (!d.alvoValidado.empty() &&
             (json::valor_de(contagens, "buscas") != 1 || json::valor_de(contagens, "trocas") != 0)) {
    return falha(TEXTO_ALVO_VIROU_BUSCA);
  }

  const Json& vencido_depois = json::valor_de(caso, "vencidoDepois");
  // An empty vencidoDepois requires the stored winner to have been cleared.
  if (vencido_depois.is_string() && d.alvoVitoria != vencido_depois.get_ref<const std::string&>())
    return falha(com_nome(TEXTO_VENCIDO_INCORRETO, caso));

  // A case that starts with a beaten opponent must search exactly once; with semTrocas it also
  // must not switch.
  if (json::valor_de(caso, "vencido").is_string() &&
      (json::valor_de(contagens, "buscas") != 1 ||
       (json::valor_de(caso, "semTrocas") == true && json::valor_de(contagens, "trocas") != 0)))
    return falha(fmt::format(fmt::runtime(TEXTO_BUSCA_DO_VENCIDO), nome_do_caso(caso), texto_json(contagens)));

  if (json::valor_de(caso, "esperado") == 1) {
    const Json& pontos = json::valor_de(json::valor_de(d.estado, "avaliacaoDuelo"), "pontos");
    // The score must be above 60; a missing or non-number score fails as well.
    if (!pontos.is_number() || !(pontos.get<double>() > 60)) return falha(TEXTO_MATRIZ_NAO_LEU);
    if (d.duelosVazio) return falha(TEXTO_INTERVALO_NAO_PERSISTIU);
    // One more duel than the case preset: lutasHoje 2 must end at 3, and no lutasHoje must end at
    // 1.
    if (d.lutasDoAdversario != lutas_hoje(caso).value_or(0) + 1) return falha(TEXTO_LUTA_NAO_CONTADA);
    // The free-duel deadline must be at least one free interval after the step began.
    if (!inteiro_ao_menos(json::valor_de(d.estado, "dueloGratisEm"), d.inicio + INTERVALO_GRATUITO_MS))
      return falha(TEXTO_GRATIS_NAO_GUARDADO);
  }
  return {};
}

namespace {

// One run of the scenario on the tab "principal", which it holds as a running automation would.
class Filtros {
 public:
  // Both members are references, so the run's tab and deadline must outlive this object.
  explicit Filtros(RodadaDeVerificacao& rodada) : aba_(*rodada.aba), prazo_(rodada.prazo) {}

  Resultado<Json> executar() {
    VELK_TENTAR(tomar_aba());
    VELK_TENTAR(documento_sem_corpo());
    Json detalhes = Json::array();
    for (const Json& caso : casos_filtros()) {
      perfil::marco("linha", nome_do_caso(caso));
      // A failing case ends the run before any later case runs.
      VELK_OBTER(Json linha, rodar_caso(caso));
      detalhes.push_back(std::move(linha));
    }
    soltar_aba();
    return detalhes;
  }

 private:
  Resultado<Json> script(std::string_view texto) { return avaliar_script(aba_, texto); }

  // The page is the scenario's while it runs, as it is a running loop's: the page task waits
  // until the busy flag it may hold is free, and the step's stop checks see a run.
  Resultado<void> tomar_aba() {
    while (aba_.ocupada.exchange(true)) VELK_TENTAR(prazo_.dormir(20ms));
    aba_.situacao.travar()->executando = true;
    aba_.definir_ativo(true);
    return {};
  }

  void soltar_aba() {
    aba_.definir_ativo(false);
    // The reverse of `tomar_aba`, with the busy flag freed last.
    aba_.situacao.travar()->executando = false;
    aba_.ocupada.store(false);
  }

  // A page caught while it is being replaced is read as loading and never acted on; the guard
  // waits for it and finds the game again.
  Resultado<void> documento_sem_corpo() {
    VELK_TENTAR(script(SCRIPT_TIRAR_CORPO));
    // With the body gone, the page read must report loading, the login must report not ready, and
    // an action must come back interrupted.
    VELK_OBTER(const Json leitura, chamar_biblioteca(aba_, "lerPagina", Json::array()));
    if (json::valor_de(leitura, "carregando") != true) return falha(TEXTO_LEITURA_SEM_PENDENTE);
    VELK_OBTER(const Json login, chamar_biblioteca(aba_, "login", Json::array()));
    if (json::valor_de(login, "pronto") != false) return falha(TEXTO_LOGIN_SEM_CORPO);
    VELK_OBTER(const Json acao, chamar_biblioteca(aba_, "acao", Json::array({"botao", "Other opponent"})));
    if (acao != "interrompida") return falha(TEXTO_ACAO_SEM_DOCUMENTO);
    // The body comes back by timer 200 ms later, so `garantir_pagina` must wait through the
    // bodiless page and still end on the game path.
    VELK_TENTAR(script(SCRIPT_DEVOLVER_CORPO));
    VELK_OBTER(const LeituraPagina pagina, garantir_pagina(aba_));
    if (json::valor_de(pagina, "caminho") != Json(CAMINHO_DO_JOGO)) return falha(TEXTO_DUELO_NAO_RETOMOU);
    return {};
  }

  // The account as the case begins it: no counters, no deadlines, no duels but the case's own.
  void preparar_conta(const Json& caso) {
    // The whole reset happens under a single hold of the data lock.
    auto dados = aba_.dados.travar();
    // Counters restart on the current game day by the tab's own clock.
    const std::uint64_t hoje = dia_do_jogo(aba_.relogio().agora_ms());
    dados->progresso = Progresso{};
    dados->progresso.diaOrcamento = hoje;
    dados->duelos.clear();
    dados->duelos_alvo.clear();
    if (auto lutas = lutas_hoje(caso))
      dados->duelos_alvo[normalizar_nome_jogador(ADVERSARIO_1)] = {hoje, static_cast<std::uint32_t>(*lutas)};
    const Json& vencido = json::valor_de(caso, "vencido");
    if (vencido.is_string()) dados->progresso.alvoVitoria = vencido.get<std::string>();
  }

  Resultado<void> preparar_pagina(const Json& caso) {
    VELK_TENTAR(script(fmt::format(fmt::runtime(SCRIPT_PERMITIR_ACIMA), chave_da_pagina(caso, "dueloAcima"))));
    VELK_TENTAR(script(fmt::format(fmt::runtime(SCRIPT_SEM_TROCA), chave_da_pagina(caso, "semTroca"))));
    preparar_conta(caso);
    VELK_TENTAR(script(fmt::format(fmt::runtime(SCRIPT_PREPARAR_DUELOS), chave_da_pagina(caso, "semAtributos"),
                                   chave_da_pagina(caso, "pago"))));
    // The switches sit in sessionStorage, which persists across same-origin navigation, so they
    // are written before `ir_para` loads the game path.
    VELK_TENTAR(ir_para(aba_, CAMINHO_DO_JOGO));
    return {};
  }

  Resultado<Json> rodar_caso(const Json& caso) {
    VELK_TENTAR(preparar_pagina(caso));
    DesfechoDoCaso d;
    // Read after the navigation, so the load it caused is already counted and any load during the
    // step shows as a difference.
    VELK_OBTER(d.carregamentosAntes, script(SCRIPT_CARREGAMENTOS));
    VELK_OBTER(d.comparacoesAntes, script(SCRIPT_COMPARACOES));
    // The start time that the turnover and free-duel checks measure from.
    d.inicio = aba_.relogio().agora_ms();

    VELK_OBTER(Opcoes opcoes, opcoes_de_valor(caso));
    // Only duels run in this step, whatever the case sets.
    opcoes.missoes = false;
    opcoes.duelos = true;
    VELK_TENTAR(validar_opcoes(opcoes));
    // Taken after `validar_opcoes`, so the checks see the target as validated.
    d.alvoValidado = opcoes.alvoDuelo;
    // The outer result is the time limit's own failure; the inner one, tried next, is the duel
    // step's.
    VELK_OBTER(auto duelo,
               executar_passo_sob_limite(aba_, LIMITE_DO_DUELO, [&] { return executar_duelos(aba_, opcoes); }));
    VELK_TENTAR(std::move(duelo));

    d.estado = estado_da_aba(aba_);
    VELK_TENTAR(conferir_placar(caso, d.estado));
    VELK_OBTER(d.contagens, script(SCRIPT_CONTAGENS));
    // Comparisons are read again only for spent cases, the only ones that check them.
    if (esgotado(caso)) {
      VELK_OBTER(d.comparacoesDepois, script(SCRIPT_COMPARACOES));
    }
    {
      // The three values are read under a single lock.
      auto dados = aba_.dados.travar();
      d.alvoVitoria = dados->progresso.alvoVitoria;
      d.duelosVazio = dados->duelos.empty();
      d.lutasDoAdversario = duelos_hoje_contra(*dados, adversario_do_caso(caso), aba_.relogio().agora_ms());
    }
    VELK_TENTAR(conferir_desfecho(caso, d));
    // Each line gives the case name, the duels done and the page's counts.
    return Json{{"caso", json::valor_de(caso, "nome")},
                {"duelos", json::valor_de(d.estado, "duelosRealizados")},
                {"contagens", std::move(d.contagens)}};
  }

  ContextoAba& aba_;
  Prazo& prazo_;
};

}  // namespace

Resultado<Json> cenario_filtros(RodadaDeVerificacao& rodada) { return Filtros(rodada).executar(); }

}  // namespace velk
