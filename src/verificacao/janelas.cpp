/*
 * Drives the real panel pages in their windows the way a user does, and checks what each action
 * leaves behind. The class Janelas runs its step groups in a fixed order, and later groups rely on
 * the state earlier ones leave: the panel detached before the mini window opens, the login before
 * "Iniciar", the mini window open before it is closed. Each check runs a script in the view
 * "painel", "controle" or "mini", or reads the tab's data or the saved Registro, and polls through
 * the shared Prazo until the answer holds or a limit passes. The capture helpers can reload the
 * pages in another language and then restore where they were scrolled. Each PNG is written on the
 * main thread, which answers through a future. The free functions build the scripts and hold the
 * arithmetic that needs no window.
 */
#include "verificacao/janelas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/janela_escondida.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/mensagens.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/relogio.hpp"
#include "configuracao.hpp"
#include "modelo/registro.hpp"
#include "motor/ponte.hpp"
#include "plataforma/janelas.hpp"
#include "verificacao/primitivas.hpp"
#include "verificacao/resultado.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;
namespace j = janelas;

namespace {


// esperar_condicao runs its script every 100 ms for up to 10 s, which is at most about a hundred
// runs per condition.
constexpr auto LIMITE_DA_CONDICAO = 10s;
constexpr auto PAUSA_DA_CONDICAO = 100ms;
// The limit for esperar_espaco_jogo. The next two values are the interval and limit for the other
// polls in the scenario.
constexpr auto LIMITE_DO_ESPACO = 5s;
constexpr auto PAUSA_DA_SONDAGEM = 50ms;
constexpr auto LIMITE_DA_SONDAGEM = 5s;
// The login's energy read is given twice the generic polling limit.
constexpr auto LIMITE_DA_ENERGIA = 10s;
// How long capturar_janela waits for the main thread to answer that the PNG was written.
constexpr auto LIMITE_DA_CAPTURA = 10s;
// The panel pages reload in a new language: the time they are given before and after a capture.
constexpr auto PAUSA_DO_IDIOMA = 2500ms;
// The free-duel deadline set in memory: 4 min 32 s, which both windows show as "4:3x".
constexpr std::uint64_t DUELO_GRATIS_EM_MS = 272000;
// Must match the '0.8' that SCRIPT_ZOOM_08 writes. The saved Registro value is compared to this
// constant with ==.
constexpr double ZOOM_DE_TESTE = 0.8;
// These two widths match the offsets in SCRIPT_ARRASTAR_ALCA: the drag starts 380 px from the
// window's right edge and ends 560 px from it.
constexpr double LARGURA_PADRAO = 380;
constexpr double LARGURA_ARRASTADA = 560;

// Sends one pointer sequence to the handle with the same pointerId: down at innerWidth-380, moves
// to -470 and -560, then up at -560. It answers true.
constexpr const char* SCRIPT_ARRASTAR_ALCA =
    "(()=>{const a=document.getElementById('alca-painel'),x=innerWidth;const ev=(t,c)=>a.dispatchEvent(new "
    "PointerEvent(t,{bubbles:true,clientX:c,pointerId:1}));ev('pointerdown',x-380);ev('pointermove',x-470);"
    "ev('pointermove',x-560);ev('pointerup',x-560);return true;})()";
// The panel's rendered width, which must end within 1 px of 560 after the drag.
constexpr const char* SCRIPT_LARGURA_DO_PAINEL = "document.getElementById('painel').getBoundingClientRect().width";
// A bubbling dblclick on the handle, which must bring the space back to 380.
constexpr const char* SCRIPT_CLIQUE_DUPLO_ALCA =
    "(()=>{document.getElementById('alca-painel').dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));"
    "return true;})()";
// Setting a select's value from script fires no change event, so the script dispatches one itself.
constexpr const char* SCRIPT_ZOOM_08 =
    "(()=>{const z=document.getElementById('zoom-jogo');z.value='0.8';z.dispatchEvent(new "
    "Event('change',{bubbles:true}));return true;})()";
constexpr const char* SCRIPT_LARGURA_INTERNA = "innerWidth";
constexpr const char* SCRIPT_ALTERNAR_PAINEL =
    "(()=>{document.getElementById('alternar-painel').click();return true;})()";
// The detached window is ready once its body has the class and the panel has marked data-pronto.
constexpr const char* SCRIPT_CONTROLE_ABERTO =
    "document.body.classList.contains('janela-controle')&&document.getElementById('painel').dataset.pronto==='true'";
// In the main window, the panel must be hidden and the toggle button must now offer
// 'recolher-painel'.
constexpr const char* SCRIPT_PAINEL_ESCONDIDO =
    "getComputedStyle(document.getElementById('painel')).display==='none'&&document.getElementById('alternar-"
    "painel').dataset.acao==='recolher-painel'";
constexpr const char* SCRIPT_ABRIR_MINI = "(()=>{document.getElementById('abrir-mini').click();return true;})()";
// Exactly one account row is listed, and it is named 'Conta 1'.
constexpr const char* SCRIPT_MINI_LISTOU =
    "document.querySelectorAll('.conta').length===1&&document.querySelector('.conta strong').textContent==='Conta 1'";
constexpr const char* SCRIPT_MINI_ABERTO =
    "document.getElementById('abrir-mini').getAttribute('aria-pressed')==='true'";
constexpr const char* SCRIPT_RECOLHER_MISSOES =
    "(()=>{document.querySelector('#cartao-missoes .recolher').click();return true;})()";
// Three things must all hold: the card body is hidden, the summary text begins with the mission
// place, and aria-expanded is 'false'.
constexpr const char* SCRIPT_MISSOES_RECOLHIDO =
    "getComputedStyle(document.querySelector('#cartao-missoes .corpo')).display==='none'&&document.getElementById('"
    "resumo-fazer-missoes').textContent.startsWith('Nova York · EXP por energia')&&document.querySelector('#cartao-"
    "missoes .recolher').getAttribute('aria-expanded')==='false'";
constexpr const char* SCRIPT_BOTAO_REGRAS =
    "(()=>{document.querySelector('#cartao-duelos .info').click();return true;})()";
// The rules must be visible, mention '15 adversários', and have aria-expanded 'true' on the
// button.
constexpr const char* SCRIPT_REGRAS_ABERTAS =
    "!document.getElementById('regras-duelos').hidden&&document.getElementById('regras-duelos').textContent."
    "includes('15 adversários')&&document.querySelector('#cartao-duelos .info').getAttribute('aria-expanded')==="
    "'true'";
constexpr const char* SCRIPT_REGRAS_FECHADAS = "document.getElementById('regras-duelos').hidden";
constexpr const char* SCRIPT_MISSOES_ABERTO =
    "getComputedStyle(document.querySelector('#cartao-missoes .corpo')).display!=='none'";
// After all three individual classes are ticked, the page must fold them back into "todas".
constexpr const char* SCRIPT_TODAS_AS_CLASSES =
    "document.getElementById('classe-todas').checked&&!document.getElementById('classe-rogue').checked";
constexpr std::string_view CARTAO_DUELOS = "cartao-duelos";
constexpr std::string_view CARTAO_STATUS = "cartao-status";
// Leaves the detached panel scrolled to the top when the card steps end.
constexpr const char* SCRIPT_ROLAR_AO_TOPO = "(()=>{document.getElementById('painel').scrollTop=0;return true;})()";
// The host command reached as a page reaches it, with a sub-command outside the mini window's list.
constexpr const char* SCRIPT_MINI_FORA_DA_LISTA =
    "(()=>{window.__recusa=null;window.__comandar({nome:'zerar-contadores',"
    "dados:null,abaId:'principal'}).then(()=>{window.__recusa='aceito';},(e)=>{window.__recusa=String(e&&e."
    "message!==undefined?e.message:e);});return true;})()";
// window.__recusa is set only when the command's promise settles, so this is polled. A null value
// or 'aceito' never matches.
constexpr const char* SCRIPT_MINI_RECUSOU = "String(window.__recusa).includes('mini painel')";
// Both windows must show the 100 the game page reports after the login.
constexpr const char* SCRIPT_ENERGIA_NO_PAINEL = "document.getElementById('energia-jogo').textContent==='100'";
// textContent joins the label and the value with no space, hence 'Energia100'.
constexpr const char* SCRIPT_ENERGIA_NO_MINI =
    "document.querySelector('.conta[data-id=principal] .numeros').textContent.includes('Energia100')";
// True only while the principal account's button with data-acao 'iniciar' is enabled.
constexpr const char* SCRIPT_INICIAR_LIBERADO =
    "!!document.querySelector('.conta[data-id=principal] .acao[data-acao=iniciar]:not(:disabled)')";
// Clicks the first .acao element of the principal row. That element is not selected by data-acao.
constexpr const char* SCRIPT_INICIAR_NO_MINI =
    "(()=>{document.querySelector('.conta[data-id=principal] .acao').click();return true;})()";
// With 4:32 left when the deadline is set, the text matches only until fewer than 4:30 remain.
// Both windows' checks must therefore pass within those few seconds.
constexpr const char* SCRIPT_DUELO_NO_PAINEL =
    "/^de graça em 4:3\\d$/.test(document.getElementById('proximo-duelo').textContent)";
constexpr const char* SCRIPT_DUELO_NO_MINI =
    "/Duelo grátis em4:3\\d/.test(document.querySelector('.conta[data-id=principal] .numeros').textContent)";
constexpr const char* SCRIPT_MINI_FECHADO =
    "document.getElementById('abrir-mini').getAttribute('aria-pressed')==='false'";
constexpr const char* SCRIPT_PAINEL_VISIVEL = "getComputedStyle(document.getElementById('painel')).display!=='none'";
// The limit saved while detached (1) must appear in the docked panel's field once it returns.
constexpr const char* SCRIPT_LIMITE_SALVO = "Number(document.getElementById('limite-energia').value)===1";

// Turns a yes/no check into a Resultado that fails with `mensagem`.
Resultado<void> conferir(bool condicao, std::string_view mensagem) {
  if (!condicao) return falha(std::string(mensagem));
  return {};
}

// One run of the scenario on the tab "principal".
class Janelas {
 public:
  // Keeps references only, so the round must outlive this object. rodada.aba is dereferenced here
  // and must not be null.
  explicit Janelas(RodadaDeVerificacao& rodada)
      : app_(rodada.app), aba_(*rodada.aba), prazo_(rodada.prazo), argumentos_(rodada.argumentos) {}

