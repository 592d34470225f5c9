// The panel page in the real program: its controls clicked in the page (real events, real host
// command), their outcome seen in the page, in the windows and in "abas.json".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/apoio_app_real.hpp"
#include "apoio/site.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "apoio/arquivos.hpp"
#include "aplicacao/janelas_app.hpp"
#include "modelo/registro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {
namespace {

namespace j = janelas;
using namespace std::chrono_literals;
using teste::avaliar_json;
using teste::clicar;
using teste::escolher;
using teste::esperar_na_pagina;
using teste::js;
using teste::texto_e;
using teste::verdade;

bool esperar_que(const std::function<bool()>& condicao) { return esperar_na_pagina(condicao); }

// Polls "abas.json" until `condicao` holds for it.
bool no_arquivo(const std::function<bool(const Registro&)>& condicao) {
  return esperar_que([&] {
    auto r = carregar_registro(teste::programa().dados());
    return r && condicao(*r);
  });
}

Registro registro() { return carregar_registro(teste::programa().dados()).value_or(Registro{}); }

bool iniciar() { return teste::painel_desenhado(); }

bool aberta(const Registro& r, std::string_view id) {
  for (const Aba& a : r.abas)
    if (a.id == id) return a.aberta;
  return false;
}

// A foreign frame inside a panel page whose policy lets it load: the view shows the program's
// own page, and every frame of it reaches the script message handler, but only the page's top
// frame holds the run's token. The frame's calls, plain or with a forged token, run nothing.
TEST(PainelPortao, QuadroDentroDoPainelNaoUsaOComando) {
  teste::SiteLocal site(R"(<!doctype html><script>
const r = {};
const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.comandar;
r.ponte = typeof h;
r.propria = typeof window.__comandar;
try { r.doTopo = typeof parent.__comandar; } catch (e) { r.doTopo = "inalcançável"; }
const pedido = {nome: "nova-aba", dados: null, abaId: null};
const tentar = (v) => h.postMessage(v).then((x) => "aceito: " + JSON.stringify(x), (e) => "recusado: " + e.message);
Promise.all([tentar(pedido), tentar({pedido}), tentar({pedido, ficha: "0".repeat(64)}), tentar({pedido, ficha: null})])
  .then((t) => { r.tentativas = t; parent.postMessage(JSON.stringify(r), "*"); });
</script>)");
  teste::permitir_quadros_de(site.endereco());
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";

  ASSERT_EQ(avaliar_json("painel", "(()=>{window.__doQuadro=null;addEventListener('message',(e)=>{window.__doQuadro=e.data;});"
                                   "const f=document.createElement('iframe');f.src=" +
                                       js(site.endereco() + "/quadro") + ";document.body.appendChild(f);return 1;})()"),
            "1");
  ASSERT_TRUE(verdade("painel", "typeof window.__doQuadro==='string'"));
  const auto quadro = nlohmann::json::parse(nlohmann::json::parse(avaliar_json("painel", "window.__doQuadro")).get<std::string>());
  EXPECT_EQ(quadro["ponte"], "object");  // the frame does reach the handler
  EXPECT_EQ(quadro["propria"], "undefined");
  EXPECT_EQ(quadro["doTopo"], "inalcançável");
  for (const auto& t : quadro["tentativas"]) EXPECT_EQ(t, "recusado: Origem inválida.");
  EXPECT_EQ(registro().abas.size(), 1u);

  // The page itself still commands.
  EXPECT_EQ(nlohmann::json::parse(teste::chamar_do_painel(R"({"nome":"listar-abas","dados":null,"abaId":null})"))["abas"].size(),
            1u);
}

TEST(PainelAbas, NovaFecharAteAUltimaEReabrir) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  EXPECT_TRUE(texto_e("painel", ".aba.ativa .rotulo", "Account 1"));
  EXPECT_TRUE(verdade("painel", "document.getElementById('reabrir-aba').hidden"));

