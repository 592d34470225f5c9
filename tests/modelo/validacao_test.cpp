/*
 * Tests the options checks: how separar_lista splits comma lists, and how validar_opcoes answers a
 * table of JSON inputs read through opcoes_de_valor. For each input the test compares the refusal
 * message and then the normalised members, written back through opcoes_para_valor. Further tests
 * cover the numeric ceilings and non-finite or negative-zero energy limits. Accepted options are
 * validated a second time on a copy, which must pass and stay equal, so normalisation never keeps
 * changing a value once it is in normal form.
 */
#include "modelo/validacao.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace velk {
namespace {

using nlohmann::json;

// Expected refusal texts, compared verbatim with error().mensagem(); `simples` is the generic
// refusal shared by every plain field check (city, mode, numeric ranges, target length).
constexpr std::string_view classes = "Confira as classes escolhidas para os duelos.";
constexpr std::string_view simples = "Confira as opções e os requisitos informados.";
constexpr std::string_view comidas = "Escolha até 3 comidas diferentes da lista.";
constexpr std::string_view sem_comida = "Marque ao menos uma comida para manter equipada.";
constexpr std::string_view sem_faixa = "Escolha ao menos uma faixa de nível para os duelos.";
constexpr std::string_view faixa = "O máximo de níveis abaixo precisa ser maior ou igual ao mínimo.";
constexpr std::string_view fila = "Confira a fila de atributos do Status.";
constexpr std::string_view repetida = "Dois atributos do Status estão com a mesma prioridade.";
constexpr std::string_view sem_fila = "Dê prioridade a ao menos um atributo para subir o Status.";


// Concatenates n copies of s, giving empty for n <= 0; repetir("é", 80) is 80 code points but 160
// UTF-8 bytes, which is what lets the alvoDuelo cases tell code points from bytes.
std::string repetir(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(SepararLista, PecasNaoVaziasSemAparar) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(separar_lista("bully,,rogue"), (V{"bully", "rogue"}));
  EXPECT_EQ(separar_lista(",bully,"), (V{"bully"}));
  EXPECT_EQ(separar_lista(""), V{});
  EXPECT_EQ(separar_lista(","), V{});
  // The space after the comma survives in " rogue", which is why "bully, rogue" in the table below
  // is refused with `classes` rather than normalised.
  EXPECT_EQ(separar_lista("bully, rogue"), (V{"bully", " rogue"}));
  EXPECT_EQ(separar_lista("x"), (V{"x"}));
}

// Each case: options as the panel would send them, the refusal ("" to pass), and the members
// that the options hold afterwards (also after a refusal: steps before it already normalised).
TEST(ValidarOpcoes, TabelaDeCasos) {
  // 80 code points is accepted as is, while 81 ASCII characters or these 80 plus a trailing space
  // (81 before trimming) are refused.
  const std::string oitenta = repetir("é", 80);
  // entrada is JSON text; an empty mensagem means the options must pass; depois lists only the
  // keys to compare afterwards, and its default "{}" compares none.
  struct Caso {
    std::string entrada;
    std::string_view mensagem;
    std::string depois = "{}";
  } casos[] = {
      {"{}", "",
       R"({"statusAtributo": "attack", "classeDuelo": "", "statusMetas": [
            {"atributo": "attack", "prioridade": 1, "quantidade": 0},
            {"atributo": "endurance", "prioridade": 0, "quantidade": 0},
            {"atributo": "luck", "prioridade": 0, "quantidade": 0},
            {"atributo": "toughness", "prioridade": 0, "quantidade": 0}]})"},
      // Duel classes.
      {R"({"classeDuelo": "rogue,bully"})", "", R"({"classeDuelo": "bully,rogue"})"},
      {R"({"classeDuelo": "bully,bully"})", "", R"({"classeDuelo": "bully"})"},
      {R"({"classeDuelo": "tactician,rogue,bully"})", "", R"({"classeDuelo": ""})"},
      {R"({"classeDuelo": ","})", "", R"({"classeDuelo": ""})"},
      {R"({"classeDuelo": "bully, rogue"})", classes},
      {R"({"classeDuelo": "Bully"})", classes},
      {R"({"classeDuelo": "xyz", "cidade": "Miami"})", classes},
      {R"({"classeDuelo": "rogue,tactician", "cidade": "Miami"})", simples,
       R"({"classeDuelo": "tactician,rogue"})"},
      // Plain fields.
      {R"({"cidade": "hong-kong", "modo": "rapida", "tipoFalhasSurvival": "acumuladas"})", ""},
      {R"({"cidade": "Miami"})", simples},
      {R"({"cidade": " miami"})", simples},
      {R"({"modo": "XP"})", simples},
      {R"({"limiteEnergia": 0})", "", R"({"limiteEnergia": 0.0})"},
      {R"({"limiteEnergia": 100000})", "", R"({"limiteEnergia": 100000.0})"},
      {R"({"limiteEnergia": 12.34})", "", R"({"limiteEnergia": 12.34})"},
      {R"({"limiteEnergia": 0.30000000000000004})", "", R"({"limiteEnergia": 0.30000000000000004})"},
      {R"({"limiteEnergia": 12.345})", simples},
      {R"({"limiteEnergia": 12.3400001})", simples},
      {R"({"limiteEnergia": 12.340000001})", ""},  // within the tolerance for binary fractions
      {R"({"limiteEnergia": 100000.01})", simples},
      {R"({"limiteEnergia": -1})", simples},
      {R"({"limiteEnergia": -0.5})", simples},
      {R"({"maxRecompras": 0})", simples},
      {R"({"maxRecompras": 11})", simples},
      {R"({"maxRecompras": 1, "recomprar": true})", ""},
      {R"({"maxRecompras": 10})", ""},
      {R"({"maxFalhasSurvival": 100})", ""},
      {R"({"maxFalhasSurvival": 101})", simples},
      {R"({"tipoFalhasSurvival": "Acumuladas"})", simples},
      {R"({"statusAtributo": "Attack"})", simples},
      {R"({"maxStatus": 100000})", ""},
      {R"({"maxStatus": 100001})", simples},
      {R"({"vantagemMinima": 99})", ""},
      {R"({"vantagemMinima": 100})", simples},
      // The duel target: code points counted before trimming.
      {json{{"alvoDuelo", oitenta}}.dump(), "", json{{"alvoDuelo", oitenta}}.dump()},
      {json{{"alvoDuelo", oitenta + " "}}.dump(), simples},
      {json{{"alvoDuelo", repetir("x", 81)}}.dump(), simples},
      {json{{"alvoDuelo", "\u3000 " + repetir("ã", 78)}}.dump(), "", json{{"alvoDuelo", repetir("ã", 78)}}.dump()},
      {R"({"alvoDuelo": "  Don Corleone  "})", "", R"({"alvoDuelo": "Don Corleone"})"},
      // Foods, in the order given.
      {R"({"comida": true, "comidas": ["power_bar", "pasta_1", "carrot_2"]})", "",
       R"({"comidas": ["power_bar", "pasta_1", "carrot_2"]})"},
      {R"({"comidas": ["pasta_1", "pasta_1"]})", comidas},
      {R"({"comidas": ["pasta_1", "pasta_2", "coffee_1", "coffee_2"]})", comidas},
      {R"({"comidas": ["pizza"]})", comidas},
      {R"({"comidas": ["Pasta_1"]})", comidas},
      {R"({"comidas": []})", ""},
      {R"({"comidas": [], "comida": true})", sem_comida},
      // Level bands.
      {R"({"dueloAbaixo": false})", sem_faixa},
      {R"({"dueloAbaixo": false, "dueloAcima": true})", ""},
      {R"({"abaixoMax": 0, "diferencaNivel": 10000000})", ""},
      {R"({"abaixoMax": 3, "diferencaNivel": 5})", faixa},
      {R"({"abaixoMax": 5, "diferencaNivel": 5})", ""},
      // The trimming happens before the Status queue is checked.
      {R"({"alvoDuelo": " x ", "statusMetas": [{"atributo": "attack"}]})", fila, R"({"alvoDuelo": "x"})"},
      // Status queue.
      {R"({"statusMetas": [], "statusAtributo": "luck"})", "",
       R"({"statusAtributo": "luck", "statusMetas": [
            {"atributo": "attack", "prioridade": 0, "quantidade": 0},
            {"atributo": "endurance", "prioridade": 0, "quantidade": 0},
            {"atributo": "luck", "prioridade": 1, "quantidade": 0},
            {"atributo": "toughness", "prioridade": 0, "quantidade": 0}]})"},
      {R"({"statusMetas": [["luck", 1, 0], ["toughness", 0, 0], ["attack", 2, 10000000], ["endurance", 0, 0]]})", "",
       R"({"statusAtributo": "luck", "statusMetas": [
            {"atributo": "attack", "prioridade": 2, "quantidade": 10000000},
            {"atributo": "endurance", "prioridade": 0, "quantidade": 0},
            {"atributo": "luck", "prioridade": 1, "quantidade": 0},
            {"atributo": "toughness", "prioridade": 0, "quantidade": 0}]})"},
      {R"({"statusMetas": [["attack", 3, 0], ["endurance", 1, 0], ["luck", 0, 0], ["toughness", 0, 0]]})", "",
       R"({"statusAtributo": "endurance"})"},
      {R"({"status": true, "statusMetas": [["attack", 0, 0], ["endurance", 0, 0], ["luck", 0, 0], ["toughness", 4, 0]]})",
       "", R"({"statusAtributo": "toughness"})"},
      {R"({"statusMetas": [["attack", 1, 0], ["endurance", 0, 0], ["luck", 0, 0]]})", fila},
      {R"({"statusMetas": [["attack", 1, 0], ["attack", 0, 0], ["luck", 0, 0], ["toughness", 0, 0]]})", fila},
      {R"({"statusMetas": [["attack", 1, 0], ["endurance", 0, 0], ["luck", 0, 0], ["Toughness", 0, 0]]})", fila},
      {R"({"statusMetas": [["attack", 5, 0], ["endurance", 0, 0], ["luck", 0, 0], ["toughness", 0, 0]]})", fila},
      {R"({"statusMetas": [["attack", 1, 10000001], ["endurance", 0, 0], ["luck", 0, 0], ["toughness", 0, 0]]})",
       fila},
      {R"({"statusMetas": [["luck", 2, 0], ["endurance", 0, 0], ["attack", 2, 0], ["toughness", 0, 0]]})", repetida,
       R"({"statusMetas": [
            {"atributo": "attack", "prioridade": 2, "quantidade": 0},
            {"atributo": "endurance", "prioridade": 0, "quantidade": 0},
            {"atributo": "luck", "prioridade": 2, "quantidade": 0},
            {"atributo": "toughness", "prioridade": 0, "quantidade": 0}]})"},
      // No queue: passes with Status off and statusAtributo stays.
      {R"({"statusAtributo": "endurance",
           "statusMetas": [["attack", 0, 0], ["endurance", 0, 0], ["luck", 0, 0], ["toughness", 0, 0]]})",
       "", R"({"statusAtributo": "endurance"})"},
      {R"({"status": true,
           "statusMetas": [["attack", 0, 0], ["endurance", 0, 0], ["luck", 0, 0], ["toughness", 0, 0]]})",
       sem_fila},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    // ASSERT inside the loop returns from the whole test body, so a reading failure on one case
    // also skips every later case.
    auto lido = opcoes_de_valor(json::parse(c.entrada));
    ASSERT_TRUE(lido) << lido.error().mensagem();
    Opcoes o = *lido;
    auto r = validar_opcoes(o);
    if (c.mensagem.empty()) {
      EXPECT_TRUE(r) << r.error().mensagem();
    } else {
      // Asserting the refusal first guarantees r holds an error before error() is read.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), c.mensagem);
    }
    // Only the keys listed in depois are checked; valor is non-const, so a key the writer omits
    // reads back as null and fails against any non-null expectation.
    json valor = opcoes_para_valor(o);
    json depois = json::parse(c.depois);
    for (const auto& [chave, esperado] : depois.items()) EXPECT_EQ(valor[chave], esperado) << chave;
    if (r) {
      // Normal form is a fixed point.
      Opcoes de_novo = o;
      EXPECT_TRUE(validar_opcoes(de_novo));
      EXPECT_EQ(de_novo, o);
    }
  }
}

