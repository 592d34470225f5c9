/*
 * Runs the "status" scenario on one tab of the mock game page. Each case writes the page's
 * sessionStorage through a script, sends "zerar-contadores" or "recomecar-fila", and starts the
 * engine with options that turn on only Status or only food. It waits until the tab's progress
 * reaches a target, stops the run, reads sessionStorage back and compares the reading with the
 * header's case tables. CenarioStatus holds the tab and the deadline for one run. The money cases
 * must come first, because the queue check counts the endurance points they bought.
 */
#include "verificacao/status.hpp"

#include <chrono>
#include <functional>
#include <string_view>

#include <fmt/format.h>

#include "aplicacao/registros_aba.hpp"
#include "comum/perfil.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "motor/ponte.hpp"
#include "motor/vista_jogo.hpp"
#include "verificacao/primitivas.hpp"
#include "verificacao/resultado.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {


// Each money case starts from 3200 cash, no endurance bought and a purchase count of 0; barra() is
// called after the writes.
constexpr const char* SCRIPT_PREPARAR_DINHEIRO =
    "(()=>{sessionStorage.setItem('dinheiro','3200');sessionStorage.setItem('compras','0');"
    "sessionStorage.removeItem('attr-endurance');barra();return true;})()";
// The queue case starts from 4700 cash with endurance and luck both unbought, and
// conferir_fila_status then expects "200" left after three purchases.
constexpr const char* SCRIPT_PREPARAR_FILA =
    "(()=>{sessionStorage.setItem('dinheiro','4700');sessionStorage.setItem('compras','0');"
    "sessionStorage.removeItem('attr-endurance');sessionStorage.removeItem('attr-luck');barra();return true;})()";
// Number() turns "compras" into a JSON number for inteiro_igual; the other fields stay strings, or
// null when the key was never set.
constexpr const char* SCRIPT_LER_DINHEIRO =
    "({dinheiro:sessionStorage.getItem('dinheiro'),endurance:sessionStorage.getItem('attr-endurance'),"
    "attack:sessionStorage.getItem('attr-attack'),compras:Number(sessionStorage.getItem('compras'))})";
constexpr const char* SCRIPT_LER_FILA =
    "({dinheiro:sessionStorage.getItem('dinheiro'),endurance:sessionStorage.getItem('attr-endurance'),"
    "luck:sessionStorage.getItem('attr-luck'),attack:sessionStorage.getItem('attr-attack')})";
constexpr const char* SCRIPT_LER_COMIDA =
    "({slots:sessionStorage.getItem('comidaSlots'),equipadas:Number(sessionStorage.getItem('comidasEquipadas')),"
    "removida:sessionStorage.getItem('comidaRemovida')})";

constexpr std::string_view CAMINHO_DAS_MISSOES = "/game/godfather";
// Checked against the tab's per-attribute endurance count right after "zerar-contadores". It is
// the sum of the money cases' compras in CASOS_DINHEIRO (2 + 1), so a change to that table must
// change this too.
constexpr std::uint64_t PONTOS_DE_ENDURANCE_ANTES_DA_FILA = 3;  // two of the first money case, one of the second
// The cash conferir_fila_status expects on the page as "200", here as the number the tab state
// must hold.
constexpr double DINHEIRO_DEPOIS_DA_FILA = 200;

// A whole JSON number equal to `esperado`; a fraction, a text or a negative number never is.
bool inteiro_igual(const Json& valor, std::uint64_t esperado) {
  // nlohmann stores a parsed non-negative integer as unsigned and one built from an int as signed,
  // so both are accepted. A negative signed value is refused before the cast, where it would wrap
  // to a huge unsigned number; 2.0 is neither kind and fails.
  if (valor.is_number_unsigned()) return valor.get<std::uint64_t>() == esperado;
  return valor.is_number_integer() && valor.get<std::int64_t>() >= 0 &&
         static_cast<std::uint64_t>(valor.get<std::int64_t>()) == esperado;
}