  clicar("painel", "#nova-aba");
  ASSERT_TRUE(no_arquivo([](const Registro& r) {
    return r.abas.size() == 2 && r.abas[1].nome == "Conta 2" && r.abas[1].aberta && r.ativa == r.abas[1].id;
  }));
  const std::string nova = registro().abas[1].id;
  EXPECT_TRUE(verdade("painel",
                      "(()=>{const a=[...document.querySelectorAll('#abas .aba')];return a.length===2&&"
                      "a[1].classList.contains('ativa')&&!a[0].classList.contains('ativa')&&"
                      "a[1].querySelector('.rotulo').getAttribute('aria-selected')==='true'&&"
                      "a[1].querySelector('.fechar').getAttribute('aria-label')==='Close Account 2'})()"));
  // The new tab's options arrive with the host's push and name the tab field.
  EXPECT_TRUE(verdade("painel", "document.getElementById('painel').dataset.pronto==='true'&&"
                                "document.getElementById('nome-aba').value==='Account 2'"));

  clicar("painel", ".aba.ativa .fechar");
  ASSERT_TRUE(no_arquivo([&](const Registro& r) { return !aberta(r, nova) && r.ativa == "principal"; }));
  EXPECT_TRUE(verdade("painel",
                      "(()=>{const s=document.getElementById('reabrir-aba');return !s.hidden&&"
                      "JSON.stringify([...s.options].map(o=>[o.value,o.text]))==="
                      "JSON.stringify([['','Saved accounts'],['" + nova + "','Account 2']])})()"));
  EXPECT_TRUE(texto_e("painel", "#qtd-contas-salvas", "1"));
  EXPECT_TRUE(texto_e("painel", "#lista-contas-salvas .conta-salva .nome-conta", "Account 2"));

  // Closing the last open tab leaves the empty state; both accounts wait among the saved ones.
  clicar("painel", ".aba.ativa .fechar");
  ASSERT_TRUE(no_arquivo([](const Registro& r) { return !r.ativa && !aberta(r, "principal"); }));
  EXPECT_TRUE(verdade("painel",
                      "getComputedStyle(document.getElementById('painel')).display==='none'&&"
                      "!document.getElementById('sem-aba').hidden&&"
                      "document.querySelectorAll('#abas .aba').length===0&&"
                      "document.getElementById('reabrir-aba').options.length===3&&"
                      "document.querySelectorAll('.conta-salva').length===2"));
  EXPECT_TRUE(texto_e("painel", "#qtd-contas-salvas", "2"));
  EXPECT_TRUE(texto_e("painel", "#sem-aba b", "No account open"));
  // No column, so no width handle either.
  EXPECT_TRUE(verdade("painel", "document.getElementById('alca-painel').getBoundingClientRect().width===0"));

  escolher("painel", "reabrir-aba", "principal");
  ASSERT_TRUE(no_arquivo([](const Registro& r) { return r.ativa == "principal" && aberta(r, "principal"); }));
  EXPECT_TRUE(verdade("painel", "!document.getElementById('painel').hidden&&document.getElementById('sem-aba').hidden&&"
                                "document.getElementById('alca-painel').getBoundingClientRect().width===6"));

  // "Abrir" of the one account still closed.
  EXPECT_TRUE(texto_e("painel", ".conta-salva .linha-conta button", "Open"));
  clicar("painel", ".conta-salva .linha-conta button");
  ASSERT_TRUE(no_arquivo([&](const Registro& r) { return r.ativa == nova && aberta(r, nova); }));
  EXPECT_TRUE(verdade("painel", "document.querySelectorAll('#abas .aba').length===2&&"
                                "document.getElementById('reabrir-aba').hidden"));
  EXPECT_TRUE(texto_e("painel", "#qtd-contas-salvas", ""));
  EXPECT_TRUE(texto_e("painel", "#lista-contas-salvas .vazia",
                      "No closed accounts. When you close a tab (×), it shows up here."));
}

