#include "modelo/dados.hpp"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(TetoFalhasSurvival, ContagemEscolhidaPeloTipo) {
  struct Caso {
    std::uint32_t teto;
    const char* tipo;
    std::uint64_t acumuladas, consecutivas;
    bool esperado;
  } casos[] = {
      {0, "consecutivas", 1000, 1000, false},  // no ceiling
      {0, "acumuladas", 1000, 1000, false},
      {3, "consecutivas", 9, 2, false},
      {3, "consecutivas", 3, 3, true},
      {3, "consecutivas", 0, 4, true},
      // A win between losses zeroes only the consecutive count.
      {3, "acumuladas", 3, 0, true},
      {3, "acumuladas", 2, 5, false},
      // Anything but exactly "acumuladas" counts losses in a row.
      {3, "Acumuladas", 5, 1, false},
      {3, "", 0, 3, true},
  };
  for (const auto& c : casos) {
    Opcoes o;
    o.maxFalhasSurvival = c.teto;
    o.tipoFalhasSurvival = c.tipo;
    Progresso p;
    p.falhasSurvival = c.acumuladas;
    p.falhasSurvivalConsecutivas = c.consecutivas;
    EXPECT_EQ(teto_falhas_survival_atingido(o, p), c.esperado)
        << c.teto << " " << c.tipo << " " << c.acumuladas << "/" << c.consecutivas;
  }
}

}  // namespace
}  // namespace velk