// The queue of the queue case: "endurance" once, then "luck" without limit.
Json metas_da_fila() {
  auto meta = [](const char* atributo, int prioridade, int quantidade) {
    return Json{{"atributo", atributo}, {"prioridade", prioridade}, {"quantidade", quantidade}};
  };
  // Endurance (priority 1, quantity 1) takes one purchase and luck (priority 2, quantity 0) the
  // other two of the three that caso_fila waits for. Attack and toughness get priority 0, and
  // attack must stay unset in the page reading.
  return Json::array({meta("attack", 0, 0), meta("endurance", 1, 1), meta("luck", 2, 0), meta("toughness", 0, 0)});
}

// Only Status is on, spending on endurance; maximo 0 is the case with no overall maximum and 1 the
// case that must stop after one purchase.
Json opcoes_de_status(std::uint32_t maximo) {
  return Json{{"missoes", false}, {"duelos", false},          {"survival", false},
              {"status", true},   {"statusAtributo", "endurance"}, {"maxStatus", maximo}};
}

// maxStatus 0 sets no overall maximum, so only the queue's quantities and the cash bound the
// purchases.
Json opcoes_da_fila() {
  return Json{{"missoes", false}, {"duelos", false}, {"survival", false},
              {"status", true},   {"statusMetas", metas_da_fila()}, {"maxStatus", 0}};
}

// Only the food step runs, with three chosen foods. energy_drink is in the first food case's
// inventory and must fill its empty slot; the second case's inventory holds only coffee_1, which
// is not chosen.
Json opcoes_de_comida() {
  return Json{{"missoes", false}, {"duelos", false}, {"survival", false}, {"status", false}, {"comida", true},
              {"comidas", Json::array({"power_bar", "energy_drink", "pasta_1"})}};
}

// One run of the scenario on the tab "principal".
class CenarioStatus {
 public:
  explicit CenarioStatus(RodadaDeVerificacao& rodada) : aba_(*rodada.aba), prazo_(rodada.prazo) {}

  // The first failing step returns its error and the later cases are skipped. On success the array
  // holds one record per money case, one for the queue and one per food case.
  Resultado<Json> executar() {
    Json detalhes = Json::array();
    VELK_TENTAR(entrar_conta_ficticia(aba_, "conta-ficticia", prazo_));
    for (const CasoDinheiro& caso : CASOS_DINHEIRO) {
      perfil::marco("linha", fmt::format("dinheiro {} {}", caso.maximo, caso.compras));
      VELK_OBTER(Json pagina, caso_dinheiro(caso));
      detalhes.push_back(Json{{"maximo", caso.maximo}, {"compras", caso.compras}, {"pagina", std::move(pagina)}});
    }
    perfil::marco("linha", "fila");
    VELK_TENTAR(zerar_mantem_fila());
    VELK_OBTER(Json fila, caso_fila());
    detalhes.push_back(Json{{"fila", std::move(fila)}});
    // The tab state's cash must be the number 200 after the queue case; a string or a missing
    // value fails as well.
    const Json dinheiro = json::valor_de(estado_da_aba(aba_), "dinheiro");
    if (!dinheiro.is_number() || dinheiro.get<double>() != DINHEIRO_DEPOIS_DA_FILA)
      return falha(TEXTO_PAINEL_SEM_DINHEIRO);
    for (const CasoComida& caso : CASOS_COMIDA) {
      perfil::marco("linha", fmt::format("comida {}", caso.slots));
      VELK_OBTER(Json comida, caso_comida(caso));
      detalhes.push_back(Json{{"comida", std::move(comida)}});
    }
    return detalhes;
  }

 private:
  Resultado<Json> comando(std::string_view nome, const Json& dados = nullptr) {
    return enviar_comando_aba(aba_, nome, dados, prazo_);
  }

  Resultado<Json> script(std::string_view texto) { return avaliar_script(aba_, texto); }