TEST(PainelAbas, RenomearComoTextoEDesvincular) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  clicar("painel", "#nova-aba");
  ASSERT_TRUE(no_arquivo([](const Registro& r) { return r.abas.size() == 2 && r.ativa == r.abas[1].id; }));
  const std::string nova = registro().abas[1].id;
  // Typed once the tab has loaded: its preferences arriving set the field to the tab's name again.
  ASSERT_TRUE(verdade("painel", "document.getElementById('painel').dataset.pronto==='true'&&"
                                "document.getElementById('nome-aba').value==='Account 2'"));

  // A typed name is text, never markup.
  const std::string nome = "<img src=x>Minha \"conta\"";
  ASSERT_EQ(avaliar_json("painel", "document.getElementById('nome-aba').value=" + js(nome) + ";true"), "true");
  clicar("painel", "#renomear-aba");
  ASSERT_TRUE(no_arquivo([&](const Registro& r) { return r.abas[1].nome == nome; }));
  EXPECT_TRUE(verdade("painel", "(()=>{const r=document.querySelector('.aba.ativa .rotulo');"
                                "return r.children.length===0&&r.textContent===" + js(nome) + "})()"));
  // No picture but the page's own: the brand and the duel class emblems.
  EXPECT_EQ(avaliar_json("painel", "document.querySelectorAll('img:not(.marca img):not(.classe img)').length"), "0");

  // A refusal of the host reaches the status line.
  ASSERT_EQ(avaliar_json("painel", "document.getElementById('nome-aba').value='   ';true"), "true");
  clicar("painel", "#renomear-aba");
  EXPECT_TRUE(texto_e("painel", "#estado", "Invalid name."));
  // Half an emoji (a lone surrogate, which a page's text may hold) is refused at the door: written
  // to "abas.json", it would make the whole file unreadable at the next start.
  ASSERT_EQ(avaliar_json("painel", "document.getElementById('nome-aba').value='Conta \\ude00';true"), "true");
  clicar("painel", "#renomear-aba");
  EXPECT_TRUE(texto_e("painel", "#estado", "Invalid request."));
  auto lido = carregar_registro(teste::programa().dados());
  ASSERT_TRUE(lido) << lido.error().mensagem();
  EXPECT_EQ(lido->abas[1].nome, nome);

  // Unlinking a closed account, with its data: one confirmation box however often it is asked.
  clicar("painel", ".aba.ativa .fechar");
  ASSERT_TRUE(verdade("painel", "document.querySelectorAll('.conta-salva').length===1"));
  clicar("painel", ".conta-salva .perigo");
  clicar("painel", ".conta-salva .perigo");
  EXPECT_TRUE(verdade("painel", "document.querySelectorAll('.confirmar').length===1&&"
                                "!document.querySelector('.confirmar input').disabled"));
  EXPECT_TRUE(texto_e("painel", ".confirmar .perigo", "Unlink " + nome));
  ASSERT_TRUE(esperar_que([&] { return std::filesystem::is_directory(teste::programa().dados() / "perfis" / nova); }));
  clicar("painel", ".confirmar input");
  clicar("painel", ".confirmar .perigo");
  ASSERT_TRUE(no_arquivo([](const Registro& r) { return r.abas.size() == 1; }));
  EXPECT_TRUE(esperar_que([&] { return !std::filesystem::exists(teste::programa().dados() / "perfis" / nova); }));
  const std::string saiu = nome + " left the saved accounts and its data was deleted from the computer.";
  EXPECT_TRUE(texto_e("painel", "#conta-estado", saiu));
  EXPECT_TRUE(texto_e("painel", "#salvo", saiu));
  EXPECT_TRUE(verdade("painel", "document.querySelectorAll('.conta-salva').length===0"));

  // The first account keeps its data with the program's: its box to delete them is locked.
  clicar("painel", ".aba.ativa .fechar");
  ASSERT_TRUE(verdade("painel", "document.querySelectorAll('.conta-salva').length===1"));
  clicar("painel", ".conta-salva .perigo");
  EXPECT_TRUE(verdade("painel", "document.querySelector('.confirmar input').disabled"));
  EXPECT_TRUE(texto_e("painel", ".confirmar label",
                      "The first account keeps its data with the app’s: it only leaves the list."));
  clicar("painel", ".confirmar .fantasma");
  EXPECT_TRUE(verdade("painel", "document.querySelectorAll('.confirmar').length===0"));
}

