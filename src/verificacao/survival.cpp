/*
 * Verifies the Survival activity against the mock game page. Fourteen table cases each set the
 * tab's flags, the saved progress and the page's sessionStorage, then run one Survival step
 * directly under a 35 s limit and pass a LeituraDoCaso to conferir_caso. Fixed steps follow: the
 * failure ceiling, the failure reset command, refused clicks, Survival alone through the real
 * engine, the counters reset and the city characters. They run in a fixed order, because later
 * steps use the page state and tab flags left by earlier ones.
 */
#include "verificacao/survival.hpp"

#include <chrono>
#include <initializer_list>
#include <stop_token>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "aplicacao/registros_aba.hpp"
#include "atividades/survival.hpp"
#include "comum/perfil.hpp"
#include "comum/relogio.hpp"
#include "modelo/json.hpp"
#include "modelo/validacao.hpp"
#include "motor/guarda.hpp"
#include "motor/missoes.hpp"
#include "motor/ponte.hpp"
#include "verificacao/primitivas.hpp"
#include "verificacao/resultado.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Fields left out keep their declared defaults. esperado is the number of rounds and gastoFinal
// the total energy conferir_caso demands afterwards. So "não repete tentativa ambígua", with
// esperado 0 and gastoFinal 3, keeps only the 3 energy that progresso_novo books for its pending
// attempt.
const std::array<CasoSurvival, 14> CASOS_SURVIVAL{{
    {.nome = "rodada gratuita", .esperado = 1, .gastoFinal = 3},
    {.nome = "aguarda a entrada terminar de carregar", .esperado = 1, .gastoFinal = 3, .entradaAtrasada = true},
    {.nome = "entrada indisponível adia sem parar outros modos", .indisponivel = true},
    {.nome = "ataca da tela já aberta sem voltar ao lobby pago", .esperado = 1, .gastoFinal = 3, .aberto = true,
     .pago = true},
    {.nome = "tela aberta sem ataque volta ao lobby e aguarda a gratuidade", .aberto = true, .semAtaque = true,
     .pago = true},
    {.nome = "entrada sem ataque adia sem falhar", .aberto = true, .semAtaque = true},
    {.nome = "chefe e nova tentativa", .custo = 5, .esperado = 1, .gastoFinal = 5, .boss = true, .novo = true},
    {.nome = "derrota não para outros modos", .esperado = 1, .gastoFinal = 3, .perdeu = true},
    {.nome = "aguarda oportunidade gratuita", .pago = true},
    {.nome = "aguarda energia", .energia = 2},
    {.nome = "respeita orçamento compartilhado", .limite = 2},
    {.nome = "rejeita custo desconhecido", .custo = 625, .erro = true},
    {.nome = "retoma animação sem reservar outra vez", .esperado = 1, .gastoFinal = 3, .retomar = true},
    {.nome = "não repete tentativa ambígua", .gastoFinal = 3, .pendente = true},
}};

// Flags become "1" or "0" and the cost its decimal text. An unavailable entry sets entradaAtrasada
// to "2", taking the place of the delayed-entry flag, and the three page counters start at "0".
Json ajustes_da_pagina(const CasoSurvival& caso) {
  const auto sim = [](bool v) { return v ? "1" : "0"; };
  return Json{
      {"survivalCusto", std::to_string(caso.custo)},
      {"survivalBoss", sim(caso.boss)},
      {"survivalNovo", sim(caso.novo)},
      {"survivalPerdeu", sim(caso.perdeu)},
      {"survivalPago", sim(caso.pago)},
      {"survivalSemAtaque", sim(caso.semAtaque)},
      {"entradaAtrasada", caso.indisponivel ? "2" : sim(caso.entradaAtrasada)},
      {"survivalAtaques", "0"},
      {"survivalResgates", "0"},
      {"survivalSkips", "0"},
  };
}

// Only a case that plays exactly one round without a boss has its final path checked; rodar_caso
// reads the path only for these.
bool confere_caminho(const CasoSurvival& caso) { return caso.esperado == 1 && !caso.boss; }

namespace {

// is_number_integer holds for signed and unsigned values alike, so a Number() result from the page
// compares whatever its storage; 1.0 or null fails.
bool inteiro(const Json& valor, std::int64_t n) { return valor.is_number_integer() && valor.get<std::int64_t>() == n; }

// Anything but an unsigned integer counts as 0, so a missing proximoSurvival fails the free-round
// timer check.
std::uint64_t inteiro_ou_zero(const Json& valor) {
  return valor.is_number_unsigned() ? valor.get<std::uint64_t>() : 0;
}

}  // namespace