  Json mensagem() { return json::valor_de(estado_da_aba(aba_), "mensagem"); }

  // Copies the progress under the lock, so every check compares a snapshot.
  Progresso progresso() { return aba_.dados.travar()->progresso; }

  // Starts a run with `opcoes`, lets it go on until `pronto` holds (30 s at most; the checks after
  // it tell what went wrong) and then for `depois`, and stops it.
  Resultado<void> rodar_caso(const Json& opcoes, const std::function<bool(const Progresso&)>& pronto,
                             std::chrono::milliseconds depois) {
    VELK_TENTAR(comando("iniciar", opcoes));
    VELK_TENTAR(prazo_.esperar_que(50ms, 30s, [&] { return pronto(progresso()); }));
    // Running on for `depois` after the target lets any purchase beyond the expected count happen
    // first, so the exact-count checks that follow can see it.
    VELK_TENTAR(prazo_.dormir(depois));
    VELK_TENTAR(comando("parar"));
    return esperar_automacao_parar(aba_, prazo_);
  }

  Resultado<bool> nas_missoes() {
    VELK_OBTER(const std::string rotulo, webview_da_aba(aba_));
    VELK_OBTER(const std::string endereco, vista_jogo(aba_.app).endereco(rotulo));
    // Only the path of the webview's address is compared with the godfather page.
    return caminho_do_endereco(endereco) == CAMINHO_DAS_MISSOES;
  }

  Resultado<Json> caso_dinheiro(const CasoDinheiro& caso) {
    // The page is prepared before the counters are zeroed. In the first case, two purchases must
    // take the page from 3200 to "200" with endurance "12".
    VELK_TENTAR(script(SCRIPT_PREPARAR_DINHEIRO));
    VELK_TENTAR(comando("zerar-contadores"));
    VELK_TENTAR(rodar_caso(
        opcoes_de_status(caso.maximo), [&](const Progresso& p) { return p.statusComprados >= caso.compras; }, 4000ms));
    VELK_OBTER(Json pagina, script(SCRIPT_LER_DINHEIRO));
    VELK_TENTAR(conferir_compra_status(caso, pagina, mensagem()));
    const Progresso p = progresso();
    // The engine's count must equal the expected purchases exactly, while statusPoints only has to
    // reach that count.
    if (p.statusComprados != caso.compras) return falha(TEXTO_CONTAGEM_STATUS);
    if (p.statusPontos < caso.compras)
      return falha(fmt::format(fmt::runtime(TEXTO_PONTOS_STATUS), p.statusPontos, caso.compras));
    VELK_OBTER(const bool voltou, nas_missoes());
    if (!voltou) return falha(TEXTO_NAO_VOLTOU_STATUS);
    return pagina;
  }

  Resultado<void> zerar_mantem_fila() {
    VELK_TENTAR(script(SCRIPT_PREPARAR_FILA));
    VELK_TENTAR(comando("zerar-contadores"));
    const Json endurance = json::valor_de(json::valor_de(estado_da_aba(aba_), "statusPorAtributo"), "endurance");
    // A reset that cleared the per-attribute counts would leave 0 here instead of the 3 bought by
    // the money cases.
    if (!inteiro_igual(endurance, PONTOS_DE_ENDURANCE_ANTES_DA_FILA)) return falha(TEXTO_ZERAR_APAGOU_FILA);
    return {};
  }

  Resultado<Json> caso_fila() {
    // Clearing the per-attribute counts first makes the expected endurance 1 and luck 2 count only
    // this case's purchases.
    VELK_TENTAR(comando("recomecar-fila"));
    VELK_TENTAR(rodar_caso(opcoes_da_fila(), [](const Progresso& p) { return p.statusComprados >= 3; }, 4000ms));
    VELK_OBTER(Json pagina, script(SCRIPT_LER_FILA));
    VELK_TENTAR(conferir_fila_status(pagina, json::valor_de(estado_da_aba(aba_), "statusPorAtributo")));
    return pagina;
  }