  // Runs the step groups in order. It returns the fixed details only after every group has passed.
  Resultado<Json> executar() {
    VELK_TENTAR(largura_e_zoom());
    VELK_TENTAR(soltar_e_abrir_mini());
    VELK_TENTAR(cartoes());
    VELK_TENTAR(mini_e_donos());
    VELK_TENTAR(energia_e_iniciar());
    VELK_TENTAR(caminhos_de_volta());
    return detalhes_das_janelas();
  }

 private:
  // Steps 1 to 13: the docked panel's width and the game zoom.
  Resultado<void> largura_e_zoom() {
    // While docked, the game view must leave room beside it for the panel.
    VELK_OBTER(bool ocupa, jogo_ocupa_a_janela(app_, aba_));
    VELK_TENTAR(conferir(!ocupa, TEXTO_SEM_ESPACO_AO_LADO));
    VELK_TENTAR(capturar("painel", "painel"));
    VELK_TENTAR(esperar_espaco_jogo(app_, aba_, TEXTO_LARGURA_INICIAL, LARGURA_PADRAO, prazo_));

    VELK_TENTAR(executar_no_painel(app_, SCRIPT_ARRASTAR_ALCA));
    VELK_TENTAR(esperar_espaco_jogo(app_, aba_, TEXTO_ALCA_NAO_ALARGOU, LARGURA_ARRASTADA, prazo_));
    // Rereads the Registro from the data folder until the dragged width has been written there.
    VELK_OBTER(bool salva, prazo_.esperar_que(PAUSA_DA_SONDAGEM, LIMITE_DA_SONDAGEM, [&]() -> Resultado<bool> {
                 VELK_OBTER(Registro r, carregar_registro(app_.pastaDados));
                 return r.largura_painel == LARGURA_ARRASTADA;
               }));
    VELK_TENTAR(conferir(salva, TEXTO_LARGURA_NAO_SALVA));
    VELK_OBTER(Json largura, executar_no_painel(app_, SCRIPT_LARGURA_DO_PAINEL));
    // The answer must be a number, and the tolerance is 1 px.
    VELK_TENTAR(conferir(largura.is_number() && std::abs(largura.get<double>() - LARGURA_ARRASTADA) <= 1,
                       TEXTO_PAINEL_NAO_ACOMPANHOU));
    VELK_TENTAR(executar_no_painel(app_, SCRIPT_CLIQUE_DUPLO_ALCA));
    VELK_TENTAR(esperar_espaco_jogo(app_, aba_, TEXTO_CLIQUE_DUPLO, LARGURA_PADRAO, prazo_));

    // The window's state is read first because its escala feeds zoom_confere.
    VELK_OBTER(j::EstadoJanela principal, exigir_principal());
    VELK_TENTAR(executar_no_painel(app_, SCRIPT_ZOOM_08));
    VELK_OBTER(std::string jogo, webview_da_aba(aba_));
    VELK_OBTER(bool aplicado, prazo_.esperar_que(PAUSA_DA_SONDAGEM, LIMITE_DA_SONDAGEM, [&]() -> Resultado<bool> {
                 // The page may be between documents: a failed read is only "not yet".
                 auto interna = avaliar_script(aba_, SCRIPT_LARGURA_INTERNA);
                 // A missing view area also counts as "not yet".
                 auto area = j::area_da_view(jogo);
                 return interna && interna->is_number() && area &&
                        zoom_confere(area->largura, principal.escala, interna->get<double>(), ZOOM_DE_TESTE);
               }));
    VELK_OBTER(Registro registro, carregar_registro(app_.pastaDados));
    VELK_TENTAR(conferir(aplicado && registro.zoom_jogo == ZOOM_DE_TESTE, TEXTO_ZOOM_NAO_APLICADO));
    // Puts the zoom back to 1.0 so that later steps and previews are not scaled.
    return definir_zoom_jogo(app_, 1.0);
  }

