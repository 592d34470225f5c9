#include "verificacao/pagina_teste.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(PaginaTeste, EmbutidaByteAByteDaFonte) {
  // Binary mode keeps line endings untranslated, so the comparison below is byte for byte.
  std::ifstream arquivo(VELK_FONTES "/src/verificacao/pagina_teste.html", std::ios::binary);
  std::stringstream fonte;
  fonte << arquivo.rdbuf();
  EXPECT_EQ(pagina_teste(), fonte.str());
  EXPECT_NE(pagina_teste().find("Cenário de teste local"), std::string_view::npos);
  EXPECT_NE(pagina_teste().find("/*CONFIG_TESTE*/"), std::string_view::npos);
}

}  // namespace
}  // namespace velk
