// The built program run as a user runs it: "--teste-local --cenario=janelas" under the X server
// and its window manager, once plainly and once with "--capturas" in English. Each run must pass
// with the scenario's 16 checks; the second must also leave a PNG preview of each window at the
// window's size.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio/arquivos.hpp"
#include "apoio_execucao.hpp"
#include "configuracao.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path RAIZ = velk::config::raiz_verificacao;

fs::path previa(const std::string& nome) { return RAIZ / ("preview-" + nome + ".png"); }

Json detalhes_esperados() {
  Json d = Json::object();
  for (const char* chave : {"cardsMinimizaveis", "energiaAoLogar", "fecharDevolve", "jogoEmTelaCheia", "larguraAjustavel",
                            "miniFechou", "miniIniciou", "miniListouContas", "miniRestrito", "miniSempreVisivel",
                            "painelPresoAoJogo", "painelSolto", "recolher", "seletorDeClasses", "tempoDueloGratis",
                            "zoomDoJogo"})
    d[chave] = true;
  return d;
}

void rodar_janelas(const std::vector<std::string>& chaves) {
  auto c = velk::teste::rodar_cenario("janelas", chaves, {{"BRASK_CAPTURA_IDIOMA", "en"}});
  ASSERT_TRUE(c.resultado.is_object());
  EXPECT_EQ(c.resultado["detalhes"], detalhes_esperados()) << c.texto;
}

struct Png {
  bool valido = false;
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
};

std::uint32_t grande_endian(const std::string& b, std::size_t i) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 3]));
}

// The size in the header of a PNG file.
Png ler_png(const fs::path& arquivo) {
  const std::string b = velk::teste::ler(arquivo);
  static const std::string ASSINATURA("\x89PNG\r\n\x1a\n", 8);
  if (b.size() < 33 || b.compare(0, 8, ASSINATURA) != 0 || b.compare(12, 4, "IHDR") != 0) return {};
  return {true, grande_endian(b, 16), grande_endian(b, 20)};
}

// Without "--capturas" nothing is captured, whatever language is asked for.
TEST(CenarioJanelas, PassaComTodasAsVerificacoes) {
  fs::remove(previa("painel"));
  rodar_janelas({});
  EXPECT_FALSE(fs::exists(previa("painel")));
}

// Every preview the scenario names, each the size of its window: the docked panel spans the main
// window (1460 by 1000), the detached panel's window is 420 by 900 and the mini window 340 by 400.
// The run itself fails when a panel page does not switch to the forced language before its
// capture and back after it.
TEST(CenarioJanelas, CapturasEmIngles) {
  struct Previa {
    const char* nome;
    std::uint32_t largura, altura;
  };
  constexpr std::array<Previa, 5> PREVIAS{{
      {"painel", 1460, 1000},
      {"duelos", 420, 900},
      {"status", 420, 900},
      {"controle", 420, 900},
      {"mini", 340, 400},
  }};
  for (const auto& p : PREVIAS) fs::remove(previa(p.nome));
  rodar_janelas({"--capturas"});
  for (const auto& p : PREVIAS) {
    Png png = ler_png(previa(p.nome));
    EXPECT_TRUE(png.valido) << p.nome;
    EXPECT_EQ(png.largura, p.largura) << p.nome;
    EXPECT_EQ(png.altura, p.altura) << p.nome;
  }
}

}  // namespace
