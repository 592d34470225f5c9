// The engine cycle on the page double with recording activity steps: the day turn, the decision
// order one rule at a time, the final fight, the step wait, and the two small operations that the
// activity steps call back (saved first, then logged).
#include "motor/ciclo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/guarda.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Nomes = std::vector<std::string>;

// The main game page, fully loaded: the reading most rules start from.
const Json GODFATHER = {{"caminho", "/game/godfather"}, {"carregando", false}};

// A leitura of the main game page with some members more.
Json pagina(Json mais = Json::object(), std::string caminho = "/game/godfather") {
  // Members passed by the caller overwrite the path and the loading flag when they share a name.
  Json l = {{"caminho", std::move(caminho)}, {"carregando", false}};
  if (mais.is_object()) l.update(mais);  // `{}` at a call is null
  return l;
}

// A running tab on the page double whose activity steps record their calls. The profile has been
// read this run and the day has already turned, so that a test sees only the rule it sets up.
struct CicloEmTeste {
  // The engine double: page library, clock, waits and log that the assertions inspect.
  teste::MotorEmTeste m;
  Opcoes opcoes;
  PassosDoCiclo passos;
  Nomes chamados;  // each step called, with its argument when it has one
  // Time in ms of the last confirmed step, passed by reference to executar_ciclo. A test detects
  // confirmation by seeing it change; 0 means no step confirmed yet.
  std::uint64_t ultimaEtapa = 0;

  CicloEmTeste() {
    // Builds a step that only records its name and succeeds, so a rule's outcome shows as the list
    // of names called.
    auto gravar = [this](std::string nome) {
      return [this, nome](ContextoAba&, const Opcoes&) {
        chamados.push_back(nome);
        return Resultado<void>{};
      };
    };
    passos.missoes = gravar("missoes");
    passos.duelos = gravar("duelos");
    passos.survival = gravar("survival");
    passos.status = gravar("status");
    passos.comida = gravar("comida");
    passos.parar_trabalho = gravar("parar_trabalho");
    // The work target is recorded with fmt's default formatting: 12.5 prints as "12.5" and 1.0 as
    // "1".
    passos.iniciar_trabalho = [this](ContextoAba&, const Opcoes&, double alvo) {
      chamados.push_back(fmt::format("iniciar_trabalho {}", alvo));
      return Resultado<void>{};
    };
    // An absent NPC text is recorded as "-".
    passos.repor_energia = [this](ContextoAba&, const Opcoes&, std::optional<std::string> falar) {
      chamados.push_back("repor_energia " + falar.value_or("-"));
      return Resultado<void>{};
    };
    // Missions start off, so only a rule's own setup turns them on.
    opcoes.missoes = false;
    // The budget day is set to the current game day, so the day turn does not fire and hide the
    // rule under test.
    m.aba->dados.travar()->progresso.diaOrcamento = dia_do_jogo(m.amb.relogio.agora_ms());
    auto s = m.aba->situacao.travar();
    s->xpInicio = 0;
    // A known starting xp and a next profile read one hour (3,600,000 ms) ahead keep the profile
    // read from being due.
    s->proximaLeituraPerfil = m.amb.relogio.agora_ms() + 3'600'000;
  }

  // Runs one cycle with this tab, these options, the recorded last step and the recording steps.
  Resultado<void> rodar() { return executar_ciclo(*m.aba, opcoes, ultimaEtapa, passos); }
  template <class F>
  void situacao(F&& f) { f(*m.aba->situacao.travar()); }
  template <class F>
  void progresso(F&& f) { f(m.aba->dados.travar()->progresso); }
  // The library calls of the page other than the readings.
  Nomes acoes() const {
    Nomes r;
    // Each action becomes its type, followed by its value when that value is a string. For
    // example, a botao call with "Skip" gives "botao Skip", while other values give the type
    // alone.
    for (const auto& a : m.jogo.acoes()) r.push_back(a.tipo() + (a.valor().is_string() ? " " + a.valor().get<std::string>() : ""));
    return r;
  }
};

// What one cycle did, as one text: the steps it called, else the clicks it made, else the page it
// went to, else the status text it set; "fim" when it ended the run; "nada" otherwise.
std::string desfecho(CicloEmTeste& c, const std::string& status_antes) {
  // Checked in this order, so a cycle that called a step reports only the steps, even if it also
  // clicked or changed the status.
  if (!c.chamados.empty()) return fmt::format("{}", fmt::join(c.chamados, "; "));
  if (!c.m.jogo.acoes().empty()) return fmt::format("{}", fmt::join(c.acoes(), "; "));
  // A page load shows in the history as "carregar " plus the full address; the part from "/game/"
  // onward drops the base address.
  for (const auto& h : c.m.jogo.historico())
    if (h.starts_with("carregar ")) return h.substr(h.find("/game/"));
  if (c.m.status() != status_antes) return c.m.status();
  // A cleared ativo flag means the cycle ended the run.
  if (!c.m.aba->ativo.load()) return "fim";
  return "nada";
}

