#include "motor/avaliacao_duelo.hpp"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(NomeJogador, Normalizacao) {
  struct Caso {
    const char* nome;
    const char* normal;
  } casos[] = {
      {"Zé Carioca", "zé carioca"},
      {"  ÁLVARO\u00a0<Família Silva>", "álvaro"},
      {"<só tag>", ""},
      {"Straße", "straße"},
      {"İstanbul", "i̇stanbul"},
      {"\u3000Ωmega\t", "ωmega"},
      {"a<b<c", "a"},
  };
  for (const auto& c : casos) EXPECT_EQ(normalizar_nome_jogador(c.nome), c.normal) << c.nome;
}

TEST(DuelosDoDia, ContagemViraAMeiaNoiteUtc) {
  const std::uint64_t dia = 20000;
  const std::uint64_t fim_do_dia = (dia + 1) * MS_POR_DIA - 1;  // 20:59:59.999 in Brasília
  Dados d;
  d.duelos_alvo = {{"velho", {dia - 1, 3}}, {"futuro", {dia + 5, 1}}};
  registrar_duelo_contra(d, "Rival", dia * MS_POR_DIA);
  registrar_duelo_contra(d, " rival <Clã>", fim_do_dia);  // same player, same day
  EXPECT_EQ(d.duelos_alvo.size(), 1u);
  EXPECT_EQ(d.duelos_alvo.at("rival"), (DuelosDoDia{dia, 2}));
  EXPECT_EQ(duelos_hoje_contra(d, "RIVAL", fim_do_dia), 2u);
  EXPECT_EQ(duelos_hoje_contra(d, "rival", fim_do_dia + 1), 0u);  // the new day counts anew
  EXPECT_EQ(d.duelos_alvo.size(), 1u);                             // and reading drops nothing
  EXPECT_EQ(duelos_hoje_contra(d, "outro", fim_do_dia), 0u);

  registrar_duelo_contra(d, "rival", fim_do_dia + 1);
  EXPECT_EQ(d.duelos_alvo.at("rival"), (DuelosDoDia{dia + 1, 1}));

  d.duelos_alvo.at("rival").quantidade = UINT32_MAX;
  registrar_duelo_contra(d, "rival", fim_do_dia + 1);
  EXPECT_EQ(d.duelos_alvo.at("rival").quantidade, UINT32_MAX);
}

}  // namespace
}  // namespace velk
