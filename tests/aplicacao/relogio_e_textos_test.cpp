/*
 * Tests the per-state clock and a set of pure text helpers. Each app state reads its own clock,
 * which a Troca can swap for a fixed one for the length of a scope. RelogioFixo provides local
 * time of day and a seeded xorshift number in a range, and texto_duracao formats seconds. The
 * texto_pagina helpers parse numbers read from the page and the countdown to a free duel, filter
 * lists of strings, pick a chosen item, and read a named resource from a page reading.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/estado_app.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/relogio.hpp"

namespace velk {
namespace {

using nlohmann::json;
// The largest 64-bit value, used for the full-range, wrap and overflow cases.
constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

TEST(Relogio, CadaEstadoLeOProprioRelogioETrocaDevolveOAnterior) {
  teste::Ambiente amb;  // its own fixed clock
  // A second environment with its own register and a clock 5 s later shows that states do not
  // share one clock.
  teste::Ambiente outro(teste::registro_com({"a"}, {"a"}, "a"), teste::INSTANTE_PADRAO + 5000);
  EXPECT_EQ(amb.app->relogio().agora_ms(), teste::INSTANTE_PADRAO);
  EXPECT_EQ(outro.app->relogio().agora_ms(), teste::INSTANTE_PADRAO + 5000);
  {
    RelogioFixo fixo(1715349600123);
    // Troca installs fixo for its scope and puts back the previous clock when destroyed. The fixed
    // clock is read live, so advancing it by 877 ms moves ...123 to ...601000.
    Troca troca(amb.app->entorno.relogio, fixo);
    EXPECT_EQ(amb.app->relogio().agora_ms(), 1715349600123u);
    fixo.avancar_ms(877);
    EXPECT_EQ(amb.app->relogio().agora_ms(), 1715349601000u);
    EXPECT_EQ(outro.app->relogio().agora_ms(), teste::INSTANTE_PADRAO + 5000);  // untouched
  }
  EXPECT_EQ(amb.app->relogio().agora_ms(), teste::INSTANTE_PADRAO);
  // With no clock installed the state falls back to the system clock, so only a lower bound can be
  // checked.
  amb.app->entorno.relogio.store(nullptr);
  EXPECT_GT(amb.app->relogio().agora_ms(), 1700000000000u);  // the system clock
}

TEST(Relogio, HoraLocalSomaSegundosInteirosEDaAVoltaNaMeiaNoite) {
  // 02:30:15 UTC with the local clock three hours behind: 23:30:15 local.
  RelogioFixo fixo((2 * 3600 + 30 * 60 + 15) * 1000ull, -3 * 3600);
  struct Caso {
    std::uint64_t deslocamento_ms;
    const char* esperado;
  };
  // Offsets count in whole seconds, so 999 ms changes nothing. A full day returns to the same
  // time, and 1800 s less 15 s from 23:30:15 lands exactly on midnight.
  for (const Caso& c : std::vector<Caso>{{0, "23:30:15"},
                                         {999, "23:30:15"},
                                         {2 * 3600 * 1000, "01:30:15"},
                                         {86400 * 1000, "23:30:15"},
                                         {1800 * 1000 - 15000, "00:00:00"},
                                         {MAX, "13:56:06"}})  // the largest offset wraps like any other
    EXPECT_EQ(fixo.hora_local(c.deslocamento_ms), c.esperado) << c.deslocamento_ms;
}

TEST(Relogio, TextoDuracao) {
  struct Caso {
    std::uint64_t segundos;
    const char* esperado;
  };
  // Under a minute shows seconds, under an hour whole minutes rounded down, and from an hour on
  // hours plus two-digit minutes, with hours not wrapping at 24: 90061 s is 25 h and 1 min.
  for (const Caso& c : std::vector<Caso>{{0, "0s"},
                                         {59, "59s"},
                                         {60, "1min"},
                                         {119, "1min"},
                                         {3599, "59min"},
                                         {3600, "1h00"},
                                         {3720, "1h02"},
                                         {90061, "25h01"}})
    EXPECT_EQ(texto_duracao(c.segundos), c.esperado) << c.segundos;
}

TEST(Relogio, AleatorioEntreSegueOXorshiftDaSementeDoRelogio) {
  // Clock at 0: seed 1, one xorshift step gives 1082269761.
  RelogioFixo fixo(0);
  // 1082269761 mod 10 is 1, which placed in 0..9 gives 1.
  EXPECT_EQ(fixo.aleatorio_entre(0, 9), 1u);
  // A range holding one value always gives that value.
  EXPECT_EQ(fixo.aleatorio_entre(100, 100), 100u);
  // The full range used to divide by zero; every value is a result there.
  EXPECT_EQ(fixo.aleatorio_entre(0, MAX), 1082269761u);
  // The same 100 ns step gives the same number.
  fixo.definir_ns(123456789);
  // The seed comes from the nanosecond reading in 100 ns steps, so 123456789 and 123456799 fall in
  // the same step.
  std::uint64_t primeiro = fixo.aleatorio_entre(0, 1u << 30);
  fixo.definir_ns(123456799);
  EXPECT_EQ(fixo.aleatorio_entre(0, 1u << 30), primeiro);
}

TEST(Relogio, AleatorioEntreFicaNosLimites) {
  RelogioFixo fixo(1715349600000);
  for (int i = 0; i < 2000; ++i) {
    fixo.definir_ns(1715349600000000000ull + static_cast<std::uint64_t>(i) * 100);
    auto n = fixo.aleatorio_entre(2000, 15000);
    ASSERT_GE(n, 2000u);
    ASSERT_LE(n, 15000u);
    // Bounds given as MAX down to MAX-3 are taken as the range MAX-3..MAX; nothing can exceed MAX,
    // so the lower check is the one that matters.
    auto invertido = fixo.aleatorio_entre(MAX, MAX - 3);  // bounds given the wrong way round
    ASSERT_GE(invertido, MAX - 3);
  }
}

// A page value, whether dots and commas are thousands separators, and either the expected number
// or the expected error message.
struct CasoNumero {
  json valor;
  bool milhares;
  std::optional<double> numero;
  const char* erro;
};

TEST(TextoPagina, LerNumero) {
  const std::string muitos_digitos(400, '9');
  // With milhares set, dots and commas are dropped as separators (1.234 gives 1234, 1,5 gives 15);
  // without it a comma is the decimal point. Only U+0020 spaces are removed inside the text. Text
  // the float parser rejects keeps the parser's own message. Other characters, a sign, empty text,
  // or 400 nines give Número inválido, while a value that underflows reads as 0. A value that is
  // not a string gives Número não reconhecido.
  const std::vector<CasoNumero> casos{
      {"1.234", true, 1234, nullptr},
      {"1.234", false, 1.234, nullptr},
      {"1,5", true, 15, nullptr},
      {"1,5", false, 1.5, nullptr},
      {"  12 345 ", true, 12345, nullptr},
      {"  12 345 ", false, 12345, nullptr},
      {"\u00a012\u3000", false, 12, nullptr},  // Unicode white space trimmed at the ends
      {"1,", false, 1, nullptr},
      {",5", false, 0.5, nullptr},
      {"1.2.3", true, 123, nullptr},
      {"1.2.3", false, std::nullopt, "invalid float literal"},
      {".", false, std::nullopt, "invalid float literal"},
      {".,", true, std::nullopt, "cannot parse float from empty string"},
      {"12a", false, std::nullopt, "Número inválido"},
      {"-1", false, std::nullopt, "Número inválido"},
      {"1\u00a0234", true, std::nullopt, "Número inválido"},  // only U+0020 is removed inside
      {"", false, std::nullopt, "Número inválido"},
      {"   ", true, std::nullopt, "Número inválido"},
      {muitos_digitos, false, std::nullopt, "Número inválido"},
      {"0." + std::string(400, '0') + "1", false, 0, nullptr},
      {12, false, std::nullopt, "Número não reconhecido"},
      {nullptr, true, std::nullopt, "Número não reconhecido"},
  };
  for (const auto& c : casos) {
    auto r = ler_numero(c.valor, c.milhares);
    SCOPED_TRACE(c.valor.dump() + (c.milhares ? " milhares" : ""));
    if (c.numero) {
      ASSERT_TRUE(r) << r.error().mensagem();
      EXPECT_DOUBLE_EQ(*r, *c.numero);
    } else {
      ASSERT_FALSE(r) << *r;
      EXPECT_EQ(r.error().mensagem(), c.erro);
    }
  }
}

TEST(TextoPagina, SegundosAteGratis) {
  struct Caso {
    std::string texto;
    std::optional<std::uint64_t> ms;
  };
  // The label is matched without regard to case and must end in a colon, followed by any white
  // space, Unicode spaces included. The first countdown after it wins, read as m:ss or h:mm:ss
  // with two-digit seconds, so "1:30" gives 90000 ms.
  const std::vector<Caso> casos{
      {"Duel now for 5 gold", std::nullopt},
      {"free of charge in:12:34", 754000},
      {"Free of charge in: 4:05", 245000},
      {"Free of charge in:\u00a01:00:00", 3600000},
      {"FREE OF CHARGE IN:\u202f\u00a0 0:07 (next)", 7000},
      {"Free of charge in:\n\t2:00", 120000},
      {"Free of charge in: 4:5", std::nullopt},
      {"Free of charge in 4:05", std::nullopt},
      {"Duel. Free of charge in: 1:30. Survival free of charge in: 9:00", 90000},
      {"Free of charge in: 99999999999999999999:00", std::nullopt},
      {"Free of charge in: 307445734561825861:00", std::nullopt},  // overflows while folding
      {"Free of charge in: 307445734561825860:15", std::nullopt},  // overflows in milliseconds
  };
  for (const auto& c : casos) EXPECT_EQ(segundos_ate_gratis(c.texto), c.ms) << c.texto;
}

TEST(TextoPagina, ListasDeTextos) {
  // Only the string items of an array are kept; any value that is not an array gives an empty
  // list.
  EXPECT_EQ(lista_de_textos(json::array({"a", 1, nullptr, "b"})), (std::vector<std::string>{"a", "b"}));
  for (const json& outro : {json(nullptr), json::object({{"a", "b"}}), json("a"), json(1)})
    EXPECT_TRUE(lista_de_textos(outro).empty()) << outro.dump();

  const std::vector<std::string> escolhidas{"coffee_1", "pasta_1"};
  // Walks the chosen list in order and returns the first name that is not in the second list and
  // is held exactly, case included, by the third list.
  EXPECT_EQ(primeiro_presente_em(escolhidas, {"coffee_1"}, {"coffee_1", "pasta_1"}), "pasta_1");
  EXPECT_EQ(primeiro_presente_em(escolhidas, {}, {"pasta_1", "coffee_1"}), "coffee_1");
  EXPECT_EQ(primeiro_presente_em(escolhidas, {"pasta_1"}, {"pasta_1", "Coffee_1"}), std::nullopt);
}

TEST(TextoPagina, LerRecurso) {
  const json leitura{{"recursos", {{"gold", "1.234"}, {"rank", "12º"}, {"cash", 5}}}};
  // A string reading is parsed with thousands separators, so "1.234" gives 1234. Text with other
  // characters, a number instead of a string, a missing name, recursos that is not an object, and
  // a reading without recursos all give nothing.
  EXPECT_EQ(ler_recurso(leitura, "gold"), 1234.0);
  EXPECT_EQ(ler_recurso(leitura, "rank"), std::nullopt);
  EXPECT_EQ(ler_recurso(leitura, "cash"), std::nullopt);
  EXPECT_EQ(ler_recurso(leitura, "energy"), std::nullopt);
  EXPECT_EQ(ler_recurso(json{{"recursos", json::array({"gold"})}}, "gold"), std::nullopt);
  EXPECT_EQ(ler_recurso(json{{"caminho", "/game"}}, "gold"), std::nullopt);
}

}  // namespace
}  // namespace velk
