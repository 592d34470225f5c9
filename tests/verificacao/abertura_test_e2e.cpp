// The built program run as a user runs it: "--teste-local --cenario=abertura" under the X server,
// nothing else set up. It must pass, write its result document into the verification root and
// the same document as one line on standard output.
#include <iostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"

namespace {

using Json = nlohmann::json;

// The built program as a user runs it: the panel becomes usable and saves the edit through the
// per-tab commands "preferencias", "estado" and "salvar-opcoes".
TEST(CenarioAbertura, ProgramaPassaEGravaOResultado) {
  auto c = velk::teste::rodar_cenario("abertura");
  ASSERT_EQ(c.execucao.status, 0) << c.execucao.saida;
  ASSERT_TRUE(c.resultado.is_object());
  Json& resultado = c.resultado;
  ASSERT_TRUE(resultado["camposLiberadosMs"].is_number_unsigned());
  std::cout << "campos liberados em " << resultado["camposLiberadosMs"] << " ms" << std::endl;
  EXPECT_EQ(c.execucao.saida, resultado.dump() + "\n");
  EXPECT_NE(c.texto.back(), '\n');
}

}  // namespace
