// The panel page's saved configurations, account, tools and update card in the real program: a
// set saved to "configuracoes.json" and deleted after its confirmation, the account fields drawn
// from the tab's record, the game zoom stored and applied to the game view, and an update check
// a failed check, and a refused installation against a local update service.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_atualizacao.hpp"
#include "aplicacao/apoio_janelas.hpp"
#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/atualizacao.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "modelo/configuracoes.hpp"
#include "modelo/registro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {
namespace {

namespace j = janelas;
using namespace std::chrono_literals;
using teste::avaliar_json;
using teste::clicar;
using teste::esperar_na_pagina;
using teste::js;
using teste::mostra;
using teste::texto_e;
using teste::verdade;

// The program with the tab's options loaded into the panel and the tab at rest.
bool iniciar() {
  // Pushes an energy limit of 42 with duels on, then waits for the field to show 42 and for the
  // new-preset button to be enabled. Those two values are what the saved preset is checked against
  // later.
  if (!teste::painel_desenhado()) return false;
  teste::empurrar(
      [](Dados& d) {
        d.opcoes.limiteEnergia = 42;
        d.opcoes.duelos = true;
      },
      [](SituacaoAba& s) {
        s.carregando = false;
        s.executando = false;
      });
  return mostra("document.getElementById('limite-energia').value==='42'&&"
                "!document.getElementById('nova-config').disabled");
}

// Reads the saved presets from the program's data folder. An unreadable or missing file yields an
// empty list, so a size of zero cannot tell those cases apart.
std::vector<ConfiguracaoSalva> no_arquivo() {
  return carregar_configuracoes(teste::programa().dados()).value_or(std::vector<ConfiguracaoSalva>{});
}

TEST(PainelConfiguracoes, SalvaNoArquivoEExcluiDepoisDeConfirmar) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  EXPECT_TRUE(texto_e("painel", "#config-salva option", "No saved presets"));
  EXPECT_TRUE(verdade("painel", "document.getElementById('aplicar-config').disabled&&"
                                "document.getElementById('excluir-config').disabled"));

  // Opening the new-preset box moves focus to its name field, which the next line checks.
  clicar("painel", "#nova-config");
  ASSERT_TRUE(verdade("painel", "!document.getElementById('caixa-nova-config').hidden&&"
                                "document.activeElement.id==='nome-config'"));
  // The name holds markup so that the select and the status line can be checked for drawing it as
  // text.
  const std::string nome = "Survival + <b>duelos</b>";
  ASSERT_EQ(avaliar_json("painel", "document.getElementById('nome-config').value=" + js(nome) + ";true"), "true");
  clicar("painel", "#confirmar-config");
  // Saving goes through the host asynchronously, so the file is polled until it holds exactly one
  // preset.
  ASSERT_TRUE(esperar_na_pagina([] { return no_arquivo().size() == 1; }));
  const ConfiguracaoSalva salva = no_arquivo().front();
  EXPECT_EQ(salva.nome, nome);
  EXPECT_EQ(salva.opcoes.limiteEnergia, 42);
  EXPECT_TRUE(salva.opcoes.duelos);
  // The preset just saved becomes the selected one, its box closes and Apply becomes usable.
  EXPECT_TRUE(verdade("painel", "document.getElementById('config-salva').value===" + js(nome) + "&&"
                                "document.getElementById('caixa-nova-config').hidden&&"
                                "!document.getElementById('aplicar-config').disabled"));
  EXPECT_TRUE(texto_e("painel", "#config-estado",
                      "Preset \"" + nome + "\" saved. Choose it on any account and click Apply."));
  EXPECT_EQ(avaliar_json("painel", "document.querySelectorAll('#config-salva b, #config-estado b').length"), "0");

