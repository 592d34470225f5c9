// Mission offers: the parser's check order and texts, the score of each mode, the ranking in
// the IEEE total order with the city's order kept on full ties, and the change test.
#include "motor/ofertas_missao.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velk {
namespace {

using Json = nlohmann::json;

// This builds a page reading in the shape the parser takes, with each field as any JSON value so
// that wrong types can be tested.
Json oferta(Json energia, Json xp, Json cash, Json tempo) {
  return {{"oferta", {{"energia", std::move(energia)}, {"xp", std::move(xp)}, {"cash", std::move(cash)}, {"tempo", std::move(tempo)}}}};
}

TEST(LerOfertaMissao, ValoresLidos) {
  struct Caso {
    Json leitura;
    double energia, xp, cash;
    std::uint64_t tempo;
  };
  // Energy takes "," or "." as the decimal mark, while experience and cash drop them as thousands
  // separators: "2,5" gives 2.5 energy but 25 experience. Spaces are ignored, and the timer's
  // seconds are folded in, so "90:30" is 90·60+30 = 5430.
  const std::vector<Caso> casos = {
      {oferta("1.00", "12", "100", "15:00"), 1, 12, 100, 900},
      {oferta("2,5", "2,5", "1.250", "1:00:00"), 2.5, 25, 1250, 3600},
      {oferta(" 7 . 5 ", "1 000", "0", "90:30"), 7.5, 1000, 0, 5430},
      {oferta("3", "0", "0", "0:59"), 3, 0, 0, 59},
      {oferta("3", "0", "0", "+1:+30"), 3, 0, 0, 90},
      {oferta("3", "0", "0", "0:0:1"), 3, 0, 0, 1},
      // The first piece has no bound: the hours of a three-piece timer, the minutes of two.
      {oferta("3", "0", "0", "307445734561825860:15"), 3, 0, 0, 18446744073709551615u},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.leitura.dump());
    auto o = ler_oferta_missao(c.leitura, "velvet");
    ASSERT_TRUE(o) << o.error().mensagem();
    EXPECT_EQ(o->personagem, "velvet");
    EXPECT_EQ(o->energia, c.energia);
    EXPECT_EQ(o->xp, c.xp);
    EXPECT_EQ(o->cash, c.cash);
    EXPECT_EQ(o->tempo, c.tempo);
  }
}

TEST(LerOfertaMissao, PrimeiraFalhaNaOrdemDasVerificacoes) {
  struct Caso {
    Json leitura;
    std::string erro;
  };
  // Seconds and minutes below the first piece must be under 60, and a timer has two or three
  // pieces. Integer parse errors keep the parser's own text.
  const std::vector<Caso> casos = {
      // The timer's pieces: unsigned decimals after at most one "+", untrimmed.
      {oferta("1", "1", "1", "1:60"), "Tempo inválido"},
      {oferta("1", "1", "1", "15"), "Tempo inválido"},
      {oferta("1", "1", "1", "1:00:00:00"), "Tempo inválido"},
      {oferta("1", "1", "1", "1:00:60"), "Tempo inválido"},
      {oferta("1", "1", "1", "1: 30"), "invalid digit found in string"},
      {oferta("1", "1", "1", " 1:30"), "invalid digit found in string"},
      {oferta("1", "1", "1", "1:"), "cannot parse integer from empty string"},
      {oferta("1", "1", "1", ""), "cannot parse integer from empty string"},
      {oferta("1", "1", "1", "++1:00"), "invalid digit found in string"},
      {oferta("1", "1", "1", "+:00"), "invalid digit found in string"},
      {oferta("1", "1", "1", "-1:00"), "invalid digit found in string"},
      {oferta("1", "1", "1", "18446744073709551616:00"), "number too large to fit in target type"},
      // Left to right: an overflow before a bad character is the overflow, and the reverse.
      {oferta("1", "1", "1", "99999999999999999999x:00"), "number too large to fit in target type"},
      {oferta("1", "1", "1", "1x99999999999999999999:00"), "invalid digit found in string"},
      // Every piece parses before the count is checked.
      {oferta("1", "1", "1", "1:2:3:x"), "invalid digit found in string"},
      // The fold overflows 64 bits.
      {oferta("1", "1", "1", "18446744073709551615:00"), "Tempo inválido"},
      {oferta("1", "1", "1", "5124095576030431:00:16"), "Tempo inválido"},
      {oferta("1", "1", "1", 90), "Tempo não reconhecido"},
      {oferta("1", "1", "1", nullptr), "Tempo não reconhecido"},
      {oferta("1", "1", "1", "0:00"), "Oferta inválida"},
      {oferta("0", "1", "1", "1:00"), "Oferta inválida"},
      {oferta("0,00", "x", "x", "1:00"), "Oferta inválida"},
      // The energy first, the timer next, the experience and cash last.
      {oferta(1, "1", "1", "1:00"), "Número não reconhecido"},
      {oferta("", "1", "1", "x"), "Número inválido"},
      {oferta("1.2.3", "1", "1", "1:00"), "invalid float literal"},
      {oferta(",", "1", "1", "1:00"), "invalid float literal"},
      {oferta("-1", "1", "1", "1:00"), "Número inválido"},
      {oferta("1", "x", "1", "1:60"), "Tempo inválido"},
      {oferta("1", ".,", "1", "1:00"), "cannot parse float from empty string"},
      {oferta("1", "1", nullptr, "1:00"), "Número não reconhecido"},
      {Json{{"oferta", nullptr}}, "Número não reconhecido"},
      {Json::object(), "Número não reconhecido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.leitura.dump());
    auto o = ler_oferta_missao(c.leitura, "sean");
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().mensagem(), c.erro);
  }
}

