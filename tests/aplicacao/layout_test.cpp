// The main window's arithmetic and the checks of the layout settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "aplicacao/layout.hpp"

namespace velk {
namespace janelas {
inline bool operator==(const Retangulo& a, const Retangulo& b) {
  return a.x == b.x && a.y == b.y && a.largura == b.largura && a.altura == b.altura;
}
inline void PrintTo(const Retangulo& r, std::ostream* os) {
  *os << "{" << r.x << "," << r.y << " " << r.largura << "x" << r.altura << "}";
}
}  // namespace janelas

namespace {

using janelas::Retangulo;

struct Caso {
  int largura;
  int altura;
  bool solto;
  double largura_painel;
  Retangulo painel;
  Retangulo jogo;
};

TEST(Layout, RetangulosDoPainelEDoJogo) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Caso casos[] = {
      // Docked: the panel column at the right, the game the rest below the top bar.
      {1460, 1000, false, 380, {0, 0, 1460, 1000}, {0, 52, 1080, 948}},
      {1000, 740, false, 900, {0, 0, 1000, 740}, {0, 52, 300, 688}},   // the panel gives way to 300
      {500, 740, false, 380, {0, 0, 500, 740}, {0, 52, 180, 688}},     // never below 320
      {1460, 1000, false, 10000, {0, 0, 1460, 1000}, {0, 52, 560, 948}},  // a stored width over 900
      {1460, 1000, false, 100, {0, 0, 1460, 1000}, {0, 52, 1140, 948}},   // and under 320
      {1460, 1000, false, 380.6, {0, 0, 1460, 1000}, {0, 52, 1079, 948}},
      {1460, 1000, false, nan, {0, 0, 1460, 1000}, {0, 52, 1080, 948}},
      {200, 40, false, 380, {0, 0, 200, 40}, {0, 52, 1, 1}},  // nothing left: 1 by 1, not negative
      // Detached: only the 52-pixel bar, the game the whole width.
      {1460, 1000, true, 380, {0, 0, 1460, 52}, {0, 52, 1460, 948}},
      {1050, 740, true, 900, {0, 0, 1050, 52}, {0, 52, 1050, 688}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(::testing::Message() << c.largura << "x" << c.altura << " solto=" << c.solto
                                      << " painel=" << c.largura_painel);
    auto d = calcular_disposicao({c.largura, c.altura, c.solto, c.largura_painel, std::nullopt, {}});
    EXPECT_EQ(d.painel, c.painel);
    EXPECT_EQ(d.jogo, c.jogo);
  }
}

TEST(Layout, ViewsInativasFicamSobAAtivaESobOPainel) {
  EntradaDisposicao e{1460, 1000, false, 380, "b", {{"a", "jogo-a-1"}, {"b", "jogo-b-1"}, {"c", "jogo-c-1"}}};
  auto d = calcular_disposicao(e);
  EXPECT_EQ(d.pilha, (std::vector<std::string>{"jogo-a-1", "jogo-c-1", "painel", "jogo-b-1"}));

  // The active tab has no view (yet, or it failed): the panel covers the others.
  e.ativa = "x";
  EXPECT_EQ(calcular_disposicao(e).pilha, (std::vector<std::string>{"jogo-a-1", "jogo-b-1", "jogo-c-1", "painel"}));
  e.ativa.reset();
  e.jogos.clear();
  EXPECT_EQ(calcular_disposicao(e).pilha, (std::vector<std::string>{"painel"}));
}

TEST(Layout, ValidacaoDeLarguraZoomEIdioma) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  EXPECT_EQ(validar_largura_painel(10000).value(), 900.0);
  EXPECT_EQ(validar_largura_painel(-5).value(), 320.0);
  EXPECT_EQ(validar_largura_painel(512.5).value(), 512.5);
  for (double x : {nan, inf, -inf}) EXPECT_EQ(validar_largura_painel(x).error().mensagem(), "Largura inválida.");

  for (double z : {0.5, 1.0, 1.5}) EXPECT_TRUE(validar_zoom(z)) << z;
  for (double z : {0.49, 1.51, nan, inf, -inf, 0.0})
    EXPECT_EQ(validar_zoom(z).error().mensagem(), "Zoom inválido.") << z;

  for (const char* i : {"en", "pt", "es", "fr"}) EXPECT_TRUE(validar_idioma(i)) << i;
  for (const char* i : {"PT", "", "pt-BR", "de", " en"})
    EXPECT_EQ(validar_idioma(i).error().mensagem(), "Idioma inválido.") << i;
}

TEST(Layout, RegistroDeLayoutEScriptDeIdioma) {
  EXPECT_EQ(registro_de_layout(true, 380, 1, false, "pt").dump(),
            R"({"idioma":"pt","largura":380.0,"mini":false,"solto":true,"zoom":1.0})");
  EXPECT_EQ(registro_de_layout(false, std::nan(""), std::numeric_limits<double>::infinity(), true, "en").dump(),
            R"({"idioma":"en","largura":null,"mini":true,"solto":false,"zoom":null})");

  EXPECT_EQ(script_de_idioma("fr"), R"(window.__idioma="fr";)");
  // A language from a hand-edited register cannot break out of its string.
  EXPECT_EQ(script_de_idioma("x\";alert(1);//"), R"(window.__idioma="x\";alert(1);//";)");
}

}  // namespace
}  // namespace velk
