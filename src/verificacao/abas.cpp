/*
 * Runs the tabs scenario on a live app: `cenario_abas` builds an `Abas` around the run's app
 * state, first tab and deadline, and `executar` walks its steps in a fixed order, the first
 * failing step ending the run. Steps that need two tabs at once run one of them on a second thread
 * through `ao_mesmo_tempo`. Later steps rest on earlier ones: the counters left by the two
 * automation runs are what reopening and recovery check, and the second tab's id is what recovery
 * closes. The `conferir_*` checks take only the values the steps read and decide pass or fail.
 */
#include "verificacao/abas.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "aplicacao/abas.hpp"
#include "aplicacao/desvincular.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/relogio.hpp"
#include "motor/ponte.hpp"
#include "plataforma/uuid.hpp"
#include "verificacao/primitivas.hpp"
#include "verificacao/resultado.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Each write script stores a cookie and a localStorage value naming its own tab, so reads on the
// other tab show whether either leaked.
constexpr const char* SCRIPT_GRAVAR_PRIMEIRA =
    "(()=>{document.cookie='conta=primeira;path=/';localStorage.setItem('isolamento','primeira');return true;})()";
constexpr const char* SCRIPT_GRAVAR_SEGUNDA =
    "(()=>{document.cookie='conta=segunda;path=/';localStorage.setItem('isolamento','segunda');return true;})()";
constexpr const char* SCRIPT_LER_ISOLAMENTO = "localStorage.getItem('isolamento')";
constexpr const char* SCRIPT_LER_COOKIES = "document.cookie";
// The panel's own call of the host command; the answer lands in the page, the script ends at once.
constexpr const char* SCRIPT_ESTADO_PELO_PAINEL =
    "(()=>{window.__comandar({nome:'estado',dados:null,abaId:'principal'})"
    ".then(r=>{window.__estadoTeste=r;},e=>{window.__erroTeste=String(e);});return true;})()";

// The unlinked folder is polled every 200 ms for up to 10 s; the panel's answer is given 200 ms,
// since its script returns before that answer arrives.
constexpr auto LIMITE_DA_REMOCAO = 10s;
constexpr auto INTERVALO_DA_REMOCAO = 200ms;
constexpr auto ESPERA_DA_RESPOSTA_DO_PAINEL = 200ms;

// Runs `primeira` here and `segunda` on a thread of its own, both at once, and waits for both;
// the first one's failure wins when both fail.
Resultado<void> ao_mesmo_tempo(const std::function<Resultado<void>()>& primeira,
                               const std::function<Resultado<void>()>& segunda) {
  Resultado<void> a;
  Resultado<void> b;
  {
    // The jthread joins at the end of this block, so both results are set before they are read;
    // its lambda captures `segunda`, `a` and `b` by reference, all of which outlive it.
    std::jthread outra([&] { b = segunda(); });
    a = primeira();
  }
  // `a` is checked first, so when both fail `b`'s failure is dropped.
  if (!a) return a;
  return b;
}

bool existe(const std::filesystem::path& pasta) {
  std::error_code erro;
  // An error while checking counts as present, so a folder that cannot be checked is never taken
  // as removed.
  return std::filesystem::exists(pasta, erro) || erro;
}

bool tem_aba(const Registro& registro, std::string_view id) {
  return std::ranges::find(registro.abas, id, &Aba::id) != registro.abas.end();
}

class Abas {
 public:
  // The first tab is held as its own owner because `reabrir_a_primeira` replaces it; the app and
  // the deadline are references that must outlive this object.
  explicit Abas(RodadaDeVerificacao& rodada) : app_(rodada.app), primeira_(rodada.aba), prazo_(rodada.prazo) {}