Resultado<Json> conferir_caso(const CasoSurvival& caso, const LeituraDoCaso& leitura) {
  const std::string nome = texto_json(caso.nome);
  // Messages built through do_caso carry the case's name; the checks run in order and the first
  // mismatch is returned.
  const auto do_caso = [&](const char* modelo) { return falha(fmt::format(fmt::runtime(modelo), nome)); };

  const Json rodadas = json::valor_de(leitura.estado, "survivalsRealizados");
  if (!inteiro(rodadas, caso.esperado)) return do_caso(TEXTO_CONTADOR_SURVIVAL_INCORRETO);
  const Json energia = json::valor_de(leitura.estado, "energiaGasta");
  if (!energia.is_number() || energia.get<double>() != caso.gastoFinal) return do_caso(TEXTO_ENERGIA_SURVIVAL_INCORRETA);

  const Json& controles = leitura.controles;
  const Json skips = json::valor_de(controles, "skips");
  // The page's skip count must be three per round: 3 for a case with one round, 0 for a case with
  // none.
  if (!inteiro(skips, 3 * caso.esperado)) return do_caso(TEXTO_NAO_PULOU_LUTAS);
  if (!json::valor_de(controles, "ouro").is_null()) return falha(TEXTO_COBROU_OURO);
  if (!inteiro(json::valor_de(controles, "ataques"), caso.esperado)) return falha(TEXTO_RODADA_REPETIDA);

  if (confere_caminho(caso)) {
    // A lost round must end back on the godfather page, any other checked case on the Survival
    // duel screen.
    const std::string_view esperado = caso.perdeu ? "/game/godfather" : "/game/duel/survival";
    const std::string caminho = leitura.caminho.value_or("");
    if (caminho != esperado) return falha(fmt::format(fmt::runtime(TEXTO_SAIU_DA_SEQUENCIA), caminho, nome));
  }
  // A paid case, except an open screen that had an attack, must push the next attempt at least
  // 120000 ms past the step's start.
  if (caso.pago && !(caso.aberto && !caso.semAtaque) &&
      inteiro_ou_zero(json::valor_de(leitura.estado, "proximoSurvival")) < leitura.inicio + 120000)
    return falha(TEXTO_TEMPORIZADOR_GRATUITO);
  // The step must leave missions on; rodar_caso turned them on before it.
  if (!leitura.missoesAtivas) return falha(TEXTO_DESATIVOU_MISSOES);
  // The round count is also compared in the progress loaded from disk, so a count held only in
  // memory fails.
  if (leitura.salvo.survivalsRealizados != static_cast<std::uint64_t>(caso.esperado))
    return falha(TEXTO_CONTADOR_NAO_PERSISTIU);
  // After the ambiguous attempt, the saved pending flag must be cleared and Survival must still be
  // active.
  if (caso.pendente && (leitura.salvo.survivalPendente || !leitura.survivalAtivo))
    return falha(TEXTO_TENTATIVA_NAO_LIBERADA);

  return Json{{"caso", caso.nome}, {"controles", controles}, {"energia", energia}, {"rodadas", rodadas}};
}

