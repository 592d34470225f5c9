/*
 * Runs the integration scenario on the tab "principal": it logs in with a fictitious account, runs
 * one mission capped at one energy, and checks the drinks bought, the profile and top readings, a
 * resume from saved preferences and a counter reset. Only when `recompra` is set and `familia` is
 * not, it also stages five page situations (no energy or drink, final fight without energy, work,
 * an unconfirmed purchase, no gold), then checks how the password is stored. `Integracao` keeps
 * references to the app, the tab and the deadline, plus the keys read once from the arguments.
 * `executar` calls the steps in a fixed order and passes each step's failure up. Each staged
 * situation is set up by a page script that writes page globals or sessionStorage flags. A step
 * that sets a flag clears it afterwards, so the next step starts from a plain page.
 */
#include "verificacao/integracao.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "aplicacao/inicio.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/perfil.hpp"
#include "comum/relogio.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "modelo/opcoes.hpp"
#include "motor/ponte.hpp"
#include "verificacao/primitivas.hpp"
#include "verificacao/resultado.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

using Relogio = std::chrono::steady_clock;

// A missing sessionStorage item reads as 0 through `||0`, so a page that never bought a drink
// gives {familia:0,pagos:0}.
constexpr const char* SCRIPT_BEBIDAS =
    "({familia:Number(sessionStorage.getItem('familiaUsada')||0),pagos:Number(sessionStorage.getItem('pagos')||0)})";
// Read before and after a step, so that the difference counts the drinks paid with gold during
// that step.
constexpr const char* SCRIPT_PAGOS = "Number(sessionStorage.getItem('pagos')||0)";
// Number(null) is 0, so absent `avisosFechados` or `carregamentos` read as 0 and fail the minimums
// checked in `retomar`.
constexpr const char* SCRIPT_EPISODIOS =
    "({policiaResolvida:sessionStorage.getItem('policiaResolvida'),avisos:Number(sessionStorage.getItem('avisosFechados')),"
    "indevida:sessionStorage.getItem('pagamentoOuView'),falhaTemporaria:sessionStorage.getItem('falhaTemporaria'),"
    "carregamentos:Number(sessionStorage.getItem('carregamentos')),bonus:sessionStorage.getItem('botao:Nice to see you again!'),"
    "roleta:sessionStorage.getItem('botao:Daily roulette 1'),fimRoleta:sessionStorage.getItem('botao:Daily roulette 0')})";
// Ten drinks already taken with no energy left is the state `sem_energia_nem_bebida` expects to
// pause in, with `recompras` reading 10.
constexpr const char* SCRIPT_SEM_BEBIDA =
    "(()=>{bebidas=10;energia=0;barra();history.pushState({},'','/game/godfather');menu();return true;})()";
// The `finalSemEnergia` flag stays on the page until SCRIPT_FIM_FINAL_SEM_ENERGIA removes it after
// the step.
constexpr const char* SCRIPT_FINAL_SEM_ENERGIA =
    "(()=>{bebidas=0;energia=1;sessionStorage.setItem('finalSemEnergia','1');barra();"
    "history.pushState({},'','/game/godfather');menu();return true;})()";
constexpr const char* SCRIPT_FIM_FINAL_SEM_ENERGIA = "sessionStorage.removeItem('finalSemEnergia')";
// Clearing the work counters first lets `trabalho` expect exactly one exit and two work starts.
constexpr const char* SCRIPT_TRABALHO =
    "(()=>{bebidas=10;energia=0;for(const k of ['trabalhos','saidas','trabalhando'])sessionStorage.removeItem(k);"
    "barra();history.pushState({},'','/game/godfather');menu();return true;})()";
// Given while the work is under way, this energy is what should end the work and let a mission
// run.
constexpr const char* SCRIPT_ENERGIA_PARA_MISSAO = "(()=>{energia=5;barra();return true;})()";
constexpr const char* SCRIPT_FIM_TRABALHO =
    "(()=>{for(const k of ['trabalhos','saidas','trabalhando'])sessionStorage.removeItem(k);menu();return true;})()";