// One rule case. preparar changes the fresh tab, leituras are the page readings served in order,
// esperado is the outcome text from desfecho, and confirmada says whether the cycle changed
// ultimaEtapa.
struct Regra {
  const char* nome;
  std::function<void(CicloEmTeste&)> preparar;
  std::vector<Json> leituras;
  std::string esperado;
  bool confirmada;
};

TEST(Ciclo, UmaRegraPorVez) {
  const std::uint64_t AGORA = teste::INSTANTE_PADRAO;
  // Ten minutes after the test's start time, used to put a mission, duel or Survival in the
  // future.
  const std::uint64_t DEPOIS = AGORA + 600'000;
  auto survival_ligado = [](CicloEmTeste& c) {
    c.situacao([](SituacaoAba& s) {
      s.survivalAtivo = true;
      // Survival on with 100 energy, enough for it to start.
      s.energiaJogo = 100;
    });
  };
  auto perfil_pendente = [](CicloEmTeste& c) {
    c.situacao([](SituacaoAba& s) {
      s.xpInicio.reset();
      // Clearing the starting xp and zeroing the next read time make the profile read due.
      s.proximaLeituraPerfil = 0;
    });
  };
  auto missoes_ativas = [](CicloEmTeste& c) {
    c.opcoes.missoes = true;
    c.situacao([](SituacaoAba& s) { s.missoesAtivas = true; });
  };
  auto trabalhando = [](CicloEmTeste& c) {
    c.opcoes.missoes = c.opcoes.trabalhar = true;
    c.progresso([&c](Progresso& p) {
      p.trabalhando = true;
      // Work counts as started today, so it is not treated as a stale day's work.
      p.diaTrabalho = dia_do_jogo(c.m.amb.relogio.agora_ms());
    });
  };
  // The final fight's page with Skip, and with Okay after the click.
  const Json COM_SKIP = pagina({{"skip", true}}, "/game/godfather/duel");
  // A Skip page for the cycle, the same page again for the guard, then the Okay page that the wait
  // after the click looks for.
  const std::vector<Json> FIM_DA_LUTA = {COM_SKIP, COM_SKIP, pagina({{"okay", true}}, "/game/godfather/duel")};
  // Each name starts with the priority of the rule it exercises. Entries written as "X antes de Y"
  // make two rules due at once and expect the lower number to win.
  const std::vector<Regra> regras = {
      {"1 perfil pendente",
       perfil_pendente,
       {GODFATHER}, "topo-html; perfil; perfil-sair; perfil-html", false},
      {"1 perfil pulado na luta final",
       perfil_pendente,
       FIM_DA_LUTA, "botao Skip", true},
      {"2 Survival devido no lobby",
       [&](CicloEmTeste& c) { survival_ligado(c); },
       {pagina({}, "/game/duel/survival")}, "survival", true},
      {"2 Survival pendente antes da hora",
       [&](CicloEmTeste& c) {
         survival_ligado(c);
         c.progresso([&](Progresso& p) {
           p.proximoSurvival = DEPOIS;
           // Survival is marked pending even though its next time is still ahead.
           p.survivalPendente = true;
         });
       },
       {pagina({}, "/game/duel/survival/fight")}, "survival", true},
      {"3 lobby com barra final e Survival fora da hora",
       [&](CicloEmTeste& c) {
         survival_ligado(c);
         c.progresso([&](Progresso& p) { p.proximoSurvival = DEPOIS; });
       },
       {pagina({{"survival", {{"energia", 5}}}}, "/game/duel/survival/")},
       "Survival em andamento: aguardando para seguir a sequência.", true},
      {"4 luta do Survival sem Survival devido volta ao jogo",
       [&](CicloEmTeste& c) {
         perfil_pendente(c);  // the profile read waits too
         // The browser address is set to the Survival fight, so the expected outcome is a load of
         // the main game page.
         c.m.jogo.definir_endereco(teste::BASE + "/game/duel/survival/fight");
       },
       {pagina({{"survival", {{"energia", 5}}}}, "/game/duel/survival/fight"), GODFATHER}, "/game/godfather", false},
      {"5 página da luta final", {}, FIM_DA_LUTA, "botao Skip", true},
      {"6 luta bloqueada com Talk to",
       [&](CicloEmTeste& c) { missoes_ativas(c); },
       {pagina({{"finalBloqueado", true}, {"falarNpc", "Talk to Cookie"}})}, "repor_energia Talk to Cookie", true},
      {"6 luta à espera de bebida e Talk to",
       [&](CicloEmTeste& c) { c.situacao([](SituacaoAba& s) { s.finalAguardaBebida = true; }); },
       {pagina({{"falarNpc", "Talk to Cookie"}, {"final", true}})}, "repor_energia Talk to Cookie", true},
      {"6 luta bloqueada antes da hora deixa os duelos",
       [&](CicloEmTeste& c) {
         c.opcoes.duelos = true;
         c.progresso([&](Progresso& p) { p.proximaMissao = DEPOIS; });
       },
       {pagina({{"finalBloqueado", true}, {"final", true}})}, "duelos", true},
      {"7 abre a luta final",
       {},
       {pagina({{"final", true}}), pagina({{"final", true}}), pagina({}, "/game/godfather/duel")}, "final", true},
      {"8 parar o trabalho pedido no início",
       [&](CicloEmTeste& c) {
         trabalhando(c);
         c.situacao([](SituacaoAba& s) { s.pararTrabalho = true; });
       },
       {GODFATHER}, "parar_trabalho", true},
      {"8 trabalho com missões desligadas", [&](CicloEmTeste& c) {
         trabalhando(c);
         c.opcoes.missoes = false;
       },
       {GODFATHER}, "parar_trabalho", true},
      {"8 trabalho de outro dia",
       [&](CicloEmTeste& c) {
         trabalhando(c);
         c.progresso([](Progresso& p) { --p.diaTrabalho; });
       },
       {GODFATHER}, "parar_trabalho", true},
      {"8 revisar o trabalho",
       [&](CicloEmTeste& c) {
         trabalhando(c);
         // A review time equal to now is already due.
         c.progresso([&](Progresso& p) { p.revisarTrabalhoEm = AGORA; });
       },
       {GODFATHER}, "parar_trabalho", true},
      {"8 energia do trabalho alcançada",
       [&](CicloEmTeste& c) {
         trabalhando(c);
         c.progresso([](Progresso& p) { p.energiaTrabalho = 40; });
         // Energy equal to the work's energy target counts as reached; the next case, at one less
         // (39), keeps working.
         c.situacao([](SituacaoAba& s) { s.energiaJogo = 40; });
       },
       {GODFATHER}, "parar_trabalho", true},
      {"8 energia do trabalho ainda abaixo",
       [&](CicloEmTeste& c) {
         trabalhando(c);
         c.progresso([](Progresso& p) { p.energiaTrabalho = 40; });
         c.situacao([](SituacaoAba& s) { s.energiaJogo = 39; });
       },
       {GODFATHER},
       "Limite diário de energia atingido: trabalhando no NPC até a virada do dia do jogo, às 21h. Duelos, Status e "
       "Comida continuam.",
       false},
      {"9 Survival devido com a página parada",
       [&](CicloEmTeste& c) {
         survival_ligado(c);
         c.situacao([&](SituacaoAba& s) {
           s.quadros = 7;
           // The reading shows the same frame count of 7 as the stored one, which has been
           // unchanged for 3000 ms. The page is therefore treated as not animating.
           s.quadrosMudaramEm = AGORA - 3000;
         });
       },
       {pagina({{"quadros", 7}})},
       "Survival aguardando a janela voltar à tela: minimizado, o jogo não anima a luta. Os outros modos continuam.",
       false},
      {"10 Survival devido", [&](CicloEmTeste& c) { survival_ligado(c); }, {GODFATHER}, "survival", true},
      {"10 Survival com 20 de energia além da reserva",
       [&](CicloEmTeste& c) {
         survival_ligado(c);
         c.situacao([](SituacaoAba& s) {
           // 25 energy minus a reserve of 5 leaves exactly 20, enough to start Survival. At 24 in
           // the next case it leaves 19 and Survival waits.
           s.energiaJogo = 25;
           s.reservaEnergia = 5;
         });
       },
       {GODFATHER}, "survival", true},
      {"10 Survival sem energia além da reserva não começa",
       [&](CicloEmTeste& c) {
         survival_ligado(c);
         c.situacao([](SituacaoAba& s) {
           s.energiaJogo = 24;
           s.reservaEnergia = 5;
         });
       },
       {GODFATHER}, "Aguardando a disponibilidade das automações selecionadas.", false},
      {"11 duelo devido", [](CicloEmTeste& c) { c.opcoes.duelos = true; }, {GODFATHER}, "duelos", true},
      {"10 antes de 11: Survival e duelo devidos",
       [&](CicloEmTeste& c) {
         survival_ligado(c);
         c.opcoes.duelos = true;
       },
       {GODFATHER}, "survival", true},
      {"12 releitura do perfil",
       [](CicloEmTeste& c) { c.situacao([](SituacaoAba& s) { s.proximaLeituraPerfil = 0; }); },
       {GODFATHER}, "topo-html; perfil; perfil-sair; perfil-html", false},
      {"13 Status devido",
       [](CicloEmTeste& c) {
         c.opcoes.status = true;
         c.opcoes.statusMetas = {{"attack", 1, 0}};
       },
       {pagina({{"dinheiro", "1.500"}})}, "status", true},
      {"13 Status sem dinheiro",
       [](CicloEmTeste& c) {
         c.opcoes.status = true;
         c.opcoes.statusMetas = {{"attack", 1, 0}};
       },
       {pagina({{"dinheiro", "1.499"}})}, "Aguardando a disponibilidade das automações selecionadas.", false},
      {"12 antes de 13: releitura do perfil e Status devidos",
       [](CicloEmTeste& c) {
         c.situacao([](SituacaoAba& s) { s.proximaLeituraPerfil = 0; });
         c.opcoes.status = true;
         c.opcoes.statusMetas = {{"attack", 1, 0}};
       },
       {pagina({{"dinheiro", "1.500"}})}, "topo-html; perfil; perfil-sair; perfil-html", false},
      {"14 comida devida",
       [](CicloEmTeste& c) {
         c.opcoes.comida = true;
         c.opcoes.comidas = {"pasta_1"};
       },
       {GODFATHER}, "comida", true},
      {"13 antes de 14: Status e comida devidos",
       [](CicloEmTeste& c) {
         c.opcoes.status = true;
         c.opcoes.statusMetas = {{"attack", 1, 0}};
         c.opcoes.comida = true;
         c.opcoes.comidas = {"pasta_1"};
       },
       {pagina({{"dinheiro", "1.500"}})}, "status", true},
      {"15 missão em andamento", {}, {pagina({{"esperando", true}})}, "Missão em andamento. Aguardando o tempo normal.",
       true},
      // A restart while a mission runs must not try to work: the guarded click would keep
      // answering "retomar".
      {"15 antes de 16: missão em andamento e trabalho possível",
       [&](CicloEmTeste& c) {
         missoes_ativas(c);
         c.opcoes.trabalhar = true;
         c.progresso([&](Progresso& p) { p.proximaMissao = DEPOIS; });
       },
       {pagina({{"esperando", true}})}, "Missão em andamento. Aguardando o tempo normal.", true},
      {"16 trabalho enquanto a missão espera energia",
       [&](CicloEmTeste& c) {
         missoes_ativas(c);
         c.opcoes.trabalhar = true;
         c.progresso([&](Progresso& p) { p.proximaMissao = DEPOIS; });
       },
       {GODFATHER}, "iniciar_trabalho 1", true},
      {"16 alvo da energia da missão",
       [&](CicloEmTeste& c) {
         missoes_ativas(c);
         c.opcoes.trabalhar = true;
         c.progresso([&](Progresso& p) { p.proximaMissao = DEPOIS; });
         c.situacao([](SituacaoAba& s) { s.energiaNecessaria = 12.5; });
       },
       {GODFATHER}, "iniciar_trabalho 12.5", true},
      {"16 missões pausadas trabalham até a virada",
       [&](CicloEmTeste& c) {
         c.opcoes.missoes = c.opcoes.trabalhar = true;
         c.situacao([](SituacaoAba& s) {
           s.missoesPausadas = true;
           // Paused missions work with a target of 0 even though the mission's energy target is
           // 12.5.
           s.energiaNecessaria = 12.5;
         });
       },
       {GODFATHER}, "iniciar_trabalho 0", true},
      {"16 reserva de missão em andamento não deixa trabalhar",
       [&](CicloEmTeste& c) {
         missoes_ativas(c);
         c.opcoes.trabalhar = true;
         c.progresso([&](Progresso& p) { p.proximaMissao = DEPOIS; });
         // A mission energy reserve blocks the work that the same setup would otherwise start.
         c.situacao([](SituacaoAba& s) { s.reservaEnergia = 10; });
       },
       {GODFATHER}, "Missões aguardando a energia regenerar.", true},
      {"17 nada mais a fazer", {}, {GODFATHER}, "fim", false},
      {"17 duelos ainda por vir",
       [&](CicloEmTeste& c) {
         c.opcoes.duelos = true;
         c.progresso([&](Progresso& p) { p.proximoDuelo = DEPOIS; });
       },
       {GODFATHER}, "Aguardando a disponibilidade das automações selecionadas.", false},
      {"17 missões pausadas",
       [&](CicloEmTeste& c) {
         c.opcoes.duelos = true;
         c.progresso([&](Progresso& p) { p.proximoDuelo = DEPOIS; });
         c.situacao([](SituacaoAba& s) { s.missoesPausadas = true; });
       },
       {GODFATHER},
       "Limite diário de energia atingido. Missões e Survival voltam na virada do dia do jogo, às 21h; os outros "
       "modos continuam.",
       false},
      {"18 trabalhando",
       [&](CicloEmTeste& c) {
         missoes_ativas(c);
         trabalhando(c);
       },
       {GODFATHER}, "Trabalhando no NPC enquanto a energia volta. Duelos, Status e Comida continuam.", true},
      {"19 missões", [&](CicloEmTeste& c) { missoes_ativas(c); }, {GODFATHER}, "missoes", true},
      {"20 missões esperam energia",
       [&](CicloEmTeste& c) {
         missoes_ativas(c);
         c.progresso([&](Progresso& p) { p.proximaMissao = DEPOIS; });
       },
       {GODFATHER}, "Missões aguardando a energia regenerar.", true},
  };
  // Each rule runs on a fresh tab. The status text is captured before the cycle so that desfecho
  // can report a change. The run must stay active in every case except "fim".
  for (const auto& r : regras) {
    SCOPED_TRACE(r.nome);
    CicloEmTeste c;
    if (r.preparar) r.preparar(c);
    c.m.jogo.ler(r.leituras);
    const std::string antes = c.m.status();
    const std::uint64_t etapa_antes = c.ultimaEtapa;
    auto ok = c.rodar();
    ASSERT_TRUE(ok) << ok.error().mensagem();
    EXPECT_EQ(desfecho(c, antes), r.esperado);
    EXPECT_EQ(c.ultimaEtapa != etapa_antes, r.confirmada);
    EXPECT_EQ(c.m.aba->ativo.load(), r.esperado != "fim");
  }
}