  // The first click only arms the button; the second, within four seconds, deletes.
  clicar("painel", "#excluir-config");
  EXPECT_TRUE(verdade("painel", "(()=>{const b=document.getElementById('excluir-config');"
                                "return b.textContent==='Confirm'&&b.dataset.confirmar===" + js(nome) + "})()"));
  // The armed button has not touched the file yet: the preset is still stored.
  EXPECT_EQ(no_arquivo().size(), 1u);
  clicar("painel", "#excluir-config");
  // The second click deletes it. Once the file is empty, the select falls back to its placeholder
  // and the button's label returns to "Delete".
  ASSERT_TRUE(esperar_na_pagina([] { return no_arquivo().empty(); }));
  EXPECT_TRUE(texto_e("painel", "#config-estado", "Preset \"" + nome + "\" deleted."));
  EXPECT_TRUE(texto_e("painel", "#config-salva option", "No saved presets"));
  EXPECT_TRUE(texto_e("painel", "#excluir-config", "Delete"));
}

TEST(PainelConta, CamposSeguemAContaDoRegistro) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  // Collects six values in order: user name, auto-login box, password value, password placeholder,
  // status text and whether the account section is open.
  const std::string campos =
      "(()=>{const e=(i)=>document.getElementById(i);return JSON.stringify([e('usuario').value,"
      "e('login-auto').checked,e('senha').value,e('senha').placeholder,e('conta-estado').textContent,"
      "e('conta').open])})()";
  // A typed password is set first, so the push can be seen clearing it.
  ASSERT_EQ(avaliar_json("painel", "document.getElementById('senha').value='digitada';true"), "true");
  // The third field of this Conta is false, matching the unchecked auto-login box in the expected
  // values. The second field is the sealed password that must stay out of the page.
  teste::empurrar([](Dados& d) { d.conta = Conta{"ana", "c2VsYWRv", false, "dpapi-velk-v1"}; }, [](SituacaoAba&) {});
  EXPECT_TRUE(mostra(campos + "===" + js(R"(["ana",false,"","Password saved; leave empty to keep it",)"
                                         R"("Account saved. Password encrypted with the personal key kept on this computer.",false])")));
  // The sealed password never reaches the page.
  EXPECT_EQ(avaliar_json("painel", "document.documentElement.outerHTML.includes('c2VsYWRv')"), "false");

  // Without an account, the expected values are an empty user, auto-login checked, a "Type to
  // save" placeholder and an open section.
  teste::empurrar([](Dados& d) { d.conta.reset(); }, [](SituacaoAba&) {});
  EXPECT_TRUE(mostra(campos + "===" + js(R"(["",true,"","Type to save","No account set up in this tab.",true])")));
}

TEST(PainelFerramentas, ZoomGuardadoEAplicadoAoJogo) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  // Waits up to 30 seconds for the tab's game view, since the zoom is applied to that view.
  const auto jogo = teste::aba_principal()->jogo.esperar(30s);
  ASSERT_TRUE(jogo);
  EXPECT_EQ(avaliar_json("painel", "document.getElementById('zoom-jogo').value"), js("1"));

  // One choice has two effects, and both are polled because each lands asynchronously: the value
  // stored in the tab register and the zoom of the game view.
  teste::escolher("painel", "zoom-jogo", "0.8");
  EXPECT_TRUE(esperar_na_pagina([] {
    auto r = carregar_registro(teste::programa().dados());
    return r && r->zoom_jogo == 0.8;
  }));
  EXPECT_TRUE(esperar_na_pagina([&] { return j::zoom_da_view(*jogo).value_or(0) == 0.8; }));
  EXPECT_TRUE(verdade("painel", "document.getElementById('zoom-jogo').value==='0.8'"));
  EXPECT_TRUE(texto_e("painel", "#zoom-jogo option:checked", "80%"));
}