  // Steps 14 to 20: the panel detached into "controle", then the mini window.
  Resultado<void> soltar_e_abrir_mini() {
    // The same toggle button later docks the panel again.
    VELK_TENTAR(executar_no_painel(app_, SCRIPT_ALTERNAR_PAINEL));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_CONTROLE_ABERTO, TEXTO_SOLTO_NAO_ABRIU));
    VELK_TENTAR(condicao(VIEW_PAINEL, SCRIPT_PAINEL_ESCONDIDO, TEXTO_MANTEVE_ACOPLADO));
    // With the panel detached, the game must take the whole window.
    VELK_OBTER(bool ocupa, jogo_ocupa_a_janela(app_, aba_));
    VELK_TENTAR(conferir(ocupa, TEXTO_JOGO_NAO_OCUPOU));
    VELK_OBTER(Registro registro, carregar_registro(app_.pastaDados));
    VELK_TENTAR(conferir(registro.painel_solto, TEXTO_SOLTO_NAO_SALVO));

    // The mini window is opened from the detached panel's own button.
    VELK_TENTAR(no_controle(SCRIPT_ABRIR_MINI));
    VELK_TENTAR(condicao(VIEW_MINI, SCRIPT_MINI_LISTOU, TEXTO_MINI_NAO_LISTOU));
    return condicao(VIEW_CONTROLE, SCRIPT_MINI_ABERTO, TEXTO_MINI_ABRIU_SEM_AVISO);
  }

  // Steps 21 to 38: class cards, the collapsible missions card and the duel rules.
  Resultado<void> cartoes() {
    // Rogue is clicked before bully, yet the saved option must read "bully,rogue".
    VELK_TENTAR(no_controle(script_de_cliques({"classe-rogue", "classe-bully"})));
    VELK_TENTAR(esperar_classes("bully,rogue", TEXTO_CLASSES_NAO_SALVAS));
    // Brings the duel card into view before the missions card above it is collapsed.
    VELK_TENTAR(no_controle(script_mostrar_cartao(CARTAO_DUELOS)));
    VELK_TENTAR(no_controle(SCRIPT_RECOLHER_MISSOES));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_MISSOES_RECOLHIDO, TEXTO_RESUMO_MISSOES));
    VELK_TENTAR(no_controle(SCRIPT_BOTAO_REGRAS));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_REGRAS_ABERTAS, TEXTO_REGRAS_NAO_ABRIRAM));
    VELK_TENTAR(no_controle(SCRIPT_BOTAO_REGRAS));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_REGRAS_FECHADAS, TEXTO_REGRAS_NAO_FECHARAM));
    // Collapsing the missions card above moved the duel card up: it is brought into view again,
    // so that the preview named after it shows it.
    VELK_TENTAR(mostrar_cartao(CARTAO_DUELOS));
    // The last argument makes a language-switched preview scroll back to this card.
    VELK_TENTAR(capturar(VIEW_CONTROLE, "duelos", CARTAO_DUELOS));
    VELK_TENTAR(mostrar_cartao(CARTAO_STATUS));
    VELK_TENTAR(capturar(VIEW_CONTROLE, "status", CARTAO_STATUS));
    // The same button expands the card again.
    VELK_TENTAR(no_controle(SCRIPT_RECOLHER_MISSOES));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_MISSOES_ABERTO, TEXTO_MISSOES_NAO_VOLTOU));
    // Ticking the third class must leave "todas" checked and save the empty string, which means
    // every class.
    VELK_TENTAR(no_controle(script_de_cliques({"classe-tactician"})));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_TODAS_AS_CLASSES, TEXTO_TRES_CLASSES));
    VELK_TENTAR(esperar_classes("", TEXTO_TODAS_NAO_SALVAS));
    return no_controle(SCRIPT_ROLAR_AO_TOPO);
  }

  // Steps 39 to 41: the mini window's refusal, the owner and always-on-top.
  Resultado<void> mini_e_donos() {
    // Sends 'zerar-contadores' from the mini page. The refusal arrives asynchronously in
    // window.__recusa.
    VELK_TENTAR(executar_script_janela(VIEW_MINI, SCRIPT_MINI_FORA_DA_LISTA));
    VELK_TENTAR(condicao(VIEW_MINI, SCRIPT_MINI_RECUSOU, TEXTO_MINI_ACEITOU));
    // One check covers two relations: the detached window is owned by the main window, and the
    // mini window stays on top.
    VELK_OBTER(DonosDasJanelas donos, conferir_donos_das_janelas(app_));
    VELK_TENTAR(conferir(donos.controle_da_principal, TEXTO_SOLTO_SEM_DONO));
    return conferir(donos.mini_no_topo, TEXTO_MINI_NAO_NO_TOPO);
  }

  // Steps 42 to 57: the game's energy after the login, "Iniciar" in the mini window with the
  // saved options, and the free-duel countdown in both windows.
  Resultado<void> energia_e_iniciar() {
    // The energy must be read from the game while no automation is running.
    VELK_TENTAR(entrar_conta_ficticia(aba_, "conta-ficticia", prazo_));
    VELK_OBTER(bool lida, prazo_.esperar_que(PAUSA_DA_SONDAGEM, LIMITE_DA_ENERGIA, [&]() -> Resultado<bool> {
                 return estado_da_aba(aba_).value("energiaJogo", Json()) == 100;
               }));
    VELK_TENTAR(conferir(lida && !aba_executando(aba_), TEXTO_ENERGIA_NAO_LIDA));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_ENERGIA_NO_PAINEL, TEXTO_PAINEL_SEM_ENERGIA));
    VELK_TENTAR(condicao(VIEW_MINI, SCRIPT_ENERGIA_NO_MINI, TEXTO_MINI_SEM_ENERGIA));

    // The limit is set through the tab command, not the page, and the mini window must then enable
    // "Iniciar".
    VELK_TENTAR(enviar_comando_aba(aba_, "salvar-opcoes", Json{{"limiteEnergia", 1}}, prazo_));
    VELK_TENTAR(condicao(VIEW_MINI, SCRIPT_INICIAR_LIBERADO, TEXTO_MINI_SEM_INICIAR));
    VELK_TENTAR(capturar(VIEW_CONTROLE, "controle"));
    // The run started from the mini window must end with exactly one concluded mission (checked
    // below). That shows it used the saved options.
    VELK_TENTAR(executar_script_janela(VIEW_MINI, SCRIPT_INICIAR_NO_MINI));
    VELK_TENTAR(prazo_.esperar_que(PAUSA_DA_SONDAGEM, LIMITE_DA_SONDAGEM, [&] { return aba_executando(aba_); }));
    VELK_TENTAR(esperar_automacao_parar(aba_, prazo_));

    // Writes the deadline into the tab's data under its lock, 272000 ms from the tab clock's now.
    aba_.dados.travar()->progresso.dueloGratisEm = aba_.relogio().agora_ms() + DUELO_GRATIS_EM_MS;
    const Json mensagem = estado_da_aba(aba_).value("mensagem", Json());
    // Registers the tab's current message again after the deadline is written, using an empty text
    // when it is not a string. The windows are expected to show the deadline after this.
    VELK_TENTAR(registrar_mensagem(aba_, mensagem.is_string() ? mensagem.get_ref<const std::string&>() : "", false));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_DUELO_NO_PAINEL, TEXTO_PAINEL_SEM_DUELO));
    VELK_TENTAR(condicao(VIEW_MINI, SCRIPT_DUELO_NO_MINI, TEXTO_MINI_SEM_DUELO));
    // The mini row must show the same message text and 'Missões1'.
    VELK_TENTAR(condicao(VIEW_MINI, script_mini_atualizado(estado_da_aba(aba_).value("mensagem", Json())),
                         TEXTO_MINI_DESATUALIZADO));
    VELK_TENTAR(capturar(VIEW_MINI, "mini"));
    const Json estado = estado_da_aba(aba_);
    // Any count other than 1 fails, and the message is quoted in the error.
    if (estado.value("concluidas", Json()) != 1)
      return falha(fmt::format(fmt::runtime(TEXTO_MINI_SEM_ESCOLHAS), texto_json(estado.value("mensagem", Json()))));
    return {};
  }

  // Steps 58 to 68: the mini window closed, the panel docked by its own button, then detached
  // again and brought back by closing its window.
  Resultado<void> caminhos_de_volta() {
    // The second press of the same button closes the mini window. The panel must reflect that, and
    // the window must then be gone.
    VELK_TENTAR(no_controle(SCRIPT_ABRIR_MINI));
    VELK_TENTAR(condicao(VIEW_CONTROLE, SCRIPT_MINI_FECHADO, TEXTO_MINI_FECHOU_SEM_AVISO));
    VELK_TENTAR(conferir(!j::existe_janela(JANELA_MINI), TEXTO_MINI_NAO_FECHOU));

    // The toggle in the detached window docks the panel. Both the closed window and the saved
    // preference are awaited.
    VELK_TENTAR(no_controle(SCRIPT_ALTERNAR_PAINEL));
    VELK_OBTER(bool fechada, prazo_.esperar_que(PAUSA_DA_SONDAGEM, LIMITE_DA_SONDAGEM, [&]() -> Resultado<bool> {
                 return !j::existe_janela(JANELA_CONTROLE);
               }));
    VELK_OBTER(Registro registro, carregar_registro(app_.pastaDados));
    VELK_TENTAR(conferir(fechada && !registro.painel_solto, TEXTO_RECOLHER_NAO_DEVOLVEU));
    VELK_TENTAR(condicao(VIEW_PAINEL, SCRIPT_PAINEL_VISIVEL, TEXTO_ACOPLADO_NAO_VOLTOU));
    VELK_TENTAR(condicao(VIEW_PAINEL, SCRIPT_LIMITE_SALVO, TEXTO_ACOPLADO_DESATUALIZADO));
    VELK_TENTAR(capturar(VIEW_PAINEL, "painel"));
    VELK_OBTER(bool ocupa, jogo_ocupa_a_janela(app_, aba_));
    VELK_TENTAR(conferir(!ocupa, TEXTO_ESPACO_NAO_DEVOLVIDO));

    // Detaches the panel again through the app rather than the page, then closes that window as a
    // user would.
    VELK_TENTAR(destacar_painel(app_, true));
    VELK_TENTAR(conferir(j::existe_janela(JANELA_CONTROLE), TEXTO_SOLTO_NAO_REABRIU));
    VELK_TENTAR(j::pedir_fechamento(JANELA_CONTROLE));
    // The register is saved before the views are laid out again: both are waited for.
    VELK_OBTER(bool acoplado, prazo_.esperar_que(PAUSA_DA_SONDAGEM, LIMITE_DA_SONDAGEM, [&]() -> Resultado<bool> {
                 VELK_OBTER(Registro r, carregar_registro(app_.pastaDados));
                 if (r.painel_solto) return false;
                 VELK_OBTER(bool ocupa_agora, jogo_ocupa_a_janela(app_, aba_));
                 return !ocupa_agora;
               }));
    return conferir(acoplado, TEXTO_FECHAR_NAO_DEVOLVEU);
  }

  // Fails with "Janela fechada" when the main window is absent, instead of reading its state.
  Resultado<j::EstadoJanela> exigir_principal() {
    if (!j::existe_janela(JANELA_PRINCIPAL)) return falha("Janela fechada");
    return j::estado_janela(JANELA_PRINCIPAL);
  }

  Resultado<void> condicao(std::string_view rotulo, std::string script, std::string_view mensagem) {
    return esperar_condicao(app_, rotulo, std::move(script), mensagem, prazo_);
  }

  // Scrolls the card into view, then waits until its top lies inside the visible part of the panel
  // column.
  Resultado<void> mostrar_cartao(std::string_view cartao) {
    VELK_TENTAR(no_controle(script_mostrar_cartao(cartao)));
    return condicao(VIEW_CONTROLE, script_cartao_a_vista(cartao),
                    fmt::format(fmt::runtime(TEXTO_PREVIA_SEM_CARTAO), cartao));
  }

  // The script's answer is discarded; only a failure to run it counts.
  Resultado<void> no_controle(std::string script) {
    VELK_TENTAR(executar_script_janela(VIEW_CONTROLE, std::move(script)));
    return {};
  }

  // Polls the tab's saved duel classes under the lock. An empty `esperadas` means all classes.
  Resultado<void> esperar_classes(std::string_view esperadas, std::string_view mensagem) {
    VELK_OBTER(bool salvas, prazo_.esperar_que(PAUSA_DA_SONDAGEM, LIMITE_DA_SONDAGEM, [&]() -> Resultado<bool> {
                 return aba_.dados.travar()->opcoes.classeDuelo == esperadas;
               }));
    return conferir(salvas, mensagem);
  }

  // Does nothing unless "--capturas" is among the round's arguments.
  Resultado<void> capturar(std::string_view rotulo, std::string_view nome, std::string_view cartao = {}) {
    return capturar_previas(app_, argumentos_, rotulo, nome, prazo_, cartao);
  }

  // Borrowed from the round: the app, the tab "principal", the shared deadline and the
  // command-line arguments.
  EstadoApp& app_;
  ContextoAba& aba_;
  Prazo& prazo_;
  const std::vector<std::string>& argumentos_;
};

