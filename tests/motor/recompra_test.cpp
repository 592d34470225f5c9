// The energy re-buy on the drinks panel double with virtual time: each outcome with its clicks,
// messages and saved counters; the settling of an unconfirmed purchase by the game's counter;
// the undoing of a booking that certainly was not sent or that the game refused for gold.
#include "motor/recompra.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_missoes.hpp"
#include "motor/ciclo.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;

using teste::MotorEmTeste;
using teste::PaginaDeMissoes;
using Compra = teste::PaginaDeMissoes::Compra;
using Nomes = std::vector<std::string>;

// The log lines for a paid drink, the family's free drink and restored energy. Rows that leave the
// panel double untouched buy at this price and amount.
const char* const PAGO = "Comprando +20 de energia por 125 de ouro.";
const char* const FAMILIA = "Tomando o drink grátis da família: +20 de energia.";
const char* const REPOSTA = "Energia reposta. Comparando as ofertas novamente.";
// The clicks of a paid purchase: open the character, take the `cotacao` reading, press Drinks,
// close the panel.
const Nomes COMPRA_PAGA = {"personagem cookie", "cotacao", "botao Drinks", "botao Close"};

// Builds the hand-over line the missions log when they must wait. It fills
// TEXTO_MISSOES_AGUARDANDO with the reason and the local time ESPERA_ENERGIA_MISSOES_MS from now.
// fmt::runtime is needed because the format is not a compile-time literal.
std::string adiado(const MotorEmTeste& m, std::string_view motivo) {
  return fmt::format(fmt::runtime(TEXTO_MISSOES_AGUARDANDO), motivo, m.amb.relogio.hora_local(ESPERA_ENERGIA_MISSOES_MS));
}

// Re-buying switched on, with an account limit of `maximo` re-buys.
Opcoes com_recompra(std::uint32_t maximo = 1) {
  Opcoes o;
  o.recomprar = true;
  o.maxRecompras = maximo;
  return o;
}