OfertaMissao de(std::string personagem, double energia, double xp, double cash, std::uint64_t tempo) {
  return {std::move(personagem), energia, xp, cash, tempo};
}

// This sorts a copy of the offers by the given mode and returns the names in ranked order.
std::vector<std::string> ordem(std::vector<OfertaMissao> ofertas, const std::string& modo) {
  ordenar_ofertas_missao(ofertas, modo);
  std::vector<std::string> nomes;
  for (const auto& o : ofertas) nomes.push_back(o.personagem);
  return nomes;
}

TEST(OrdenarOfertasMissao, PorModo) {
  struct Caso {
    std::string nome, modo;
    std::vector<OfertaMissao> ofertas;
    std::vector<std::string> esperado;
  };
  // In xp, a and b both score 5 per energy, so b ranks first on its lower energy (4 against 10).
  // In cash, all three score 5; a and c also tie on energy 2 and keep their order, and b follows
  // on energy 4.
  const std::vector<Caso> casos = {
      {"xp: mesma pontuação, menos energia primeiro", "xp",
       {de("a", 10, 50, 0, 60), de("b", 4, 20, 0, 60), de("c", 1, 4, 0, 60)}, {"b", "a", "c"}},
      {"modo desconhecido conta como xp", "outro", {de("a", 2, 2, 100, 60), de("b", 1, 3, 0, 60)}, {"b", "a"}},
      {"rapida: a mais curta, qualquer energia", "rapida",
       {de("a", 1, 100, 100, 900), de("b", 30, 1, 1, 600), de("c", 1, 100, 100, 3600)}, {"b", "a", "c"}},
      {"cash: empate total mantém a ordem da cidade", "cash",
       {de("a", 2, 1, 10, 60), de("b", 4, 9, 20, 60), de("c", 2, 50, 10, 60)}, {"a", "c", "b"}},
      {"cash por energia", "cash", {de("a", 1, 0, 100, 60), de("b", 1, 0, 800, 60), de("c", 1, 0, 1000, 60)},
       {"c", "b", "a"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(ordem(c.ofertas, c.modo), c.esperado);
  }
}

TEST(OrdenarOfertasMissao, OrdemTotalDoIeee) {
  // 0 ranks above -0: they do not tie, so the later offer moves ahead.
  EXPECT_EQ(ordem({de("negativo", 1, 0, -0.0, 60), de("zero", 1, 0, 0.0, 60)}, "cash"),
            (std::vector<std::string>{"zero", "negativo"}));
  EXPECT_TRUE(comparar_ofertas_missao(de("a", 1, 0, 0.0, 60), de("b", 1, 0, -0.0, 60), "cash"));
  EXPECT_FALSE(comparar_ofertas_missao(de("b", 1, 0, -0.0, 60), de("a", 1, 0, 0.0, 60), "cash"));
  // A NaN score sorts above every number; nothing ranks before itself.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN experience rate sorts ahead of any number, yet an offer never ranks before itself, so
  // the comparison stays a strict order.
  EXPECT_EQ(ordem({de("um", 1, 1, 0, 60), de("nan", 1, nan, 0, 60)}, "xp"), (std::vector<std::string>{"nan", "um"}));
  const auto o = de("a", 1, nan, 0, 60);
  EXPECT_FALSE(comparar_ofertas_missao(o, o, "xp"));
}

TEST(OfertasMissaoDiferentes, CadaCampo) {
  const auto base = de("sean", 1, 12, 100, 899);
  EXPECT_FALSE(ofertas_missao_diferentes(base, base));
  auto mudou = [&](auto mudar) {
    auto outra = base;
    mudar(outra);
    return ofertas_missao_diferentes(base, outra);
  };
  EXPECT_TRUE(mudou([](OfertaMissao& o) { o.tempo = 900; }));  // 14:59 became 15:00
  EXPECT_TRUE(mudou([](OfertaMissao& o) { o.energia = 2; }));
  EXPECT_TRUE(mudou([](OfertaMissao& o) { o.xp = 13; }));
  EXPECT_TRUE(mudou([](OfertaMissao& o) { o.cash = 99; }));
  EXPECT_TRUE(mudou([](OfertaMissao& o) { o.personagem = "Sean"; }));
  // Equal as floats, though they rank apart.
  EXPECT_FALSE(ofertas_missao_diferentes(de("sean", 1, 0.0, 0, 60), de("sean", 1, -0.0, 0, 60)));
  const auto nan = de("sean", 1, std::nan(""), 100, 899);
  EXPECT_TRUE(ofertas_missao_diferentes(nan, nan));
}

}  // namespace
}  // namespace velk
