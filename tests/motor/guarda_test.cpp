// The page guard and navigation on the page double with virtual time: the session checks, the
// loading limit, the notices, the police encounter, the accepted areas, the guarded action and
// the navigation with its time-out text.
#include "motor/guarda.hpp"
#include "motor/laco.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "motor/apoio_motor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using teste::Chamada;
using teste::MotorEmTeste;
using teste::Resposta;
using Nomes = std::vector<std::string>;

// Expected error text for every case that ends with the guard asking the run to resume, here after
// it has cleared a police encounter or moved the tab off a page outside the accepted areas.
const std::string RETOMAR = "retomar";

// Each reading of the page double is a JSON object: "caminho" holds the path and "carregando" says
// whether a load is under way.
Json em(std::string caminho) { return {{"caminho", std::move(caminho)}, {"carregando", false}}; }
Json carregando(std::string caminho = "/game/godfather") { return {{"caminho", std::move(caminho)}, {"carregando", true}}; }
// A notice over the main game page with a single button and no fields, which the guard closes by
// clicking that button (logged as modal "Close").
Json com_aviso(std::string botao = "Okay") {
  Json l = em("/game/godfather");
  l["aviso"] = {{"texto", "Your family won."}, {"botoes", {std::move(botao)}}, {"temCampos", false}};
  return l;
}
// A reading of the police page with the encounter state under "policia" and the "skip" flag beside
// it.
Json policia(Json estado, bool skip = false) {
  Json l = em("/game/police");
  l["policia"] = std::move(estado);
  l["skip"] = skip;
  return l;
}
// vezes repeats one reading n times and junto joins scripts in order, so a case can read 81
// loading pages, then a notice, then 81 more.
std::vector<Json> vezes(int n, const Json& leitura) { return std::vector<Json>(static_cast<std::size_t>(n), leitura); }
std::vector<Json> junto(std::vector<std::vector<Json>> partes) {
  std::vector<Json> todas;
  for (auto& p : partes) todas.insert(todas.end(), p.begin(), p.end());
  return todas;
}

// Counts only the "lerPagina" calls in the double's call log, so scripts and loads do not count as
// reads.
int leituras(const MotorEmTeste& m) {
  int n = 0;
  for (const auto& c : m.jogo.chamadas()) n += c.metodo == "lerPagina";
  return n;
}

// Each action is formatted as its type followed by its JSON-dumped value, so string values keep
// their quotes, as in botao "Skip".
Nomes acoes(const MotorEmTeste& m) {
  Nomes lista;
  for (const auto& c : m.jogo.acoes()) lista.push_back(c.tipo() + " " + c.valor().dump());
  return lista;
}

// A success becomes the fixed text "(uma leitura)", so a case that expected an error fails with a
// readable mismatch and does not touch error() on a value.
std::string erro_de(const Resultado<LeituraPagina>& r) { return r ? "(uma leitura)" : r.error().mensagem(); }