// Transitions under way jump to their end (endless animations are left as they are).
constexpr const char* SCRIPT_TERMINAR_TRANSICOES =
    "(()=>{for(const a of document.getAnimations())if(a instanceof CSSTransition)a.finish();return true;})()";

// Where a panel page is scrolled: the document, and the panel's own column.
constexpr const char* SCRIPT_LER_ROLAGEM =
    "(()=>{const p=document.getElementById('painel');return [scrollY,p?p.scrollTop:0];})()";

// Rebuilds the scroll read by SCRIPT_LER_ROLAGEM, with a missing or non-numeric entry taken as 0.
// For example, [0,240] gives scrollTo(0,0) and panel scrollTop 240.
std::string script_de_rolagem(const Json& rolagem) {
  auto numero = [&](std::size_t i) {
    return i < rolagem.size() && rolagem[i].is_number() ? rolagem[i].get<double>() : 0.0;
  };
  return fmt::format(
      "(()=>{{const p=document.getElementById('painel');scrollTo(0,{});if(p)p.scrollTop={};return true;}})()",
      numero(0), numero(1));
}

// Forces the panel pages into `idioma` (nothing: back to the mode's own), lets them reload, and
// waits until every panel view shows it.
Resultado<void> trocar_idioma(EstadoApp& app, std::optional<std::string> idioma, Prazo& prazo) {
  *app.entorno.travar_idioma_forcado() = idioma;
  // The forced language is stored first, then the current layout is emitted, and the pages are
  // given 2.5 s before any check.
  emitir_evento(app, "layout", layout_atual(app));
  VELK_TENTAR(prazo.dormir(PAUSA_DO_IDIOMA));
  // The target is idioma_atual, so passing nothing waits for the mode's own language.
  const std::string script = script_no_idioma(idioma_atual(app));
  // Only views that currently exist are checked. The first one that does not switch ends the wait
  // with a failure.
  for (const char* rotulo : {VIEW_PAINEL, VIEW_CONTROLE, VIEW_MINI})
    if (j::existe_view(rotulo)) VELK_TENTAR(esperar_condicao(app, rotulo, script, TEXTO_CAPTURA_SEM_IDIOMA, prazo));
  return {};
}

}  // namespace