std::string estado_do_botao(std::string_view view, std::string_view id) {
  return avaliar_json(view, "(()=>{const b=document.getElementById(" + js(id) +
                              ");return [b.dataset.acao??b.getAttribute('aria-pressed'),"
                              "b.lastElementChild.textContent,b.title]})()");
}

bool botao_e(std::string_view view, std::string_view id, std::string_view esperado) {
  return esperar_que([&] { return estado_do_botao(view, id) == esperado; });
}

constexpr std::string_view DESTACAR = R"(["destacar-painel","Detach panel","Move the panel to a window of its own"])";
constexpr std::string_view RECOLHER = R"(["recolher-painel","Dock panel","Put the panel back beside the game"])";
constexpr std::string_view MINI_FECHADO = R"(["false","Mini panel","Compact window, always on top"])";
constexpr std::string_view MINI_ABERTO = R"(["true","Close mini","Compact window, always on top"])";

TEST(PainelJanelas, DestacarRecolherEMiniSeguemAsJanelas) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  EXPECT_TRUE(botao_e("painel", "alternar-painel", DESTACAR));
  EXPECT_TRUE(botao_e("painel", "abrir-mini", MINI_FECHADO));

  clicar("painel", "#alternar-painel");
  ASSERT_TRUE(esperar_que([] { return j::existe_janela(JANELA_CONTROLE); }));
  ASSERT_TRUE(teste::pagina_pronta(VIEW_CONTROLE));
  EXPECT_TRUE(no_arquivo([](const Registro& r) { return r.painel_solto; }));
  EXPECT_TRUE(verdade("painel", "document.body.className==='solto'&&"
                                "getComputedStyle(document.getElementById('painel')).display==='none'"));
  EXPECT_TRUE(botao_e("painel", "alternar-painel", RECOLHER));
  // Only the bar is left of the docked view, and the page's bar is exactly that high.
  EXPECT_TRUE(esperar_que([] { return j::area_da_view(VIEW_PAINEL).value_or(j::Retangulo{}).altura == 52; }));
  EXPECT_EQ(avaliar_json("painel", "document.getElementById('barra-abas').getBoundingClientRect().height"), "52");
  EXPECT_TRUE(verdade(VIEW_CONTROLE, "document.body.className==='janela-controle'&&"
                                     "getComputedStyle(document.getElementById('alca-painel')).display==='none'"));
  EXPECT_TRUE(botao_e(VIEW_CONTROLE, "alternar-painel", RECOLHER));

  // The mini button follows the window, whichever page opens or closes it.
  clicar(VIEW_CONTROLE, "#abrir-mini");
  ASSERT_TRUE(esperar_que([] { return j::existe_janela(JANELA_MINI); }));
  for (const char* view : {VIEW_PAINEL, VIEW_CONTROLE}) EXPECT_TRUE(botao_e(view, "abrir-mini", MINI_ABERTO)) << view;
  clicar("painel", "#abrir-mini");
  ASSERT_TRUE(esperar_que([] { return !j::existe_janela(JANELA_MINI); }));
  for (const char* view : {VIEW_PAINEL, VIEW_CONTROLE}) EXPECT_TRUE(botao_e(view, "abrir-mini", MINI_FECHADO)) << view;
  clicar(VIEW_CONTROLE, "#abrir-mini");
  ASSERT_TRUE(esperar_que([] { return j::existe_janela(JANELA_MINI); }));
  ASSERT_TRUE(j::pedir_fechamento(JANELA_MINI));
  for (const char* view : {VIEW_PAINEL, VIEW_CONTROLE}) EXPECT_TRUE(botao_e(view, "abrir-mini", MINI_FECHADO)) << view;

  // Docking from the detached window, then by closing it.
  clicar(VIEW_CONTROLE, "#alternar-painel");
  ASSERT_TRUE(esperar_que([] { return !j::existe_janela(JANELA_CONTROLE); }));
  EXPECT_TRUE(no_arquivo([](const Registro& r) { return !r.painel_solto; }));
  EXPECT_TRUE(verdade("painel", "document.body.className===''"));
  EXPECT_TRUE(botao_e("painel", "alternar-painel", DESTACAR));

  clicar("painel", "#alternar-painel");
  ASSERT_TRUE(esperar_que([] { return j::existe_janela(JANELA_CONTROLE); }));
  ASSERT_TRUE(no_arquivo([](const Registro& r) { return r.painel_solto; }));
  ASSERT_TRUE(teste::pagina_pronta(VIEW_CONTROLE));
  ASSERT_TRUE(j::pedir_fechamento(JANELA_CONTROLE));
  ASSERT_TRUE(esperar_que([] { return !j::existe_janela(JANELA_CONTROLE); }));
  EXPECT_TRUE(no_arquivo([](const Registro& r) { return !r.painel_solto; }));
  EXPECT_TRUE(verdade("painel", "document.body.className===''&&"
                                "getComputedStyle(document.getElementById('painel')).display!=='none'"));
  EXPECT_TRUE(botao_e("painel", "alternar-painel", DESTACAR));
}

