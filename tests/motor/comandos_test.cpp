// The per-tab commands on a tab of the page double: the order of the checks, each sub-command's
// effect on the profile file, the flags and the pushed events, the run they start, and the saved
// login with its limits, sealing and adoption.
#include "motor/comandos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "aplicacao/comandar.hpp"
#include "aplicacao/registros_aba.hpp"
#include "apoio/espera.hpp"
#include "comum/arquivos.hpp"
#include "comum/relogio.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "modelo/registro.hpp"
#include "motor/apoio_motor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Nomes = std::vector<std::string>;

// Tab "a" at rest: its page ready, no run, nothing under way, no event pushed yet.
struct AbaEmTeste {
  // The engine double for tab "a": its context `aba`, the environment `amb` with its app, log and
  // event list, and the page double `jogo` that the tests read and adjust.
  teste::MotorEmTeste m;
  // The cycle of the runs that "iniciar" starts: it notes what the run looked like, then ends it.
  std::function<void(ContextoAba&)> no_ciclo;
  // The default cycle runs the optional hook, then clears the tab's active flag and reports
  // success. The tests then wait for the busy flag to drop to see the run closed.
  CicloDoMotor ciclo = [this](ContextoAba& aba, const Opcoes&, std::uint64_t&) {
    if (no_ciclo) no_ciclo(aba);
    aba.trocar_ativo(false);
    return Resultado<void>{};
  };

  // Every test starts from the same rest state. The event list is cleared because several tests
  // compare the exact sequence of pushed events, and anything the setup pushed would end up in it.
  AbaEmTeste() {
    m.aba->definir_ativo(false);
    m.aba->ocupada.store(false);
    m.aba->situacao.travar()->executando = false;
    m.amb.eventos->limpar();
  }
  ~AbaEmTeste() {
    // A run still going ends with the tab.
    m.aba->fechar();
    // Stopping and joining the tab's tasks keeps a run started by "iniciar" from touching the
    // fixture after its members are destroyed.
    m.aba->tarefas.pedir_parada();
    m.aba->tarefas.juntar();
  }

  // The table is rebuilt from the current `ciclo` on every call, so a test that replaces `ciclo`
  // before calling sees its own cycle used. `dados` defaults to JSON null for commands that take
  // nothing.
  Resultado<Json> comando(std::string_view nome, const Json& dados = nullptr) {
    return executar_comando_da_aba(TabelaComandos(comandos_da_aba(ciclo)), m.aba, nome, dados);
  }
  // Folds both outcomes into one string so a table row can hold either: success is the JSON dump,
  // so a null result reads "null" and a boolean "true"/"false"; failure is the error's message.
  std::string resposta(std::string_view nome, const Json& dados = nullptr) {
    auto r = comando(nome, dados);
    return r ? r->dump() : r.error().mensagem();
  }
  // Reads the profile back from the tab's folder, so checks see what reached the disk rather than
  // the tab's in-memory copy.
  Dados salvos() const { return carregar_preferencias(m.aba->pasta).value(); }
  // Names of the events pushed since the constructor cleared the list, in push order.
  Nomes eventos() const { return m.amb.eventos->nomes(); }
};

// One row of the check-order table: `preparar` (may be empty) puts the tab in the state under
// test, `resposta` is the flattened reply and `ocupada_depois` is the busy flag expected
// afterwards.
struct Verificacao {
  const char* nome;
  std::function<void(AbaEmTeste&)> preparar;
  std::string comando;
  std::string resposta;
  bool ocupada_depois;
  std::optional<std::string> registro;  // the log line it adds, if any
};