// Each of these eight keys accepts 10000000 and refuses 10000001 with the generic message; reading
// must succeed for both, as the result is dereferenced unchecked.
TEST(ValidarOpcoes, LimitesDeNivelECapsDeAtributo) {
  for (const char* chave : {"diferencaNivel", "abaixoMax", "acimaMax", "nivelMaximo", "max_ataque", "max_resistencia",
                            "max_sorte", "max_tenacidade"}) {
    SCOPED_TRACE(chave);
    json v = json::object();
    v[chave] = 10000000;
    Opcoes o = *opcoes_de_valor(v);
    EXPECT_TRUE(validar_opcoes(o));
    v[chave] = 10000001;
    o = *opcoes_de_valor(v);
    auto r = validar_opcoes(o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), simples);
  }
}

TEST(ValidarOpcoes, ZeroNegativoEValoresNaoFinitos) {
  Opcoes o;
  o.limiteEnergia = -0.0;
  ASSERT_TRUE(validar_opcoes(o));
  EXPECT_TRUE(std::signbit(o.limiteEnergia));  // stored as given
  // NaN and HUGE_VAL of either sign must all be refused, unlike -0.0 above.
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    Opcoes x;
    x.limiteEnergia = v;
    EXPECT_FALSE(validar_opcoes(x));
  }
}

}  // namespace
}  // namespace velk