// Ending the run with nothing to do leaves the status text, the log and the emitted events exactly
// as they were.
TEST(Ciclo, SemNadaAFazerTerminaSemTextoDeStatus) {
  CicloEmTeste c;
  c.progresso([](Progresso& p) { p.trabalhando = false; });
  const auto mensagens = c.m.mensagens();
  const std::string status = c.m.status();
  ASSERT_TRUE(c.rodar());
  EXPECT_FALSE(c.m.aba->ativo.load());
  EXPECT_EQ(c.m.status(), status);
  EXPECT_EQ(c.m.mensagens(), mensagens);
  EXPECT_TRUE(c.m.amb.eventos->nomes().empty());
}

TEST(Ciclo, PedidoDeParadaDoTrabalhoSoValeTrabalhando) {
  CicloEmTeste c;
  c.opcoes.duelos = true;
  // A stop-work request while not working still lets the due duel run, and the request is cleared.
  c.situacao([](SituacaoAba& s) { s.pararTrabalho = true; });
  ASSERT_TRUE(c.rodar());
  EXPECT_EQ(c.chamados, Nomes{"duelos"});
  EXPECT_FALSE(c.m.aba->situacao.travar()->pararTrabalho);
}

TEST(Ciclo, EtapaQueFaltaTerminaComErro) {
  CicloEmTeste c;
  // With every step empty, the due missions step fails by name and no step is confirmed.
  c.passos = {};
  c.opcoes.missoes = true;
  c.situacao([](SituacaoAba& s) { s.missoesAtivas = true; });
  auto r = c.rodar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Etapa não disponível nesta versão: missoes.");
  EXPECT_EQ(c.ultimaEtapa, 0u);

  // The blocked final fight's re-buy too, named by its step.
  CicloEmTeste d;
  // Only the energy re-buy step is missing; a blocked fight offering a drink must reach it and
  // fail by its name.
  d.passos.repor_energia = nullptr;
  d.m.jogo.ler(pagina({{"finalBloqueado", true}, {"falarNpc", "Talk to Carlos"}}));
  r = d.rodar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Etapa não disponível nesta versão: repor_energia.");
}