  Resultado<Json> caso_comida(const CasoComida& caso) {
    VELK_TENTAR(script(script_preparar_comida(caso)));
    VELK_TENTAR(comando("zerar-contadores"));
    // The run stops once proximaComida is set, then goes on for 5 s more before the checks.
    VELK_TENTAR(rodar_caso(opcoes_de_comida(), [](const Progresso& p) { return p.proximaComida != 0; }, 5000ms));
    VELK_OBTER(Json pagina, script(SCRIPT_LER_COMIDA));
    VELK_TENTAR(conferir_comida(caso, pagina, progresso().comidasEquipadas, mensagem()));
    VELK_OBTER(const bool voltou, nas_missoes());
    if (!voltou) return falha(TEXTO_NAO_VOLTOU_COMIDA);
    return pagina;
  }

  ContextoAba& aba_;
  Prazo& prazo_;
};

}  // namespace

std::string script_preparar_comida(const CasoComida& caso) {
  // The case's texts go into the script as setItem arguments. getItem later returns them as text,
  // so conferir_comida compares the slots as strings with slots_esperados.
  return "(()=>{sessionStorage.setItem('comidaSlots'," + texto_json(caso.slots) + ");sessionStorage.setItem('comidaInv'," +
         texto_json(caso.inventario) +
         ");sessionStorage.removeItem('comidaRemovida');sessionStorage.setItem('comidasEquipadas','0');return true;})()";
}

Resultado<void> conferir_compra_status(const CasoDinheiro& caso, const Json& leitura, const Json& mensagem) {
  // Every field must match. A single mismatch reports the whole reading with the tab's message,
  // and attack must be null because no money case buys it.
  if (json::valor_de(leitura, "dinheiro") != caso.dinheiro || json::valor_de(leitura, "endurance") != caso.endurance ||
      !json::valor_de(leitura, "attack").is_null() || !inteiro_igual(json::valor_de(leitura, "compras"), caso.compras))
    return falha(fmt::format(fmt::runtime(TEXTO_COMPRA_STATUS_INCORRETA), caso.maximo, texto_json(leitura),
                             texto_json(mensagem)));
  return {};
}

Resultado<void> conferir_fila_status(const Json& leitura, const Json& por_atributo) {
  // Endurance and luck come from the page as text, while the per-attribute counts are numbers from
  // the tab, so the two kinds of comparison differ.
  if (json::valor_de(leitura, "dinheiro") != "200" || json::valor_de(leitura, "endurance") != "11" ||
      json::valor_de(leitura, "luck") != "12" || !json::valor_de(leitura, "attack").is_null() ||
      !inteiro_igual(json::valor_de(por_atributo, "endurance"), 1) ||
      !inteiro_igual(json::valor_de(por_atributo, "luck"), 2))
    return falha(
        fmt::format(fmt::runtime(TEXTO_FILA_SEM_PRIORIDADE), texto_json(leitura), texto_json(por_atributo)));
  return {};
}

Resultado<void> conferir_comida(const CasoComida& caso, const Json& leitura, std::uint64_t equipadas,
                                const Json& mensagem) {
  // The page's count and the tab's count of equipped foods must both equal the case's, and the
  // page's comidaRemovida entry must stay unset.
  if (json::valor_de(leitura, "slots") != caso.slots_esperados ||
      !inteiro_igual(json::valor_de(leitura, "equipadas"), caso.equipadas) ||
      !json::valor_de(leitura, "removida").is_null() || equipadas != caso.equipadas)
    return falha(fmt::format(fmt::runtime(TEXTO_COMIDA_INCORRETA), texto_json(leitura), texto_json(mensagem)));
  return {};
}

Resultado<Json> cenario_status(RodadaDeVerificacao& rodada) { return CenarioStatus(rodada).executar(); }

}  // namespace velk
