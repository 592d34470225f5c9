// The built program run as a user runs it: "--teste-local --cenario=filtros" under the X server.
// It must pass and list the 22 duel cases in table order, each with its duel count and the
// page's search and switch counts.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio_execucao.hpp"

namespace {

using Json = nlohmann::json;

struct Linha {
  const char* caso;
  int duelos;
  int buscas;
  int trocas;
};

// An exclusive target or a beaten opponent is searched once; the random search presses "Other
// opponent" once per skipped suggestion (none when the page ignores it).
const Linha ESPERADO[] = {
    {"alvo exato com matriz", 1, 1, 0},
    {"classe diferente", 0, 1, 0},
    {"uma das classes escolhidas", 1, 1, 0},
    {"atributo acima do teto", 0, 1, 0},
    {"alvo inexistente", 0, 1, 0},
    {"nível alto", 0, 1, 0},
    {"acima liberado até 5 níveis", 1, 1, 0},
    {"acima além do limite", 0, 1, 0},
    {"abaixo além do máximo", 0, 1, 0},
    {"pontuação insuficiente", 0, 1, 0},
    {"dados ausentes", 0, 1, 0},
    {"duelo pago", 0, 1, 0},
    {"busca sem refresh", 1, 0, 1},
    {"adversário não muda e busca é adiada", 0, 0, 0},
    {"terceira luta do dia ainda permitida", 1, 1, 0},
    {"alvo exclusivo esgotado até as 21h", 0, 0, 0},
    {"busca pula adversário esgotado", 0, 0, 2},
    {"vitória na busca aleatória marca o adversário", 1, 0, 1},
    {"repete o adversário vencido", 1, 1, 0},
    {"3ª luta do vencido volta à busca aleatória", 1, 1, 0},
    {"vencido sumiu da busca", 1, 1, 1},
    {"vencido fora dos filtros", 0, 1, 1},
};

TEST(CenarioFiltros, AprovaOs22CasosEmOrdem) {
  auto c = velk::teste::rodar_cenario("filtros");
  ASSERT_TRUE(c.aprovado());

  const Json& detalhes = c.resultado["detalhes"];
  ASSERT_TRUE(detalhes.is_array()) << c.texto;
  ASSERT_EQ(detalhes.size(), std::size(ESPERADO)) << c.texto;
  for (std::size_t i = 0; i < std::size(ESPERADO); ++i) {
    const Linha& l = ESPERADO[i];
    const Json& d = detalhes[i];
    SCOPED_TRACE(l.caso);
    EXPECT_EQ(d["caso"], l.caso);
    EXPECT_EQ(d["duelos"], l.duelos);
    const Json& contagens = d["contagens"];
    EXPECT_EQ(contagens["buscas"], l.buscas) << contagens;
    EXPECT_EQ(contagens["trocas"], l.trocas) << contagens;
    EXPECT_TRUE(contagens["carregamentos"].is_number_unsigned() && contagens["carregamentos"] != 0) << contagens;
    EXPECT_EQ(contagens.size(), 3u) << contagens;
    EXPECT_EQ(d.size(), 3u) << d;
  }
}

}  // namespace