TEST(PainelAtualizacao, ProcuraMostraOCartaoEUmaInstalacaoRecusadaNasNotas) {
  ASSERT_TRUE(iniciar()) << "sem tela X11 (rode sob xvfb-run)";
  auto& programa = teste::programa();

  // A check that fails says so and why, never "the latest version"; the next answered check
  // clears it.
  programa.responder_atualizacoes([](const teste::PedidoHttp&) { return teste::RespostaHttp{500, "{}"}; });
  // Every update request is answered with status 500 here, so the version line must name that
  // status.
  clicar("painel", "#procurar-atualizacao");
  EXPECT_TRUE(texto_e("painel", "#versao-resumo", "Version 3.0.2 · could not check for updates: the server answered 500"));
  EXPECT_TRUE(verdade("painel", "document.getElementById('atualizacao').hidden&&"
                                "!document.getElementById('procurar-atualizacao').disabled"));
  // After this reset, the next check answers with no offer, as the following assertions show.
  programa.responder_atualizacoes(nullptr);

  // Nothing on offer: the card stays hidden and the version line says so.
  clicar("painel", "#procurar-atualizacao");
  EXPECT_TRUE(texto_e("painel", "#versao-resumo", "Version 3.0.2 · you have the latest version"));
  EXPECT_TRUE(verdade("painel", "document.getElementById('atualizacao').hidden&&"
                                "!document.getElementById('procurar-atualizacao').disabled"));

  // An offer whose signature is not the official one.
  const std::string notas = "<b>Duelos</b> mais rápidos.\nMenos recargas.";
  const nlohmann::json oferta = {{"versao", "9.9.9"}, {"notas", notas}, {"assinatura", teste::base64url(std::string(64, '\0'))}};
  // The download path returns an arbitrary body; every other path returns the offer.
  programa.responder_atualizacoes([&](const teste::PedidoHttp& pedido) {
    if (pedido.caminho == "/api/download") return teste::RespostaHttp{200, "um programa qualquer"};
    return teste::RespostaHttp{200, oferta.dump()};
  });
  clicar("painel", "#procurar-atualizacao");
  // With an offer, the card appears and the version line drops its suffix.
  EXPECT_TRUE(verdade("painel", "!document.getElementById('atualizacao').hidden"));
  EXPECT_TRUE(texto_e("painel", "#atualizacao-titulo", "New version 9.9.9 available"));
  EXPECT_TRUE(texto_e("painel", "#atualizacao-notas", notas));
  EXPECT_TRUE(texto_e("painel", "#versao-resumo", "Version 3.0.2"));
  // The notes hold markup, yet no child elements appear: they are drawn as text, keeping their
  // newline.
  EXPECT_EQ(avaliar_json("painel", "document.getElementById('atualizacao-notas').children.length"), "0");

  // A build without the update key refuses every download; with it, this signature fails.
  const std::string recusa = AjustesAtualizacao{}.chave_publica.empty()
                                 ? "Invalid public key."
                                 : "The downloaded update does not carry the official signature. Nothing was installed.";
  // The count of answered requests is taken before the click, so the wait below targets exactly
  // the download request.
  const std::size_t antes = programa.atualizacoes.atendidos().size();
  clicar("painel", "#instalar-atualizacao");
  // The refusal replaces the notes, and the install button turns into a retry that stays enabled.
  EXPECT_TRUE(texto_e("painel", "#atualizacao-notas", recusa));
  EXPECT_TRUE(texto_e("painel", "#instalar-atualizacao", "Try again"));

  EXPECT_TRUE(verdade("painel", "!document.getElementById('instalar-atualizacao').disabled"));
  ASSERT_TRUE(programa.atualizacoes.esperar_atendidos(antes + 1));  // booked after its answer went out
  const auto atendidos = programa.atualizacoes.atendidos();
  // The last answered request is the download, and its body names only the offered version.
  EXPECT_EQ(atendidos.back().pedido.caminho, "/api/download");
  EXPECT_EQ(nlohmann::json::parse(atendidos.back().pedido.corpo), (nlohmann::json{{"versao", "9.9.9"}}));
}

}  // namespace
}  // namespace velk