  Resultado<Json> executar() {
    VELK_OBTER(auto segunda, nova_aba("Conta 2", TEXTO_SEGUNDA_ABA_NAO_ABRIU));

    // The two logins use different accounts and run at the same time, one on each tab.
    VELK_TENTAR(ao_mesmo_tempo([&] { return entrar_conta_ficticia(*primeira_, "conta-ficticia", prazo_); },
                               [&] { return entrar_conta_ficticia(*segunda, "segunda-conta-ficticia", prazo_); }));

    // The first tab writes before the second reads, so the second sees the first's data only if
    // their profiles are shared.
    VELK_TENTAR(avaliar_script(*primeira_, SCRIPT_GRAVAR_PRIMEIRA));
    VELK_OBTER(Json local, avaliar_script(*segunda, SCRIPT_LER_ISOLAMENTO));
    VELK_OBTER(Json cookies, avaliar_script(*segunda, SCRIPT_LER_COOKIES));
    VELK_TENTAR(conferir_isolamento(local, cookies));
    VELK_TENTAR(avaliar_script(*segunda, SCRIPT_GRAVAR_SEGUNDA));

    // The limits 1 and 2 match the `concluidas` values that `conferir_automacoes` and the later
    // steps expect for each tab.
    VELK_TENTAR(enviar_comando_aba(*primeira_, "iniciar", Json{{"limiteEnergia", 1}}, prazo_));
    VELK_TENTAR(enviar_comando_aba(*segunda, "iniciar", Json{{"limiteEnergia", 2}, {"modo", "cash"}}, prazo_));
    VELK_TENTAR(ao_mesmo_tempo([&] { return esperar_automacao_parar(*primeira_, prazo_); },
                               [&] { return esperar_automacao_parar(*segunda, prazo_); }));
    VELK_TENTAR(conferir_automacoes(estado_da_aba(*primeira_), estado_da_aba(*segunda)));

    VELK_TENTAR(reabrir_a_primeira());
    VELK_TENTAR(recuperar_conta_fechada(segunda->id));
    VELK_TENTAR(desvincular());
    VELK_TENTAR(perguntar_pelo_painel());
    return detalhes_abas();
  }

 private:
  std::shared_ptr<ContextoAba> aberta(std::string_view id) {
    // The open-tabs lock is held only for the lookup; the caller gets a shared owner, or null when
    // the tab is not open.
    auto abertas = app_.abasAbertas.travar();
    auto it = abertas->find(id);
    return it == abertas->end() ? nullptr : it->second;
  }

  // Taken under the lock and returned as a copy, so the checks read it without holding the lock.
  Registro copia_do_registro() { return *app_.registroAbas.travar(); }

  // A tab appended to the register with a fresh id, opened, made active and loaded.
  Resultado<std::shared_ptr<ContextoAba>> nova_aba(const char* nome, const char* texto_nao_abriu) {
    std::string id = uuid_v4();
    // The entry goes into the register first; selecting is what opens it, and if it does not open
    // the entry stays.
    app_.registroAbas.travar()->abas.push_back(Aba{id, nome, true, false});
    VELK_TENTAR(selecionar_aba(app_, id));
    auto aba = aberta(id);
    if (!aba) return falha(texto_nao_abriu);
    VELK_TENTAR(esperar_pagina_teste(*aba, prazo_));
    return aba;
  }

  // Closed and opened again, the first tab keeps its counters and its browser data.
  Resultado<void> reabrir_a_primeira() {
    VELK_TENTAR(fechar_aba(app_, "principal"));
    VELK_TENTAR(selecionar_aba(app_, "principal"));
    // The closed context is replaced by the one just opened, which is what every later use of the
    // first tab reaches.
    primeira_ = aberta("principal");
    if (!primeira_) return falha(TEXTO_SEM_PRIMEIRA_ABA);
    VELK_TENTAR(esperar_pagina_teste(*primeira_, prazo_));
    // 1 is the count the energy-limit-1 run left before the tab was closed.
    if (estado_da_aba(*primeira_).value("concluidas", Json()) != 1) return falha(TEXTO_REABRIR_PERDEU_PROGRESSO);
    VELK_OBTER(Json local, avaliar_script(*primeira_, SCRIPT_LER_ISOLAMENTO));
    if (local != "primeira") return falha(TEXTO_REABRIR_PERDEU_PERFIL);
    return {};
  }

  // The second account, closed, is taken over by a new tab that saves its user in other letter
  // case.
  Resultado<void> recuperar_conta_fechada(const std::string& segunda) {
    VELK_TENTAR(fechar_aba(app_, segunda));
    VELK_OBTER(auto terceira, nova_aba("Conta 3", TEXTO_TERCEIRA_ABA_NAO_ABRIU));
    // This user differs from the second account's only in letter case.
    VELK_TENTAR(enviar_comando_aba(
        *terceira, "salvar-conta",
        Json{{"usuario", "Segunda-Conta-Ficticia"}, {"senha", SENHA_DE_TESTE}, {"automatico", false}}, prazo_));
    const Registro registro = copia_do_registro();
    const double limite = terceira->dados.travar()->opcoes.limiteEnergia;
    // Limit 2 and two missions were the second tab's values; the register must have dropped the
    // closed entry and renamed the new tab "Conta 2".
    return conferir_recuperacao(limite, estado_da_aba(*terceira), registro, segunda, terceira->id, "Conta 2");
  }