Resultado<Json> cenario_janelas(RodadaDeVerificacao& rodada) { return Janelas(rodada).executar(); }

// The app argument is unused; the script always runs in the view "painel".
Resultado<Json> executar_no_painel(EstadoApp&, std::string script) {
  return executar_script_janela(VIEW_PAINEL, std::move(script));
}

// Only a JSON boolean true counts as done. A script that fails to run, or answers anything else,
// means "not yet".
Resultado<void> esperar_condicao(EstadoApp&, std::string_view rotulo, std::string script, std::string_view mensagem,
                                 Prazo& prazo) {
  VELK_OBTER(const bool feito, prazo.esperar_que(PAUSA_DA_CONDICAO, LIMITE_DA_CONDICAO, [&] {
               auto resposta = executar_script_janela(rotulo, script);
               return resposta && *resposta == true;
             }));
  // A timeout becomes a failure with `mensagem`. An error from esperar_que itself is propagated
  // instead.
  if (!feito) return falha(std::string(mensagem));
  return {};
}

Resultado<void> esperar_espaco_jogo(EstadoApp& app, ContextoAba& aba, std::string_view mensagem, double esperado,
                                    Prazo& prazo) {
  // Keeps the last measurement so that a timeout can report it. It stays 0 if nothing was ever
  // measured.
  double medida = 0;
  VELK_OBTER(const bool feito, prazo.esperar_que(PAUSA_DA_SONDAGEM, LIMITE_DO_ESPACO, [&]() -> Resultado<bool> {
               VELK_OBTER(medida, medir_area_do_jogo(app, aba));
               // Tolerance of 2 px. For example, 378.5 passes for 380, but 377.9 fails.
               return std::abs(medida - esperado) <= 2;
             }));
  if (!feito) return falha(mensagem_de_espaco(mensagem, medida));
  return {};
}