constexpr const char* SCRIPT_COMPRA_FALHA =
    "(()=>{bebidas=0;energia=0;sessionStorage.setItem('compraFalha','1');barra();"
    "history.pushState({},'','/game/godfather');menu();return true;})()";
constexpr const char* SCRIPT_SEM_OURO =
    "(()=>{bebidas=0;energia=0;sessionStorage.setItem('semOuro','1');barra();"
    "history.pushState({},'','/game/godfather');menu();return true;})()";
constexpr const char* SCRIPT_FIM_SEM_OURO = "(()=>{sessionStorage.removeItem('semOuro');return true;})()";

// Log fragments are matched with `find`, so each only needs to appear somewhere in the record.
constexpr std::string_view LOG_FALHA_TEMPORARIA = "Falha temporária (1/5)";
// A prefix of LOG_SEM_COMPRA: the step waits for this shorter text, then checks the longer one
// after stopping.
constexpr std::string_view LOG_AGUARDANDO_ENERGIA = "Missões aguardando a energia regenerar";
constexpr std::string_view LOG_SEM_COMPRA = "Missões aguardando a energia regenerar: sem compra de energia";
constexpr std::string_view LOG_LUTA_SEM_ENERGIA = "Luta final da missão sem energia";
constexpr std::string_view LOG_TRABALHO_ENCERRADO = "Trabalho encerrado: recebeu 1,350";
constexpr std::string_view LOG_TRABALHANDO = "Trabalhando no NPC até a virada";
constexpr std::string_view LOG_COMPRA_SEM_CONFIRMACAO_1 = "Compra de drink sem confirmação (1/2)";
// A prefix of LOG_COMPRA_SEM_CONFIRMACAO_1, so counting it counts every numbered variant such as
// "(1/2)" as well.
constexpr std::string_view LOG_COMPRA_SEM_CONFIRMACAO = "Compra de drink sem confirmação";
constexpr std::string_view LOG_FALTA_OURO = "falta ouro para o drink";
constexpr std::string_view LOG_AVISO_SEM_OURO = "o jogo avisou que falta ouro para o drink (Insufficient gold)";

// One energy per run with drink rebuys capped; carga(2) gives
// {"limiteEnergia":1,"recomprar":true,"maxRecompras":2}.
Json carga(int max_recompras, bool recomprar = true) {
  return Json{{"limiteEnergia", 1}, {"recomprar", recomprar}, {"maxRecompras", max_recompras}};
}

// A value as it shows in a failure message: "Some(" + JSON + ")" when known, "None" when not.
template <class T>
std::string talvez(const std::optional<T>& valor) {
  // An empty optional shows as "None", which tells a value never read apart from a wrong value.
  return valor ? fmt::format("Some({})", texto_json(Json(*valor))) : "None";
}

// Counts non-overlapping matches, since each search resumes past the previous match: "aXaXa" holds
// "aXa" once.
std::size_t ocorrencias(std::string_view texto, std::string_view trecho) {
  std::size_t n = 0;
  for (auto pos = texto.find(trecho); pos != std::string_view::npos; pos = texto.find(trecho, pos + trecho.size())) ++n;
  return n;
}

// A float or a string such as "3" fails even when its value is large enough.
bool inteiro_ao_menos(const Json& valor, std::int64_t minimo) {
  return valor.is_number_integer() && valor.get<std::int64_t>() >= minimo;
}

// One run of the scenario on the tab "principal".
class Integracao {
 public:
  // Only references are held, so `rodada` must outlive the object; the keys are parsed once here.
  explicit Integracao(RodadaDeVerificacao& rodada)
      : app_(rodada.app),
        aba_(*rodada.aba),
        prazo_(rodada.prazo),
        chaves_(ler_chaves(rodada.argumentos)) {}