  // An open account is not unlinked; once closed it leaves the register with its folder.
  Resultado<void> desvincular() {
    VELK_OBTER(auto quarta, nova_aba("Conta 4", TEXTO_QUARTA_ABA_NAO_ABRIU));
    const std::string id = quarta->id;
    quarta.reset();
    std::filesystem::path pasta;
    {
      auto registro = app_.registroAbas.travar();
      // The profile folder is resolved under the register lock while the entry still exists; a
      // failure there ends the step.
      VELK_OBTER(pasta, pasta_do_perfil(app_.pastaDados, registro->abas, id));
    }
    // Either a successful unlink or an already missing folder means an open tab was unlinked.
    if (desvincular_aba(app_, id, true) || !existe(pasta)) return falha(TEXTO_DESVINCULOU_ABERTA);

    VELK_TENTAR(fechar_aba(app_, id));
    // Now the unlink must succeed; its message is used only in the failure text.
    VELK_OBTER(std::string mensagem, desvincular_aba(app_, id, true));
    // The folder may go a little after the unlink returned.
    VELK_OBTER(const bool removida,
               prazo_.esperar_que(INTERVALO_DA_REMOCAO, LIMITE_DA_REMOCAO, [&] { return !existe(pasta); }));
    // `removida` is false when the wait ran out, so its negation says the folder is still there.
    return conferir_desvinculo(copia_do_registro(), id, !removida, mensagem);
  }

  // The panel page reaches the host command for the tab "principal".
  Resultado<void> perguntar_pelo_painel() {
    VELK_TENTAR(executar_script_janela(VIEW_PAINEL, SCRIPT_ESTADO_PELO_PAINEL));
    // Nothing reads `__estadoTeste` afterwards; the wait only gives the answer time to land.
    return prazo_.dormir(ESPERA_DA_RESPOSTA_DO_PAINEL);
  }

  EstadoApp& app_;
  std::shared_ptr<ContextoAba> primeira_;
  Prazo& prazo_;
};

}  // namespace

Resultado<void> conferir_isolamento(const Json& local_storage, const Json& cookies) {
  // Any non-null value counts as a leak, because the second tab has not written its own yet.
  if (!local_storage.is_null()) return falha(TEXTO_LOCAL_STORAGE_VAZOU);
  // Cookies that are not a string pass; a string fails if it contains "primeira" anywhere.
  if (cookies.is_string() && cookies.get_ref<const std::string&>().find("primeira") != std::string::npos)
    return falha(TEXTO_COOKIE_VAZOU);
  return {};
}

Resultado<void> conferir_automacoes(const Json& estado_1, const Json& estado_2) {
  // `value` defaults to null, so a missing key never equals 1 or 2 and fails.
  if (estado_1.value("concluidas", Json()) != 1 || estado_2.value("concluidas", Json()) != 2)
    return falha(TEXTO_AUTOMACOES_INTERFERIRAM);
  return {};
}

Resultado<void> conferir_recuperacao(double limite_energia, const Json& estado, const Registro& registro,
                                     std::string_view fechada, std::string_view nova, std::string_view nome) {
  auto entrada = std::ranges::find(registro.abas, nova, &Aba::id);
  // All five conditions must hold, and a single failure text covers every one of them.
  if (limite_energia != 2 || estado.value("concluidas", Json()) != 2 || tem_aba(registro, fechada) ||
      entrada == registro.abas.end() || entrada->nome != nome)
    return falha(TEXTO_CONTA_NAO_RECUPERADA);
  return {};
}

Resultado<void> conferir_desvinculo(const Registro& registro, std::string_view id, bool pasta_existe,
                                    std::string_view mensagem) {
  if (tem_aba(registro, id) || pasta_existe)
    return falha(fmt::format(fmt::runtime(TEXTO_DESVINCULO_INCOMPLETO), texto_json(mensagem)));
  return {};
}

Json detalhes_abas() {
  // Constant, because it is reached only after every step has passed.
  return Json{{"concluidas", {1, 2}},
              {"contas", 2},
              {"desvinculouEApagou", true},
              {"logins", true},
              {"reaberturaPreservouDados", true},
              {"recuperouContaFechada", true},
              {"sessoesIsoladas", true}};
}

Resultado<Json> cenario_abas(RodadaDeVerificacao& rodada) { return Abas(rodada).executar(); }

}  // namespace velk