TEST(ComandosDaAba, OrdemDasVerificacoes) {
  // The refusal shared by every row where a running tab blocks the command.
  const std::string PARE = "Pare a automação desta aba antes de alterar as configurações.";
  auto executando = [](AbaEmTeste& t) { t.m.aba->situacao.travar()->executando = true; };
  // What the rows show about the order: a closed tab refuses everything, even "estado" and
  // "parar". A running tab refuses even an unknown name with the stop message, so that check comes
  // before the name lookup. A tab without a page refuses "entrar". A busy tab refuses and keeps
  // its flag set, since the command never took it. Only the idle unknown name and the no-mode case
  // write to the log.
  const std::vector<Verificacao> casos = {
      {"aba fechada recusa até estado", [](AbaEmTeste& t) { t.m.aba->fechar(); }, "estado", "A aba foi fechada.",
       false, {}},
      {"aba fechada recusa parar", [](AbaEmTeste& t) { t.m.aba->fechar(); }, "parar", "A aba foi fechada.", false,
       {}},
      {"parar numa aba parada", {}, "parar", "null", false, "Parando…"},
      {"executando recusa salvar-opcoes", executando, "salvar-opcoes", PARE, false, {}},
      {"iniciar logo depois de parar", executando, "iniciar", PARE, false, {}},
      {"executando recusa um nome desconhecido", executando, "xyz", PARE, false, {}},
      {"sem a página ainda", [](AbaEmTeste& t) { t.m.aba = t.m.amb.contexto("nova"); }, "entrar",
       "Aguarde a preparação da página para usar esta ação.", false, {}},
      {"ocupada por outra operação", [](AbaEmTeste& t) { t.m.aba->ocupada.store(true); }, "recarregar",
       "Aguarde a operação em andamento terminar.", true, {}},
      {"nome desconhecido", {}, "xyz", "Comando inválido.", false, "Comando inválido."},
      {"nenhum modo ligado", [](AbaEmTeste& t) { t.m.aba->dados.travar()->opcoes.missoes = false; }, "iniciar",
       "Ative missões, duelos, Survival, Status ou Comida.", false, "Ative missões, duelos, Survival, Status ou Comida."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh fixture per row, so one row's state cannot leak into the next.
    AbaEmTeste t;
    if (c.preparar) c.preparar(t);
    // The baseline log is taken after `preparar`, so only the command's own line is counted.
    auto esperado = t.m.mensagens();
    if (c.registro) esperado.push_back(*c.registro);
    EXPECT_EQ(t.resposta(c.comando), c.resposta);
    EXPECT_EQ(t.m.aba->ocupada.load(), c.ocupada_depois);
    // No row leaves the tab active, not even a refusal.
    EXPECT_FALSE(t.m.aba->ativo.load());
    EXPECT_EQ(t.m.mensagens(), esperado);
    // A logged line also becomes the tab's status.
    if (c.registro) {
      EXPECT_EQ(t.m.status(), *c.registro);
    }
  }
}

// The program's whole table: what the mini window may call, and what waits for the game page.
TEST(ComandosDaAba, TabelaDoPrograma) {
  // The table is built with the real default steps, but only its flags are read here; no command
  // runs.
  const TabelaComandos tabela(comandos_da_aba(PassosDoCiclo{}));
  Nomes do_mini, usam_a_vista;
  // Each row may carry both flags; "iniciar" shows up in both lists.
  for (const ComandoHost& linha : tabela.linhas()) {
    if (linha.do_mini) do_mini.emplace_back(linha.nome);
    if (linha.usa_vista) usam_a_vista.emplace_back(linha.nome);
  }
  // Sorted so the comparison does not depend on the order of the table's rows.
  std::ranges::sort(do_mini);
  std::ranges::sort(usam_a_vista);
  EXPECT_EQ(do_mini,
            (Nomes{"fechar-mini", "iniciar", "layout", "listar-abas", "mostrar-principal", "parar", "resumo"}));
  EXPECT_EQ(usam_a_vista, (Nomes{"entrar", "iniciar", "recarregar", "salvar-conta"}));
}

TEST(ComandosDaAba, PararQualquerQueSejaOEstado) {
  AbaEmTeste t;
  // Active and running at once, as in the middle of a run.
  t.m.aba->definir_ativo(true);
  t.m.aba->situacao.travar()->executando = true;
  EXPECT_EQ(t.resposta("parar"), "null");
  EXPECT_FALSE(t.m.aba->ativo.load());
  EXPECT_EQ(t.m.mensagens().back(), "Parando…");
  // The loop closes the run itself: until then the tab reads as stopping.
  const Json estado = Json::parse(t.resposta("estado"));
  EXPECT_EQ(estado["ativo"], false);
  EXPECT_EQ(estado["executando"], true);
  // "preferencias" still answers on a tab that reads as running, so reading commands get past the
  // running check.
  EXPECT_EQ(Json::parse(t.resposta("preferencias"))["abaId"], "a");
}

// A second "entrar" while the first logs in is refused without touching the first one's flag.
TEST(ComandosDaAba, SegundoEntrarEnquantoOPrimeiroRoda) {
  AbaEmTeste t;
  // A sealed account with the second argument false; this test starts the login by hand with
  // "entrar".
  t.m.aba->dados.travar()->conta = teste::conta_selada(*t.m.amb.app, false);
  teste::PaginaDeLogin pagina(t.m);
  std::optional<std::string> segundo;
  // Runs while the first login has the form open. The optional makes the second "entrar" fire only
  // once, and the busy flag must stay held through the whole login.
  pagina.ao_ver_formulario = [&] {
    if (!segundo) segundo = t.resposta("entrar");
    EXPECT_TRUE(t.m.aba->ocupada.load());
  };
  // Set beforehand so the test can show that a successful "entrar" clears it.
  t.m.aba->loginFalhou.store(true);
  // A completed login replies the boolean true.
  EXPECT_EQ(t.resposta("entrar"), "true");
  EXPECT_EQ(segundo, "Aguarde a operação em andamento terminar.");
  EXPECT_FALSE(t.m.aba->ocupada.load());
  EXPECT_FALSE(t.m.aba->loginFalhou.load());
  // The outcome reaches the panel through the tab's events; the status stays the login's own.
  EXPECT_EQ(t.m.status(), "Login automático concluído.");
  EXPECT_EQ(t.eventos().back(), "abas");
}

TEST(ComandosDaAba, EntrarSemContaRespondeFalse) {
  AbaEmTeste t;
  // With no saved account, "entrar" is not an error: it replies false.
  EXPECT_EQ(t.resposta("entrar"), "false");
}

TEST(ComandosDaAba, RecarregarEErroDaVista) {
  AbaEmTeste t;
  // A good reload replies null and the page double counts exactly one reload.
  EXPECT_EQ(t.resposta("recarregar"), "null");
  EXPECT_EQ(t.m.jogo.recargas(), 1);
  // From here on the double fails the reload with this text. The reply is that text, it also
  // becomes a log line, and the busy flag is released despite the failure.
  t.m.jogo.falha_recarga = "A view foi fechada.";
  EXPECT_EQ(t.resposta("recarregar"), "A view foi fechada.");
  EXPECT_EQ(t.m.mensagens().back(), "A view foi fechada.");
  EXPECT_FALSE(t.m.aba->ocupada.load());
}

struct Efeito {
  const char* nome;
  std::string comando;
  Json dados;
  // The literal "preferencias" marks rows whose reply is compared with the tab's whole
  // `preferencias_da_aba` record instead of a fixed dump.
  std::string resposta;    // "preferencias": the record
  Nomes eventos;           // pushed, in order
  std::optional<std::string> mensagem;  // the new log line
  std::function<void(const Dados&)> conferir;  // the saved profile
};

TEST(ComandosDaAba, EfeitoDeCadaSubcomando) {
  // The game day of the fixed test instant. It is stored in `diaTrabalho` before the command and
  // expected unchanged after "zerar-contadores".
  const std::uint64_t HOJE = dia_do_jogo(teste::INSTANTE_PADRAO);
  // Per row, in short: the Survival reset clears the three failure fields and keeps
  // `survivalsRealizados` at 4. "salvar-opcoes" stores the class list normalised.
  // "configurar-login" changes only `automatico` and pushes nothing. "esquecer-conta" pushes
  // "preferencias" and then two estado/abas pairs. "recomecar-fila" empties the per-attribute
  // counts but keeps `statusComprados` at 9.
  const std::vector<Efeito> efeitos = {
      {"zerar-falhas-survival", "zerar-falhas-survival", nullptr, "null", {"estado", "abas"},
       "Falhas do Survival zeradas. Energia, rodadas e próxima tentativa foram preservadas. Inicie a aba para retomar.",
       [](const Dados& d) {
         EXPECT_EQ(d.progresso.falhasSurvival, 0u);
         EXPECT_EQ(d.progresso.falhasSurvivalConsecutivas, 0u);
         EXPECT_EQ(d.progresso.survivalRetomarEm, 0u);
         EXPECT_EQ(d.progresso.survivalsRealizados, 4u);
       }},
      {"salvar-opcoes", "salvar-opcoes", {{"duelos", true}, {"classeDuelo", "rogue,bully,tactician"}},
       "preferencias", {"estado"}, {},
       [](const Dados& d) {
         EXPECT_TRUE(d.opcoes.duelos);
         EXPECT_EQ(d.opcoes.classeDuelo, "");  // normalised: every class
       }},
      {"configurar-login", "configurar-login", {{"automatico", false}}, "preferencias", {}, {},
       [](const Dados& d) { EXPECT_FALSE(d.conta->automatico); }},
      {"esquecer-conta", "esquecer-conta", nullptr, "preferencias", {"preferencias", "estado", "abas", "estado", "abas"},
       "Conta removida do login automático.", [](const Dados& d) { EXPECT_FALSE(d.conta); }},
      {"recomecar-fila", "recomecar-fila", nullptr, "null", {"estado", "abas", "estado", "abas"},
       "Status: contagem da fila recomeçada do zero.",
       [](const Dados& d) {
         EXPECT_TRUE(d.progresso.statusPorAtributo.empty());
         EXPECT_EQ(d.progresso.statusComprados, 9u);
       }},
      {"zerar-contadores", "zerar-contadores", nullptr, "null", {"estado", "abas", "estado", "abas"},
       "Contadores zerados. O intervalo dos duelos foi mantido.",
       [&](const Dados& d) {
         const Progresso& p = d.progresso;
         EXPECT_EQ(p.proximoDuelo, 111u);
         EXPECT_EQ(p.dueloGratisEm, 222u);
         EXPECT_EQ(p.proximoSurvival, 333u);
         EXPECT_EQ(p.statusPorAtributo, (std::map<std::string, std::uint64_t>{{"attack", 2}}));
         EXPECT_TRUE(p.trabalhando);
         EXPECT_EQ(p.diaTrabalho, HOJE);
         EXPECT_EQ(p.energiaTrabalho, 12.5);
         // The expected value is a default Progresso plus only the kept fields. Whole-struct
         // equality then proves that every other field went back to its default.
         Progresso zerado;
         zerado.proximoDuelo = 111;
         zerado.dueloGratisEm = 222;
         zerado.proximoSurvival = 333;
         zerado.statusPorAtributo = {{"attack", 2}};
         zerado.trabalhando = true;
         zerado.diaTrabalho = HOJE;
         zerado.energiaTrabalho = 12.5;
         EXPECT_EQ(p, zerado);  // recompras, energiaGasta, proximaMissao, survivalPendente … all back to 0
       }},
  };
  for (const auto& e : efeitos) {
    SCOPED_TRACE(e.nome);
    AbaEmTeste t;
    {
      // The scope releases the lock on `dados` before the command runs.
      auto d = t.m.aba->dados.travar();
      // A sealed account with automatic login on, so "configurar-login" has a visible change to
      // make and "esquecer-conta" has an account to remove.
      d->conta = teste::conta_selada(*t.m.amb.app, true);
      Progresso& p = d->progresso;
      // Every counter is non-zero, so both a reset field and a kept one can be told apart after
      // the command.
      p.falhasSurvival = 3;
      p.falhasSurvivalConsecutivas = 2;
      p.survivalRetomarEm = 5;
      p.survivalsRealizados = 4;
      p.statusComprados = 9;
      p.statusPorAtributo = {{"attack", 2}};
      p.recompras = 1;
      p.energiaGasta = 55.5;
      p.proximaMissao = 444;
      p.survivalPendente = true;
      p.proximoDuelo = 111;
      p.dueloGratisEm = 222;
      p.proximoSurvival = 333;
      p.trabalhando = true;
      p.diaTrabalho = HOJE;
      p.energiaTrabalho = 12.5;
    }
    const auto log_antes = t.m.mensagens();
    auto r = t.comando(e.comando, e.dados);
    // Every row must succeed; on failure the error's text is printed.
    ASSERT_TRUE(r) << r.error().mensagem();
    if (e.resposta == "preferencias") EXPECT_EQ(*r, preferencias_da_aba(*t.m.aba));
    else EXPECT_EQ(r->dump(), e.resposta);
    EXPECT_EQ(t.eventos(), e.eventos);
    auto log = t.m.mensagens();
    if (e.mensagem) {
      // Exactly one new log line, not merely a matching last one.
      ASSERT_EQ(log.size(), log_antes.size() + 1);
      EXPECT_EQ(log.back(), *e.mensagem);
    } else {
      EXPECT_EQ(log, log_antes);
    }
    // Each row's own check runs against the profile on disk.
    e.conferir(t.salvos());
    // After every command the in-memory progress and the saved one agree.
    EXPECT_EQ(t.m.aba->dados.travar()->progresso, t.salvos().progresso);
    // Each sub-command releases the busy flag before it returns.
    EXPECT_FALSE(t.m.aba->ocupada.load());
  }
}

TEST(ComandosDaAba, RecusasDasOpcoesEDoLogin) {
  AbaEmTeste t;
  const Json ilegivel = {{"maxRecompras", "x"}};
  // An unreadable option value gets the parser's own message back, so the command passes
  // `opcoes_de_valor`'s error through unchanged.
  EXPECT_EQ(t.resposta("salvar-opcoes", ilegivel), opcoes_de_valor(ilegivel).error().mensagem());
  // Food on with an empty food list is refused.
  EXPECT_EQ(t.resposta("salvar-opcoes", {{"comida", true}, {"comidas", Json::array()}}),
            "Marque ao menos uma comida para manter equipada.");
  // Turning automatic login on with no saved account is refused.
  EXPECT_EQ(t.resposta("configurar-login", {{"automatico", true}}), "Salve a conta primeiro.");
  // A non-boolean is refused before the account is looked at: it gets the same message with no
  // account and, below, with one, and so does a null.
  EXPECT_EQ(t.resposta("configurar-login", {{"automatico", 1}}), "Opção inválida");
  t.m.aba->dados.travar()->conta = teste::conta_selada(*t.m.amb.app, true);
  EXPECT_EQ(t.resposta("configurar-login", {{"automatico", 1}}), "Opção inválida");
  EXPECT_EQ(t.resposta("configurar-login", nullptr), "Opção inválida");
  // Only the page-using group reaches the status line.
  EXPECT_TRUE(t.m.mensagens().empty());
  // None of the refusals wrote an account to the profile.
  EXPECT_FALSE(carregar_preferencias(t.m.aba->pasta).value().conta);
}

TEST(ComandosDaAba, IniciarComAsOpcoesSalvasNormalizadas) {
  AbaEmTeste t;
  {
    auto d = t.m.aba->dados.travar();
    // Only Survival is on, and the class list is one that normalisation rewrites.
    d->opcoes.missoes = false;
    d->opcoes.survival = true;
    d->opcoes.classeDuelo = "rogue,bully,tactician";
    // These become the run's starting figures: 7 points bought and 9 to spend.
    d->progresso.statusComprados = 7;
    d->progresso.statusPontos = 9;
  }
  {
    // Stale values from an earlier session, set so the test can show that "iniciar" resets or
    // copies each one.
    auto s = t.m.aba->situacao.travar();
    s->dinheiro = 1200;
    s->nivel = 15;
    s->xpInicio = 10;
    s->xpMissao = 5;
    s->xpSessao = 42;
    s->perfilFalhou = s->topoRegistrado = s->ouroRegistrado = s->finalAguardaBebida = true;
    s->missoesPausadas = s->survivalPausado = s->survivalSegue = true;
    s->fimSessao = 1;
    s->mensagem = "antes";
  }
  std::optional<SituacaoAba> no_ciclo;
  bool ocupada_no_ciclo = false;
  // The snapshot is taken inside the cycle, so it shows the run as the cycle received it rather
  // than after it ended.
  t.no_ciclo = [&](ContextoAba& aba) {
    no_ciclo = *aba.situacao.travar();
    ocupada_no_ciclo = aba.ocupada.load();
  };
  // "iniciar" replies at once with null. The run goes on in the tab's tasks, so the test waits for
  // the busy flag to drop.
  EXPECT_EQ(t.resposta("iniciar"), "null");
  ASSERT_TRUE(teste::esperar_que([&] { return !t.m.aba->ocupada.load(); }));
  ASSERT_TRUE(no_ciclo);
  const SituacaoAba& s = *no_ciclo;
  // The busy flag is held for the whole run.
  EXPECT_TRUE(ocupada_no_ciclo);
  EXPECT_TRUE(s.executando);
  // The start time comes from the test clock's fixed instant.
  EXPECT_EQ(s.inicioSessao, teste::INSTANTE_PADRAO);
  EXPECT_EQ(s.fimSessao, 0u);
  EXPECT_FALSE(s.missoesAtivas);
  EXPECT_TRUE(s.survivalAtivo);
  EXPECT_FALSE(s.missoesPausadas || s.survivalPausado || s.survivalSegue);
  // Copied at the start: cash 1200 and level 15 from the situation, bought points 7 and spare
  // points 9 from the progress.
  EXPECT_EQ(s.dinheiroInicio, 1200);
  EXPECT_EQ(s.nivelInicio, 15u);
  EXPECT_EQ(s.statusInicio, 7u);
  EXPECT_EQ(s.statusPontosInicio, 9u);
  EXPECT_EQ(s.xpSessao, 0);
  EXPECT_FALSE(s.xpMissao || s.xpInicio || s.reservaEnergia);
  EXPECT_EQ(s.proximaLeituraPerfil, 0u);
  EXPECT_FALSE(s.finalAguardaBebida || s.perfilFalhou || s.topoRegistrado || s.ouroRegistrado);
  // A start always asks for the current work to be stopped.
  EXPECT_TRUE(s.pararTrabalho);
  // The saved options, normalised and saved again.
  EXPECT_EQ(t.salvos().opcoes.classeDuelo, "");
  EXPECT_TRUE(t.salvos().opcoes.survival);
  // The loop reported the start and then the end of the run it was handed.
  EXPECT_EQ(t.m.mensagens(), (Nomes{"Automação retomada. Contadores e limites preservados.",
                                    "Automação parada. Os contadores foram preservados."}));
  // The run is closed after the loop returns.
  EXPECT_FALSE(t.m.aba->situacao.travar()->executando);
}

TEST(ComandosDaAba, IniciarComAsOpcoesDoPainel) {
  AbaEmTeste t;
  std::optional<Opcoes> no_ciclo;
  // Replaced before the call; `comando` builds its table from the current `ciclo`, so this cycle
  // is the one that runs and records the options it was handed.
  t.ciclo = [&](ContextoAba& aba, const Opcoes& opcoes, std::uint64_t&) {
    no_ciclo = opcoes;
    aba.trocar_ativo(false);
    return Resultado<void>{};
  };
  // The panel's options override the saved ones for this run: missions off, duels on.
  EXPECT_EQ(t.resposta("iniciar", {{"missoes", false}, {"duelos", true}}), "null");
  ASSERT_TRUE(teste::esperar_que([&] { return !t.m.aba->ocupada.load(); }));
  ASSERT_TRUE(no_ciclo);
  EXPECT_TRUE(no_ciclo->duelos);
  EXPECT_FALSE(no_ciclo->missoes);
  // The options the run received are also what was saved.
  EXPECT_EQ(t.salvos().opcoes, *no_ciclo);
  // Options that cannot be read leave the run untouched.
  AbaEmTeste u;
  // An unreadable "cidade" gets the parser's message back, and no flag changes.
  EXPECT_EQ(u.resposta("iniciar", {{"cidade", 5}}), opcoes_de_valor(Json{{"cidade", 5}}).error().mensagem());
  EXPECT_FALSE(u.m.aba->ativo.load());
  EXPECT_FALSE(u.m.aba->situacao.travar()->executando);
  EXPECT_FALSE(u.m.aba->ocupada.load());
}

// ---- salvar-conta ---------------------------------------------------------------------------

Json conta(std::string usuario, std::string senha, Json automatico = false) {
  // `automatico` is a JSON value, so a test can send a non-boolean such as the string "true".
  return {{"usuario", std::move(usuario)}, {"senha", std::move(senha)}, {"automatico", std::move(automatico)}};
}

TEST(ComandosDaAba, SalvarContaLimitesERecusas) {
  AbaEmTeste t;
  const std::string INVALIDOS = "Informe usuário e senha válidos.";
  // A non-boolean choice is refused with its own message, before the name and password are
  // checked.
  EXPECT_EQ(t.resposta("salvar-conta", conta("x", "y", "true")), "Opção de login inválida");
  // A name of only spaces counts as empty after trimming.
  EXPECT_EQ(t.resposta("salvar-conta", conta("   ", "y")), INVALIDOS);
  // 201 bytes of name and 1001 of password are each one past the limits.
  EXPECT_EQ(t.resposta("salvar-conta", conta(std::string(201, 'u'), "y")), INVALIDOS);
  EXPECT_EQ(t.resposta("salvar-conta", conta("u", std::string(1001, 's'))), INVALIDOS);
  EXPECT_EQ(t.resposta("salvar-conta", {{"automatico", false}}), INVALIDOS);
  // An empty password with no saved account asks for one instead of reporting invalid data.
  EXPECT_EQ(t.resposta("salvar-conta", conta("u", "")), "Informe a senha para salvar esta conta.");
  // None of the refusals stored an account.
  EXPECT_FALSE(t.m.aba->dados.travar()->conta);
  // 200 bytes of name and 1000 of password are within the limits.
  auto r = t.comando("salvar-conta", conta(std::string(200, 'u'), std::string(1000, 's')));
  ASSERT_TRUE(r) << r.error().mensagem();
  // A name that differs only in letter case needs the password again.
  t.m.aba->dados.travar()->conta->usuario = "Conta-Ficticia";
  // The account match is byte-exact, so the lower-case name does not reuse the sealed password and
  // an empty one is refused.
  EXPECT_EQ(t.resposta("salvar-conta", conta("conta-ficticia", "")), "Informe a senha para salvar esta conta.");
  // Unlike the validation refusals above, this one is logged.
  EXPECT_EQ(t.m.mensagens().back(), "Informe a senha para salvar esta conta.");
  EXPECT_FALSE(t.m.aba->ocupada.load());
}

TEST(ComandosDaAba, SalvarContaSelaLimpaAVistaEAvisa) {
  AbaEmTeste t;
  // Set so the test can show that a save clears it.
  t.m.aba->loginFalhou.store(true);
  // The leading spaces and the trailing tab are trimmed before the name is stored.
  auto r = t.comando("salvar-conta", conta("  conta-ficticia\t", "chave-simulada-prova"));
  ASSERT_TRUE(r) << r.error().mensagem();
  // The reply's account record says only that a password is saved; it carries no password field.
  EXPECT_EQ((*r)["conta"], Json({{"automatico", false}, {"senhaSalva", true}, {"usuario", "conta-ficticia"}}));
  const Conta salva = t.salvos().conta.value();
  EXPECT_EQ(salva.usuario, "conta-ficticia");
  EXPECT_EQ(salva.formato, "dpapi-velk-v1");
  // Opening with the app's key and legacy folder proves the sealed blob round-trips to the same
  // text.
  auto aberta = abrir_senha(t.m.amb.app->chave, salva.cifrada, salva.formato, t.m.amb.app->pastaLegada);
  ASSERT_TRUE(aberta);
  EXPECT_EQ(aberta->texto(), "chave-simulada-prova");
  EXPECT_FALSE(t.m.aba->loginFalhou.load());
  // Saving asked the page double for exactly one clearing.
  EXPECT_EQ(t.m.jogo.historico(), Nomes{"limpar"});
  EXPECT_EQ(t.m.mensagens(), Nomes{"Conta salva com a senha cifrada pela chave pessoal guardada neste computador."});
  EXPECT_EQ(t.eventos(), (Nomes{"preferencias", "estado", "abas", "estado", "abas"}));

  // Without a password, the same user name keeps the sealed one and takes the new choice.
  auto mesma = t.comando("salvar-conta", conta("conta-ficticia", "", true));
  // automatic login at once: the page double has no login form, which the login reports
  ASSERT_FALSE(mesma);
  // The sealed blob is the one from the first save, untouched.
  EXPECT_EQ(t.salvos().conta->cifrada, salva.cifrada);
  // The new choice was saved even though the reply failed, so the save comes before the login
  // attempt.
  EXPECT_TRUE(t.salvos().conta->automatico);
}

TEST(ComandosDaAba, SalvarContaEntraQuandoAutomatico) {
  AbaEmTeste t;
  // With the login page double the automatic login after saving can complete.
  teste::PaginaDeLogin pagina(t.m);
  auto r = t.comando("salvar-conta", conta(teste::USUARIO, teste::SENHA, true));
  ASSERT_TRUE(r) << r.error().mensagem();
  // Three lines in order: the save, the start of the login and its end.
  EXPECT_EQ(t.m.mensagens(), (Nomes{"Conta salva com a senha cifrada pela chave pessoal guardada neste computador.", "Entrando na conta configurada…",
                                    "Login automático concluído."}));
  // The double's form was really submitted.
  EXPECT_TRUE(pagina.enviado.load());
}

TEST(ComandosDaAba, SalvarContaSemLimparAVista) {
  AbaEmTeste t;
  // The page double refuses the clearing.
  t.m.jogo.aceita_limpeza = false;
  EXPECT_EQ(t.resposta("salvar-conta", conta("u", "s")), "Não foi possível limpar a sessão anterior desta conta.");
  // The login is already saved; the clearing is what failed.
  EXPECT_TRUE(t.salvos().conta);
  EXPECT_EQ(t.m.mensagens().back(), "Não foi possível limpar a sessão anterior desta conta.");
}

TEST(ComandosDaAba, SalvarContaAdotaOPerfilFechado) {
  AbaEmTeste t;
  // Tab "b" is closed in the register; its profile holds the same user name in other letter case.
  Dados antigo;
  // Positional fields: name, sealed text, automatic flag and format.
  antigo.conta = Conta{"Conta-Ficticia", "x", false, "dpapi-velk-v1"};
  antigo.progresso.concluidas = 12;
  antigo.opcoes.duelos = true;
  // Tab "b"'s profile folder is created and filled by hand.
  const auto pasta_b = t.m.amb.perfil("b");
  std::filesystem::create_directories(pasta_b);
  ASSERT_TRUE(salvar_preferencias(antigo, pasta_b));
  // Register entry index 1, whose name the adoption message quotes.
  t.m.amb.app->registroAbas.travar()->abas[1].nome = "Antiga";

  // The closed profile, saved under "Conta-Ficticia", is adopted for "conta-ficticia".
  auto r = t.comando("salvar-conta", conta("conta-ficticia", "s"));
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(t.m.mensagens().back(),
            "Conta salva com a senha cifrada pela chave pessoal guardada neste computador. Configurações de Antiga recuperadas.");
  const Dados salvos = t.salvos();
  // The adopted profile's progress and options replace the tab's, but the account name is the one
  // just sent.
  EXPECT_EQ(salvos.progresso.concluidas, 12u);
  EXPECT_TRUE(salvos.opcoes.duelos);
  EXPECT_EQ(salvos.conta->usuario, "conta-ficticia");
  // The reply already carries the adopted options.
  EXPECT_EQ((*r)["opcoes"]["duelos"], true);
  // Afterwards the register holds a single entry, and that entry carries the name "Antiga".
  const Registro registro = carregar_registro(t.m.amb.app->pastaDados).value();
  ASSERT_EQ(registro.abas.size(), 1u);
  EXPECT_EQ(registro.abas[0].nome, "Antiga");
}

TEST(ComandosDaAba, ContaDoUsuarioComparaByteAByte) {
  const Conta c{"Conta", "x", true, "dpapi-velk-v1"};
  // An exact byte match returns the account itself.
  EXPECT_EQ(conta_do_usuario(c, "Conta"), c);
  // A different letter case, a trailing space or no account at all each give no account.
  EXPECT_FALSE(conta_do_usuario(c, "conta"));
  EXPECT_FALSE(conta_do_usuario(c, "Conta "));
  EXPECT_FALSE(conta_do_usuario(std::nullopt, "Conta"));
}

// A save of "preferencias.json" that fails (here a folder holds the temporary file's name, as a
// full disk would stop the write) changes nothing: the reply is the save's own error, naming the
// file it could not write, and the tab keeps what the file holds, so neither the engine nor the
// panel goes on with a choice that was never saved.
TEST(ComandosDaAba, GravacaoQueFalhaNaoMudaNada) {
  // Every command that writes the profile, each with data that would otherwise succeed.
  const std::pair<const char*, Json> casos[] = {
      {"salvar-opcoes", {{"duelos", true}}},
      {"configurar-login", {{"automatico", false}}},
      {"zerar-falhas-survival", nullptr},
      {"zerar-contadores", nullptr},
      {"recomecar-fila", nullptr},
      {"esquecer-conta", nullptr},
      {"iniciar", {{"duelos", true}}},
      {"salvar-conta", conta("outra-conta", "chave-simulada-prova")},
  };
  for (const auto& [comando, dados] : casos) {
    SCOPED_TRACE(comando);
    AbaEmTeste t;
    {
      auto d = t.m.aba->dados.travar();
      d->conta = teste::conta_selada(*t.m.amb.app, true);
      d->progresso.falhasSurvival = 3;
      d->progresso.concluidas = 5;
      d->progresso.statusPorAtributo = {{"attack", 2}};
    }
    // A snapshot taken after the setup, to compare with the tab's data after the failed write.
    const Dados antes = *t.m.aba->dados.travar();
    const std::filesystem::path temporario = t.m.aba->pasta / "preferencias.json.tmp";
    // A directory with a child inside sits at the temporary file's path, so the write fails with
    // "is a directory".
    std::filesystem::create_directories(temporario / "dentro");
    auto r = t.comando(comando, dados);
    ASSERT_FALSE(r);
    // The expected message is built from the path and the system's text for EISDIR.
    EXPECT_EQ(r.error().mensagem(),
              "Não foi possível gravar o arquivo " + temporario.string() + ": " + arquivo::texto_do_sistema(EISDIR));
    // The in-memory data is unchanged, so the failed save left the tab as it was.
    EXPECT_EQ(*t.m.aba->dados.travar(), antes);
    EXPECT_FALSE(t.m.aba->ativo.load());
    EXPECT_FALSE(t.m.aba->situacao.travar()->executando);
    EXPECT_FALSE(t.m.aba->ocupada.load());
    EXPECT_TRUE(std::filesystem::is_directory(temporario / "dentro"));  // not ours: left as it is
  }
}

}  // namespace
}  // namespace velk