namespace {

// Time limit for one direct step call; executar_passo_sob_limite returns its own result on the
// outside and the step's result inside.
constexpr auto LIMITE_DO_PASSO = 35s;

constexpr const char* SCRIPT_CONTROLES =
    "({ataques:Number(sessionStorage.getItem('survivalAtaques')),resgates:Number(sessionStorage.getItem('"
    "survivalResgates')),skips:Number(sessionStorage.getItem('survivalSkips')),ouro:sessionStorage.getItem('"
    "ouroSurvival')})";
constexpr const char* SCRIPT_TELA_SURVIVAL = "(()=>{telaSurvival();return true;})()";
constexpr const char* SCRIPT_LUTA_PENDENTE = "(()=>{telaSurvival();atacarSurvival();return true;})()";
// Every round is lost at cost 3 with 100 energy, from the godfather menu, so two steps reach the
// ceiling of 2 set by teto_de_falhas.
constexpr const char* SCRIPT_TETO =
    "(()=>{sessionStorage.setItem('survivalCusto','3');sessionStorage.setItem('survivalPago','0');"
    "sessionStorage.setItem('survivalBoss','0');sessionStorage.setItem('survivalNovo','0');"
    "sessionStorage.setItem('survivalPerdeu','1');sessionStorage.setItem('survivalAtaques','0');energia=100;barra();"
    "history.pushState({},'','/game/godfather');menu();return true;})()";
constexpr const char* SCRIPT_ATAQUES = "Number(sessionStorage.getItem('survivalAtaques'))";
// Turns losing off, so the next round is won.
constexpr const char* SCRIPT_VITORIAS = "(()=>{sessionStorage.setItem('survivalPerdeu','0');return true;})()";
constexpr const char* SCRIPT_LOBBY_PAGO = "(()=>{sessionStorage.setItem('survivalPago','1');telaDuelos();return true;})()";
// The cost becomes 5, while cliques_recusados offers the attack with energy 3.
constexpr const char* SCRIPT_CUSTO_MUDOU =
    "(()=>{sessionStorage.setItem('survivalPago','0');sessionStorage.setItem('survivalCusto','5');telaSurvival();"
    "return true;})()";
// Survival alone starts from cost 3, won rounds, zero entries and 100 energy, so the budget of 6
// allows two rounds.
constexpr const char* SCRIPT_SO_SURVIVAL =
    "(()=>{sessionStorage.setItem('survivalCusto','3');sessionStorage.setItem('survivalPago','0');"
    "sessionStorage.setItem('survivalBoss','0');sessionStorage.setItem('survivalPerdeu','0');"
    "sessionStorage.setItem('entradasSurvival','0');energia=100;barra();history.pushState({},'','/game/godfather');"
    "menu();return true;})()";
constexpr const char* SCRIPT_ENTRADAS = "Number(sessionStorage.getItem('entradasSurvival'))";
constexpr const char* SCRIPT_MENU = "(()=>{menu();return true;})()";

// Image file names; nomes_de keeps the part before the first '-' as the character name the page
// reading must report.
constexpr std::initializer_list<const char*> IMAGENS_MIAMI{"little_joe-21TRv4P1", "carlos-DmlsAxCG", "isabel-0sYf2_zY",
                                                           "dwayne-DxCaFyPt", "jose-C0FVChEK"};
constexpr std::initializer_list<const char*> IMAGENS_HONG_KONG{"amaya-BcdkryR9", "mihn-bIHr-vXu", "katara-CEpomZpO",
                                                               "mr_woo-BWquoDQ6", "akuma-04RsDVbl"};

// The godfather menu's characters replaced by `imagens` (image file names without ".svg"),
// optionally on the path "/game/godfather".
std::string script_personagens(std::initializer_list<const char*> imagens, bool no_menu) {
  // Doubled braces are literal for fmt. The first argument pushes the godfather path only when
  // no_menu is set, and the second is the JSON array of names, which the script maps to clickable
  // images under /assets/.
  return fmt::format(
      "(()=>{{{}area.replaceChildren(...{}.map((n)=>{{const i=document.createElement('img');i.className='clickable';"
      "i.setAttribute('aria-haspopup','dialog');i.src='/assets/'+n+'.svg';return i;}}));return true;}})()",
      no_menu ? "history.pushState({},'','/game/godfather');" : "", texto_json(Json(std::vector<std::string>(
                                                                         imagens.begin(), imagens.end()))));
}

Json nomes_de(std::initializer_list<const char*> imagens) {
  Json nomes = Json::array();
  // "mihn-bIHr-vXu" gives "mihn", since only the first '-' counts. A name without '-' stays whole,
  // because find returns npos and substr then keeps everything.
  for (std::string_view imagem : imagens) nomes.push_back(imagem.substr(0, imagem.find('-')));
  return nomes;
}

// A fresh progress of today's game day; a pending attempt has already booked its 3 energy.
Progresso progresso_novo(const Relogio& relogio, bool pendente) {
  Progresso p;
  // The budget day is set to the current game day.
  p.diaOrcamento = dia_do_jogo(relogio.agora_ms());
  if (pendente) {
    // These 3 energy already spent are why the pending case ends at gastoFinal 3 with no round
    // played.
    p.energiaGasta = 3;
    p.survivalPendente = true;
  }
  return p;
}

class Survival {
 public:
  explicit Survival(RodadaDeVerificacao& rodada) : aba_(*rodada.aba), prazo_(rodada.prazo) {}