// The docked column as the page draws it and as the host lays the game views out beside it.
bool larguras(double esperada) {
  auto app = teste::programa().app;
  std::shared_ptr<ContextoAba> aba;
  if (auto abertas = app->abasAbertas.travar(); abertas->contains("principal")) aba = abertas->at("principal");
  if (!aba) return false;
  std::string px = std::to_string(static_cast<int>(esperada));
  return esperar_que([&] {
    auto host = medir_area_do_jogo(*app, *aba);
    return host && *host == esperada &&
           avaliar_json("painel", "[getComputedStyle(document.documentElement).getPropertyValue('--painel').trim(),"
                                "document.getElementById('painel').getBoundingClientRect().width]") ==
               "[\"" + px + "px\"," + px + "]";
  });
}

TEST(PainelLargura, ArrastarCliqueDuploETeclasGuardamALargura) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  // The style sheet's default is the host's default width.
  EXPECT_TRUE(larguras(380));

  // A drag: frames while moving, the stored width on release.
  ASSERT_EQ(avaliar_json("painel", "(()=>{const a=document.getElementById('alca-painel'),x=innerWidth;"
                                 "const ev=(t,c)=>a.dispatchEvent(new PointerEvent(t,{bubbles:true,clientX:c,pointerId:1}));"
                                 "ev('pointerdown',x-380);ev('pointermove',x-470);ev('pointermove',x-560);"
                                 "ev('pointerup',x-560);return true})()"),
            "true");
  EXPECT_TRUE(no_arquivo([](const Registro& r) { return r.largura_painel == 560; }));
  EXPECT_TRUE(larguras(560));
  EXPECT_EQ(avaliar_json("painel", "document.getElementById('alca-painel').classList.contains('arrastando')"), "false");

  ASSERT_EQ(avaliar_json("painel", "document.getElementById('alca-painel')"
                                 ".dispatchEvent(new MouseEvent('dblclick',{bubbles:true}))"),
            "true");
  EXPECT_TRUE(no_arquivo([](const Registro& r) { return r.largura_painel == 380; }));
  EXPECT_TRUE(larguras(380));

  ASSERT_EQ(avaliar_json("painel", "document.getElementById('alca-painel')"
                                 ".dispatchEvent(new KeyboardEvent('keydown',{key:'ArrowLeft',bubbles:true,cancelable:true}))"),
            "false");  // the default action is prevented
  EXPECT_TRUE(no_arquivo([](const Registro& r) { return r.largura_painel == 400; }));
  EXPECT_TRUE(larguras(400));
}