// The three counters as saved to disk, compared as one value; operator<< lets a mismatch print
// them.
struct Salvo {
  std::uint32_t recompras;
  std::uint64_t ouroGasto;
  std::uint64_t proximaMissao;
  bool operator==(const Salvo&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Salvo& s) {
  return os << "{recompras " << s.recompras << ", ouroGasto " << s.ouroGasto << ", proximaMissao " << s.proximaMissao << "}";
}

// Reads the tab's saved preferences rather than memory, so a row passes only if the counters were
// written. 99 in each field marks an unreadable file and matches no expected value here.
Salvo salvo(const MotorEmTeste& m) {
  auto d = carregar_preferencias(m.aba->pasta);
  if (!d) return {99, 99, 99};
  return {d->progresso.recompras, d->progresso.ouroGasto, d->progresso.proximaMissao};
}

// Every row must succeed, because a refusal is a logged and saved hand-over, not an error. Rows
// with a reason expect the hand-over line appended and proximaMissao set ESPERA_ENERGIA_MISSOES_MS
// ahead. Rows that buy expect it at 0.
TEST(ReporEnergia, UmaLinhaPorDesfecho) {
  struct Caso {
    const char* nome;
    Opcoes opcoes;
    std::function<void(MotorEmTeste&, PaginaDeMissoes&)> preparar;
    Nomes cliques;
    Nomes mensagens;                // logged before a hand-over
    std::optional<std::string> motivo;  // the hand-over's reason
    std::uint32_t recompras = 0;
    std::uint64_t ouro = 0;
  };
  auto nada = [](MotorEmTeste&, PaginaDeMissoes&) {};
  auto recompras = [](std::uint32_t n) {
    return [n](MotorEmTeste& m, PaginaDeMissoes&) { m.aba->dados.travar()->progresso.recompras = n; };
  };
  // Gold is a double because the page may show fractions; the 99.5 row checks that the reason
  // keeps the decimal.
  auto ouro = [](double g) { return [g](MotorEmTeste& m, PaginaDeMissoes&) { m.aba->situacao.travar()->gold = g; }; };
  const char* const SEM_COMPRA = MOTIVO_SEM_COMPRA;
  // The first two refusals touch no page. Gold below 125 opens and closes without the price
  // reading, but gold that was never read does not block. At 10 of 10 the saved count is first
  // raised to the game's 10 and logged. Energy 15, price 150, a locked button or an unreadable
  // limit all close the panel with MOTIVO_SEM_COMPRA.
  const std::vector<Caso> casos = {
      {"recompra desligada", Opcoes{}, nada, {}, {}, "recompra desligada."},
      {"limite de recompras da conta", com_recompra(1), recompras(1), {}, {},
       "o limite diário de recompras acabou (renova às 21h).", 1},
      {"ouro lido abaixo do preço", com_recompra(), ouro(100), {"personagem cookie", "botao Close"}, {},
       "sem ouro para o drink (100 de 125)."},
      {"ouro fracionário", com_recompra(), ouro(99.5), {"personagem cookie", "botao Close"}, {},
       "sem ouro para o drink (99.5 de 125)."},
      {"ouro bastante", com_recompra(), ouro(125), COMPRA_PAGA, {PAGO, REPOSTA}, std::nullopt, 1, 125},
      {"ouro ainda não lido", com_recompra(), nada, COMPRA_PAGA, {PAGO, REPOSTA}, std::nullopt, 1, 125},
      {"drink da família sem preço, mesmo sem ouro", com_recompra(),
       [](MotorEmTeste& m, PaginaDeMissoes& p) {
         // A family drink makes the price irrelevant, so zero gold still buys and ouroGasto stays
         // 0.
         p.familia = 1;
         m.aba->situacao.travar()->gold = 0;
       },
       {"personagem cookie", "botao FREE FAMILY DRINK", "botao Close"}, {FAMILIA, REPOSTA}, std::nullopt, 1, 0},
      {"limite do jogo: 10 de 10", com_recompra(10),
       [](MotorEmTeste&, PaginaDeMissoes& p) { p.hoje = 10; },
       {"personagem cookie", "cotacao", "botao Close"}, {"Drinks hoje pelo jogo: 10 (o contador estava em 0)."},
       SEM_COMPRA, 10},
      {"drink de +15", com_recompra(), [](MotorEmTeste&, PaginaDeMissoes& p) { p.bebida_energia = 15; },
       {"personagem cookie", "cotacao", "botao Close"}, {}, SEM_COMPRA},
      {"preço de 150", com_recompra(), [](MotorEmTeste&, PaginaDeMissoes& p) { p.preco = 150; },
       {"personagem cookie", "cotacao", "botao Close"}, {}, SEM_COMPRA},
      {"botão travado", com_recompra(), [](MotorEmTeste&, PaginaDeMissoes& p) { p.habilitado = false; },
       {"personagem cookie", "cotacao", "botao Close"}, {}, SEM_COMPRA},
      {"limite do jogo ilegível", com_recompra(), [](MotorEmTeste&, PaginaDeMissoes& p) { p.maximo = nullptr; },
       {"personagem cookie", "cotacao", "botao Close"}, {}, SEM_COMPRA},
      {"drink da família com preço mostrado", com_recompra(),
       [](MotorEmTeste&, PaginaDeMissoes& p) {
         // A family drink that shows a price is not taken; the panel closes without any drink
         // being pressed.
         p.familia = 1;
         p.preco = 10;
         p.mostra_preco = true;
       },
       {"personagem cookie", "botao Close"}, {}, SEM_COMPRA},
      {"o jogo conta 2, a conta 1", com_recompra(5),
       [](MotorEmTeste& m, PaginaDeMissoes& p) {
         // The game's 2 replaces the saved 1 before buying, so the purchase brings it to 3, still
         // under the limit of 5.
         p.hoje = 2;
         m.aba->dados.travar()->progresso.recompras = 1;
       },
       COMPRA_PAGA, {"Drinks hoje pelo jogo: 2 (o contador estava em 1).", PAGO, REPOSTA}, std::nullopt, 3, 125},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDeMissoes pagina(m);
    c.preparar(m, pagina);
    ASSERT_TRUE(repor_energia(*m.aba, c.opcoes, std::nullopt));
    EXPECT_EQ(pagina.cliques(), c.cliques);
    Nomes mensagens = c.mensagens;
    if (c.motivo) mensagens.push_back(adiado(m, *c.motivo));
    EXPECT_EQ(m.mensagens(), mensagens);
    // Worked case: for a refusal, proximaMissao is the virtual clock's now plus
    // ESPERA_ENERGIA_MISSOES_MS.
    const std::uint64_t proxima = c.motivo ? m.amb.relogio.agora_ms() + ESPERA_ENERGIA_MISSOES_MS : 0;
    EXPECT_EQ(salvo(m), (Salvo{c.recompras, c.ouro, proxima}));
    // The early hand-overs touch the page not at all.
    if (c.cliques.empty()) {
      EXPECT_TRUE(m.jogo.historico().empty());
    }
    EXPECT_FALSE(pagina.bebidas_abertas);
  }
}

TEST(ReporEnergia, PeloFalarComONpcDaLutaFinal) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  // With a button text given, that button opens the NPC instead of the character click, and the
  // rest of the purchase is unchanged.
  ASSERT_TRUE(repor_energia(*m.aba, com_recompra(), "Talk to Cookie"));
  EXPECT_EQ(pagina.cliques(), (Nomes{"botao Talk to Cookie", "cotacao", "botao Drinks", "botao Close"}));
  EXPECT_EQ(m.mensagens(), (Nomes{PAGO, REPOSTA}));
}