Resultado<void> capturar_previas(EstadoApp& app, std::span<const std::string> argumentos, std::string_view rotulo,
                                 std::string_view nome, Prazo& prazo, std::string_view cartao) {
  // Without "--capturas", nothing is captured and the step succeeds.
  if (!tem_argumento(argumentos, CHAVE_CAPTURAS)) return {};
  const std::filesystem::path raiz = config::raiz_verificacao;
  auto idioma = idioma_de_captura(std::getenv(VARIAVEL_IDIOMA_CAPTURA));
  // Without a valid language, the view is captured as it is, with no reload.
  if (!idioma) return capturar_janela(raiz, rotulo, nome);

  // The pages reload in the new language: the captured one is brought back to where it was
  // scrolled, or to its card (whose place moves with the language's text lengths), so that the
  // preview shows what the scenario put in view.
  auto rolagem = executar_script_janela(rotulo, SCRIPT_LER_ROLAGEM);
  // The scroll position was read before this switch because the reload loses it.
  Resultado<void> captura = trocar_idioma(app, idioma, prazo);
  // A card takes precedence over the saved scroll. A failed or non-array scroll read simply leaves
  // the page where it reloaded.
  if (captura && !cartao.empty()) {
    (void)executar_script_janela(rotulo, script_mostrar_cartao(cartao));
    captura = esperar_condicao(app, rotulo, script_cartao_a_vista(cartao),
                               fmt::format(fmt::runtime(TEXTO_PREVIA_SEM_CARTAO), cartao), prazo);
  } else if (captura && rolagem && rolagem->is_array()) {
    (void)executar_script_janela(rotulo, script_de_rolagem(*rolagem));
  }
  // Captures only if the switch and any card wait succeeded.
  if (captura) captura = capturar_janela(raiz, rotulo, nome);
  // The override goes whatever the capture gave.
  auto volta = trocar_idioma(app, std::nullopt, prazo);
  // A capture failure is reported ahead of any failure to restore the language.
  if (!captura) return captura;
  return volta;
}