  Resultado<Json> executar() {
    // An abandoned run stops the step under way at its next check instead of going on.
    std::stop_callback abandono(prazo_.token(), [this] { aba_.definir_ativo(false); });
    Json casos = Json::array();
    for (const CasoSurvival& caso : CASOS_SURVIVAL) {
      perfil::marco("linha", caso.nome);
      VELK_OBTER(Json registro, rodar_caso(caso));
      casos.push_back(std::move(registro));
    }
    perfil::marco("linha", "teto de falhas");
    VELK_TENTAR(teto_de_falhas());
    perfil::marco("linha", "zerar falhas");
    VELK_TENTAR(zerar_falhas());
    perfil::marco("linha", "cliques recusados");
    VELK_TENTAR(cliques_recusados());
    perfil::marco("linha", "survival sozinho");
    VELK_TENTAR(survival_sozinho());
    perfil::marco("linha", "zerar contadores");
    VELK_TENTAR(zerar_contadores());
    perfil::marco("linha", "cidades");
    VELK_TENTAR(cidades());
    Json detalhes{{"casos", std::move(casos)}};
    // These flags are set only after every step above has passed, since any failure returns
    // earlier.
    for (const char* chave : {"cidadeConferida", "cliquesValidados", "modoIndependente", "sequenciaContinua",
                              "resetPreservaIntervalo", "tetoPersistente", "vitoriaZeraSequencia", "tetoAcumulado",
                              "resetExclusivo"})
      detalhes[chave] = true;
    return detalhes;
  }

 private:
  Resultado<Json> script(std::string_view texto) { return avaliar_script(aba_, texto); }
  Json estado() { return estado_da_aba(aba_); }
  Progresso progresso() { return aba_.dados.travar()->progresso; }

  // The flags a step call or a refused command needs: `ocupada` keeps the page task off the page,
  // `ativo` and `executando` let the step's stop checks pass.
  void tomar_aba() {
    // ocupada is set first, so the page task is kept off before the step can start running.
    aba_.ocupada.exchange(true);
    aba_.trocar_ativo(true);
    aba_.situacao.travar()->executando = true;
  }
  void soltar_aba() {
    aba_.situacao.travar()->executando = false;
    aba_.ocupada.exchange(false);
    aba_.trocar_ativo(false);
  }
  void ativar_survival() { aba_.situacao.travar()->survivalAtivo = true; }

  Resultado<void> salvar(const Progresso& progresso, const std::optional<Opcoes>& opcoes) {
    // The save happens under the data lock, so the file matches the in-memory data; options are
    // stored as a clone.
    auto dados = aba_.dados.travar();
    dados->progresso = progresso;
    if (opcoes) dados->opcoes = clonar_opcoes(*opcoes);
    return salvar_preferencias(*dados, aba_.pasta);
  }