TEST(ReporEnergia, LimiteDiarioQueNaoEInteiroParaORun) {
  // The game's daily count must be a non-negative integer. 3.0 (stored as a float), null, -1 and
  // "3" each stop the run with an error and save nothing.
  for (const nlohmann::json& hoje : {nlohmann::json(3.0), nlohmann::json(nullptr), nlohmann::json(-1), nlohmann::json("3")}) {
    SCOPED_TRACE(hoje.dump());
    MotorEmTeste m;
    PaginaDeMissoes pagina(m);
    pagina.hoje = hoje;
    auto r = repor_energia(*m.aba, com_recompra(), std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), "Limite diário não reconhecido");
    EXPECT_EQ(salvo(m), (Salvo{0, 0, 0}));
  }
}

// The double answers the Drinks click with "interrompida", a click that was not sent. The booking
// made just before, already logged as PAGO, is undone back to the earlier 250 gold and 0 re-buys.
TEST(ReporEnergia, CliqueNaoEnviadoDesfazAReserva) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  m.aba->dados.travar()->progresso.ouroGasto = 250;
  // Every other call goes to the earlier responder, so only the Drinks click changes.
  m.jogo.responder = [&, anterior = m.jogo.responder](const teste::Chamada& c) -> std::optional<teste::Resposta> {
    if (c.metodo == "acao" && c.valor() == "Drinks") return teste::Resposta::valor("interrompida");
    return anterior(c);
  };
  auto r = repor_energia(*m.aba, com_recompra(), std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "retomar-nao-enviada");
  EXPECT_EQ(salvo(m), (Salvo{0, 250, 0}));
  EXPECT_EQ(m.mensagens(), (Nomes{PAGO}));
}

// The double swallows the purchase and no energy arrives. The booking stays at 1 re-buy and 125
// gold, the pending pair {0, 125} and one unconfirmed purchase are kept in memory, and the
// missions retry in 60000 ms.
TEST(ReporEnergia, CompraSemConfirmacaoAcertadaPelaProxima) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.compra = Compra::engole;
  ASSERT_TRUE(repor_energia(*m.aba, com_recompra(2), std::nullopt));
  EXPECT_EQ(pagina.cliques(), COMPRA_PAGA);
  EXPECT_EQ(m.mensagens(),
            (Nomes{PAGO, "Compra de drink sem confirmação (1/2): uma janela do jogo pode ter atrapalhado. Confiro de novo "
                         "em 1 minuto pelo contador de drinks do jogo."}));
  // Booked still, and pending; the missions look again in a minute.
  EXPECT_EQ(salvo(m), (Salvo{1, 125, m.amb.relogio.agora_ms() + 60000}));
  {
    auto s = m.aba->situacao.travar();
    EXPECT_EQ(s->bebidaPendente, (std::pair<std::uint64_t, std::uint64_t>{0, 125}));
    EXPECT_EQ(s->bebidasNaoConfirmadas, 1u);
  }

  // The game's counter still says 0: the gold comes back, the count follows the game, then a
  // purchase that the game delivers.
  pagina.compra = Compra::entrega;
  // On the next run the game's counter still reads 0, equal to the pending pair's first value. So
  // the 125 gold comes back and the count drops to the game's 0, logged against the saved 1. A
  // delivered purchase then books 1 and 125 again and clears the pending state.
  ASSERT_TRUE(repor_energia(*m.aba, com_recompra(2), std::nullopt));
  const Nomes todas = m.mensagens();
  // Skips the two lines logged by the first run.
  const Nomes depois(todas.begin() + 2, todas.end());
  EXPECT_EQ(depois, (Nomes{"Drinks hoje pelo jogo: 0 (o contador estava em 1).", PAGO, REPOSTA}));
  EXPECT_EQ(salvo(m).recompras, 1u);
  EXPECT_EQ(salvo(m).ouroGasto, 125u);
  auto s = m.aba->situacao.travar();
  EXPECT_FALSE(s->bebidaPendente);
  EXPECT_EQ(s->bebidasNaoConfirmadas, 0u);
}

TEST(ReporEnergia, CompraPendenteQueOJogoContouFicaPaga) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  m.aba->situacao.travar()->bebidaPendente.emplace(0, 125);
  {
    auto d = m.aba->dados.travar();
    d->progresso.recompras = 1;
    d->progresso.ouroGasto = 125;
  }
  // The pending purchase was made at count 0 and the game now shows 1, so it stays paid and the
  // new one adds to it, giving 2 re-buys and 250 gold. No "Drinks hoje" line appears because the
  // game's 1 equals the saved count.
  pagina.hoje = 1;  // the game did count it
  ASSERT_TRUE(repor_energia(*m.aba, com_recompra(2), std::nullopt));
  EXPECT_EQ(m.mensagens(), (Nomes{PAGO, REPOSTA}));
  EXPECT_EQ(salvo(m).recompras, 2u);
  EXPECT_EQ(salvo(m).ouroGasto, 250u);
}

