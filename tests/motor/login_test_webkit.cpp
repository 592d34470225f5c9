// A tab of the real shell against the mock game server: its game view is created as the program
// creates it (in a "principal" that is realized but never shown, as in the verification mode),
// and its page task logs the saved account in by itself and reads the top bar; a refused password
// is not sent again. Navigation then uses the page's own link.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "aplicacao/abas.hpp"
#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/registros_aba.hpp"
#include "apoio/janelas.hpp"
#include "comum/arquivos.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "motor/guarda.hpp"
#include "motor/pagina.hpp"
#include "motor/ponte.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/vista_jogo.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace j = janelas;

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
  void SetUp() override { teste::garantir_laco(); }

  void TearDown() override {
    if (!app) return;
    app->fechando.store(true);
    if (aba) {
      aba->fechar();
      aba->tarefas.pedir_parada();
      aba->tarefas.juntar();
    }
    if (j::existe_janela(JANELA_PRINCIPAL)) (void)j::destruir_janela(JANELA_PRINCIPAL);
  }

  // The verification mode's application with the engine's page task, "principal" realized but
  // not shown, and tab "a" opened with `senha` saved for the mock game's user.
  void abrir_conta(const std::string& senha) {
    Ganchos ganchos;
    ganchos.tarefa_da_pagina = vigiar_pagina;
    ParametrosDeInicio p{pasta.caminho() / "dados", pasta.caminho() / "legada", servidor_->origem(), true,
                         std::move(ganchos)};
    app = EstadoApp::criar(std::move(p), teste::registro_com({"a"}, {"a"}, "a"), std::make_shared<teste::EventosGravados>(),
                           operacoes_janela_gtk(), pasta.caminho() / "chave");
    j::OpcoesJanela w;
    w.rotulo = JANELA_PRINCIPAL;
    w.titulo = TITULO_PRINCIPAL;
    w.largura = 1460;
    w.altura = 1000;
    w.visivel = false;
    ASSERT_TRUE(j::criar_janela(w));

    Dados dados;
    auto cifrada = proteger_senha(app->chave, senha);
    ASSERT_TRUE(cifrada);
    dados.conta = Conta{"conta-ficticia", *cifrada, true, std::string(formato_senha_atual)};
    const auto perfil = app->pastaDados / "perfis" / "a";
    ASSERT_TRUE(arquivo::criar_pastas_privadas(perfil));
    ASSERT_TRUE(salvar_preferencias(dados, perfil));

    auto preparada = preparar_aba(*app, "a");
    ASSERT_TRUE(preparada) << preparada.error().mensagem();
    aba = *preparada;
  }

  std::vector<std::string> registro() {
    std::vector<std::string> linhas;
    auto s = aba->situacao.travar();
    for (auto it = s->registro.rbegin(); it != s->registro.rend(); ++it) linhas.push_back(it->substr(9));
    return linhas;
  }

  teste::ServidorEmTeste* servidor_ = &teste::jogo_de_teste();
  teste::PastaTemporaria pasta;
  VistaQueConta vista;
  TrocaDeVistaJogo troca{vista};
  std::shared_ptr<EstadoApp> app;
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