  Resultado<Json> rodar_caso(const CasoSurvival& caso) {
    tomar_aba();
    {
      auto s = aba_.situacao.travar();
      s->missoesAtivas = true;
      s->survivalAtivo = true;
    }
    Opcoes opcoes = opcoes_padrao();
    opcoes.missoes = false;
    opcoes.survival = true;
    opcoes.limiteEnergia = caso.limite;
    VELK_TENTAR(validar_opcoes(opcoes));
    // retomar and pendente cases start with the 3 energy already booked and the pending flag set.
    VELK_TENTAR(salvar(progresso_novo(aba_.relogio(), caso.retomar || caso.pendente), opcoes));

    const Json ajustes = ajustes_da_pagina(caso);
    VELK_TENTAR(script(fmt::format("sessionStorage.setItem('entradaAtrasada',{})", texto_json(ajustes["entradaAtrasada"]))));
    // The case's entries, zeroed counters, no gold marker and the case's energy are written, then
    // the page goes back to the godfather menu; doubled braces are literal for fmt.
    VELK_TENTAR(script(fmt::format(
        "(()=>{{for(const [k,v] of Object.entries({}))sessionStorage.setItem(k,v);"
        "sessionStorage.setItem('survivalAtaques','0');sessionStorage.setItem('survivalResgates','0');"
        "sessionStorage.setItem('survivalSkips','0');sessionStorage.removeItem('ouroSurvival');energia={};barra();"
        "history.pushState({{}},'','/game/godfather');menu();return true;}})()",
        texto_json(ajustes), caso.energia)));
    // An open case starts on the Survival screen. A resumed case also attacks, so a fight is
    // pending when the step begins.
    if (caso.aberto) VELK_TENTAR(script(SCRIPT_TELA_SURVIVAL));
    if (caso.retomar) VELK_TENTAR(script(SCRIPT_LUTA_PENDENTE));

    LeituraDoCaso leitura;
    // Taken just before the step, as the base of the 120000 ms timer check in conferir_caso.
    leitura.inicio = aba_.relogio().agora_ms();
    VELK_OBTER(auto passo,
               executar_passo_sob_limite(aba_, LIMITE_DO_PASSO, [&] { return executar_survival(aba_, opcoes); }));
    // An unknown cost must make the step fail; in any other case a failure of the step is passed
    // up as it is.
    if (caso.erro && passo) return falha(TEXTO_CUSTO_DESCONHECIDO_ACEITO);
    if (!caso.erro && !passo) return std::unexpected(std::move(passo).error());

    leitura.estado = estado();
    VELK_OBTER(leitura.controles, script(SCRIPT_CONTROLES));
    if (confere_caminho(caso)) {
      VELK_OBTER(leitura.caminho, caminho_da_vista(aba_));
    }
    leitura.missoesAtivas = aba_.situacao.travar()->missoesAtivas;
    // The saved data is loaded from disk, so conferir_caso sees what was persisted.
    VELK_OBTER(const Dados salvos, carregar_preferencias(aba_.pasta));
    leitura.salvo = salvos.progresso;
    leitura.survivalAtivo = aba_.situacao.travar()->survivalAtivo;
    return conferir_caso(caso, leitura);
  }

  Resultado<void> survival(const Opcoes& opcoes) {
    // Reaching the ceiling clears survivalAtivo (teto_de_falhas checks this), so it is set again
    // before each run of a new setting.
    ativar_survival();
    return executar_survival(aba_, opcoes);
  }

  Resultado<void> conferir_ataques_e_energia(std::int64_t ataques, double energia, const char* texto) {
    VELK_OBTER(const Json feitos, script(SCRIPT_ATAQUES));
    const Json gasta = json::valor_de(estado(), "energiaGasta");
    if (!inteiro(feitos, ataques) || !gasta.is_number() || gasta.get<double>() != energia) return falha(texto);
    return {};
  }