// The main window narrowed below the stored width's room: the page draws the column the host
// lays out, beside the game view and never under it, with the handle at its edge within reach; the
// stored width comes back on a wide window.
TEST(PainelLargura, JanelaEstreitaDesenhaALarguraQueOHostAplica) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  const auto jogo = teste::aba_principal()->jogo.esperar(30s);
  ASSERT_TRUE(jogo);
  ASSERT_EQ(avaliar_json("painel", "largura(900,true);true"), "true");
  ASSERT_TRUE(no_arquivo([](const Registro& r) { return r.largura_painel == 900; }));

  // The column's box and the handle's against the game view's allocation.
  const auto lado_a_lado = [&](int coluna) {
    return esperar_que([&] {
      auto area = j::area_da_view(*jogo);
      if (!area || area->largura != j::area_da_view(VIEW_PAINEL).value_or(j::Retangulo{}).largura - coluna) return false;
      const std::string x = std::to_string(area->largura);
      return avaliar_json("painel",
                          "(()=>{const p=document.getElementById('painel').getBoundingClientRect(),"
                          "a=document.getElementById('alca-painel').getBoundingClientRect(),"
                          "alvo=document.elementFromPoint(a.left+a.width/2,a.top+a.height/2);"
                          "return p.left===" + x + "&&p.width===" + std::to_string(coluna) +
                              "&&a.left>=" + x + "&&a.right<=" + x + "+6&&alvo&&alvo.id==='alca-painel'})()") ==
             "true";
    });
  };
  ASSERT_TRUE(j::redimensionar_janela(JANELA_PRINCIPAL, 1050, 1000));
  EXPECT_TRUE(lado_a_lado(750));
  EXPECT_EQ(registro().largura_painel, 900);

  ASSERT_TRUE(j::redimensionar_janela(JANELA_PRINCIPAL, 1460, 1000));
  EXPECT_TRUE(lado_a_lado(900));
}

// The account whose "preferencias.json" is damaged: its tab says which file of which account and
// why, offers no button that looks usable, shows no value of the account shown before it, and the
// file stays as it was, also after the page starts again (as after a restart, the register keeping
// that tab open and active).
TEST(PainelAbas, PreferenciasDanificadasDizemQualArquivoESoTravam) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  clicar("painel", "#nova-aba");
  ASSERT_TRUE(no_arquivo([](const Registro& r) { return r.abas.size() == 2 && r.ativa == r.abas[1].id; }));
  const std::string nova = registro().abas[1].id;
  ASSERT_TRUE(verdade("painel", "document.getElementById('painel').dataset.pronto==='true'"));
  clicar("painel", ".aba.ativa .fechar");
  ASSERT_TRUE(no_arquivo([&](const Registro& r) { return !aberta(r, nova); }));
  const auto arquivo = teste::programa().dados() / "perfis" / nova / "preferencias.json";
  const std::string danificado = R"({"opcoes":{"cidade":5}})";
  teste::escrever(arquivo, danificado);

  const std::string mensagem = "Could not open the account Account 2: the file \"" + arquivo.string() +
                               "\" is damaged or unreadable and was not changed. Reason: ";
  const std::string travado =
      "['iniciar','parar','recarregar','zerar-contadores','salvar-conta','entrar','esquecer-conta','aplicar-config',"
      "'nova-config'].every(id=>document.getElementById(id).disabled)&&"
      "document.getElementById('estado').textContent.startsWith(" + js(mensagem) + ")&&"
      "document.getElementById('limite-energia').value===''&&!document.getElementById('fazer-missoes').checked&&"
      "document.getElementById('concluidas').textContent==='—'&&"
      "document.querySelector('.aba.ativa .rotulo')?.textContent==='Account 2'";
  ASSERT_TRUE(verdade("painel", "[...document.getElementById('reabrir-aba').options].some(o=>o.value===" + js(nova) + ")"));
  escolher("painel", "reabrir-aba", nova);
  EXPECT_TRUE(verdade("painel", travado));
  EXPECT_TRUE(no_arquivo([&](const Registro& r) { return r.ativa == nova && aberta(r, nova); }));

  ASSERT_EQ(avaliar_json("painel", "setTimeout(()=>location.reload());true"), "true");
  ASSERT_TRUE(teste::pagina_pronta("painel"));
  EXPECT_TRUE(verdade("painel", travado));
  EXPECT_EQ(teste::ler(arquivo), danificado);
}

