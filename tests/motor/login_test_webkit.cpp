// A tab of the real shell against the mock game server: its game view is created as the program
// creates it (in a "principal" that is realized but never shown, as in the verification mode),
// and its page task logs the saved account in by itself and reads the top bar; a refused password
// is not sent again. Navigation then uses the page's own link.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "aplicacao/registros_aba.hpp"
#include "apoio/janelas.hpp"
#include "motor/apoio_jogo_real.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/guarda.hpp"
#include "motor/ponte.hpp"
#include "motor/vista_jogo.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The window layer's game views, counting how often the page task looks at the address.
class VistaQueConta final : public teste::VistaReal {
 public:
  Resultado<std::string> endereco(const std::string& r) override {
    ++enderecos;
    return VistaReal::endereco(r);
  }
  std::atomic<int> enderecos{0};
};

class LoginReal : public ::testing::Test {
 protected:
  // The counting view stays in place until the application is gone with `conta`.
  LoginReal() { conta.app->entorno.vista.store(&vista); }
  void SetUp() override { teste::garantir_laco(); }

  // The verification mode's application with the engine's page task, "principal" realized but
  // not shown, and tab "a" opened with `senha` saved for the mock game's user.
  void abrir_conta(const std::string& senha) {
    ASSERT_NO_FATAL_FAILURE(conta.abrir(senha));
    aba = conta.aba;
  }

  std::vector<std::string> registro() { return teste::mensagens_da_aba(*aba); }

  VistaQueConta vista;
  teste::ContaNoJogoReal conta;  // closed while the counting view is still in place
  std::shared_ptr<ContextoAba> aba;
};

TEST_F(LoginReal, ContaComSenhaSeladaEntraSozinhaEMostraOTopo) {
  abrir_conta("chave-simulada-prova");
  ASSERT_TRUE(teste::esperar_que(
      [&] {
        const Json estado = estado_da_aba(*aba);
        return estado["energiaJogo"].is_number() && estado["dinheiro"].is_number();
      },
      60s))
      << aba->situacao.travar()->mensagem;
  const Json estado = estado_da_aba(*aba);
  EXPECT_EQ(estado["energiaJogo"], 100.0);
  EXPECT_EQ(estado["dinheiro"], 0.0);
  EXPECT_EQ(estado["carregando"], false);
  EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");
  EXPECT_EQ(registro(), (std::vector<std::string>{"Entrando na conta configurada…", "Login automático concluído."}));
  EXPECT_FALSE(aba->loginFalhou.load());

  // The guard and navigation of a run, on the real page: the page's own link, no load.
  aba->definir_ativo(true);
  auto carregamentos = [&] { return avaliar_script(*aba, "sessionStorage.getItem('carregamentos')"); };
  const auto antes = carregamentos();
  ASSERT_TRUE(antes) << antes.error().mensagem();
  auto r = ir_para(*aba, "/game/duel/");
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ((*r)["caminho"], "/game/duel");
  EXPECT_EQ(carregamentos().value_or(nullptr), *antes);
  // A page outside the accepted areas is sent back to the main game page.
  ASSERT_TRUE(carregar_no_jogo(*aba, "/game/missions"));
  ASSERT_TRUE(teste::esperar_verdadeiro(*aba->jogo.obter(),
                                        "location.pathname==='/game/missions'&&document.readyState==='complete'"));
  auto g = garantir_pagina(*aba);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().mensagem(), "retomar");
  auto limpa = garantir_pagina(*aba);
  ASSERT_TRUE(limpa) << limpa.error().mensagem();
  EXPECT_EQ((*limpa)["caminho"], "/game/godfather");
}

TEST_F(LoginReal, SenhaErradaDaARecusaESemSegundaTentativa) {
  const std::string RECUSA = "O jogo recusou a senha. Confira a senha salva na conta configurada.";
  abrir_conta("senha-errada");
  ASSERT_TRUE(teste::esperar_que([&] { return aba->loginFalhou.load(); }, 60s)) << aba->situacao.travar()->mensagem;
  EXPECT_EQ(aba->situacao.travar()->mensagem, RECUSA);
  // Only the failure holds the next try back, not the one-minute rule: the task goes on
  // watching, and sends nothing.
  aba->ultimoLogin.store(0);
  const int antes = vista.enderecos.load();
  ASSERT_TRUE(teste::esperar_que([&] { return vista.enderecos.load() >= antes + 10; }, 30s));
  EXPECT_EQ(registro(), (std::vector<std::string>{"Entrando na conta configurada…", RECUSA}));
  EXPECT_EQ(caminho_da_vista(*aba), "/onboard/login");
  EXPECT_EQ(avaliar_script(*aba, "document.getElementById('erro-login').textContent"), Json("Invalid password"));
}

}  // namespace
}  // namespace velk
