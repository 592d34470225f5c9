// The Survival step, its fight and its failure ceiling on the page double with virtual time: a
// small model of the game's Survival pages (the address decides the screen, the actions move
// it) stands in for the game.
#include "atividades/survival.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modelo/dados.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/ponte.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using teste::Chamada;
using teste::MotorEmTeste;
using teste::Resposta;
using Nomes = std::vector<std::string>;

// The largest counter value, used to check that Survival counters stop at the top instead of
// wrapping to 0.
constexpr std::uint64_t MAXIMO = std::numeric_limits<std::uint64_t>::max();
// The fight address carries a query, yet the path checks in this file treat it as
// "/game/duel/survival/fight": `TentativaPendente` recognizes it as the fight.
const std::string LUTA = "/game/duel/survival/fight?fightId=rodada";

// Log lines the step is expected to write, compared in full, so any change to their wording must
// be made here too.
const std::string LOBBY = "Survival: verificando a entrada gratuita no lobby.";
const std::string CONFERINDO_ATAQUE = "Survival: conferindo o botão de ataque e o custo de energia.";
const std::string INICIANDO_3 = "Iniciando Survival gratuito: 3 de energia, dentro do orçamento.";
const std::string ANIMACAO = "Survival: aguardando a animação para pular e confirmar o resultado.";
const std::string SEGUE = "Rodada de Survival concluída: vitória. Seguindo para a próxima rodada.";
const std::string CONCLUIDA = "Sequência de Survival concluída. As outras automações continuam.";
const std::string DERROTA = "Rodada de Survival concluída: derrota. As outras automações continuam.";
const std::string AGUARDA_ENERGIA =
    "Survival aguardando energia. As missões usam a energia primeiro (inclusive a reservada para a luta final da "
    "missão em andamento) e compram se puderem; o Survival não compra energia.";
const std::string FORA_DO_ORCAMENTO =
    "O Survival não cabe no limite diário de energia restante. Volta na virada do dia do jogo, às 21h.";
const std::string AGUARDA_GRATUITA = "Survival aguardando a próxima tentativa gratuita. Não vou antecipar com ouro.";
const std::string MINIMIZADA = "Survival: janela minimizada, a luta só anda com o jogo na tela. Aguardando.";

// The game's Survival pages: the lobby with its entry, the Survival screen with its attack
// button and cost, and the fight page with its Skips, result and Okay. Other addresses show
// only the top bar.
struct PaginaSurvival {
  // Puts the tab on `caminho`, then answers "lerPagina" with `ler` and "acao" with `agir`. Any
  // other method gets no answer from this model.
  explicit PaginaSurvival(MotorEmTeste& motor, std::string caminho = "/game/godfather") : m(motor) {
    ir(std::move(caminho));
    m.jogo.responder = [this](const Chamada& c) -> std::optional<Resposta> {
      if (c.metodo == "lerPagina") return Resposta::valor(ler());
      if (c.metodo == "acao") return Resposta::valor(agir(c));
      return std::nullopt;
    };
  }

  // A reference to the motor, so the page must not outlive the `MotorEmTeste` it was built with.
  MotorEmTeste& m;
  // Energy is kept as the game's text. A case that sets "?" makes the step fail with "Número
  // inválido".
  std::string energia = "100";
  // The lobby's entry.
  bool entrada_habilitada = true;
  bool gratuita = true;
  // The lobby's price and countdown text. The cases show the step waits the countdown plus 3 s:
  // "1:57" gives 120000 ms, "1:00:00" gives 3603000, and a price with no countdown gives 63000.
  std::string cotacao;
  // The Survival screen.
  bool com_ataque = true;
  // Kept as JSON so cases can offer the cost as the integer 3, the float 3.0 or the text "3".
  Json custo = 3;
  std::string botao = "Attack";
  bool ataque_habilitado = true;
  std::optional<Json> resposta_ataque;  // what "atacar-survival" answers instead of clicking
  // When false, the attack is accepted but the tab stays on the Survival screen, so no fight ever
  // appears.
  bool ataque_abre_luta = true;
  // The fight.
  int skips = 3;
  bool ganhou = true;
  bool perdeu = false;
  std::string apos_okay = "/game/duel/survival";
  bool okay_sai = true;           // false: the fight page stays after Okay
  bool carrega_apos_okay = false; // with okay_sai false: the game keeps loading instead
  std::function<void(Json&)> ajustar;  // last changes to each reading
  std::function<Json(const Chamada&)> antes_de_agir;  // an answer of its own, or null to act
  // What happened.
  int entradas = 0, ataques = 0, okays = 0;
  std::vector<std::uint64_t> pulos;  // the time of each Skip that was clicked
  int restantes = 0;                 // Skips before the result

  // The current path of the tab's address, which every screen check in `ler` and `agir` relies on.
  std::string caminho() const { return caminho_do_endereco(*m.jogo.endereco("")); }
  void ir(std::string caminho) { m.jogo.definir_endereco(teste::BASE + caminho); }