TEST(Ciclo, ErroDoPassoTerminaOCicloSemConfirmar) {
  CicloEmTeste c;
  c.opcoes.duelos = true;
  // A step's error ends the cycle with that same message, and ultimaEtapa stays 0.
  c.passos.duelos = [](ContextoAba&, const Opcoes&) -> Resultado<void> { return falha("Comparação não carregou."); };
  auto r = c.rodar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Comparação não carregou.");
  EXPECT_EQ(c.ultimaEtapa, 0u);
}

// The day turns first thing, even while the page is still loading: the budget starts again, the
// file is saved and the turn logged before the guard waits for the page.
TEST(Ciclo, ViradaDoDiaAntesDeEsperarAPagina) {
  CicloEmTeste c;
  // Start of the next game day in ms; the clock is set 30 s past it.
  const std::uint64_t meia_noite = (dia_do_jogo(c.m.amb.relogio.agora_ms()) + 1) * MS_POR_DIA;
  c.m.amb.relogio.definir_ms(meia_noite + 30'000);
  c.opcoes.missoes = c.opcoes.survival = true;
  c.progresso([](Progresso& p) {
    p.recompras = 2;
    p.energiaGasta = 55.5;
    p.ouroGasto = 90;
    p.proximaMissao = 1;
    p.alvoVitoria = "Rival";
    p.concluidas = 7;
  });
  c.situacao([](SituacaoAba& s) {
    s.missoesPausadas = true;
    s.missoesAtivas = false;
    // Missions are reactivated and unpaused by the turn, but Survival is not turned back on.
    s.survivalAtivo = false;  // switched off for the run in another way: stays off
  });
  // The first reading is still loading, so the guard has to wait. The hook below runs inside that
  // wait, after the turn has been saved and logged.
  c.m.jogo.ler(std::vector<Json>{{{"caminho", "/game/godfather"}, {"carregando", true}}, GODFATHER});
  bool conferido = false;
  c.m.tempo.durante_espera = [&](std::chrono::milliseconds) {
    // Checks only the first wait; later waits would see the same saved file.
    if (conferido) return;
    conferido = true;
    auto salvo = carregar_preferencias(c.m.aba->pasta);
    ASSERT_TRUE(salvo);
    EXPECT_EQ(salvo->progresso.diaOrcamento, dia_do_jogo(meia_noite));
    EXPECT_EQ(c.m.mensagens().back(), "Novo dia do jogo: limite de energia e recompras renovados.");
  };
  ASSERT_TRUE(c.rodar());
  EXPECT_TRUE(conferido);
  auto salvo = carregar_preferencias(c.m.aba->pasta);
  ASSERT_TRUE(salvo);
  const Progresso& p = salvo->progresso;
  // Spending, re-buys, the next mission time and the victory target are reset, while the completed
  // count of 7 is kept.
  EXPECT_EQ(p.recompras, 0u);
  EXPECT_EQ(p.energiaGasta, 0.0);
  EXPECT_EQ(p.ouroGasto, 0u);
  EXPECT_EQ(p.proximaMissao, 0u);
  EXPECT_EQ(p.alvoVitoria, "");
  EXPECT_EQ(p.concluidas, 7u);
  auto s = c.m.aba->situacao.travar();
  EXPECT_TRUE(s->missoesAtivas);
  EXPECT_FALSE(s->missoesPausadas);
  EXPECT_FALSE(s->survivalAtivo);
}

TEST(Ciclo, MesmoDiaNaoViraNemSalva) {
  CicloEmTeste c;
  c.opcoes.duelos = true;
  // Within the same game day the re-buy count is untouched and nothing is logged.
  c.progresso([](Progresso& p) { p.recompras = 2; });
  ASSERT_TRUE(c.rodar());
  EXPECT_EQ(c.m.aba->dados.travar()->progresso.recompras, 2u);
  EXPECT_TRUE(c.m.mensagens().empty());
}

// ---- The final fight ----------------------------------------------------------------------

struct Luta {
  const char* nome;
  Json leitura;                     // the fight page as the cycle reads it
  // Added to the session's xp only when the fight is won.
  std::optional<double> xpMissao;   // of the mission under way
  std::uint64_t desde_etapa_ms;     // since the last confirmed step
  // Page actions expected, as built by acoes().
  Nomes cliques;
  // Expected error message; absent when the cycle must succeed.
  std::optional<std::string> erro;
  // Completed missions expected both in memory and in the saved file.
  std::uint64_t concluidas;
  // Session xp expected after the cycle, starting from 10.
  double xpSessao;
  // Whether the cycle must change ultimaEtapa.
  bool confirmada;
};

TEST(Ciclo, LutaFinalPorLeitura) {
  const std::string LUTA = "/game/godfather/duel";
  // A win adds the mission's xp to the session: 10 + 30 = 40. A loss still counts the mission but
  // fails. Skip wins over Okay when the page shows both. The wait for a result is allowed through
  // exactly 90,000 ms since the last step, and it fails at 90,001 ms.
  const std::vector<Luta> lutas = {
      {"ganhou", pagina({{"okay", true}, {"ganhou", true}}, LUTA), 30, 0, {"botao Okay"}, {}, 1, 40, true},
      {"ganhou sem xp da missão", pagina({{"okay", true}, {"ganhou", true}}, LUTA), {}, 0, {"botao Okay"}, {}, 1, 10,
       true},
      {"perdeu", pagina({{"okay", true}, {"perdeu", true}}, LUTA), 30, 0, {"botao Okay"},
       "Luta perdida. Confira os atributos.", 1, 10, false},
      {"Skip", pagina({{"skip", true}}, LUTA), 30, 0, {"botao Skip"}, {}, 0, 10, true},
      {"Okay sem resultado cai no Skip", pagina({{"okay", true}, {"skip", true}}, LUTA), 30, 0, {"botao Skip"}, {}, 0,
       10, true},
      {"sem resultado há 90 s", pagina({{"okay", true}}, LUTA), 30, 90'000, {}, {}, 0, 10, false},
      {"sem resultado há mais de 90 s", pagina({}, LUTA), 30, 90'001, {}, "Luta sem resultado por 90 segundos.", 0,
       10, false},
      {"logo depois de uma recarga", pagina({}, LUTA), 30, 0, {}, {}, 0, 10, false},
  };
  for (const auto& l : lutas) {
    SCOPED_TRACE(l.nome);
    CicloEmTeste c;
    c.situacao([&](SituacaoAba& s) {
      s.xpMissao = l.xpMissao;
      s.reservaEnergia = 5;
      s.xpSessao = 10;
    });
    // After the click: the same page for the guard, then what the wait looks for.
    const Json depois = l.leitura.value("skip", false) ? pagina({{"okay", true}}, LUTA) : GODFATHER;
    c.m.jogo.ler(std::vector<Json>{l.leitura, l.leitura, depois});
    // Back-dates the last confirmed step so that the fight appears to have been without a result
    // for desde_etapa_ms.
    c.ultimaEtapa = c.m.amb.relogio.agora_ms() - l.desde_etapa_ms;
    const std::uint64_t etapa_antes = c.ultimaEtapa;
    auto r = c.rodar();
    if (l.erro) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), *l.erro);
    } else {
      ASSERT_TRUE(r) << r.error().mensagem();
    }
    EXPECT_EQ(c.acoes(), l.cliques);
    EXPECT_EQ(c.m.aba->dados.travar()->progresso.concluidas, l.concluidas);
    // The completed count must also be saved to disk, not only changed in memory.
    EXPECT_EQ(carregar_preferencias(c.m.aba->pasta).value().progresso.concluidas, l.concluidas);
    auto s = c.m.aba->situacao.travar();
    EXPECT_EQ(s->xpSessao, l.xpSessao);
    // The mission's reserve and experience go with the confirmed result.
    EXPECT_EQ(s->reservaEnergia.has_value(), l.concluidas == 0);
    EXPECT_EQ(c.ultimaEtapa != etapa_antes, l.confirmada);
  }
}