  Resultado<Json> executar() {
    Json detalhes = Json::object();
    VELK_TENTAR(entrar_conta_ficticia(aba_, "conta-ficticia", prazo_));
    detalhes["login"] = true;
    // Automatic login is switched on before any run starts.
    VELK_TENTAR(comando("configurar-login", Json{{"automatico", true}}));

    perfil::marco("linha", "primeira rodada");
    VELK_OBTER(Json primeira, primeira_rodada());
    detalhes["concluidas"] = primeira["concluidas"];
    detalhes["energiaGasta"] = primeira["energiaGasta"];
    detalhes["recompras"] = primeira["recompras"];
    perfil::marco("linha", "conferências");
    VELK_TENTAR(conferir_bebidas(primeira));
    VELK_TENTAR(conferir_perfil_e_topo());
    perfil::marco("linha", "retomada");
    VELK_OBTER(Json interrupcoes, retomar());
    detalhes["interrupcoes"] = std::move(interrupcoes);
    detalhes["retomada"] = true;

    perfil::marco("linha", "zerar contadores");
    VELK_TENTAR(comando("zerar-contadores"));
    // The reset must bring the spent energy back to exactly 0 in the tab's state.
    if (estado().value("energiaGasta", Json()) != 0) return falha(TEXTO_RESET_FALHOU);
    detalhes["reset"] = true;

    // These five steps all count drinks bought with gold, so they run only when rebuying is on and
    // family drinks are off.
    if (chaves_.recompra && !chaves_.familia) {
      perfil::marco("linha", "sem energia nem bebida");
      VELK_TENTAR(sem_energia_nem_bebida());
      perfil::marco("linha", "luta final sem energia");
      VELK_TENTAR(luta_final_sem_energia());
      perfil::marco("linha", "trabalho");
      VELK_TENTAR(trabalho());
      perfil::marco("linha", "compra sem confirmação");
      VELK_TENTAR(compra_sem_confirmacao());
      perfil::marco("linha", "sem ouro");
      VELK_TENTAR(sem_ouro());
    }

    perfil::marco("linha", "senhas");
    VELK_TENTAR(conferir_senha_guardada());
    detalhes["senhaProtegida"] = true;
    // False when the older edition's folder holds no saved login, which is not a failure.
    VELK_OBTER(bool cofre, abrir_senha_antiga());
    detalhes["cofreElectron"] = cofre;
    return detalhes;
  }

 private:
  // Read afresh on every call, so each call gives a new snapshot of the tab's state.
  Json estado() { return estado_da_aba(aba_); }

  // A state without "registro" gives the text of null, where any later `find` fails.
  static std::string registro(const Json& estado) {
    auto it = estado.find("registro");
    return texto_json(it == estado.end() ? Json() : *it);
  }
  static std::string mensagem(const Json& estado) { return texto_json(estado.value("mensagem", Json())); }

  Resultado<Json> comando(std::string_view nome, const Json& dados = nullptr) {
    return enviar_comando_aba(aba_, nome, dados, prazo_);
  }

  Resultado<Json> script(std::string_view texto) { return avaliar_script(aba_, texto); }

  // A page count; 0 when the answer is not a whole number.
  std::uint64_t pagos() {
    // A failed script, or an answer that is not an unsigned integer, gives 0.
    auto valor = script(SCRIPT_PAGOS);
    return valor && valor->is_number_unsigned() ? valor->get<std::uint64_t>() : 0;
  }

  // Starts a run with `opcoes` and waits for its loop to end.
  Resultado<void> rodar(const Json& opcoes) {
    VELK_TENTAR(comando("iniciar", opcoes));
    // Used only where the run is expected to end by itself; steps where it pauses send "parar"
    // instead.
    return esperar_automacao_parar(aba_, prazo_);
  }