  // Lost rounds up to the ceiling, in a row and in total, with and without waiting for the game's
  // Survival reset; a reload keeps it, a win ends the sequence but not the total.
  Resultado<void> teto_de_falhas() {
    Opcoes o2 = opcoes_padrao();
    o2.survival = true;
    o2.maxFalhasSurvival = 2;
    // Ceiling of 2 consecutive failures; every round loses, so two steps make two attacks and must
    // then pause Survival while missions stay on.
    VELK_TENTAR(salvar(progresso_novo(aba_.relogio(), false), o2));
    {
      auto s = aba_.situacao.travar();
      s->missoesAtivas = true;
      s->survivalAtivo = true;
    }
    VELK_TENTAR(script(SCRIPT_TETO));
    VELK_TENTAR(executar_survival(aba_, o2));
    VELK_TENTAR(executar_survival(aba_, o2));
    {
      auto s = aba_.situacao.travar();
      if (s->survivalAtivo || !s->missoesAtivas) return falha(TEXTO_TETO_NAO_PAUSOU);
    }
    if (!inteiro(json::valor_de(estado(), "falhasSurvival"), 2) ||
        !inteiro(json::valor_de(estado(), "falhasSurvivalConsecutivas"), 2))
      return falha(TEXTO_DERROTAS_NAO_CONTADAS);

    // The tab's data is replaced with the saved preferences, so the ceiling must come from the
    // persisted counts: the next step may not attack, which leaves 2 attacks and 6 energy.
    VELK_OBTER(Dados lidos, carregar_preferencias(aba_.pasta));
    *aba_.dados.travar() = std::move(lidos);
    VELK_TENTAR(survival(o2));
    VELK_TENTAR(conferir_ataques_e_energia(2, 6, TEXTO_REABRIR_GASTOU));

    Opcoes o3 = clonar_opcoes(o2);
    o3.maxFalhasSurvival = 3;
    // One won round under a ceiling of 3 makes the third attack (9 energy). It resets the
    // consecutive count only, leaving the total at 2.
    VELK_TENTAR(script(SCRIPT_VITORIAS));
    VELK_TENTAR(survival(o3));
    if (!inteiro(json::valor_de(estado(), "falhasSurvivalConsecutivas"), 0) ||
        !inteiro(json::valor_de(estado(), "falhasSurvival"), 2))
      return falha(TEXTO_VITORIA_ERRADA);

    Opcoes o4 = clonar_opcoes(o2);
    o4.tipoFalhasSurvival = "acumuladas";
    // With the ceiling of 2 counted on the total, the total of 2 blocks any attack, so the counts
    // stay at 3 attacks and 9 energy.
    VELK_TENTAR(survival(o4));
    VELK_TENTAR(conferir_ataques_e_energia(3, 9, TEXTO_TETO_ACUMULADO_IGNORADO));

    Opcoes o5 = clonar_opcoes(o4);
    // With retomarSurvival the ceiling schedules a retry: Survival stays active, survivalRetomarEm
    // lies at least 3630000 ms after t1, proximoSurvival equals it, and no attack is made.
    o5.retomarSurvival = true;
    ativar_survival();
    const std::uint64_t t1 = aba_.relogio().agora_ms();
    VELK_TENTAR(executar_survival(aba_, o5));
    const Progresso em_espera = progresso();
    if (!aba_.situacao.travar()->survivalAtivo || em_espera.survivalRetomarEm < t1 + 3630000 ||
        em_espera.proximoSurvival != em_espera.survivalRetomarEm)
      return falha(TEXTO_TETO_NAO_ESPEROU);
    VELK_OBTER(const Json feitos, script(SCRIPT_ATAQUES));
    if (!inteiro(feitos, 3)) return falha(TEXTO_TETO_NAO_ESPEROU);

    {
      auto dados = aba_.dados.travar();
      // Moving the retry 1 ms into the past makes the next step attack a fourth time and clear
      // both the failure total and the retry time.
      dados->progresso.survivalRetomarEm = aba_.relogio().agora_ms() - 1;
      dados->progresso.proximoSurvival = dados->progresso.survivalRetomarEm;
    }
    VELK_TENTAR(executar_survival(aba_, o5));
    const Progresso resetado = progresso();
    VELK_OBTER(const Json depois, script(SCRIPT_ATAQUES));
    if (!inteiro(depois, 4) || resetado.falhasSurvival != 0 || resetado.survivalRetomarEm != 0)
      return falha(TEXTO_RESET_NAO_TENTOU);
    return {};
  }

  // "zerar-falhas-survival" clears the failure counts and nothing else.
  Resultado<void> zerar_falhas() {
    const Progresso antes = progresso();
    // The tab is released for the command and taken back afterwards, leaving the flags the
    // following steps expect.
    soltar_aba();
    VELK_TENTAR(enviar_comando_aba(aba_, "zerar-falhas-survival", nullptr, prazo_));
    const Progresso depois = progresso();
    // Only the two failure counts may change; energy, rounds and the next attempt must be as
    // before.
    if (depois.falhasSurvival != 0 || depois.falhasSurvivalConsecutivas != 0 || depois.energiaGasta != antes.energiaGasta ||
        depois.survivalsRealizados != antes.survivalsRealizados || depois.proximoSurvival != antes.proximoSurvival)
      return falha(TEXTO_ZERAR_FALHAS_ALTEROU);
    aba_.trocar_ativo(true);
    aba_.ocupada.exchange(true);
    aba_.situacao.travar()->executando = true;
    return {};
  }

  // The page library refuses a paid entry and an attack whose cost changed.
  Resultado<void> cliques_recusados() {
    VELK_TENTAR(script(SCRIPT_LOBBY_PAGO));
    // On a paid lobby the library's "abrir-survival" action must return false.
    VELK_OBTER(const Json entrou, chamar_biblioteca(aba_, "acao", Json::array({"abrir-survival", nullptr})));
    if (entrou != false) return falha(TEXTO_IGNOROU_OURO);
    VELK_TENTAR(script(SCRIPT_CUSTO_MUDOU));
    VELK_OBTER(const Json atacou, chamar_biblioteca(aba_, "acao", Json::array({"atacar-survival",
                                                                                Json{{"botao", "Attack"}, {"energia", 3}}})));
    if (atacou != false) return falha(TEXTO_IGNOROU_CUSTO);
    return {};
  }