// A blocked fight with no drink offer calls no step. It clears the drink flag, defers missions by
// 300,000 ms (five minutes) and logs both the blocked fight and the deferral.
TEST(Ciclo, LutaBloqueadaSemTalkToEsperaAEnergia) {
  CicloEmTeste c;
  c.situacao([](SituacaoAba& s) { s.finalAguardaBebida = true; });
  c.m.jogo.ler(pagina({{"finalBloqueado", true}}));
  ASSERT_TRUE(c.rodar());
  EXPECT_TRUE(c.chamados.empty());
  EXPECT_FALSE(c.m.aba->situacao.travar()->finalAguardaBebida);
  EXPECT_EQ(c.m.aba->dados.travar()->progresso.proximaMissao, c.m.amb.relogio.agora_ms() + 300'000);
  EXPECT_EQ(c.m.mensagens(),
            (Nomes{"Luta final da missão sem energia: o Okay está desativado.",
                   "Missões aguardando a energia regenerar: a luta final está sem energia e o NPC dos drinks não está "
                   "disponível. Nova tentativa às " +
                       c.m.amb.relogio.hora_local(300'000) + ". O Survival começa com 20 de energia; duelos, Status e Comida continuam."}));
}

// The fight page does not come while the page offers a drink: no error, and from the next cycle
// on the fight counts as blocked.
TEST(Ciclo, AberturaSemLutaComTalkToFicaBloqueada) {
  CicloEmTeste c;
  const Json com_final = pagina({{"final", true}});
  const Json com_bebida = pagina({{"final", true}, {"falarNpc", "Talk to Cookie"}});
  c.m.jogo.ler(std::vector<Json>{com_final, com_final, com_final});
  // Once the waits reach 15 s, when the step wait has given up, every page read shows the drink's
  // button.
  c.m.jogo.responder = [&](const teste::Chamada& ch) -> std::optional<teste::Resposta> {
    // Once the step wait has given up, the page shows the drink's button.
    if (ch.metodo == "lerPagina" && c.m.tempo.total() >= 15s) return teste::Resposta::valor(com_bebida);
    return std::nullopt;
  };
  auto r = c.rodar();
  ASSERT_TRUE(r) << r.error().mensagem();
  // The cycle clicks the final fight once, ends without error, marks the fight as waiting for a
  // drink and confirms the step.
  EXPECT_EQ(c.acoes(), Nomes{"final"});
  EXPECT_TRUE(c.m.aba->situacao.travar()->finalAguardaBebida);
  EXPECT_NE(c.ultimaEtapa, 0u);

  c.m.jogo.responder = nullptr;
  // On the next cycle the same drink page leads to the energy re-buy step with the NPC text.
  c.m.jogo.ler(com_bebida);
  ASSERT_TRUE(c.rodar());
  EXPECT_EQ(c.chamados, Nomes{"repor_energia Talk to Cookie"});
}

TEST(Ciclo, AberturaSemLutaNemTalkToEFalhaTemporaria) {
  CicloEmTeste c;
  // Without a drink offer, the open that never shows the fight page is an error naming the 15 s
  // limit and the current page. The drink flag stays off.
  c.m.jogo.ler(pagina({{"final", true}}));
  auto r = c.rodar();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().mensagem().starts_with("O jogo não confirmou a etapa em 15 s. Tela: /game/godfather;"))
      << r.error().mensagem();
  EXPECT_FALSE(c.m.aba->situacao.travar()->finalAguardaBebida);
}

TEST(Ciclo, EsperarEtapaComLeituraJaValidaNaoDorme) {
  teste::MotorEmTeste m;
  m.jogo.ler(GODFATHER);
  // The first reading already satisfies the check, so the wait reads the page once and never
  // sleeps.
  auto r = esperar_etapa(*m.aba, 15000, [](const LeituraPagina& l) { return l["caminho"] == "/game/godfather"; });
  ASSERT_TRUE(r);
  EXPECT_TRUE(m.tempo.esperas().empty());
  EXPECT_EQ(m.jogo.historico(), (Nomes{"lerPagina()"}));
}

// ---- The operations the steps call back ---------------------------------------------------

TEST(Ciclo, AdiarMissoesSalvaEDepoisRegistra) {
  teste::MotorEmTeste m;
  const std::uint64_t agora = m.amb.relogio.agora_ms();
  // Missions are deferred by 300,000 ms from now. The new time must be in the saved file, and the
  // log line must include the given reason and the local time of the retry.
  ASSERT_TRUE(adiar_missoes(*m.aba, "a luta final está sem energia."));
  auto salvo = carregar_preferencias(m.aba->pasta);
  ASSERT_TRUE(salvo);
  EXPECT_EQ(salvo->progresso.proximaMissao, agora + 300000);
  ASSERT_FALSE(m.mensagens().empty());
  EXPECT_EQ(m.mensagens().back(), "Missões aguardando a energia regenerar: a luta final está sem energia. Nova "
                                  "tentativa às " + m.amb.relogio.hora_local(300000) +
                                      ". O Survival começa com 20 de energia; duelos, Status e Comida continuam.");
}

TEST(Ciclo, EsquecerAlvoVitoriaSalvaEDepoisRegistra) {
  teste::MotorEmTeste m;
  m.aba->dados.travar()->progresso.alvoVitoria = "Rival";
  // The victory target is cleared, saved, and only then is the given message logged.
  ASSERT_TRUE(esquecer_alvo_vitoria(*m.aba, "Duelo: Rival não será repetido."));
  auto salvo = carregar_preferencias(m.aba->pasta);
  ASSERT_TRUE(salvo);
  EXPECT_EQ(salvo->progresso.alvoVitoria, "");
  EXPECT_EQ(m.mensagens().back(), "Duelo: Rival não será repetido.");
}

TEST(Ciclo, SalvarQueFalhaNaoRegistra) {
  teste::MotorEmTeste m;
  const auto antes = m.mensagens().size();
  std::filesystem::remove_all(m.aba->pasta);
  // Recreates only the parent folder, so that the profile path can be taken by a file.
  std::filesystem::create_directories(m.aba->pasta.parent_path());
  {  // a regular file where the profile folder should be: the save cannot happen
    // Opening with "w" creates an empty regular file at the profile folder's path.
    std::FILE* f = std::fopen(m.aba->pasta.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Both operations fail when the save fails, and the log gains no line.
  EXPECT_FALSE(adiar_missoes(*m.aba, "x."));
  EXPECT_FALSE(esquecer_alvo_vitoria(*m.aba, "y"));
  EXPECT_EQ(m.mensagens().size(), antes);
}

}  // namespace
}  // namespace velk