  // Polls `pronto` every `intervalo` until it holds or `limite` passes; either way the scenario
  // goes on, only the run's own limit ends it here.
  Resultado<void> esperar_ate(std::chrono::milliseconds intervalo, std::chrono::milliseconds limite,
                              const std::function<bool()>& pronto) {
    // Whether `pronto` ever held is dropped here; only an error from the wait comes back.
    VELK_TENTAR(prazo_.esperar_que(intervalo, limite, pronto));
    return {};
  }

  Resultado<void> esperar_no_registro(std::string_view trecho, std::chrono::milliseconds limite) {
    return esperar_ate(100ms, limite, [&] { return registro(estado()).find(trecho) != std::string::npos; });
  }

  Resultado<Json> primeira_rodada() {
    // The session may expire mid-mission: the engine must be free to log in again at once.
    if (chaves_.expiracao) aba_.ultimoLogin.store(0);
    VELK_TENTAR(rodar(Json{{"limiteEnergia", 1}, {"recomprar", chaves_.recompra}, {"maxRecompras", 1}}));
    Json e = estado();
    // Exactly one mission and one energy, since the run is capped at `limiteEnergia` 1.
    if (e.value("concluidas", Json()) != 1 || e.value("energiaGasta", Json()) != 1)
      return falha(fmt::format(fmt::runtime(TEXTO_MISSAO_ENERGIA_INCORRETAS), mensagem(e)));
    // With rebuying on, exactly one drink is expected, capped by `maxRecompras` 1; with it off,
    // none.
    if (e.value("recompras", Json()) != (chaves_.recompra ? 1 : 0)) return falha(TEXTO_RECOMPRA_INCORRETA);
    return e;
  }

  Resultado<void> conferir_bebidas(const Json& primeira) {
    // The page is read even with rebuying off, so a failing script still fails the step.
    VELK_OBTER(Json bebidas, script(SCRIPT_BEBIDAS));
    if (!chaves_.recompra) return {};
    const Json ouro = primeira.value("ouroGasto", Json());
    const bool familia = chaves_.familia;
    // With family drinks: 0 gold, one family drink and no paid drink. Without: 125 gold, no family
    // drink and one paid drink.
    if (ouro != (familia ? 0 : 125) || bebidas.value("familia", Json()) != (familia ? 1 : 0) ||
        bebidas.value("pagos", Json()) != (familia ? 0 : 1))
      return falha(fmt::format(fmt::runtime(TEXTO_DRINK_INCORRETO), texto_json(bebidas), texto_json(ouro)));
    return {};
  }

  Resultado<void> conferir_perfil_e_topo() {
    std::optional<double> xp, xp_falta, ouro, rank;
    {
      // The values are copied while the lock is held; it is released when the block ends, before
      // any message is formatted.
      auto s = aba_.situacao.travar();
      xp = s->xp;
      xp_falta = s->xpFalta;
      ouro = s->gold;
      rank = s->rank;
    }
    // An empty optional never equals a number, so a value never read fails here as well.
    if (xp != 1000.0 || xp_falta != 500.0)
      return falha(fmt::format(fmt::runtime(TEXTO_XP_NAO_LIDO), talvez(xp), talvez(xp_falta)));
    if (ouro != 3865.0 || rank != 651.0)
      return falha(fmt::format(fmt::runtime(TEXTO_TOPO_NAO_LIDO), talvez(ouro), talvez(rank)));
    return {};
  }

