// Notices and dialogs: the host's choice for the notice cases shared with the page library's
// contract test (tests/apoio/avisos.json), the log lines, missing gold, the roulette's wait, and
// the cases only the host sees.
#include "motor/avisos.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "comum/texto.hpp"
#include "motor/apoio_motor.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;
using teste::MotorEmTeste;
using Nomes = std::vector<std::string>;

// Reads the whole shared case file into a string and parses it, so each test run uses the same
// cases as the page library's contract test.
Json casos_compartilhados() {
  std::ifstream arquivo(VELK_FONTES "/tests/apoio/avisos.json");
  std::stringstream texto;
  texto << arquivo.rdbuf();
  return Json::parse(texto.str());
}

// Wraps a notice in a reading of the main game page, the shape that tratar_aviso receives from a
// page read.
Json leitura_com(Json aviso) { return {{"caminho", "/game/godfather"}, {"aviso", std::move(aviso)}}; }

TEST(Avisos, EscolhaIgualADaPagina) {
  const Json casos = casos_compartilhados();
  // A lower bound on the case count, so that a truncated or emptied shared file fails here instead
  // of passing with few or no cases.
  ASSERT_GE(casos.size(), 20u);
  for (const auto& c : casos) {
    // The page reads the title and the text of its modal as one text.
    const std::string texto = c["titulo"].get<std::string>() + " " + c["texto"].get<std::string>();
    SCOPED_TRACE(texto);
    MotorEmTeste m;
    // Cases that leave out temCampos are sent as a notice without input fields.
    const Json aviso = {{"texto", texto}, {"botoes", c["botoes"]}, {"temCampos", c.value("temCampos", false)}};
    auto r = tratar_aviso(*m.aba, leitura_com(aviso));
    // The log line quotes only the first 90 characters of the combined title and text, so the
    // expected line is built from the same cut.
    const std::string trecho(inicio_por_caracteres(texto, 90));
    if (c["escolha"].is_string()) {
      const std::string escolha = c["escolha"];
      ASSERT_TRUE(r) << r.error().mensagem();
      // Exactly one page call is expected: the modal action with the label JSON-encoded. For
      // example, the label Okay gives acao("modal","Okay").
      EXPECT_EQ(m.jogo.historico(), (Nomes{fmt::format(R"(acao("modal",{}))", Json(escolha).dump())}));
      // A label that starts with "spin" in any letter case selects the roulette log line instead
      // of the dismissal line.
      const bool roleta = minusculas(escolha).starts_with("spin");
      EXPECT_EQ(m.mensagens(), (Nomes{roleta ? fmt::format("Roleta diária: clicando em {} e esperando a roleta parar.", escolha)
                                             : fmt::format("Fechando notificação: {} ({}).", escolha, trecho)}));
    } else {
      // A case with no string choice must be refused, with the fixed message, no page call and no
      // log line.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), "Janela sem ação segura de dispensa. Feche-a manualmente.");
      EXPECT_TRUE(m.jogo.historico().empty());
      EXPECT_TRUE(m.mensagens().empty());
    }
    // Only the cases that name semOuro check the missing-gold flag left in the tab's state.
    if (c.contains("semOuro")) {
      EXPECT_EQ(m.aba->situacao.travar()->semOuro, c["semOuro"].get<bool>());
    }
  }
}