  // Every reading carries the path, "carregando" false, the energy text and an empty list of
  // visible buttons, and each screen adds its own parts. The Survival screen's "survival" object
  // is null when there is no attack. The fight shows "skip" while Skips remain and the result with
  // "okay" after.
  Json ler() {
    const std::string c = caminho();
    Json l = {{"caminho", c}, {"carregando", false}, {"energia", energia}, {"botoesVisiveis", Json::array()}};
    if (c == "/game/duel") {
      l["entradaSurvival"] = {{"habilitado", entrada_habilitada}, {"gratuito", gratuita}, {"cotacao", cotacao}};
      l["botoesVisiveis"] = {"Attack", "Other opponent", "Start"};
    } else if (sem_barras(c) == "/game/duel/survival") {
      l["survival"] = com_ataque ? Json{{"botao", botao}, {"energia", custo}, {"habilitado", ataque_habilitado}} : Json();
      l["botoesVisiveis"] = com_ataque ? Json{botao} : Json{"Overview", "<b>Back</b>"};
    } else if (c == "/game/duel/survival/fight") {
      if (restantes > 0) {
        l["skip"] = true;
        l["botoesVisiveis"] = {"SKIP"};
      } else {
        l["okay"] = true;
        l["ganhou"] = ganhou;
        l["perdeu"] = perdeu;
        l["botoesVisiveis"] = {"Okay"};
        // After an Okay with `carrega_apos_okay` set, the whole reading is replaced by the path
        // and "carregando" alone, with no buttons; the stuck-after-Okay message then reports them
        // as null.
        if (okays > 0 && carrega_apos_okay) l = {{"caminho", c}, {"carregando", true}};
      }
    }
    // Runs last, so a test can change or entirely replace any reading.
    if (ajustar) ajustar(l);
    return l;
  }

  // Plays the game's side of each action: true when something was clicked, false when the element
  // the action needs is missing. A non-null answer from `antes_de_agir` is returned without
  // acting.
  Json agir(const Chamada& c) {
    if (antes_de_agir) {
      if (Json r = antes_de_agir(c); !r.is_null()) return r;
    }
    const std::string tela = caminho();
    if (c.tipo() == "abrir-survival") {
      // The free entry works only from the lobby, with the entry enabled and free; otherwise the
      // click finds nothing.
      if (tela != "/game/duel" || !entrada_habilitada || !gratuita) return false;
      ++entradas;
      ir("/game/duel/survival");
      return true;
    }
    if (c.tipo() == "atacar-survival") {
      if (resposta_ataque) return *resposta_ataque;
      // The attack must repeat the screen's own cost and button label. A step that sent a cost or
      // label other than what the reading showed gets false.
      if (sem_barras(tela) != "/game/duel/survival" || !com_ataque || c.valor()["energia"] != custo ||
          c.valor()["botao"] != botao)
        return false;
      ++ataques;
      // Each accepted attack starts a fresh fight with `skips` Skips to go.
      restantes = skips;
      if (ataque_abre_luta) ir(LUTA);
      return true;
    }
    // Skip and Okay work only on the exact fight path, and only in order: Skip while Skips remain,
    // Okay once none are left.
    if (c.tipo() == "survival-resultado" && tela == "/game/duel/survival/fight") {
      if (c.valor() == "Skip" && restantes > 0) {
        --restantes;
        pulos.push_back(m.amb.relogio.agora_ms());
        return true;
      }
      if (c.valor() == "Okay" && restantes == 0) {
        ++okays;
        // With `okay_sai` false the fight page stays after Okay, which is what the
        // stuck-after-Okay tests rely on.
        if (okay_sai) ir(apos_okay);
        return true;
      }
    }
    // A "modal" action, such as closing a notice, always succeeds; any other unrecognized action
    // finds nothing.
    return c.tipo() == "modal";
  }

  static std::string sem_barras(std::string c) {
    while (c.ends_with('/')) c.pop_back();
    return c;
  }
};

// Copies the progress out under the lock from `travar`, so checks made afterwards do not hold it.
Progresso progresso(const MotorEmTeste& m) { return m.aba->dados.travar()->progresso; }
// Applies `f` to the live progress while holding the same lock.
void mudar(MotorEmTeste& m, const std::function<void(Progresso&)>& f) { f(m.aba->dados.travar()->progresso); }

// Survival on and missions off, so the step runs on its own.
Opcoes opcoes_survival() {
  Opcoes o;
  o.survival = true;
  o.missoes = false;
  return o;
}

// An empty string stands for success.
std::string erro_de(const Resultado<void>& r) { return r ? "" : r.error().mensagem(); }

// Each action as its type plus its value's JSON, for example "abrir-survival null".
Nomes acoes(const MotorEmTeste& m) {
  Nomes lista;
  for (const auto& c : m.jogo.acoes()) lista.push_back(c.tipo() + " " + c.valor().dump());
  return lista;
}

// `valor` was set to a moment of the call plus `atraso`.
::testing::AssertionResult agendado(std::uint64_t valor, std::uint64_t antes, std::uint64_t depois, std::uint64_t atraso) {
  // The step reads the clock between `antes` and `depois`, so the value must lie in that span
  // shifted by `atraso`. For example, with 1000, 1500 and 60000 it accepts 61000 through 61500.
  if (valor >= antes + atraso && valor <= depois + atraso) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << valor << " fora de [" << antes << "+" << atraso << ", " << depois << "+"
                                       << atraso << "]";
}

TEST(ExecutarSurvival, RodadaGratuitaDoLobbyFicaNaTelaDoSurvival) {
  MotorEmTeste m;
  PaginaSurvival pagina(m);
  // Existing spending shows that the round's cost is added to it: 10.5 + 3 = 13.5.
  mudar(m, [](Progresso& p) { p.energiaGasta = 10.5; });
  const auto antes = m.amb.relogio.agora_ms();
  ASSERT_EQ(erro_de(executar_survival(*m.aba, opcoes_survival())), "");

  EXPECT_EQ(m.mensagens(), (Nomes{LOBBY, CONFERINDO_ATAQUE, INICIANDO_3, ANIMACAO, SEGUE}));
  EXPECT_EQ(acoes(m), (Nomes{"abrir-survival null", R"(atacar-survival {"botao":"Attack","energia":3,"habilitado":true})",
                             R"(survival-resultado "Skip")", R"(survival-resultado "Skip")", R"(survival-resultado "Skip")",
                             R"(survival-resultado "Okay")"}));
  const Progresso p = progresso(m);
  EXPECT_EQ(p.energiaGasta, 13.5);
  EXPECT_EQ(p.survivalsRealizados, 1u);
  EXPECT_EQ(p.vitoriasSurvival, 1u);
  EXPECT_FALSE(p.survivalPendente);
  EXPECT_TRUE(agendado(p.proximoSurvival, antes, m.amb.relogio.agora_ms(), 0));  // the next round at once
  // A win that Okay brings back to the Survival screen keeps the sequence going: `survivalSegue`
  // is set and the next round is due at once.
  EXPECT_TRUE(m.aba->situacao.travar()->survivalSegue);
  EXPECT_EQ(pagina.caminho(), "/game/duel/survival");
  // Saved as it stands.
  auto salvo = carregar_preferencias(m.aba->pasta);
  ASSERT_TRUE(salvo);
  EXPECT_EQ(salvo->progresso, p);
}