  // The counters persist, a resume with the saved options repeats nothing, and the page's
  // disturbances were cleared as a user would.
  Resultado<Json> retomar() {
    // The first run's counters must already be saved to disk before the resume reads them back.
    VELK_OBTER(Dados salvos, carregar_preferencias(aba_.pasta));
    if (salvos.progresso.concluidas != 1 || salvos.progresso.energiaGasta != 1.0)
      return falha(TEXTO_PROGRESSO_NAO_PERSISTIU);
    // The saved options keep the energy limit already reached, so a resume that repeats nothing
    // leaves `concluidas` at 1.
    VELK_TENTAR(rodar(opcoes_para_valor(salvos.opcoes)));
    Json e = estado();
    if (e.value("concluidas", Json()) != 1) return falha(TEXTO_RETOMAR_REPETIU);

    VELK_OBTER(Json pagina, script(SCRIPT_EPISODIOS));
    // A temporary failure counts as handled only if the page flagged it, loaded at least twice,
    // and the record holds "(1/5)".
    if (chaves_.falha_temporaria &&
        (pagina.value("falhaTemporaria", Json()) != "1" || !inteiro_ao_menos(pagina.value("carregamentos", Json()), 2) ||
         registro(e).find(LOG_FALHA_TEMPORARIA) == std::string::npos))
      return falha(TEXTO_FALHA_NAO_RETOMADA);
    // Every page disturbance must have been closed with its own button, with at least five notices
    // dismissed and no payment or view left open.
    if (chaves_.interrupcoes &&
        (pagina.value("policiaResolvida", Json()) != "1" || !inteiro_ao_menos(pagina.value("avisos", Json()), 5) ||
         pagina.value("indevida", Json()) == "1" || pagina.value("bonus", Json()) != "Okay" ||
         pagina.value("roleta", Json()) != "Spin it" || pagina.value("fimRoleta", Json()) != "Close"))
      return falha(fmt::format(fmt::runtime(TEXTO_INTERRUPCOES_ERRADAS), texto_json(pagina)));
    return pagina;
  }

  // No energy and the day's drinks used up: only the missions pause, and the run records its
  // start and end.
  Resultado<void> sem_energia_nem_bebida() {
    VELK_TENTAR(script(SCRIPT_SEM_BEBIDA));
    const std::uint64_t pagos_antes = pagos();
    // Sent without `rodar` because this run pauses instead of ending, so the step waits for the
    // log line and then stops it.
    VELK_TENTAR(comando("iniciar", carga(2)));
    VELK_TENTAR(esperar_no_registro(LOG_AGUARDANDO_ENERGIA, 30s));

    // Read while the run is still paused; the next mission time must still lie ahead of the clock
    // when checked.
    const std::uint64_t proxima_missao = aba_.dados.travar()->progresso.proximaMissao;
    Json rodando = estado();
    VELK_TENTAR(comando("parar"));
    VELK_TENTAR(esperar_automacao_parar(aba_, prazo_));
    Json e = estado();

    const Json inicio = rodando.value("inicioSessao", Json());
    const Json fim_rodando = rodando.value("fimSessao", Json());
    const Json fim = e.value("fimSessao", Json());
    // The start is set and the end is 0 while running, and after the stop the end is set and not
    // earlier than the start.
    if (!inicio.is_number_unsigned() || inicio == 0 || fim_rodando != 0 || !fim.is_number_unsigned() ||
        fim.get<std::uint64_t>() < inicio.get<std::uint64_t>())
      return falha(TEXTO_SESSAO_SEM_TEMPO);

    const std::string mensagem_final = e.value("mensagem", std::string());
    // A pause leaves `ativo` true and a message that does not start with "Parado:", with no drink
    // bought, since `pagos` is unchanged.
    if (rodando.value("ativo", Json()) != true || app_.relogio().agora_ms() >= proxima_missao ||
        registro(e).find(LOG_SEM_COMPRA) == std::string::npos || mensagem_final.starts_with("Parado:") ||
        e.value("recompras", Json()) != 10 || pagos() != pagos_antes)
      return falha(fmt::format(fmt::runtime(TEXTO_NAO_PAUSOU), mensagem(e)));
    return {};
  }

