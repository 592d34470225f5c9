#include "verificacao/pagina_teste.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(PaginaTeste, EmbutidaByteAByteDaFonte) {
  std::ifstream arquivo(VELK_FONTES "/src/verificacao/pagina_teste.html", std::ios::binary);
  std::stringstream fonte;
  fonte << arquivo.rdbuf();
  EXPECT_EQ(pagina_teste(), fonte.str());
  EXPECT_NE(pagina_teste().find("Cenário de teste local"), std::string_view::npos);
}

TEST(PaginaTeste, ConstantesSubstituemOMarcador) {
  ConstantesPaginaTeste c;
  c.com_recompra = true;
  c.com_falha_temporaria = true;
  const std::string pagina = pagina_teste_configurada(c);
  EXPECT_EQ(pagina.find("/*CONFIG_TESTE*/"), std::string::npos);
  const std::string linha =
      "const comRecompra=true;const comInterrupcoes=false;const comExpiracao=false;"
      "const comFalhaTemporaria=true;const comFamilia=false;";
  EXPECT_EQ(texto_constantes_pagina(c), linha);
  const auto marcador = pagina_teste().find("/*CONFIG_TESTE*/");
  ASSERT_NE(marcador, std::string_view::npos);
  EXPECT_EQ(pagina.substr(marcador, linha.size()), linha);
  EXPECT_EQ(pagina.size(), pagina_teste().size() - 16 + linha.size());
}

}  // namespace
}  // namespace velk