  // Survival alone through the real engine: two rounds fill a budget of 6, the second right after
  // the first on the Survival screen, and the loop ends by itself.
  Resultado<void> survival_sozinho() {
    // The flags are cleared so the engine started by "iniciar" can take the tab itself.
    aba_.trocar_ativo(false);
    aba_.situacao.travar()->executando = false;
    aba_.ocupada.exchange(false);
    // nullopt keeps the options already saved.
    VELK_TENTAR(salvar(progresso_novo(aba_.relogio(), false), std::nullopt));
    VELK_TENTAR(script(SCRIPT_SO_SURVIVAL));
    VELK_TENTAR(enviar_comando_aba(
        aba_, "iniciar", Json{{"duelos", false}, {"limiteEnergia", 6}, {"missoes", false}, {"survival", true}}, prazo_));
    // No "parar" is sent: the run must end by itself once two rounds of 3 use up the budget of 6.
    VELK_TENTAR(esperar_automacao_parar(aba_, prazo_));
    const Json e = estado();
    const Json gasta = json::valor_de(e, "energiaGasta");
    if (!inteiro(json::valor_de(e, "survivalsRealizados"), 2) || !gasta.is_number() || gasta.get<double>() != 6)
      return falha(TEXTO_ORCAMENTO_DESRESPEITADO);
    VELK_OBTER(const Json entradas, script(SCRIPT_ENTRADAS));
    // A single entry for two rounds means the second round started from the Survival screen
    // without entering again.
    if (!inteiro(entradas, 1)) return falha(TEXTO_SAIU_ANTES_DO_FIM);
    return {};
  }

  // "zerar-contadores" zeroes the rounds but keeps the next Survival attempt where it was.
  Resultado<void> zerar_contadores() {
    const std::uint64_t proximo = progresso().proximoSurvival;
    VELK_TENTAR(enviar_comando_aba(aba_, "zerar-contadores", nullptr, prazo_));
    // The round count must drop to 0 while proximoSurvival keeps the value read before the
    // command.
    if (!inteiro(json::valor_de(estado(), "survivalsRealizados"), 0) || progresso().proximoSurvival != proximo)
      return falha(TEXTO_RESET_MUDOU_INTERVALO);
    return {};
  }

  Resultado<void> conferir_personagens(std::initializer_list<const char*> imagens, bool no_menu, const char* texto) {
    VELK_TENTAR(script(script_personagens(imagens, no_menu)));
    VELK_OBTER(const Json leitura, chamar_biblioteca(aba_, "lerPagina", Json::array()));
    if (json::valor_de(leitura, "personagens") != nomes_de(imagens)) return falha(texto);
    return {};
  }

  // The characters of Miami and Hong Kong are recognised; missions in Miami pause on a page that
  // shows New York's, without opening any of them.
  Resultado<void> cidades() {
    // Miami's characters are placed on the godfather path; Hong Kong's on whatever path the page
    // is on.
    VELK_TENTAR(conferir_personagens(IMAGENS_MIAMI, true, TEXTO_MIAMI_NAO_RECONHECIDA));
    VELK_TENTAR(conferir_personagens(IMAGENS_HONG_KONG, false, TEXTO_HONG_KONG_NAO_RECONHECIDA));
    VELK_TENTAR(script(SCRIPT_MENU));
    aba_.trocar_ativo(true);
    aba_.situacao.travar()->missoesAtivas = true;
    Opcoes miami = opcoes_padrao();
    miami.cidade = "miami";
    // Missions run with city "miami" on the godfather menu.
    VELK_TENTAR(executar_missoes(aba_, miami));
    // Missions must have switched themselves off, and the page reading must not report start as
    // true.
    if (aba_.situacao.travar()->missoesAtivas) return falha(TEXTO_MISSOES_NAO_PAUSADAS);
    VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba_));
    if (json::valor_de(leitura, "start") == true) return falha(TEXTO_MISSOES_NAO_PAUSADAS);
    aba_.trocar_ativo(false);
    return {};
  }

  ContextoAba& aba_;
  Prazo& prazo_;
};

}  // namespace

Resultado<Json> cenario_survival(RodadaDeVerificacao& rodada) { return Survival(rodada).executar(); }

}  // namespace velk
