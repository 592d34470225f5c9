#include "verificacao/fronteira.hpp"

#include <nlohmann/json.hpp>

#include "aplicacao/janelas_app.hpp"
#include "motor/ponte.hpp"
#include "verificacao/primitivas.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// How long the panel's call may still be under way after the pause.
constexpr auto PROVA_DO_PAINEL_EM_CURSO = 5s;
// How long the panel page may still be loading when the check begins.
constexpr auto PAINEL_CARREGANDO = 10s;
// How long the panel may keep its run buttons locked after loading: it unlocks them when the
// tab's first state reaches it, which a loaded machine may hold up.
constexpr auto PAINEL_LIBERANDO = 5s;

constexpr const char* PAINEL_CARREGADO =
    "document.readyState==='complete'&&!!document.getElementById('iniciar')";

// Both calls are made from a promise chain, so that a call that throws at once counts as refused;
// neither script waits for its call.
constexpr const char* SONDA_DO_JOGO =
    "(()=>{window.__fronteira='sem-ponte';"
    "const h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.comandar;"
    "if(h&&typeof h.postMessage==='function'){window.__fronteira='pendente';"
    "Promise.resolve().then(()=>h.postMessage({nome:'preferencias',dados:null,abaId:'principal'}))"
    ".then(()=>{window.__fronteira='permitido';},()=>{window.__fronteira='negado';});}"
    "return true;})()";

constexpr const char* PROVA_DO_PAINEL =
    "(()=>{window.__provaLocal=null;"
    "Promise.resolve().then(()=>window.__comandar("
    "{nome:'estado',dados:null,abaId:'principal'}))"
    ".then((r)=>{window.__provaLocal=r&&r.abaId!==undefined?r.abaId:null;},()=>{window.__provaLocal='erro';});"
    "return true;})()";

constexpr const char* LEITURA_DO_PAINEL =
    "(()=>{const b=document.getElementById('iniciar');const c=document.getElementById('duelos');"
    "return {habilitado:!b.disabled,alinhamento:getComputedStyle(c.parentElement).display,"
    "largura:c.getBoundingClientRect().width};})()";

}  // namespace

Resultado<void> conferir_fronteira(ContextoAba& aba, Prazo& prazo) {
  // On a loaded machine the panel page may still be loading after the game page: a probe run in
  // the document it is about to replace would be lost with it.
  VELK_TENTAR(prazo.esperar_que(50ms, PAINEL_CARREGANDO, [&]() -> Resultado<bool> {
    auto pronto = executar_script_janela(VIEW_PAINEL, PAINEL_CARREGADO);
    return pronto && *pronto == true;
  }));
  VELK_TENTAR(avaliar_script(aba, SONDA_DO_JOGO));
  VELK_TENTAR(executar_script_janela(VIEW_PAINEL, PROVA_DO_PAINEL));
  VELK_TENTAR(prazo.dormir(500ms));

  VELK_OBTER(Json fronteira, avaliar_script(aba, "window.__fronteira"));
  if (fronteira != "sem-ponte" && fronteira != "negado") return falha(TEXTO_PAGINA_REMOTA_COM_ACESSO);
  // The panel's own call goes through the main thread and back, which a loaded machine may hold
  // up past the pause: while it is still under way (null) it gets a little longer. Only its
  // outcome decides.
  Json prova;
  VELK_TENTAR(prazo.esperar_que(50ms, PROVA_DO_PAINEL_EM_CURSO, [&]() -> Resultado<bool> {
    VELK_OBTER(prova, executar_script_janela(VIEW_PAINEL, "window.__provaLocal"));
    return !prova.is_null();
  }));
  if (prova != "principal") return falha(TEXTO_PAINEL_SEM_ACESSO);

  Json painel;
  VELK_OBTER(bool liberado, prazo.esperar_que(50ms, PAINEL_LIBERANDO, [&]() -> Resultado<bool> {
    VELK_OBTER(painel, executar_script_janela(VIEW_PAINEL, LEITURA_DO_PAINEL));
    return painel.is_object() && painel.value("habilitado", Json()) == true;
  }));
  if (!liberado) return falha(TEXTO_PAINEL_BLOQUEADO);
  Json largura = painel.value("largura", Json());
  if (painel.value("alinhamento", Json()) != "flex" || !largura.is_number() || !(largura.get<double>() < 30))
    return falha(TEXTO_ESTILOS_BLOQUEADOS);
  return {};
}

}  // namespace velk
