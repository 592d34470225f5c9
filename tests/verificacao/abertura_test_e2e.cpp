// The built program run as a user runs it: "--teste-local --cenario=abertura" under the X server,
// nothing else set up. It must pass, write its result document into the verification root and
// the same document as one line on standard output.
#include <chrono>
#include <iostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"
#include "configuracao.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The built program as a user runs it: the panel becomes usable and saves the edit through the
// per-tab commands "preferencias", "estado" and "salvar-opcoes".
TEST(CenarioAbertura, ProgramaPassaEGravaOResultado) {
  const fs::path arquivo = fs::path(velk::config::raiz_verificacao) / "resultado-teste-velk-abertura.json";
  fs::remove(arquivo);
  auto e = velk::teste::executar_programa(VELK_PROGRAMA, {"--teste-local", "--cenario=abertura"}, 150s);
  std::cout << "abertura: " << e.duracao.count() << " ms" << std::endl;
  ASSERT_EQ(e.status, 0) << e.saida << e.erro;

  std::string texto = velk::teste::ler_texto(arquivo);
  Json resultado = Json::parse(texto, nullptr, false);
  ASSERT_TRUE(resultado.is_object()) << texto;
  EXPECT_EQ(resultado["aprovado"], true) << texto;
  EXPECT_EQ(resultado["cenario"], "abertura");
  EXPECT_EQ(resultado["oculta"], true);
  ASSERT_TRUE(resultado["camposLiberadosMs"].is_number_unsigned());
  std::cout << "campos liberados em " << resultado["camposLiberadosMs"] << " ms" << std::endl;
  EXPECT_EQ(e.saida, resultado.dump() + "\n");
  EXPECT_NE(texto.back(), '\n');
}

}  // namespace