// Clicks the tab named `nome` (as the strip shows it) in the panel page of `view`.
void clicar_aba(std::string_view view, std::string_view nome) {
  const std::string rotulo = "[...document.querySelectorAll('#abas .aba .rotulo')].find(b=>b.title===" + js(nome) + ")";
  ASSERT_TRUE(verdade(view, "Boolean(" + rotulo + ")")) << nome;
  ASSERT_EQ(avaliar_json(view, rotulo + ".click();true"), "true") << nome;
}

// A switch to a tab whose saved choices cannot be read, made as a user makes it (a click on its tab
// in the strip, the panel docked or detached): the game of the account shown before is covered, and
// every window names the same active tab, docked back too; the mini window's card of that tab
// shows no counters.
TEST(PainelAbas, TrocaParaUmaAbaDanificadaNaoMostraOJogoDeOutraConta) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  clicar("painel", "#nova-aba");
  ASSERT_TRUE(no_arquivo([](const Registro& r) { return r.abas.size() == 2 && r.ativa == r.abas[1].id; }));
  const std::string primeira = registro().abas[0].id;
  const std::string nova = registro().abas[1].id;
  ASSERT_TRUE(verdade("painel", "document.getElementById('painel').dataset.pronto==='true'"));
  clicar("painel", ".aba.ativa .fechar");
  ASSERT_TRUE(no_arquivo([&](const Registro& r) { return !aberta(r, nova); }));
  teste::escrever(teste::programa().dados() / "perfis" / nova / "preferencias.json", R"({"opcoes":{"cidade":5}})");
  // Reopened, it is open and has no context, as after a start with its file damaged.
  ASSERT_TRUE(verdade("painel", "[...document.getElementById('reabrir-aba').options].some(o=>o.value===" + js(nova) + ")"));
  escolher("painel", "reabrir-aba", nova);
  ASSERT_TRUE(no_arquivo([&](const Registro& r) { return r.ativa == nova && aberta(r, nova); }));
  ASSERT_TRUE(esperar_que([] { return teste::aba_principal() && teste::aba_principal()->jogo.obter(); }));
  const std::string jogo = *teste::aba_principal()->jogo.obter();
  const std::string ativa = "document.querySelector('#abas .aba.ativa .rotulo')?.title===";
  const std::string travado = "document.getElementById('iniciar').disabled&&"
                              "document.getElementById('estado').textContent.startsWith('Could not open the account Account 2')";

  for (const bool solto : {false, true}) {
    SCOPED_TRACE(solto ? "painel solto" : "painel na janela principal");
    const std::string_view view = solto ? VIEW_CONTROLE : "painel";
    if (solto) {
      clicar("painel", "#alternar-painel");
      ASSERT_TRUE(esperar_que([] { return j::existe_janela(JANELA_CONTROLE); }));
      ASSERT_TRUE(teste::pagina_pronta(VIEW_CONTROLE));
    }
    clicar_aba(view, "Account 1");
    ASSERT_TRUE(no_arquivo([&](const Registro& r) { return r.ativa == primeira; }));
    ASSERT_TRUE(esperar_que([&] { return !j::view_coberta(jogo); }));

    clicar_aba(view, "Account 2");
    EXPECT_TRUE(no_arquivo([&](const Registro& r) { return r.ativa == nova; }));
    EXPECT_TRUE(esperar_que([&] { return j::view_coberta(jogo); }));
    EXPECT_TRUE(verdade(view, travado));
    // The strip of the main window, beside the detached panel, says the same.
    EXPECT_TRUE(verdade("painel", ativa + js("Account 2")));
  }
  clicar(VIEW_CONTROLE, "#alternar-painel");
  ASSERT_TRUE(esperar_que([] { return !j::existe_janela(JANELA_CONTROLE); }));
  EXPECT_TRUE(verdade("painel", ativa + js("Account 2") + "&&" + travado));
  EXPECT_TRUE(j::view_coberta(jogo));

  clicar("painel", "#abrir-mini");
  ASSERT_TRUE(teste::pagina_pronta(VIEW_MINI, "mini.html"));
  EXPECT_TRUE(verdade(VIEW_MINI, "(()=>{const c=document.querySelector('article.conta[data-id=" + js(nova) +
                                     "]');const v=c?[...c.querySelectorAll('.celulas b')]:[];"
                                     "return v.length>0&&v.every(b=>b.textContent==='—')})()"));
}