// texto_json quotes the id as a JSON string, which JavaScript also reads as a string literal.
std::string script_mostrar_cartao(std::string_view cartao) {
  return fmt::format("(()=>{{document.getElementById({}).scrollIntoView();return true;}})()", texto_json(cartao));
}

// The visible part is the panel's box clipped to the window, and the card's top must start within
// it with 40 px to spare. For example, a panel from -20 to 900 in an 800-high window gives 0..800:
// a top of 500 passes, and 770 fails because it must be below 760.
std::string script_cartao_a_vista(std::string_view cartao) {
  return fmt::format(
      "(()=>{{const c=document.getElementById({}).getBoundingClientRect(),p=document.getElementById('painel')"
      ".getBoundingClientRect(),topo=Math.max(p.top,0),fim=Math.min(p.bottom,innerHeight);"
      "return c.top>=topo-1&&c.top<fim-40;}})()",
      texto_json(cartao));
}

Resultado<void> capturar_janela(const std::filesystem::path& raiz, std::string_view rotulo, std::string_view nome) {
  const auto arquivo = raiz / fmt::format("preview-{}.png", nome);
  // Fails at once if the view does not exist. The transition script's own result is ignored.
  if (!j::existe_view(rotulo)) return falha(TEXTO_JANELA_SEM_CAPTURA);
  (void)executar_script_janela(rotulo, SCRIPT_TERMINAR_TRANSICOES);
  // The snapshot is taken and written on the main thread; its answer comes back here.
  std::future<bool> gravada = j::capturar_png(rotulo, arquivo);
  // No answer within 10 s gives TEXTO_TEMPO_DO_SCRIPT. A promise abandoned without a value raises
  // future_error, which becomes "channel closed".
  if (gravada.wait_for(LIMITE_DA_CAPTURA) != std::future_status::ready) return falha(TEXTO_TEMPO_DO_SCRIPT);
  try {
    if (!gravada.get()) return falha(TEXTO_CAPTURA_NAO_GRAVADA);
  } catch (const std::future_error&) {
    return falha(TEXTO_CAPTURA_SEM_RESPOSTA);
  }
  return {};
}