  // The final fight's Okay is disabled for lack of energy: a drink from Cookie, then the fight.
  Resultado<void> luta_final_sem_energia() {
    // Resetting first makes `concluidas` and `recompras` count this step alone.
    VELK_TENTAR(comando("zerar-contadores"));
    VELK_TENTAR(script(SCRIPT_FINAL_SEM_ENERGIA));
    const std::uint64_t pagos_antes = pagos();
    VELK_TENTAR(rodar(carga(2)));
    Json e = estado();
    // The missing energy must be covered by exactly one paid drink.
    if (e.value("concluidas", Json()) != 1 || e.value("recompras", Json()) != 1 ||
        registro(e).find(LOG_LUTA_SEM_ENERGIA) == std::string::npos || pagos() != pagos_antes + 1)
      return falha(fmt::format(fmt::runtime(TEXTO_LUTA_FINAL_ERRADA), mensagem(e)));
    VELK_TENTAR(script(SCRIPT_FIM_FINAL_SEM_ENERGIA));
    return {};
  }

  // Reads the saved progress under the lock on every call, so each poll sees the latest value.
  bool trabalhando_salvo() { return aba_.dados.travar()->progresso.trabalhando; }

  // Work while energy regenerates; energy back ends the work, a mission runs, work begins again.
  Resultado<void> trabalho() {
    VELK_TENTAR(comando("zerar-contadores"));
    VELK_TENTAR(script(SCRIPT_TRABALHO));
    Json opcoes = carga(2);
    opcoes["trabalhar"] = true;
    VELK_TENTAR(comando("iniciar", opcoes));

    bool comecou = false;
    // This first wait ends as soon as work is saved as started; `comecou` records whether it was
    // the first work start.
    VELK_TENTAR(esperar_ate(100ms, 60s, [&] {
      if (!trabalhando_salvo()) return false;
      comecou = ler_contador_sessao(aba_, "trabalhos") == 1;
      return true;
    }));
    VELK_TENTAR(script(SCRIPT_ENERGIA_PARA_MISSAO));
    // The second wait needs a second work start after the mission, with work saved as on again.
    VELK_TENTAR(esperar_ate(200ms, 90s, [&] {
      return ler_contador_sessao(aba_, "trabalhos") > 1 && trabalhando_salvo() &&
             estado().value("concluidas", Json()) == 1;
    }));

    VELK_TENTAR(comando("parar"));
    VELK_TENTAR(esperar_automacao_parar(aba_, prazo_));
    Json e = estado();
    const std::optional<std::string> npc = npc_salvo_de_nova_york(*aba_.dados.travar());
    const std::uint64_t saidas = ler_contador_sessao(aba_, "saidas");
    const std::uint64_t trabalhos = ler_contador_sessao(aba_, "trabalhos");
    const std::string log = registro(e);
    const Json concluidas = e.value("concluidas", Json());
    // Work with the NPC "rosa" must have been left once and started twice around the one mission.
    if (!comecou || npc != "rosa" || saidas != 1 || trabalhos != 2 || concluidas != 1 ||
        log.find(LOG_TRABALHO_ENCERRADO) == std::string::npos || log.find(LOG_TRABALHANDO) == std::string::npos) {
      // A state without "registro" passes a null pointer to the summary, which may give an empty
      // text.
      auto it = e.find("registro");
      return falha(fmt::format(fmt::runtime(TEXTO_TRABALHO_ERRADO), comecou, talvez(npc), saidas, trabalhos,
                               texto_json(concluidas), resumir_registro(it == e.end() ? nullptr : &*it).value_or("")));
    }
    VELK_TENTAR(script(SCRIPT_FIM_TRABALHO));
    return {};
  }