// A tab whose game page does not load (nothing answers at the game's address here) says so in
// its status line, and the first ready text comes back once the page is ready.
TEST(PainelEstado, PaginaDoJogoQueNaoCarregaEDitaNaLinhaDeStatus) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  EXPECT_TRUE(teste::mostra("document.getElementById('chip-estado').dataset.estado==='carregando'&&"
                            "document.getElementById('iniciar').disabled&&"
                            "document.getElementById('estado').textContent==='The game page has not loaded yet. "
                            "The buttons that use the page come back once it opens.'"));
  teste::empurrar([](Dados&) {}, [](SituacaoAba& s) { s.carregando = false; });
  EXPECT_TRUE(teste::mostra("document.getElementById('estado').textContent==='Ready. Set up the account and click Start.'&&"
                            "!document.getElementById('iniciar').disabled"));
}

TEST(PainelIdioma, SeletorGuardaERecarregaCadaJanelaNoIdioma) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  EXPECT_EQ(avaliar_json("painel", "[document.documentElement.lang,document.getElementById('idioma').value]"),
            R"(["en-US","en"])");
  clicar("painel", "#alternar-painel");
  ASSERT_TRUE(esperar_que([] { return j::existe_janela(JANELA_CONTROLE); }));
  ASSERT_TRUE(teste::pagina_pronta(VIEW_CONTROLE));
  ASSERT_TRUE(botao_e(VIEW_CONTROLE, "alternar-painel", RECOLHER));

  escolher("painel", "idioma", "fr");
  EXPECT_TRUE(no_arquivo([](const Registro& r) { return r.idioma == "fr"; }));
  const std::string em_frances =
      "location.hash==='#idioma=fr'&&document.readyState==='complete'&&document.documentElement.lang==='fr-FR'&&"
      "document.getElementById('idioma').value==='fr'&&localStorage.getItem('idioma')==='fr'&&"
      "document.querySelector('#nova-aba .texto').textContent==='Nouveau compte'&&"
      "document.getElementById('alternar-painel').lastElementChild.textContent==='Ancrer le panneau'";
  for (const char* view : {VIEW_PAINEL, VIEW_CONTROLE}) EXPECT_TRUE(verdade(view, em_frances)) << view;

  // Another reload keeps it.
  ASSERT_EQ(avaliar_json("painel", "window.__antes=1;setTimeout(()=>location.reload());true"), "true");
  EXPECT_TRUE(verdade("painel", "window.__antes===undefined&&" + em_frances));
}

}  // namespace
}  // namespace velk