TEST(ReporEnergia, TerceiraSemConfirmacaoEntregaAsMissoes) {
  for (bool verificacao : {false, true}) {
    SCOPED_TRACE(verificacao ? "modo de verificação" : "programa");
    MotorEmTeste m(verificacao);
    PaginaDeMissoes pagina(m);
    pagina.compra = Compra::engole;
    for (int vez = 1; vez <= 2; ++vez) {
      // The energy is awaited its whole 15 s in both modes; only the polls are shorter there.
      const auto inicio = m.tempo.total();
      ASSERT_TRUE(repor_energia(*m.aba, com_recompra(5), std::nullopt));
      const auto espera = m.tempo.total() - inicio;
      EXPECT_GE(espera, 15s);
      EXPECT_LT(espera, verificacao ? 17s : 60s);
      EXPECT_EQ(m.mensagens().back(), fmt::format(fmt::runtime(TEXTO_DRINK_SEM_CONFIRMACAO), vez));
      // The short retry is 2000 ms in verification mode and 60000 ms otherwise.
      EXPECT_EQ(salvo(m).proximaMissao, m.amb.relogio.agora_ms() + (verificacao ? 2000 : 60000));
    }
    // The third swallowed purchase stays booked at 1 and 125, but it resets the unconfirmed count
    // and hands the missions over for the long wait instead of a short retry.
    ASSERT_TRUE(repor_energia(*m.aba, com_recompra(5), std::nullopt));
    EXPECT_EQ(m.mensagens().back(), adiado(m, MOTIVO_TRES_SEM_CONFIRMACAO));
    EXPECT_EQ(salvo(m).proximaMissao, m.amb.relogio.agora_ms() + ESPERA_ENERGIA_MISSOES_MS);
    // Each re-buy found the game's counter at 0 and gave the previous purchase back.
    EXPECT_EQ(salvo(m).recompras, 1u);
    EXPECT_EQ(salvo(m).ouroGasto, 125u);
    EXPECT_EQ(m.aba->situacao.travar()->bebidasNaoConfirmadas, 0u);
  }
}

// After Drinks the double shows an "Insufficient gold" notice. It is closed as a modal before the
// panel and undoes the booking at once: counters back to 0, and semOuro, the pending pair and the
// unconfirmed count set beforehand all cleared.
TEST(ReporEnergia, AvisoDeOuroInsuficienteDesfazNaHora) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.compra = Compra::sem_ouro;
  m.aba->situacao.travar()->bebidaPendente.emplace(0, 0);
  m.aba->situacao.travar()->bebidasNaoConfirmadas = 1;
  ASSERT_TRUE(repor_energia(*m.aba, com_recompra(), std::nullopt));
  EXPECT_EQ(pagina.cliques(), (Nomes{"personagem cookie", "cotacao", "botao Drinks", "modal Close", "botao Close"}));
  const auto msgs = m.mensagens();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0], PAGO);
  EXPECT_TRUE(msgs[1].starts_with("Fechando notificação: Close (Insufficient gold")) << msgs[1];
  EXPECT_EQ(msgs[2], adiado(m, MOTIVO_AVISO_SEM_OURO));
  // The notice ends the wait for the energy: it never comes.
  EXPECT_LT(m.tempo.total(), 15s);
  EXPECT_EQ(salvo(m), (Salvo{0, 0, m.amb.relogio.agora_ms() + ESPERA_ENERGIA_MISSOES_MS}));
  auto s = m.aba->situacao.travar();
  EXPECT_FALSE(s->semOuro);
  EXPECT_FALSE(s->bebidaPendente);
  EXPECT_EQ(s->bebidasNaoConfirmadas, 0u);
}

TEST(ReporEnergia, AvisoDeOuroAntigoNaoConta) {
  // Cleared at the start: only a notice of this purchase undoes it.
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.compra = Compra::engole;
  // With this earlier flag ignored, the swallowed purchase is handled as any unconfirmed one: 125
  // gold stays booked and one purchase awaits confirmation.
  m.aba->situacao.travar()->semOuro = true;
  ASSERT_TRUE(repor_energia(*m.aba, com_recompra(), std::nullopt));
  EXPECT_EQ(salvo(m).ouroGasto, 125u);
  EXPECT_EQ(m.aba->situacao.travar()->bebidasNaoConfirmadas, 1u);
}

}  // namespace
}  // namespace velk
