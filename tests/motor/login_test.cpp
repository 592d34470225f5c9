// Automatic login on the page double: when a try is made at all, how each try ends, the older
// password sealed again before the page is touched, and how its waits end.
#include "motor/login.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "apoio/legado.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_motor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using teste::Chamada;
using teste::MotorEmTeste;
using teste::Resposta;
using Nomes = std::vector<std::string>;

using teste::BASE;
using teste::conta_selada;
using teste::PaginaDeLogin;
using teste::SENHA;
using teste::USUARIO;
const std::string ENTRANDO = "Entrando na conta configurada…";
const std::string CONCLUIDO = "Login automático concluído.";

// An idle tab (no run) on the login page, with a sealed account that logs in by itself.
struct Login : ::testing::Test {
  Login() {
    m.aba->definir_ativo(false);
    m.aba->dados.travar()->conta = conta_selada(*m.amb.app);
  }
  MotorEmTeste m;
  PaginaDeLogin pagina{m};
};

TEST_F(Login, PassoAPassoAteOJogo) {
  const std::uint64_t inicio = m.amb.relogio.agora_ms();
  auto r = login_automatico(*m.aba, false);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_TRUE(*r);
  EXPECT_EQ(m.aba->ultimoLogin.load(), inicio);
  EXPECT_EQ(m.jogo.historico(), (Nomes{"login()", R"(preparar("usuario","http://127.0.0.1:1"))", "inserir",
                                       R"(preparar("senha","http://127.0.0.1:1"))", "inserir",
                                       R"(entrar({"senha":"chave-simulada-prova","usuario":"conta-ficticia"},"http://127.0.0.1:1"))"}));
  EXPECT_EQ(m.jogo.textos(), (Nomes{USUARIO, SENHA}));
  EXPECT_EQ(m.tempo.esperas(), (std::vector<std::chrono::milliseconds>{250ms, 600ms, 300ms, 300ms, 300ms}));
  EXPECT_EQ(m.mensagens(), (Nomes{ENTRANDO, CONCLUIDO}));
  EXPECT_EQ(m.status(), CONCLUIDO);
}

struct CasoLogin {
  const char* nome;
  std::function<void(MotorEmTeste&, PaginaDeLogin&)> preparar;
  bool forcado = false;
  std::optional<std::string> erro;  // else the answer below
  bool entrou = true;
  bool loginFalhou = false;       // after the try
  Nomes mensagens;                // the log lines
  bool tocou_a_pagina = true;
};

void sem_conta(MotorEmTeste& m, PaginaDeLogin&) { m.aba->dados.travar()->conta.reset(); }
void manual(MotorEmTeste& m, PaginaDeLogin&) { m.aba->dados.travar()->conta->automatico = false; }
void falhou_antes(MotorEmTeste& m, PaginaDeLogin&) { m.aba->loginFalhou.store(true); }
void tentado_ha(MotorEmTeste& m, std::uint64_t ms) { m.aba->ultimoLogin.store(m.amb.relogio.agora_ms() - ms); }
std::function<void(MotorEmTeste&, PaginaDeLogin&)> recusada(std::string frase) {
  return [frase](MotorEmTeste&, PaginaDeLogin& p) { p.recusa = frase; };
}

TEST_F(Login, ComoCadaTentativaTermina) {
  const std::string JA_TENTADO = "O login automático já foi tentado. Confira os dados salvos.";
  const std::string NAO_CONCLUIDO = "Login não concluído. Confira a conta ou eventual verificação do jogo.";
  const std::vector<CasoLogin> casos = {
      {"sem conta salva", sem_conta, false, std::nullopt, false, false, {}, false},
      {"sem conta salva, forçado", sem_conta, true, std::nullopt, false, false, {}, false},
      {"conta que não entra sozinha", manual, false, std::nullopt, false, false, {}, false},
      {"conta que não entra sozinha, forçado", manual, true, std::nullopt, true, false, {ENTRANDO, CONCLUIDO}},
      {"tentativa anterior falhou", falhou_antes, false, std::nullopt, false, true, {}, false},
      {"tentativa anterior falhou, forçado", falhou_antes, true, std::nullopt, true, false, {ENTRANDO, CONCLUIDO}},
      {"segunda tentativa em 30 s", [](MotorEmTeste& m, PaginaDeLogin&) { tentado_ha(m, 30000); }, false, JA_TENTADO,
       false, false, {}, false},
      {"segunda tentativa em 30 s, forçado", [](MotorEmTeste& m, PaginaDeLogin&) { tentado_ha(m, 30000); }, true,
       std::nullopt, true, false, {ENTRANDO, CONCLUIDO}},
      {"a tentativa anterior há 60 s", [](MotorEmTeste& m, PaginaDeLogin&) { tentado_ha(m, 60000); }, false,
       std::nullopt, true, false, {ENTRANDO, CONCLUIDO}},
      {"o jogo aparece enquanto o formulário é esperado",
       [](MotorEmTeste& m, PaginaDeLogin& p) {
         p.formulario = false;
         p.ao_ver_formulario = [&m] { m.jogo.definir_endereco(BASE + "/game/godfather"); };
       },
       false, std::nullopt, true, false, {ENTRANDO}},
      {"o formulário não carrega", [](MotorEmTeste&, PaginaDeLogin& p) { p.formulario = false; }, false,
       "O formulário de login não carregou.", false, false, {ENTRANDO}},
      {"campo indisponível", [](MotorEmTeste&, PaginaDeLogin& p) { p.preparar = false; }, false,
       "Campo de login indisponível.", false, false, {ENTRANDO}},
      {"os campos não ficaram preenchidos", [](MotorEmTeste&, PaginaDeLogin& p) { p.entrar = false; }, false,
       "Os campos não ficaram preenchidos. Nenhum login foi enviado.", false, false, {ENTRANDO}},
      {"dados recusados",
       recusada("O jogo recusou os dados de login. Confira usuário e senha da conta configurada."), false,
       "O jogo recusou os dados de login. Confira usuário e senha da conta configurada.", false, true, {ENTRANDO}},
      {"senha recusada", recusada("O jogo recusou a senha. Confira a senha salva na conta configurada."), false,
       "O jogo recusou a senha. Confira a senha salva na conta configurada.", false, true, {ENTRANDO}},
      {"usuário não encontrado", recusada("O jogo não encontrou o usuário configurado."), false,
       "O jogo não encontrou o usuário configurado.", false, true, {ENTRANDO}},
      {"o jogo não responde ao envio", [](MotorEmTeste&, PaginaDeLogin& p) { p.responde = false; }, false,
       NAO_CONCLUIDO, false, true, {ENTRANDO}},
      {"a senha não abre",
       [](MotorEmTeste& m, PaginaDeLogin&) { m.aba->dados.travar()->conta->cifrada = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"; },
       false, "A chave pessoal guardada neste computador não conseguiu abrir a senha. Salve a conta novamente neste computador.", false, false,
       {}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    m.aba->definir_ativo(false);
    m.aba->dados.travar()->conta = conta_selada(*m.amb.app);
    PaginaDeLogin pagina(m);
    c.preparar(m, pagina);
    const std::uint64_t ultimo_antes = m.aba->ultimoLogin.load();

    auto r = login_automatico(*m.aba, c.forcado);
    if (c.erro) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), *c.erro);
    } else {
      ASSERT_TRUE(r) << r.error().mensagem();
      EXPECT_EQ(*r, c.entrou);
    }
    EXPECT_EQ(m.aba->loginFalhou.load(), c.loginFalhou);
    EXPECT_EQ(m.mensagens(), c.mensagens);
    EXPECT_EQ(!m.jogo.historico().empty(), c.tocou_a_pagina);
    // Every try that passes the first checks is stamped, a forced one too.
    const bool tentou = c.tocou_a_pagina || !c.mensagens.empty() || (c.erro && *c.erro != JA_TENTADO);
    EXPECT_EQ(m.aba->ultimoLogin.load(), tentou ? m.amb.relogio.agora_ms() - m.tempo.total().count() : ultimo_antes);
  }
}

TEST_F(Login, OsLimitesDe15sContam) {
  // The form: polled every 250 ms until 15 s have passed.
  pagina.formulario = false;
  auto r = login_automatico(*m.aba, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "O formulário de login não carregou.");
  EXPECT_GT(m.tempo.total(), 15s);
  EXPECT_LE(m.tempo.total(), 15250ms);

  // The game after the submit: polled every 300 ms for 15 s.
  MotorEmTeste n;
  n.aba->definir_ativo(false);
  n.aba->dados.travar()->conta = conta_selada(*n.amb.app);
  PaginaDeLogin outra(n);
  outra.responde = false;
  r = login_automatico(*n.aba, false);
  ASSERT_FALSE(r);
  EXPECT_TRUE(n.aba->loginFalhou.load());
  const auto depois_do_envio = n.tempo.total() - (250ms + 600ms + 300ms + 300ms);
  EXPECT_GE(depois_do_envio, 15s);
  EXPECT_LT(depois_do_envio, 15300ms);
}

TEST(LoginVerificacao, EsperasDe80msComOsMesmosLimites) {
  MotorEmTeste m(true);
  m.aba->definir_ativo(false);
  m.aba->dados.travar()->conta = conta_selada(*m.amb.app);
  PaginaDeLogin pagina(m);
  pagina.formulario = false;
  auto r = login_automatico(*m.aba, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "O formulário de login não carregou.");
  for (auto espera : m.tempo.esperas()) EXPECT_LE(espera, 80ms);
  EXPECT_GT(m.tempo.total(), 15s);

  MotorEmTeste n(true);
  n.aba->definir_ativo(false);
  n.aba->dados.travar()->conta = conta_selada(*n.amb.app);
  PaginaDeLogin certa(n);
  ASSERT_EQ(login_automatico(*n.aba, false), true);
  EXPECT_EQ(n.tempo.esperas(), (std::vector<std::chrono::milliseconds>{80ms, 80ms, 80ms, 80ms, 80ms}));
}

TEST_F(Login, ForaDoLoginCarregaAPaginaDeLoginPrimeiro) {
  m.jogo.endereco_atual = BASE + "/game/character/";
  ASSERT_EQ(login_automatico(*m.aba, false), true);
  const Nomes historico = m.jogo.historico();
  ASSERT_FALSE(historico.empty());
  EXPECT_EQ(historico.front(), "carregar http://127.0.0.1:1/onboard/login");

  MotorEmTeste n;
  n.aba->dados.travar()->conta = conta_selada(*n.amb.app);
  n.jogo.endereco_atual = BASE + "/game/godfather";
  n.jogo.falha_carga = "A navegação foi recusada.";
  auto r = login_automatico(*n.aba, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "A navegação foi recusada.");
}

TEST_F(Login, SenhaAntigaSeladaDeNovoAntesDeTocarAPagina) {
  auto& app = *m.amb.app;
  auto antiga = teste::selar_senha_antiga(app.chave, app.pastaLegada, SENHA);
  ASSERT_TRUE(antiga) << antiga.error().mensagem();
  m.aba->dados.travar()->conta = Conta{USUARIO, *antiga, true, ""};

  std::optional<Conta> no_arquivo;
  m.jogo.responder = [&, anterior = m.jogo.responder](const Chamada& c) -> std::optional<Resposta> {
    if (!no_arquivo) {
      auto dados = carregar_preferencias(m.aba->pasta);
      no_arquivo = dados && dados->conta ? dados->conta : Conta{};
    }
    return anterior(c);
  };
  ASSERT_EQ(login_automatico(*m.aba, false), true);

  ASSERT_TRUE(no_arquivo);
  EXPECT_EQ(no_arquivo->formato, formato_senha_atual);
  EXPECT_EQ(no_arquivo->usuario, USUARIO);
  EXPECT_NE(no_arquivo->cifrada, *antiga);
  EXPECT_EQ(*m.aba->dados.travar()->conta, *no_arquivo);
  auto aberta = abrir_senha(app.chave, no_arquivo->cifrada, no_arquivo->formato, app.pastaLegada);
  ASSERT_TRUE(aberta);
  EXPECT_EQ(aberta->texto(), SENHA);
  // The password typed is the one sealed in the older format.
  EXPECT_EQ(m.jogo.textos(), (Nomes{USUARIO, SENHA}));
}

TEST_F(Login, UmaParadaEncerraAsEsperas) {
  // An idle tab's login: the tab closes, or the task is asked to stop, during a wait.
  pagina.formulario = false;
  m.tempo.durante_espera = [&](auto) { m.aba->fechar(); };
  auto r = login_automatico(*m.aba, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "interrompido");
  EXPECT_EQ(m.tempo.total(), 0ms);

  MotorEmTeste n;
  n.aba->definir_ativo(false);
  n.aba->dados.travar()->conta = conta_selada(*n.amb.app);
  PaginaDeLogin outra(n);
  std::stop_source parada;
  n.tempo.durante_espera = [&](auto) { parada.request_stop(); };
  r = login_automatico(*n.aba, false, parada.get_token());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "interrompido");

  // A run's login (the guard's): "parar" ends it.
  MotorEmTeste e;
  e.aba->dados.travar()->conta = conta_selada(*e.amb.app);
  PaginaDeLogin da_execucao(e);
  e.tempo.durante_espera = [&](auto) { e.aba->definir_ativo(false); };
  r = login_automatico(*e.aba, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "interrompido");
}

}  // namespace
}  // namespace velk