  // A purchase the game swallowed is checked, bought once more and booked once.
  Resultado<void> compra_sem_confirmacao() {
    VELK_TENTAR(comando("zerar-contadores"));
    VELK_TENTAR(script(SCRIPT_COMPRA_FALHA));
    const std::uint64_t pagos_antes = pagos();
    VELK_TENTAR(rodar(carga(3)));
    Json e = estado();
    if (e.value("concluidas", Json()) != 1 || e.value("recompras", Json()) != 1 || e.value("ouroGasto", Json()) != 125 ||
        pagos() != pagos_antes + 1 || registro(e).find(LOG_COMPRA_SEM_CONFIRMACAO_1) == std::string::npos)
      return falha(fmt::format(fmt::runtime(TEXTO_COMPRA_NAO_CORRIGIDA), mensagem(e),
                               texto_json(e.value("recompras", Json())), texto_json(e.value("ouroGasto", Json()))));
    // Work stays off for the rest of the run.
    auto dados = aba_.dados.travar();
    dados->progresso.trabalhando = false;
    dados->opcoes.trabalhar = false;
    return salvar_preferencias(*dados, aba_.pasta);
  }

  // The game says gold is short: the purchase is given up at once, neither retried nor booked.
  Resultado<void> sem_ouro() {
    VELK_TENTAR(comando("zerar-contadores"));
    VELK_TENTAR(script(SCRIPT_SEM_OURO));
    // Counting before the run means only new unconfirmed-purchase lines can change the total.
    const std::size_t antes = ocorrencias(registro(estado()), LOG_COMPRA_SEM_CONFIRMACAO);
    VELK_TENTAR(comando("iniciar", carga(3)));
    // Waits for the short text, then checks the full warning once the run has stopped.
    VELK_TENTAR(esperar_no_registro(LOG_FALTA_OURO, 30s));
    VELK_TENTAR(comando("parar"));
    VELK_TENTAR(esperar_automacao_parar(aba_, prazo_));
    VELK_TENTAR(script(SCRIPT_FIM_SEM_OURO));
    Json e = estado();
    const std::string log = registro(e);
    // The purchase must have been given up at once: no new retry lines, no drink booked and no
    // gold spent.
    if (log.find(LOG_AVISO_SEM_OURO) == std::string::npos || ocorrencias(log, LOG_COMPRA_SEM_CONFIRMACAO) != antes ||
        e.value("recompras", Json()) != 0 || e.value("ouroGasto", Json()) != 0)
      return falha(fmt::format(fmt::runtime(TEXTO_SEM_OURO_INSISTIU), mensagem(e),
                               texto_json(e.value("recompras", Json())), texto_json(e.value("ouroGasto", Json()))));
    // Counters are reset again so this step's counters do not carry into the password checks.
    VELK_TENTAR(comando("zerar-contadores"));
    return {};
  }

  // The test password never reaches the profile in the clear.
  Resultado<void> conferir_senha_guardada() {
    // An absent file passes: only a saved text that holds the test password fails.
    VELK_OBTER(std::optional<std::string> texto, json::ler_arquivo(aba_.pasta / "preferencias.json"));
    if (texto && texto->find(SENHA_DE_TESTE) != std::string::npos) return falha(TEXTO_SENHA_EM_TEXTO);
    return {};
  }

  // The older edition's saved login, when its folder holds one, opens to the test password.
  Resultado<bool> abrir_senha_antiga() {
    VELK_OBTER(Dados legado, carregar_preferencias(app_.pastaLegada));
    if (!legado.conta) return false;
    // The legacy folder is passed along with the app key and the saved format to open the stored
    // password.
    VELK_OBTER(SenhaClara senha, abrir_senha(app_.chave, legado.conta->cifrada, legado.conta->formato, app_.pastaLegada));
    if (senha.texto() != SENHA_DE_TESTE) return falha(TEXTO_COFRE_NAO_IMPORTADO);
    return true;
  }

  EstadoApp& app_;
  ContextoAba& aba_;
  Prazo& prazo_;
  const Chaves chaves_;
};

}  // namespace

// Each call builds a fresh `Integracao`, so its keys are read again from that round's arguments.
Resultado<Json> cenario_integracao(RodadaDeVerificacao& rodada) { return Integracao(rodada).executar(); }

}  // namespace velk
