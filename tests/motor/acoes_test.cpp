// Page actions with their pauses and flag checks, typing, and clearing browsing data, on the
// page double.
#include "motor/acoes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motor/apoio_motor.hpp"
#include "motor/laco.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;
using teste::Chamada;
using teste::MotorEmTeste;
using teste::Resposta;
using Nomes = std::vector<std::string>;

// resposta is what the page double returns to the acao call; erro is the expected refusal text.
struct CasoAcao {
  const char* nome;
  Resposta resposta;
  std::string erro;  // empty: success
};

// Only a JSON true counts as success: false, null and even the string "true" give the
// unavailable-control message naming "botao", "interrompida" maps to "retomar-nao-enviada", and a
// page change has its own text; each case records exactly one acao call.
TEST(Acoes, RespostaDaPaginaViraDesfecho) {
  const std::vector<CasoAcao> casos = {
      {"true", Resposta::valor(true), ""},
      {"false", Resposta::valor(false), "Controle indisponível: botao. Confira a tela do jogo."},
      {"null", Resposta::valor(nullptr), "Controle indisponível: botao. Confira a tela do jogo."},
      {"um texto qualquer", Resposta::valor("true"), "Controle indisponível: botao. Confira a tela do jogo."},
      {"interrompida", Resposta::valor("interrompida"), "retomar-nao-enviada"},
      {"a página mudou", Resposta::mudou(), "A página mudou durante a leitura."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    m.jogo.responder = [&](const Chamada&) { return c.resposta; };
    auto r = executar_acao(*m.aba, "botao", "Okay");
    EXPECT_EQ(m.jogo.historico(), (Nomes{R"(acao("botao","Okay"))"}));
    if (c.erro.empty()) {
      EXPECT_TRUE(r) << r.error().mensagem();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), c.erro);
    }
  }
  // The unavailable-control refusal is classified as temporary, so it does not count as a hard
  // failure.
  EXPECT_EQ(classificar_falha(Erro("Controle indisponível: botao. Confira a tela do jogo.")),
            DesfechoDaFalha::temporaria);
}

// Every action waits twice; with verification mode on both pauses are at most 80ms, otherwise the
// first lies in 400–1200ms and the second in 700–1500ms.
TEST(Acoes, PausasAntesEDepoisDoClique) {
  for (bool verificacao : {false, true}) {
    SCOPED_TRACE(verificacao);
    MotorEmTeste m(verificacao);
    ASSERT_TRUE(executar_acao(*m.aba, "final", nullptr));
    auto esperas = m.tempo.esperas();
    ASSERT_EQ(esperas.size(), 2u);
    if (verificacao) {
      EXPECT_LE(esperas[0], 80ms);
      EXPECT_LE(esperas[1], 80ms);
    } else {
      EXPECT_GE(esperas[0], 400ms);
      EXPECT_LE(esperas[0], 1200ms);
      EXPECT_GE(esperas[1], 700ms);
      EXPECT_LE(esperas[1], 1500ms);
    }
    // No click before the first pause is over: the click comes between the two waits.
    m.tempo.durante_espera = [&](std::chrono::milliseconds) {
      // The hook sees the current wait already recorded: in the second run its first pause finds 3
      // waits and only the first run's click, its second pause 4 waits and both clicks.
      EXPECT_EQ(m.jogo.acoes().size(), m.tempo.esperas().size() == 3 ? 1u : 2u);
    };
    ASSERT_TRUE(executar_acao(*m.aba, "final", nullptr));
  }
}

TEST(Acoes, ParadaAntesDuranteOuDepoisDoClique) {
  // Stopped before: nothing is touched.
  MotorEmTeste antes;
  antes.aba->definir_ativo(false);
  auto r = executar_acao(*antes.aba, "botao", "Okay");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "interrompido");
  EXPECT_TRUE(antes.jogo.historico().empty());
  EXPECT_TRUE(antes.tempo.esperas().empty());

  // Stopped (or closed) during the first pause: the pause ends at once, the page is not touched.
  for (bool fechar : {false, true}) {
    MotorEmTeste m;
    // Either closing the tab or deactivating it cuts the first pause short, so tempo.total() stays
    // 0ms and the page gets no call.
    m.tempo.durante_espera = [&](std::chrono::milliseconds) { fechar ? m.aba->fechar() : m.aba->definir_ativo(false); };
    r = executar_acao(*m.aba, "botao", "Okay");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), "interrompido");
    EXPECT_TRUE(m.jogo.historico().empty());
    EXPECT_EQ(m.tempo.total(), 0ms);
  }

  // Stopped after the click: the click stays sent, the step is interrupted.
  MotorEmTeste depois;
  depois.tempo.durante_espera = [&](std::chrono::milliseconds) {
    // Deactivates only once a click is recorded, that is during the second pause.
    if (!depois.jogo.acoes().empty()) depois.aba->definir_ativo(false);
  };
  r = executar_acao(*depois.aba, "botao", "Okay");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "interrompido");
  EXPECT_EQ(depois.jogo.acoes().size(), 1u);
}

TEST(Acoes, DigitarTexto) {
  MotorEmTeste m;
  ASSERT_TRUE(digitar_texto(*m.aba, "usuário"));
  EXPECT_EQ(m.jogo.textos(), (Nomes{"usuário"}));

  // A field that refuses the text gives a retryable message; one that never answers makes the call
  // wait 10s and fail with the deadline text.
  m.jogo.aceita_texto = false;
  auto r = digitar_texto(*m.aba, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "O campo não recebeu o texto. Tente novamente.");

  m.jogo.responde_insercao = false;
  r = digitar_texto(*m.aba, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "deadline has elapsed");
  EXPECT_EQ(m.tempo.esperas().back(), 10s);

  auto sem_view = m.amb.contexto("b");
  r = digitar_texto(*sem_view, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "A página está sendo preparada. As configurações já podem ser editadas.");
  // Three texts: the accepted one and the two failed attempts, which still reached the double; the
  // call on "b", which has no view, adds none.
  EXPECT_EQ(m.jogo.textos().size(), 3u);
}

// The success value reports whether the double accepted the clearing; both calls reach the page as
// "limpar", and a tab without a view is refused before any call.
TEST(Acoes, LimparDadosDoNavegador) {
  MotorEmTeste m;
  EXPECT_EQ(limpar_dados_navegador(*m.aba, 5s, "tempo"), true);
  m.jogo.aceita_limpeza = false;
  EXPECT_EQ(limpar_dados_navegador(*m.aba, 5s, "tempo"), false);
  EXPECT_EQ(m.jogo.historico(), (Nomes{"limpar", "limpar"}));
  auto r = limpar_dados_navegador(*m.amb.contexto("b"), 5s, "tempo");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "A página está sendo preparada. As configurações já podem ser editadas.");
}

}  // namespace
}  // namespace velk