// A null value means the variable is unset. The match is exact and case-sensitive, so "EN" or
// "pt-BR" are ignored.
std::optional<std::string> idioma_de_captura(const char* valor) {
  if (!valor) return std::nullopt;
  const std::string_view idioma(valor);
  for (std::string_view aceito : {"en", "pt", "es", "fr"})
    if (idioma == aceito) return std::string(idioma);
  return std::nullopt;
}

// For example, ("X", 379.6) gives "X Espaço atual: 380.".
std::string mensagem_de_espaco(std::string_view mensagem, double medida) {
  return fmt::format(fmt::runtime(TEXTO_ESPACO_ATUAL), mensagem, fmt::format("{:.0f}", medida));
}

// NaN or a non-positive innerWidth, or a scale below 1, always fails. For example, view 1600,
// scale 2, innerWidth 2000 gives 1600*2/2000 = 1.6 = 0.8*2, so it passes. It passes whenever
// innerWidth equals the view width divided by the zoom.
bool zoom_confere(int largura_view, int escala, double largura_interna, double zoom) {
  if (!(largura_interna > 0) || escala < 1) return false;
  const double razao = static_cast<double>(largura_view) * escala / largura_interna;
  return std::abs(razao - zoom * escala) <= 0.01;
}

// The ids are dumped as a JSON array and the double quotes are swapped for single ones. For
// example, {"a","b"} becomes ['a','b'].
std::string script_de_cliques(std::initializer_list<std::string_view> ids) {
  Json lista = Json::array();
  for (auto id : ids) lista.push_back(id);
  std::string texto = lista.dump();
  // The page's own quoting: ['a','b'].
  std::replace(texto.begin(), texto.end(), '"', '\'');
  return fmt::format("(()=>{{for(const id of {})document.getElementById(id).click();return true;}})()", texto);
}

// `mensagem` is compared as its JSON text, so a string message is compared literally with the
// row's text.
std::string script_mini_atualizado(const Json& mensagem) {
  return fmt::format(
      "(()=>{{const c=document.querySelector('.conta[data-id=principal]');return "
      "c.querySelector('.mensagem').textContent==={}&&c.querySelector('.numeros').textContent.includes('Missões1');}})"
      "()",
      texto_json(mensagem));
}

// Any code not in the table, including the empty one, waits for 'pt-BR'. The page must also be
// fully loaded, and the panel, when present, must have marked data-pronto.
std::string script_no_idioma(std::string_view idioma) {
  static constexpr std::pair<std::string_view, std::string_view> LOCAIS[] = {
      {"en", "en-US"}, {"pt", "pt-BR"}, {"es", "es-ES"}, {"fr", "fr-FR"}};
  std::string_view local = "pt-BR";
  for (const auto& [codigo, nome] : LOCAIS)
    if (codigo == idioma) local = nome;
  return fmt::format(
      "(()=>{{const p=document.getElementById('painel');return document.documentElement.lang==='{}'&&"
      "document.readyState==='complete'&&(!p||p.dataset.pronto==='true');}})()",
      local);
}

// Fixed: 16 keys, each set to true. They are produced only after every step of executar has
// passed.
Json detalhes_das_janelas() {
  Json detalhes = Json::object();
  for (const char* chave :
       {"painelSolto", "jogoEmTelaCheia", "miniListouContas", "miniRestrito", "miniIniciou", "miniFechou",
        "painelPresoAoJogo", "miniSempreVisivel", "energiaAoLogar", "tempoDueloGratis", "seletorDeClasses",
        "larguraAjustavel", "zoomDoJogo", "cardsMinimizaveis", "recolher", "fecharDevolve"})
    detalhes[chave] = true;
  return detalhes;
}

}  // namespace velk