// A game error wins over a captcha, and "erro" counts only as the boolean true. A loading page
// passes even when it is off the game.
TEST(ConferirSessao, OQueCadaLeituraDa) {
  struct Caso {
    const char* nome;
    Json leitura;
    std::string erro;  // empty: the reading comes back
  };
  Json erro_e_captcha = em("/game/godfather");
  erro_e_captcha["erro"] = true;
  erro_e_captcha["captcha"] = true;
  Json captcha = em("/game/godfather");
  captcha["captcha"] = true;
  Json erro_nao_verdadeiro = em("/game/godfather");
  erro_nao_verdadeiro["erro"] = "true";
  const std::vector<Caso> casos = {
      {"no jogo", em("/game/godfather"), ""},
      {"carregando fora do jogo", carregando("/qualquer"), ""},
      {"erro e captcha: o erro do jogo primeiro", erro_e_captcha, "O jogo apresentou um erro. Recarregue a página."},
      {"captcha", captcha, "Resolva a verificação no jogo."},
      {"erro que não é true", erro_nao_verdadeiro, ""},
      {"fora do jogo", em("/"), "Entre na conta antes de iniciar."},
      {"sem caminho", Json{{"carregando", false}}, "Entre na conta antes de iniciar."},
      {"no login, conta sem login automático", em("/onboard/login"), "Entre na conta ou configure o login automático."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new engine double for each case, so readings and state never carry over from one case to
    // the next.
    MotorEmTeste m;
    m.jogo.ler(c.leitura);
    auto r = conferir_sessao(*m.aba);
    if (c.erro.empty()) {
      ASSERT_TRUE(r) << r.error().mensagem();
      // A passing check returns the reading unchanged.
      EXPECT_EQ(*r, c.leitura);
    } else {
      EXPECT_EQ(erro_de(r), c.erro);
    }
  }
}

// What stands in the view after a failed load is an error page, the browser's or the server's, never
// a game page, whatever its reading shows: the run meets it as a temporary failure naming the
// cause, so the page is reloaded, and while another load is under way as a page still loading.
TEST(ConferirSessao, UmaCargaQueFalhouNaoETomadaPorPagina) {
  MotorEmTeste m;
  m.jogo.ler(em("/game/godfather"));
  // The reading still shows a game page, yet the failed load alone decides the outcome.
  m.jogo.falhar_carga("o servidor do jogo respondeu 502");
  auto r = conferir_sessao(*m.aba);
  EXPECT_EQ(erro_de(r), "A página não terminou de carregar: o servidor do jogo respondeu 502.");
  ASSERT_FALSE(r);
  // Classed as temporary, so the loop reloads and retries instead of stopping.
  EXPECT_EQ(classificar_falha(r.error()), DesfechoDaFalha::temporaria);
  m.jogo.iniciar_carga();
  r = conferir_sessao(*m.aba);
  ASSERT_TRUE(r) << r.error().mensagem();
  // Once a new load starts, the same check reports a loading reading instead of the old failure.
  EXPECT_EQ(*r, carregando("/game/godfather"));
  m.jogo.confirmar_carga();
  r = conferir_sessao(*m.aba);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(*r, em("/game/godfather"));
}

TEST(ConferirSessao, ParadaNaoLeNada) {
  MotorEmTeste m;
  m.aba->definir_ativo(false);
  // A stopped tab yields "interrompido" before any call reaches the page; the history stays empty.
  EXPECT_EQ(erro_de(conferir_sessao(*m.aba)), "interrompido");
  EXPECT_TRUE(m.jogo.historico().empty());
}

TEST(ConferirSessao, GuardaOTopoEAsComidas) {
  MotorEmTeste m;
  Json l = em("/game/character");
  // The energy arrives as a string and is stored as the number 42.
  l["energia"] = "42";
  // A known food id is mapped to its display name, a null slot is dropped, and an unknown id is
  // kept as it stands.
  l["comida"] = {{"slots", {"pasta_1", nullptr, "desconhecida"}}};
  m.jogo.ler(l);
  ASSERT_TRUE(conferir_sessao(*m.aba));
  auto s = m.aba->situacao.travar();
  EXPECT_EQ(s->energiaJogo, 42);
  EXPECT_EQ(s->comidasAtivas, (std::vector<std::string>{"Macarrão (Ouro I)", "desconhecida"}));
}

TEST(ConferirSessao, NoLoginEntraELeDeNovo) {
  MotorEmTeste m;
  // A sealed account lets the check log in on the login page and then read the game page, which
  // makes two reads.
  m.aba->dados.travar()->conta = teste::conta_selada(*m.amb.app);
  teste::PaginaDeLogin pagina(m);
  auto r = conferir_sessao(*m.aba);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ((*r)["caminho"], "/game/godfather");
  EXPECT_EQ(leituras(m), 2);
  EXPECT_EQ(m.mensagens(), (Nomes{"Entrando na conta configurada…", "Login automático concluído."}));

  // A login that fails is the error; one that does not try asks the user to log in.
  m.aba->loginFalhou.store(true);
  // The double is put back on the login page after the earlier successful login.
  m.jogo.definir_endereco(teste::BASE + "/onboard/login");
  // With loginFalhou set, the check gives the same text as an account without automatic login.
  EXPECT_EQ(erro_de(conferir_sessao(*m.aba)), "Entre na conta ou configure o login automático.");
  m.aba->loginFalhou.store(false);
  // With the flag cleared, a return to the login page reports that automatic login was already
  // tried.
  EXPECT_EQ(erro_de(conferir_sessao(*m.aba)), "O login automático já foi tentado. Confira os dados salvos.");
}

TEST(GarantirPagina, CarregamentoDe30s) {
  // 31 s of loading fail; 20 s, a notice, and 20 s more do not: each stretch has its own limit.
  MotorEmTeste m;
  m.jogo.ler(carregando());
  EXPECT_EQ(erro_de(garantir_pagina(*m.aba)), "A página não terminou de carregar em 30 segundos.");
  // The upper bound leaves room for at most one poll past the 30 s limit.
  EXPECT_GT(m.tempo.total(), 30s);
  EXPECT_LE(m.tempo.total(), 30250ms);

  MotorEmTeste n;
  // The notice between the two loading stretches starts a fresh limit, so each stretch stays under
  // 30 s while the whole run takes more than 40 s.
  n.jogo.ler(junto({vezes(81, carregando()), {com_aviso()}, vezes(81, carregando()), {em("/game/godfather")}}));
  auto r = garantir_pagina(*n.aba);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(*r, em("/game/godfather"));
  EXPECT_GT(n.tempo.total(), 40s);
}

TEST(GarantirPagina, QuarentaPassagensComAvisos) {
  // 39 notices closed, then a clean reading: that reading (a closed notice is no intervention).
  MotorEmTeste m;
  m.jogo.ler(junto({vezes(39, com_aviso()), {em("/game/godfather")}}));
  auto r = garantir_pagina(*m.aba);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(*r, em("/game/godfather"));
  // One close per notice: 39 notices, 39 actions.
  EXPECT_EQ(acoes(m).size(), 39u);

  // The 40th notice is closed, and then the guard gives up.
  MotorEmTeste n;
  n.jogo.ler(vezes(40, com_aviso()));
  EXPECT_EQ(erro_de(garantir_pagina(*n.aba)), "A página não estabilizou após as notificações.");
  EXPECT_EQ(acoes(n).size(), 40u);
  // Each of the 40 passes reads the page once and closes one notice before the guard gives up.
  EXPECT_EQ(leituras(n), 40);
  // Loading readings in between do not count.
  MotorEmTeste c;
  // 20 plus 19 notices make 39 passes; the 30 loading readings between them are not counted.
  c.jogo.ler(junto({vezes(20, com_aviso()), vezes(30, carregando()), vezes(19, com_aviso()), {em("/game/duel")}}));
  EXPECT_TRUE(garantir_pagina(*c.aba));
}

TEST(GarantirPagina, EncontroPolicial) {
  // Encounter states: both options offered, only escape offered, the result waiting for
  // confirmation, and nothing to do.
  const Json ATAQUE_OU_FUGA = {{"encontro", true}, {"atacar", true}, {"escapar", true}};
  const Json SO_FUGA = {{"encontro", true}, {"atacar", false}, {"escapar", true}};
  const Json RESULTADO = {{"resultado", true}, {"confirmar", true}};
  const Json NADA = {{"encontro", false}, {"resultado", false}};
  // A notice over the police page, before the encounter and during it.
  auto com_aviso_por_cima = [](Json leitura) {
    leitura["aviso"] = com_aviso("Close")["aviso"];
    return leitura;
  };
  struct Caso {
    const char* nome;
    std::vector<Json> leituras;
    Nomes acoes;
    std::string erro;
    Nomes cargas;  // addresses loaded
  };
  // Attack wins when both options are offered, and it is clicked once although three identical
  // readings follow. The same holds for Skip.
  const std::vector<Caso> casos = {
      {"Attack uma vez, depois Okay",
       {policia(ATAQUE_OU_FUGA), policia(ATAQUE_OU_FUGA), policia(ATAQUE_OU_FUGA), policia(RESULTADO),
        em("/game/godfather"), em("/game/godfather")},
       {R"(policia-encontro "Attack")", R"(policia-resultado "Okay")"},
       RETOMAR},
      {"só Escape", {policia(SO_FUGA), policia(SO_FUGA), em("/game/godfather"), em("/game/godfather")},
       {R"(policia-encontro "Escape")"}, RETOMAR},
      {"só Skip, uma vez", {policia(NADA, true), policia(NADA, true), policia(NADA, true), em("/game/godfather"),
        em("/game/godfather")},
       {R"(botao "Skip")"}, RETOMAR},
      {"um aviso no meio", {policia(ATAQUE_OU_FUGA), com_aviso("Close"), policia(RESULTADO), em("/game/godfather"),
        em("/game/godfather")},
       {R"(modal "Close")", R"(policia-resultado "Okay")"}, RETOMAR},
      {"aviso por cima da polícia: o aviso primeiro",
       {com_aviso_por_cima(policia(ATAQUE_OU_FUGA)), policia(ATAQUE_OU_FUGA), policia(ATAQUE_OU_FUGA),
        com_aviso_por_cima(policia(RESULTADO)), policia(RESULTADO), em("/game/godfather")},
       {R"(modal "Close")", R"(policia-encontro "Attack")", R"(modal "Close")", R"(policia-resultado "Okay")"}, RETOMAR},
      {"termina noutra página", {policia(RESULTADO), policia(RESULTADO), em("/game/character"), em("/game/godfather")},
       {R"(policia-resultado "Okay")"}, RETOMAR, {"http://127.0.0.1:1/game/godfather"}},
      {"nada a fazer por 90 s", {policia(NADA)}, {}, "O encontro policial não terminou em 90 segundos."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    m.jogo.ler(c.leituras);
    EXPECT_EQ(erro_de(garantir_pagina(*m.aba)), c.erro);
    EXPECT_EQ(acoes(m), c.acoes);
    // Once per encounter; a notice closed before it may be logged first.
    EXPECT_EQ(std::ranges::count(m.mensagens(), std::string("Resolvendo encontro policial…")), 1);
    Nomes cargas;
    for (const auto& h : m.jogo.historico())
      if (h.starts_with("carregar ")) cargas.push_back(h.substr(9));
    EXPECT_EQ(cargas, c.cargas);
    // Only the time-out case checks the clock: at least 90 s and less than 90.25 s.
    if (c.erro != RETOMAR) {
      EXPECT_GE(m.tempo.total(), 90s);
      EXPECT_LT(m.tempo.total(), 90250ms);
    }
  }
}

TEST(GarantirPagina, AreasAceitas) {
  struct Caso {
    std::string caminho;
    bool passo_personagem;
    bool aceito;
  };
  // The main page and /game/duel pass with their subpaths. /game/character passes only with
  // passoPersonagem and exactly that path, since a trailing slash is rejected. Matching is
  // case-sensitive.
  const std::vector<Caso> casos = {
      {"/game/godfather", false, true},       {"/game/godfather/duel", false, true},
      {"/game/duel", false, true},            {"/game/duel/survival/fight", false, true},
      {"/game/character", true, true},        {"/game/character", false, false},
      {"/game/character/", true, false},      {"/game/missions", false, false},
      {"/game/Godfather", false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caminho + (c.passo_personagem ? " com passoPersonagem" : ""));
    MotorEmTeste m;
    m.aba->passoPersonagem.store(c.passo_personagem);
    // The second reading is the one the guard sees after the reload it makes for a rejected path.
    m.jogo.ler(std::vector<Json>{em(c.caminho), em("/game/godfather")});
    auto r = garantir_pagina(*m.aba);
    if (c.aceito) {
      ASSERT_TRUE(r) << r.error().mensagem();
      EXPECT_EQ((*r)["caminho"], c.caminho);
      // An accepted path costs one read and nothing more.
      EXPECT_EQ(m.jogo.historico(), (Nomes{"lerPagina()"}));
    } else {
      EXPECT_EQ(erro_de(r), RETOMAR);
      // A rejected path is read, the main page is loaded, the guard waits 500 ms and reads again,
      // then returns RETOMAR.
      EXPECT_EQ(m.jogo.historico(), (Nomes{"lerPagina()", "carregar http://127.0.0.1:1/game/godfather", "lerPagina()"}));
      EXPECT_EQ(m.tempo.esperas(), (std::vector<std::chrono::milliseconds>{500ms}));
    }
  }
}

TEST(GarantirPagina, CargaRecusadaEOErro) {
  MotorEmTeste m;
  m.jogo.ler(em("/game/missions"));
  m.jogo.falha_carga = "A navegação foi recusada.";
  // A refused navigation comes back with the loader's own text.
  EXPECT_EQ(erro_de(garantir_pagina(*m.aba)), "A navegação foi recusada.");
}

TEST(GarantirPagina, UmaParadaTerminaNaPassagemSeguinte) {
  MotorEmTeste m;
  m.jogo.ler(carregando());
  // The stop happens as soon as the first wait begins, so the wait ends with no time passed and
  // the guard makes no second read.
  m.tempo.durante_espera = [&](auto) { m.aba->definir_ativo(false); };
  EXPECT_EQ(erro_de(garantir_pagina(*m.aba)), "interrompido");
  EXPECT_EQ(leituras(m), 1);
  EXPECT_EQ(m.tempo.total(), 0ms);
}

TEST(AcaoGuardada, PersonagensEIntervencoes) {
  Json missao = em("/game/godfather");
  // "esperando" marks a mission under way on the main page.
  missao["esperando"] = true;
  struct Caso {
    const char* nome;
    Json leitura;
    std::string tipo;
    Json valor;
    std::string erro;
    bool clicou;
  };
  // During a mission only the mission character (isabel) is held back; other characters and other
  // action types are clicked. Off the accepted areas the guard moves the tab first, so the action
  // is not sent.
  const std::vector<Caso> casos = {
      {"personagem de missão durante a missão", missao, "personagem", "isabel", "retomar-nao-enviada", false},
      {"personagem dos drinks de outra cidade durante a missão", missao, "personagem", "carlos", "", true},
      {"personagem de missão sem missão", em("/game/godfather"), "personagem", "isabel", "", true},
      {"outro tipo durante a missão", missao, "botao", "Okay", "", true},
      {"a guarda agiu antes", em("/game/missions"), "personagem", "cookie", "retomar-nao-enviada", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    m.jogo.ler(std::vector<Json>{c.leitura, em("/game/godfather")});
    auto r = acao_guardada(*m.aba, c.tipo, c.valor);
    if (c.erro.empty()) {
      EXPECT_TRUE(r) << r.error().mensagem();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), c.erro);
    }
    // A click is recorded as the action type plus the dumped value; a held-back action records
    // nothing.
    EXPECT_EQ(acoes(m), c.clicou ? Nomes{c.tipo + " " + c.valor.dump()} : Nomes{});
  }
}

TEST(IrPara, JaNaPaginaNadaEClicadoNemCarregado) {
  MotorEmTeste m;
  m.jogo.endereco_atual = "http://127.0.0.1:1/game/duel";
  m.jogo.ler(std::vector<Json>{carregando("/game/duel"), em("/game/duel")});
  // The trailing slash does not matter: the current address already matches, so the call only
  // reads until the loading ends.
  auto r = ir_para(*m.aba, "/game/duel/");
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(*r, em("/game/duel"));
  EXPECT_EQ(m.jogo.historico(), (Nomes{"lerPagina()", "lerPagina()"}));
}

TEST(IrPara, PeloLinkDaPaginaOuCarregando) {
  for (bool tem_link : {true, false}) {
    SCOPED_TRACE(tem_link ? "pelo link" : "carregando");
    MotorEmTeste m;
    // The page script reports whether a link to the path exists; without one the double is told to
    // load the address.
    m.jogo.responder_script = [&](const std::string&) { return Resposta::valor(tem_link); };
    m.jogo.ler(std::vector<Json>{em("/game/godfather"), em("/game/duel/")});
    auto r = ir_para(*m.aba, "/game/duel");
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_EQ((*r)["caminho"], "/game/duel/");
    Nomes esperado{"script"};
    if (!tem_link) esperado.push_back("carregar http://127.0.0.1:1/game/duel");
    esperado.insert(esperado.end(), {"lerPagina()", "lerPagina()"});
    EXPECT_EQ(m.jogo.historico(), esperado);
    // A 500 ms wait after the link or the load, then 250 ms before the second read.
    EXPECT_EQ(m.tempo.esperas(), (std::vector<std::chrono::milliseconds>{500ms, 250ms}));
    // The link is looked up by the path as a JSON string.
    ASSERT_EQ(m.jogo.expressoes().size(), 1u);
    // The path is inserted into the script as a JSON string literal, followed by a call to
    // .replace(.
    EXPECT_NE(m.jogo.expressoes()[0].find(R"("/game/duel".replace()"), std::string::npos);
  }
}

TEST(IrPara, TempoEsgotadoComOTextoDaEtapa) {
  MotorEmTeste m;
  Json l = em("/game/godfather");
  l["entradaSurvival"] = {{"habilitado", true}};
  l["survival"] = {{"energia", 5}};
  l["okay"] = true;
  // The same unconfirmed reading every time, so the step never confirms and the call times out.
  m.jogo.ler(l);
  auto r = ir_para(*m.aba, "/game/duel");
  EXPECT_EQ(erro_de(r),
            "O jogo não confirmou a etapa em 15 s. Tela: /game/godfather; entrada Survival: true; custo Survival: 5; "
            "candidato: false; comparação: false; Skip: false; Okay: true.");
  // The elapsed time falls between 15.5 and 15.75 s, above the 15 s named in the text.
  EXPECT_GE(m.tempo.total(), 15500ms);
  EXPECT_LT(m.tempo.total(), 15750ms);
}

TEST(IrPara, TextoDaEtapaSemLeitura) {
  // With no reading, the screen shows as "carregando" and the survival cost as null.
  EXPECT_EQ(texto_etapa_nao_confirmada(15, nullptr),
            "O jogo não confirmou a etapa em 15 s. Tela: carregando; entrada Survival: false; custo Survival: null; "
            "candidato: false; comparação: false; Skip: false; Okay: false.");
  // A null path also shows as "carregando". Any "sugestaoDuelo" makes the candidate true, a null
  // "duelo" leaves the comparison false, and the survival cost is dumped as JSON, so "3" keeps its
  // quotes.
  Json l = {{"caminho", nullptr}, {"sugestaoDuelo", {{"x", 1}}}, {"duelo", nullptr}, {"skip", true},
            {"survival", {{"energia", "3"}}}};
  EXPECT_EQ(texto_etapa_nao_confirmada(5, &l),
            "O jogo não confirmou a etapa em 5 s. Tela: carregando; entrada Survival: false; custo Survival: \"3\"; "
            "candidato: true; comparação: false; Skip: true; Okay: false.");
}

TEST(EnderecoNoJogo, SoNaOrigemDoJogo) {
  MotorEmTeste m;
  EXPECT_EQ(endereco_no_jogo(*m.amb.app, "/game/godfather"), "http://127.0.0.1:1/game/godfather");
  // A path starting with "@" would turn the game origin into user info for another host, so it is
  // rejected; the error names the joined address.
  auto r = endereco_no_jogo(*m.amb.app, "@outro.exemplo/game");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Endereço inválido: http://127.0.0.1:1@outro.exemplo/game");
}

}  // namespace
}  // namespace velk