// The round is booked on disk before the attack goes out.
TEST(ExecutarSurvival, GastoSalvoAntesDoAtaque) {
  MotorEmTeste m;
  PaginaSurvival pagina(m);
  std::optional<Progresso> no_disco;
  pagina.antes_de_agir = [&](const Chamada& c) {
    // Takes the disk copy at the moment the attack arrives, then returns null so the model goes on
    // to act as usual.
    if (c.tipo() == "atacar-survival") no_disco = carregar_preferencias(m.aba->pasta)->progresso;
    return Json();
  };
  ASSERT_EQ(erro_de(executar_survival(*m.aba, opcoes_survival())), "");
  ASSERT_TRUE(no_disco);
  // Before the attack is sent, the cost is already spent and the attempt is marked pending, while
  // the round count is still 0.
  EXPECT_EQ(no_disco->energiaGasta, 3);
  EXPECT_TRUE(no_disco->survivalPendente);
  EXPECT_EQ(no_disco->survivalsRealizados, 0u);
}

// The cases simulate an attempt left pending by an earlier run. If the tab is still on the fight,
// the step follows that fight without attacking or booking energy again. On any other screen it
// only clears the pending mark and retries in 60 s. A trailing slash on the fight path counts as
// another screen.
TEST(ExecutarSurvival, TentativaPendente) {
  struct Caso {
    const char* nome;
    std::string endereco;
    int rodadas;
    std::string mensagem;  // the last one
  } casos[] = {
      {"luta na tela: segue a rodada sem reservar de novo", LUTA, 1, SEGUE},
      {"outra tela: liberada sem contar nem sair",
       "/game/duel/survival",
       0,
       "Survival: a luta anterior não está mais na tela (o app fechou no meio?). Sigo sem contar vitória nem derrota."},
      {"a luta com barra final não é a luta", "/game/duel/survival/fight/", 0,
       "Survival: a luta anterior não está mais na tela (o app fechou no meio?). Sigo sem contar vitória nem derrota."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaSurvival pagina(m, c.endereco);
    // Three Skips remain, so the fight page shows Skip if the step follows it.
    pagina.restantes = 3;
    mudar(m, [](Progresso& p) {
      p.energiaGasta = 3;
      p.survivalPendente = true;
    });
    m.aba->situacao.travar()->survivalAtivo = true;
    const auto antes = m.amb.relogio.agora_ms();
    ASSERT_EQ(erro_de(executar_survival(*m.aba, opcoes_survival())), "");
    const Progresso p = progresso(m);
    EXPECT_EQ(p.energiaGasta, 3);
    EXPECT_EQ(p.survivalsRealizados, static_cast<std::uint64_t>(c.rodadas));
    EXPECT_FALSE(p.survivalPendente);
    EXPECT_EQ(pagina.ataques, 0);
    EXPECT_EQ(m.mensagens().back(), c.mensagem);
    auto salvo = carregar_preferencias(m.aba->pasta);
    ASSERT_TRUE(salvo);
    EXPECT_EQ(salvo->progresso, p);
    if (c.rodadas == 0) {
      EXPECT_EQ(p.proximoSurvival, antes + 60000);
      // The decision comes from the current address alone: the step neither reads the page nor
      // navigates.
      EXPECT_TRUE(m.jogo.historico().empty());  // no page read, no navigation
    }
    EXPECT_TRUE(m.aba->situacao.travar()->survivalAtivo);
  }
}

// Cost, budget and energy on the Survival screen, entered from the lobby.
TEST(ExecutarSurvival, CustoOrcamentoEEnergia) {
  // Case rules: spent plus cost must not exceed the daily limit (97 + 3 fits 100; 97.01 + 3 does
  // not), and a limit of 0 means no limit. The cost must be 3 or 5; 3.0 counts as 3, while "3" or
  // 4 fail before any attack. Energy must reach the reserve plus the cost ("5" passes with reserve
  // 2 and cost 3; "4" waits), and a disabled button also waits.
  struct Caso {
    const char* nome;
    double limite;
    double gasta;
    Json custo;
    std::string energia;
    double reserva;
    bool habilitado;
    std::string erro;        // the step's error, empty for none
    int ataques;
    double gasta_final;
    std::string mensagem;    // the last message
  } casos[] = {
      {"97 de 100 cabe 3", 100, 97, 3, "100", 0, true, "", 1, 100, SEGUE},
      {"97,01 de 100 não cabe 3", 100, 97.01, 3, "100", 0, true, "", 0, 97.01, FORA_DO_ORCAMENTO},
      {"limite 0: sem orçamento", 0, 5000, 5, "100", 0, true, "", 1, 5005,
       SEGUE},
      {"custo 3.0 vale 3", 100, 0, 3.0, "100", 0, true, "", 1, 3, SEGUE},
      {"custo em texto", 100, 0, "3", "100", 0, true, "Custo de energia do Survival não reconhecido.", 0, 0,
       CONFERINDO_ATAQUE},
      {"custo 4", 100, 0, 4, "100", 0, true,
       "Custo de Survival diferente de 3 ou 5 de energia. Nenhuma luta foi iniciada.", 0, 0, CONFERINDO_ATAQUE},
      {"energia igual a reserva + custo", 100, 0, 3, "5", 2, true, "", 1, 3, SEGUE},
      {"energia um abaixo", 100, 0, 3, "4", 2, true, "", 0, 0, AGUARDA_ENERGIA},
      {"botão desativado", 100, 0, 3, "100", 0, false, "", 0, 0, AGUARDA_ENERGIA},
      {"energia ilegível", 100, 0, 3, "?", 0, true, "Número inválido", 0, 0, CONFERINDO_ATAQUE},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaSurvival pagina(m);
    pagina.custo = c.custo;
    pagina.energia = c.energia;
    pagina.ataque_habilitado = c.habilitado;
    mudar(m, [&](Progresso& p) { p.energiaGasta = c.gasta; });
    {
      auto s = m.aba->situacao.travar();
      s->survivalAtivo = true;
      // A reserve is set only for cases that give a nonzero one.
      if (c.reserva) s->reservaEnergia = c.reserva;
    }
    Opcoes o = opcoes_survival();
    o.limiteEnergia = c.limite;
    const auto antes = m.amb.relogio.agora_ms();
    EXPECT_EQ(erro_de(executar_survival(*m.aba, o)), c.erro);
    EXPECT_EQ(pagina.ataques, c.ataques);
    const Progresso p = progresso(m);
    EXPECT_EQ(p.energiaGasta, c.gasta_final);
    EXPECT_FALSE(p.survivalPendente);
    EXPECT_EQ(m.mensagens().back(), c.mensagem);
    const bool fora = c.mensagem == FORA_DO_ORCAMENTO;
    {
      auto s = m.aba->situacao.travar();
      // Only the out-of-budget case pauses Survival instead of leaving it active.
      EXPECT_EQ(s->survivalAtivo, !fora);
      EXPECT_EQ(s->survivalPausado, fora);
    }
    // Both the budget pause and the wait for energy send the tab home.
    if (fora || c.mensagem == AGUARDA_ENERGIA) {
      EXPECT_EQ(pagina.caminho(), "/game/godfather");
    }
    if (c.mensagem == AGUARDA_ENERGIA) {
      EXPECT_TRUE(agendado(p.proximoSurvival, antes, m.amb.relogio.agora_ms(), 60000));
    }
    // An out-of-budget pause or an error leaves no next time scheduled (0).
    if (fora || !c.erro.empty()) {
      EXPECT_EQ(p.proximoSurvival, 0u);
    }
  }
}

// The way in: a priced or unavailable entry, a screen without an attack, an open screen.
TEST(ExecutarSurvival, EntradaEReagendamento) {
  // Covers a priced countdown, a disabled entry, a screen with no attack, and a screen already
  // open. An open screen with an attack fights without entering through the lobby, even when the
  // lobby entry has a price. An open screen with no attack goes to the priced lobby and waits out
  // its countdown: "02:00" gives 120 s + 3 s = 123000 ms.
  struct Caso {
    const char* nome;
    std::string inicio;
    bool habilitada, gratuita;
    std::string cotacao;
    bool com_ataque;
    std::uint64_t atraso;  // 0: a round is played
    int entradas;
    Nomes mensagens;
  } casos[] = {
      {"contagem 1:57", "/game/godfather", true, false, "625 Free of charge in: 1:57", true, 120000, 0,
       {LOBBY, AGUARDA_GRATUITA}},
      {"contagem com horas", "/game/godfather", true, false, "Free of charge in: 1:00:00", true, 3603000, 0,
       {LOBBY, AGUARDA_GRATUITA}},
      {"preço sem contagem", "/game/godfather", true, false, "625", true, 63000, 0, {LOBBY, AGUARDA_GRATUITA}},
      {"entrada desativada", "/game/godfather", false, true, "", true, 60000, 0,
       {LOBBY, "Survival indisponível. Vou verificar novamente em um minuto."}},
      {"tela sem ataque",
       "/game/godfather",
       true,
       true,
       "",
       false,
       60000,
       1,
       {LOBBY, CONFERINDO_ATAQUE,
        "Survival aberto sem botão de ataque com custo visível (botões: Overview, <b>Back</b>). Nenhuma energia foi "
        "gasta; nova verificação em um minuto."}},
      {"tela aberta ataca sem passar no lobby pago", "/game/duel/survival/", true, false, "625", true, 0, 0,
       {"Survival: conferindo a tela já aberta.", INICIANDO_3, ANIMACAO, SEGUE}},
      {"tela aberta sem ataque volta ao lobby pago", "/game/duel/survival", true, false, "625 Free of charge in: 02:00",
       false, 123000, 0, {"Survival: conferindo a tela já aberta.", LOBBY, AGUARDA_GRATUITA}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaSurvival pagina(m, c.inicio);
    pagina.entrada_habilitada = c.habilitada;
    pagina.gratuita = c.gratuita;
    pagina.cotacao = c.cotacao;
    pagina.com_ataque = c.com_ataque;
    const auto antes = m.amb.relogio.agora_ms();
    ASSERT_EQ(erro_de(executar_survival(*m.aba, opcoes_survival())), "");
    EXPECT_EQ(m.mensagens(), c.mensagens);
    EXPECT_EQ(pagina.entradas, c.entradas);
    const Progresso p = progresso(m);
    if (c.atraso == 0) {
      EXPECT_EQ(p.survivalsRealizados, 1u);
      // A round started from the open screen never loads the lobby: no history entry ends in
      // "/game/duel".
      for (const auto& h : m.jogo.historico()) EXPECT_FALSE(h.ends_with("/game/duel")) << h;
    } else {
      EXPECT_EQ(pagina.ataques, 0);
      EXPECT_EQ(p.energiaGasta, 0);
      EXPECT_TRUE(agendado(p.proximoSurvival, antes, m.amb.relogio.agora_ms(), c.atraso));
      // Every case that only reschedules ends with the tab back home and nothing spent.
      EXPECT_EQ(pagina.caminho(), "/game/godfather");
    }
  }
}

TEST(ExecutarSurvival, EsperasDaEntradaEDaTela) {
  // An entry disabled for 15 s times out; a screen already open gets 5 s before the lobby. The
  // verification mode keeps both limits and only polls every 80 ms.
  struct Caso {
    bool verificacao;
    std::uint64_t tela, lobby;  // from the first to the last reading, polled every 250 / 80 ms
  } casos[] = {{false, 4750, 14750}, {true, 4960, 14960}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.verificacao);
    MotorEmTeste m(c.verificacao);
    PaginaSurvival pagina(m, "/game/duel/survival");
    pagina.com_ataque = false;
    pagina.entrada_habilitada = false;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> leituras;
    pagina.ajustar = [&](Json& l) {
      // Records the first and last time each path was read; `try_emplace` keeps the first, and the
      // next line moves the last.
      auto [it, novo] = leituras.try_emplace(l["caminho"], m.amb.relogio.agora_ms(), m.amb.relogio.agora_ms());
      it->second.second = m.amb.relogio.agora_ms();
    };
    ASSERT_EQ(erro_de(executar_survival(*m.aba, opcoes_survival())), "");
    auto duracao = [&](const std::string& caminho) { return leituras[caminho].second - leituras[caminho].first; };
    // The last reading before each limit falls on a multiple of the polling interval. For the 5 s
    // screen limit that is 19 × 250 = 4750 or 62 × 80 = 4960. For the 15 s lobby limit it is 59 ×
    // 250 = 14750 or 187 × 80 = 14960.
    EXPECT_EQ(duracao("/game/duel/survival"), c.tela);
    EXPECT_EQ(duracao("/game/duel"), c.lobby);
    EXPECT_EQ(m.mensagens().back(), "Survival indisponível. Vou verificar novamente em um minuto.");
  }
}

TEST(ExecutarSurvival, AtaqueNaoEnviadoRecusadoOuSemLuta) {
  // An unsent attack gives back exactly the 3 that was booked, leaving 10.07, and clears the
  // pending mark. A refused attack, or one that opens no fight, keeps the 3 spent and the attempt
  // pending. All three cases retry in 60 s and save that state.
  struct Caso {
    const char* nome;
    std::optional<Json> resposta;
    bool abre_luta;
    std::string erro;
    double gasta;
    bool pendente;
  } casos[] = {
      // The refund takes back what was booked, to the hundredth.
      {"não enviado", Json("interrompida"), true, "retomar-nao-enviada", 10.07, false},
      {"recusado pela página", Json(false), true, "Controle indisponível: atacar-survival. Confira a tela do jogo.",
       13.07, true},
      {"a luta não abriu", std::nullopt, false,
       "O jogo não confirmou a etapa em 15 s. Tela: /game/duel/survival; entrada Survival: false; custo Survival: 3; "
       "candidato: false; comparação: false; Skip: false; Okay: false.",
       13.07, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaSurvival pagina(m);
    // nullopt with `abre_luta` false means the attack is accepted but the fight never opens, which
    // ends in the 15 s timeout error.
    pagina.resposta_ataque = c.resposta;
    pagina.ataque_abre_luta = c.abre_luta;
    mudar(m, [](Progresso& p) { p.energiaGasta = 10.07; });
    const auto antes = m.amb.relogio.agora_ms();
    EXPECT_EQ(erro_de(executar_survival(*m.aba, opcoes_survival())), c.erro);
    const Progresso p = progresso(m);
    EXPECT_EQ(p.energiaGasta, c.gasta);
    EXPECT_EQ(p.survivalPendente, c.pendente);
    EXPECT_EQ(p.survivalsRealizados, 0u);
    EXPECT_TRUE(agendado(p.proximoSurvival, antes, m.amb.relogio.agora_ms(), 60000));
    auto salvo = carregar_preferencias(m.aba->pasta);
    ASSERT_TRUE(salvo);
    EXPECT_EQ(salvo->progresso, p);
  }
}

TEST(ExecutarSurvival, DevolucaoNuncaAbaixoDeZero) {
  // The day turned (or the counters were zeroed) between the booking and the failed send.
  MotorEmTeste m;
  PaginaSurvival pagina(m);
  pagina.resposta_ataque = Json("interrompida");
  pagina.antes_de_agir = [&](const Chamada& c) {
    // Drops the spend to 1 after the 3 was booked, so the refund would go below zero.
    if (c.tipo() == "atacar-survival") mudar(m, [](Progresso& p) { p.energiaGasta = 1; });
    return Json();
  };
  EXPECT_EQ(erro_de(executar_survival(*m.aba, opcoes_survival())), "retomar-nao-enviada");
  // The refund of 3 from 1 stops at 0.
  EXPECT_EQ(progresso(m).energiaGasta, 0);
}

TEST(TetoFalhasSurvival, ConferenciaPorTipoETentativa) {
  // The test support's default instant, assumed to be the motor's clock at start, which the cases
  // below use as "now".
  constexpr std::uint64_t AGORA = teste::INSTANTE_PADRAO;
  // Rules shown by the cases. A ceiling of 0 means none. "consecutivas" compares the losses in a
  // row and "acumuladas" the total; any other spelling, such as "Acumuladas", falls back to the
  // losses in a row. Without retry, reaching the ceiling pauses Survival. With retry, the step
  // waits until 1 h 30 s from now and schedules the next round for then. Before that time it stays
  // silent; from that time on it zeroes the failures. Defeats and the page are never touched.
  struct Caso {
    const char* nome;
    std::uint32_t teto;
    const char* tipo;
    bool retomar;
    std::uint64_t falhas, seguidas, retomarEm;
    bool contido;
    std::string mensagem;  // empty: none
    std::uint64_t falhas_depois, retomarEm_depois, proximo_depois;
    bool ativo_depois;
  } casos[] = {
      {"sem teto", 0, "consecutivas", false, 1000, 1000, 0, false, "", 1000, 0, 7, true},
      {"duas seguidas de três", 3, "consecutivas", false, 2, 2, 0, false, "", 2, 0, 7, true},
      {"três seguidas sem nova tentativa", 3, "consecutivas", false, 3, 3, 0, true,
       "Survival pausado: 3/3 derrotas consecutivas. Zere as falhas ou aumente o teto para retomar. Missões e duelos "
       "continuam.",
       3, 0, 7, false},
      {"acumuladas com vitória no meio", 3, "acumuladas", false, 3, 1, 0, true,
       "Survival pausado: 3/3 derrotas acumuladas. Zere as falhas ou aumente o teto para retomar. Missões e duelos "
       "continuam.",
       3, 0, 7, false},
      {"outro tipo conta as seguidas", 3, "Acumuladas", false, 5, 1, 0, false, "", 5, 0, 7, true},
      {"com nova tentativa: espera o reset", 3, "consecutivas", true, 3, 3, 0, true,
       "Survival em espera: 3/3 derrotas consecutivas. Tento de novo quando o Survival resetar, em cerca de 1 hora. "
       "Os outros modos continuam.",
       3, AGORA + 3630000, AGORA + 3630000, true},
      {"ainda esperando: em silêncio", 3, "consecutivas", true, 3, 3, AGORA + 1, true, "", 3, AGORA + 1, AGORA + 1,
       true},
      {"o reset chegou", 3, "consecutivas", true, 4, 3, AGORA, false, "Survival resetou: falhas zeradas, tentando de novo.",
       0, 0, 7, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    mudar(m, [&](Progresso& p) {
      p.falhasSurvival = c.falhas;
      p.falhasSurvivalConsecutivas = c.seguidas;
      p.survivalRetomarEm = c.retomarEm;
      p.derrotasSurvival = 9;
      p.proximoSurvival = 7;
    });
    m.aba->situacao.travar()->survivalAtivo = true;
    Opcoes o = opcoes_survival();
    o.maxFalhasSurvival = c.teto;
    o.tipoFalhasSurvival = c.tipo;
    o.retomarSurvival = c.retomar;
    auto r = conferir_teto_falhas_survival(*m.aba, o);
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_EQ(*r, c.contido);
    EXPECT_EQ(m.mensagens(), c.mensagem.empty() ? Nomes{} : Nomes{c.mensagem});
    const Progresso p = progresso(m);
    EXPECT_EQ(p.falhasSurvival, c.falhas_depois);
    EXPECT_EQ(p.survivalRetomarEm, c.retomarEm_depois);
    EXPECT_EQ(p.proximoSurvival, c.proximo_depois);
    EXPECT_EQ(p.derrotasSurvival, 9u);
    EXPECT_EQ(m.aba->situacao.travar()->survivalAtivo, c.ativo_depois);
    EXPECT_TRUE(m.jogo.historico().empty());
    auto salvo = carregar_preferencias(m.aba->pasta);
    ASSERT_TRUE(salvo);
    // Only the retry cases are checked against the disk.
    if (c.retomar) {
      EXPECT_EQ(salvo->progresso, p);
    }
  }
}

// A step held by the ceiling succeeds without reading the page, navigating or logging.
TEST(TetoFalhasSurvival, PassoContidoNaoTocaAPagina) {
  MotorEmTeste m;
  mudar(m, [&m](Progresso& p) {
    p.falhasSurvivalConsecutivas = 3;
    p.survivalRetomarEm = m.amb.relogio.agora_ms() + 1000;
  });
  Opcoes o = opcoes_survival();
  o.retomarSurvival = true;
  ASSERT_EQ(erro_de(executar_survival(*m.aba, o)), "");
  EXPECT_TRUE(m.jogo.historico().empty());
  EXPECT_TRUE(m.mensagens().empty());
}

TEST(TetoFalhasSurvival, DerrotaVitoriaDerrotaAcumuladas) {
  // A win between losses zeroes the losses in a row, not the total: the second loss reaches a
  // ceiling of 2 accumulated, after its loss line, and the tab goes home.
  MotorEmTeste m;
  PaginaSurvival pagina(m);
  Opcoes o = opcoes_survival();
  o.maxFalhasSurvival = 2;
  o.tipoFalhasSurvival = "acumuladas";
  o.retomarSurvival = true;
  for (bool perdeu : {true, false, true}) {
    pagina.perdeu = perdeu;
    pagina.ganhou = !perdeu;
    pagina.ir("/game/godfather");
    // Each pass starts at home with no next time scheduled, so each of the three calls plays a
    // round.
    mudar(m, [](Progresso& p) { p.proximoSurvival = 0; });
    ASSERT_EQ(erro_de(executar_survival(*m.aba, o)), "");
  }
  const Progresso p = progresso(m);
  EXPECT_EQ(p.survivalsRealizados, 3u);
  EXPECT_EQ(p.vitoriasSurvival, 1u);
  EXPECT_EQ(p.derrotasSurvival, 2u);
  EXPECT_EQ(p.falhasSurvival, 2u);
  EXPECT_EQ(p.falhasSurvivalConsecutivas, 1u);
  const Nomes msgs = m.mensagens();
  ASSERT_GE(msgs.size(), 2u);
  EXPECT_EQ(msgs[msgs.size() - 2], DERROTA);
  EXPECT_EQ(msgs.back(),
            "Survival em espera: 2/2 derrotas acumuladas. Tento de novo quando o Survival resetar, em cerca de 1 hora. "
            "Os outros modos continuam.");
  EXPECT_EQ(pagina.caminho(), "/game/godfather");
  // The next round is scheduled for the reset time itself.
  EXPECT_EQ(p.proximoSurvival, p.survivalRetomarEm);
}

TEST(LutaSurvival, ResultadoContadoESequencia) {
  // Winning takes precedence when Won and Lost both show. After a win the sequence goes on only if
  // Okay returns to the Survival screen, with or without a trailing slash. A win that lands
  // elsewhere ends the sequence at home, and a loss goes home with a retry 60 s later. Losses in a
  // row go from 1 to 0 on a win and to 2 on a loss.
  struct Caso {
    const char* nome;
    bool ganhou, perdeu;
    std::string apos_okay;
    std::string mensagem;
    bool segue;
    std::string caminho_final;
    std::uint64_t atraso;
  } casos[] = {
      {"vitória e de volta ao Survival", true, false, "/game/duel/survival", SEGUE, true, "/game/duel/survival", 0},
      {"Won e Lost juntos contam vitória", true, true, "/game/duel/survival", SEGUE, true, "/game/duel/survival", 0},
      {"barra final segue a sequência", true, false, "/game/duel/survival/", SEGUE, true, "/game/duel/survival/", 0},
      {"vitória em outra tela", true, false, "/game/duel", CONCLUIDA, false, "/game/godfather", 0},
      {"derrota vai para casa", false, true, "/game/duel/survival", DERROTA, false, "/game/godfather", 60000},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaSurvival pagina(m, LUTA);
    pagina.restantes = 1;
    pagina.ganhou = c.ganhou;
    pagina.perdeu = c.perdeu;
    pagina.apos_okay = c.apos_okay;
    mudar(m, [](Progresso& p) {
      p.survivalPendente = true;
      p.falhasSurvivalConsecutivas = 1;
    });
    // Starts `survivalSegue` opposite to the expected value, so the test sees the step write it.
    m.aba->situacao.travar()->survivalSegue = !c.segue;
    ASSERT_EQ(erro_de(acompanhar_luta_survival(*m.aba, opcoes_survival())), "");
    const std::uint64_t fim = m.amb.relogio.agora_ms();
    EXPECT_EQ(m.mensagens(), (Nomes{ANIMACAO, c.mensagem}));
    const Progresso p = progresso(m);
    EXPECT_EQ(p.survivalsRealizados, 1u);
    EXPECT_EQ(p.vitoriasSurvival, c.ganhou ? 1u : 0u);
    EXPECT_EQ(p.derrotasSurvival, c.ganhou ? 0u : 1u);
    EXPECT_EQ(p.falhasSurvivalConsecutivas, c.ganhou ? 0u : 2u);
    EXPECT_FALSE(p.survivalPendente);
    EXPECT_EQ(m.aba->situacao.travar()->survivalSegue, c.segue);
    EXPECT_EQ(pagina.caminho(), c.caminho_final);
    EXPECT_LE(p.proximoSurvival, fim + c.atraso);
    // Together with the check above, this places the next time within 2 s before the end plus the
    // delay.
    EXPECT_GE(p.proximoSurvival + 2000, fim + c.atraso);  // set just before leaving
  }
}

TEST(LutaSurvival, CincoMinutosMinimizadaSemPrazoNemSkip) {
  MotorEmTeste m;
  PaginaSurvival pagina(m, LUTA);
  pagina.restantes = 3;
  {
    auto s = m.aba->situacao.travar();
    s->quadros = 1;
    // A frame counter that has not changed for 5 s marks the window as minimized before the fight
    // begins.
    s->quadrosMudaramEm = m.amb.relogio.agora_ms() - 5000;
  }
  const std::uint64_t volta = m.amb.relogio.agora_ms() + 300000;
  pagina.ajustar = [&](Json& l) {
    const std::uint64_t agora = m.amb.relogio.agora_ms();
    // After five minutes the counter takes the current time, so it changes on every reading. The
    // Skips only start once it moves, and the still counter imposes no deadline on the fight.
    l["quadros"] = agora < volta ? 1 : agora;  // the frame counter stands still for five minutes
  };
  ASSERT_EQ(erro_de(acompanhar_luta_survival(*m.aba, opcoes_survival())), "");
  EXPECT_EQ(m.mensagens(), (Nomes{ANIMACAO, MINIMIZADA, SEGUE}));
  ASSERT_EQ(pagina.pulos.size(), 3u);
  EXPECT_GE(pagina.pulos.front(), volta);
}

// With no Okay ever shown, the fight fails a little after 120 s and keeps the attempt pending. It
// polls every 150 ms, or every 80 ms in verification mode, with the same deadline.
TEST(LutaSurvival, SemResultadoEm120s) {
  for (bool verificacao : {false, true}) {
    SCOPED_TRACE(verificacao ? "verificação: pausas de 80 ms, mesmo prazo" : "normal");
    MotorEmTeste m(verificacao);
    PaginaSurvival pagina(m, LUTA);
    pagina.ajustar = [](Json& l) { l.erase("okay"); };  // never a result
    mudar(m, [](Progresso& p) { p.survivalPendente = true; });
    const auto antes = m.amb.relogio.agora_ms();
    EXPECT_EQ(erro_de(acompanhar_luta_survival(*m.aba, opcoes_survival())),
              "O jogo não confirmou a etapa em 120 s: a rodada de Survival não mostrou o resultado.");
    EXPECT_GT(m.amb.relogio.agora_ms() - antes, 120000u);
    EXPECT_LT(m.amb.relogio.agora_ms() - antes, 121000u);
    EXPECT_TRUE(progresso(m).survivalPendente);
    for (auto espera : m.tempo.esperas()) EXPECT_EQ(espera, verificacao ? 80ms : 150ms);
  }
}

TEST(LutaSurvival, SkipRecusadoEAvisoDepoisDoOkay) {
  MotorEmTeste m;
  PaginaSurvival pagina(m, LUTA);
  pagina.restantes = 2;
  int recusas = 1;
  pagina.antes_de_agir = [&](const Chamada& c) {
    // The first Skip is refused and sent again, so two Skips take three Skip actions.
    if (c.valor() == "Skip" && recusas-- > 0) return Json(false);  // the first Skip found no button
    return Json();
  };
  // After Okay, a notice covers the fight page once; then the Survival screen shows.
  pagina.okay_sai = false;
  bool avisou = false;
  pagina.ajustar = [&](Json& l) {
    // Only readings of the fight page taken after the first Okay are changed. The first adds a
    // notice with an Okay button; the next moves to the Survival screen and returns that screen's
    // fresh reading.
    if (pagina.okays == 0 || l["caminho"] != "/game/duel/survival/fight") return;
    if (!avisou) {
      avisou = true;
      l["aviso"] = {{"texto", "Survival - Congratulations!"}, {"botoes", {"Okay"}}, {"temCampos", false}};
      return;
    }
    pagina.ir("/game/duel/survival");
    l = pagina.ler();
  };
  ASSERT_EQ(erro_de(acompanhar_luta_survival(*m.aba, opcoes_survival())), "");
  EXPECT_EQ(pagina.pulos.size(), 2u);
  EXPECT_EQ(m.mensagens(), (Nomes{ANIMACAO, "Fechando notificação: Okay (Survival - Congratulations!).", SEGUE}));
  EXPECT_EQ(acoes(m), (Nomes{R"(survival-resultado "Skip")", R"(survival-resultado "Skip")",
                             R"(survival-resultado "Skip")", R"(survival-resultado "Okay")", R"(modal "Okay")"}));
}

TEST(LutaSurvival, PresaDepoisDoOkay) {
  // When the fight does not leave after Okay, the step records the result and clears the pending
  // mark. It ends the sequence, reloads once, waits 1500 ms last, and schedules a retry 10 minutes
  // from before that wait. The buttons appear as JSON: `["Okay"]` when the page stays, or null
  // when it only shows loading.
  struct Caso {
    const char* nome;
    bool perdeu;
    bool carregando;
    std::string botoes;
  } casos[] = {
      {"a luta fica na tela", false, false, R"(["Okay"])"},
      {"o jogo fica carregando", true, true, "null"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaSurvival pagina(m, LUTA);
    pagina.okay_sai = false;
    pagina.carrega_apos_okay = c.carregando;
    pagina.perdeu = c.perdeu;
    pagina.ganhou = !c.perdeu;
    mudar(m, [](Progresso& p) { p.survivalPendente = true; });
    m.aba->situacao.travar()->survivalSegue = true;
    ASSERT_EQ(erro_de(acompanhar_luta_survival(*m.aba, opcoes_survival())), "");
    const std::uint64_t fim = m.amb.relogio.agora_ms();
    EXPECT_EQ(m.mensagens().back(), "Survival: o jogo não saiu da luta depois do Okay (" +
                                        std::string(c.perdeu ? "derrota" : "vitória") +
                                        "). Resultado registrado; nova tentativa em 10 minutos. Botões na tela: " +
                                        c.botoes);
    const Progresso p = progresso(m);
    EXPECT_EQ(p.survivalsRealizados, 1u);
    EXPECT_EQ(p.derrotasSurvival, c.perdeu ? 1u : 0u);
    EXPECT_FALSE(p.survivalPendente);
    EXPECT_EQ(p.proximoSurvival, fim - 1500 + 600000);
    EXPECT_FALSE(m.aba->situacao.travar()->survivalSegue);
    EXPECT_EQ(m.jogo.recargas(), 1);
    EXPECT_EQ(m.tempo.esperas().back(), 1500ms);
    auto salvo = carregar_preferencias(m.aba->pasta);
    ASSERT_TRUE(salvo);
    EXPECT_EQ(salvo->progresso, p);
    // Okay again at most every 3 s while the page shows it.
    EXPECT_GE(pagina.okays, c.carregando ? 1 : 5);
    EXPECT_LE(pagina.okays, 8);
  }
}

TEST(LutaSurvival, ContadoresNoMaximoNaoDaoVolta) {
  for (bool perdeu : {false, true}) {
    MotorEmTeste m;
    PaginaSurvival pagina(m, LUTA);
    pagina.perdeu = perdeu;
    pagina.ganhou = !perdeu;
    mudar(m, [](Progresso& p) {
      // Every counter starts at the maximum: the result must leave the counters at the maximum,
      // and a win must zero the losses in a row.
      p.survivalsRealizados = p.vitoriasSurvival = p.derrotasSurvival = MAXIMO;
      p.falhasSurvival = p.falhasSurvivalConsecutivas = MAXIMO;
    });
    ASSERT_EQ(erro_de(acompanhar_luta_survival(*m.aba, opcoes_survival())), "");
    const Progresso p = progresso(m);
    EXPECT_EQ(p.survivalsRealizados, MAXIMO);
    EXPECT_EQ(p.vitoriasSurvival, MAXIMO);
    EXPECT_EQ(p.derrotasSurvival, MAXIMO);
    EXPECT_EQ(p.falhasSurvival, MAXIMO);
    EXPECT_EQ(p.falhasSurvivalConsecutivas, perdeu ? MAXIMO : 0);
  }
}

}  // namespace
}  // namespace velk