TEST(Avisos, RoletaEsperaARodaParar) {
  // Runs the roulette once in verification mode and once without. The wait after the spin click is
  // 80 ms in verification and 10 s otherwise, and it must be the last wait recorded.
  for (bool verificacao : {false, true}) {
    MotorEmTeste m(verificacao);
    ASSERT_TRUE(tratar_aviso(*m.aba, leitura_com({{"texto", "Spin the wheel!"}, {"botoes", {"Close", "Spin it"}}})));
    EXPECT_EQ(m.tempo.esperas().back(), verificacao ? 80ms : 10s);
    EXPECT_EQ(m.jogo.historico(), (Nomes{R"(acao("modal","Spin it"))"}));
  }
  // A click that fails is returned at once, without the wait.
  MotorEmTeste m;
  // Every page call answers false, so the modal click itself fails.
  m.jogo.responder = [](const teste::Chamada&) { return teste::Resposta::valor(false); };
  auto r = tratar_aviso(*m.aba, leitura_com({{"texto", "Spin the wheel!"}, {"botoes", {"Spin"}}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Controle indisponível: modal. Confira a tela do jogo.");
  // A total wait below 10 s shows that the roulette wait was skipped after the failed click.
  EXPECT_LT(m.tempo.total(), 10s);
}

TEST(Avisos, TrechoDe90CaracteresNaoBytes) {
  // 200 characters, accented ones among them, with the missing gold right after the 90th.
  std::string texto;
  // Each "ação " is 5 characters but 7 bytes in UTF-8, so 18 of them make exactly 90 characters
  // and 126 bytes. A cut by bytes at 90 would land inside this run.
  for (int i = 0; i < 18; ++i) texto += "ação ";
  // The gold phrase starts at the 91st character, just outside the quoted snippet.
  texto += "insufficient gold";
  while (texto.size() < 300) texto += "é";
  MotorEmTeste m;
  ASSERT_TRUE(tratar_aviso(*m.aba, leitura_com({{"texto", texto}, {"botoes", {"Okay"}}})));
  std::string trecho;
  for (int i = 0; i < 18; ++i) trecho += "ação ";
  // The snippet keeps the trailing space of the 18th repeat, since the cut counts characters and
  // trims nothing.
  EXPECT_EQ(m.mensagens(), (Nomes{"Fechando notificação: Okay (" + trecho + ")."}));
  // With the gold phrase lying past the 90-character cut, the missing-gold flag stays unset.
  EXPECT_FALSE(m.aba->situacao.travar()->semOuro);
  // A text shorter than the limit comes back whole.
  EXPECT_EQ(inicio_por_caracteres("abc", 90), "abc");
  // A four-byte UTF-8 sequence counts as one character: a limit of 1 keeps all four bytes and
  // drops the x.
  EXPECT_EQ(inicio_por_caracteres("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
}

// Malformed or unusual readings that the shared cases cannot express. Each case gives either the
// label expected to be clicked or the expected error text.
TEST(Avisos, CasosQueSoOHostVe) {
  struct Caso {
    const char* nome;
    Json leitura;
    std::string resultado;  // the label clicked, or the error
  };
  // Label matching is exact, so "Close " with a trailing space is not a dismissal. A non-string
  // entry in the buttons spoils the whole list. A non-string text or a non-true temCampos still
  // lets Okay be clicked. A roulette text without a spin button falls back to a dismissal label.
  const std::vector<Caso> casos = {
      {"sem aviso", {{"caminho", "/game/godfather"}}, "Aviso não reconhecido"},
      {"aviso null", leitura_com(nullptr), "Aviso não reconhecido"},
      {"botões que não são lista", leitura_com({{"texto", "x"}, {"botoes", "Okay"}}), "Aviso não reconhecido"},
      {"leitura que não é objeto", Json::array(), "Aviso não reconhecido"},
      {"Close com espaço não dispensa", leitura_com({{"texto", "x"}, {"botoes", {"Close ", "Okay"}}}),
       "Janela sem ação segura de dispensa. Feche-a manualmente."},
      {"botão que não é texto", leitura_com({{"texto", "x"}, {"botoes", {"Okay", 1}}}),
       "Janela sem ação segura de dispensa. Feche-a manualmente."},
      {"texto que não é texto", leitura_com({{"texto", 5}, {"botoes", {"Okay"}}}), "Okay"},
      {"temCampos que não é true", leitura_com({{"texto", "x"}, {"botoes", {"Okay"}}, {"temCampos", "sim"}}), "Okay"},
      {"roleta sem botão de girar dispensa", leitura_com({{"texto", "spin the wheel"}, {"botoes", {"Fechar"}}}), "Fechar"},
      {"nenhum botão", leitura_com({{"texto", "x"}, {"botoes", Json::array()}}),
       "Janela sem ação segura de dispensa. Feche-a manualmente."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    auto r = tratar_aviso(*m.aba, c.leitura);
    // On success exactly one action must reach the page and its value must be the expected label.
    // On failure the message must match and the page must see no call at all.
    if (r) {
      ASSERT_EQ(m.jogo.acoes().size(), 1u);
      EXPECT_EQ(m.jogo.acoes()[0].valor(), c.resultado);
    } else {
      EXPECT_EQ(r.error().mensagem(), c.resultado);
      EXPECT_TRUE(m.jogo.historico().empty());
    }
  }
}

TEST(Avisos, FalhaDoRegistroNaoClica) {
  MotorEmTeste m;
  // Removing the profile folder makes the log write fail; tratar_aviso must then fail before any
  // click reaches the page.
  std::filesystem::remove_all(m.aba->pasta);
  auto r = tratar_aviso(*m.aba, leitura_com({{"texto", "x"}, {"botoes", {"Okay"}}}));
  ASSERT_FALSE(r);
  EXPECT_TRUE(m.jogo.historico().empty());
}

TEST(Avisos, BuscasDeRotulos) {
  // botao_nao_informativo is false for an empty list and for distinct labels. It is true for
  // {"Okay","ok"} and for a list holding a null entry.
  EXPECT_FALSE(botao_nao_informativo(Json::array()));
  EXPECT_FALSE(botao_nao_informativo({"Okay", "Detalhes", "View"}));
  EXPECT_TRUE(botao_nao_informativo({"Okay", "ok"}));
  EXPECT_TRUE(botao_nao_informativo({"Okay", nullptr}));
  // primeiro_botao_presente returns the page label found in the given constant list. A page
  // without a match yields nullopt, and matching respects letter case: lowercase okay finds
  // nothing.
  EXPECT_EQ(primeiro_botao_presente(BOTOES_DISPENSA, {"Cancelar", "Fechar"}), "Fechar");
  EXPECT_EQ(primeiro_botao_presente(BOTOES_CONFIRMAR_AVISO, {"Entendi", "OK"}), "OK");
  EXPECT_EQ(primeiro_botao_presente(BOTOES_CONFIRMAR_AVISO, {"okay"}), std::nullopt);
}

}  // namespace
}  // namespace velk
