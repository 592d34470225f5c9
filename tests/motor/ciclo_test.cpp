// The two small operations that the activity steps call back: saved first, then logged.
#include "motor/ciclo.hpp"

#include <gtest/gtest.h>

#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_motor.hpp"

namespace velk {
namespace {

TEST(Ciclo, AdiarMissoesSalvaEDepoisRegistra) {
  teste::MotorEmTeste m;
  const std::uint64_t agora = agora_ms();
  ASSERT_TRUE(adiar_missoes(*m.aba, "a luta final está sem energia."));
  auto salvo = carregar_preferencias(m.aba->pasta);
  ASSERT_TRUE(salvo);
  EXPECT_EQ(salvo->progresso.proximaMissao, agora + 300000);
  ASSERT_FALSE(m.mensagens().empty());
  EXPECT_EQ(m.mensagens().back(), "Missões aguardando a energia regenerar: a luta final está sem energia. Nova "
                                  "tentativa às " + hora_local(300000) +
                                      ". O Survival começa com 20 de energia; duelos, Status e Comida continuam.");
}

TEST(Ciclo, EsquecerAlvoVitoriaSalvaEDepoisRegistra) {
  teste::MotorEmTeste m;
  m.aba->dados.travar()->progresso.alvoVitoria = "Rival";
  ASSERT_TRUE(esquecer_alvo_vitoria(*m.aba, "Duelo: Rival não será repetido."));
  auto salvo = carregar_preferencias(m.aba->pasta);
  ASSERT_TRUE(salvo);
  EXPECT_EQ(salvo->progresso.alvoVitoria, "");
  EXPECT_EQ(m.mensagens().back(), "Duelo: Rival não será repetido.");
}

TEST(Ciclo, SalvarQueFalhaNaoRegistra) {
  teste::MotorEmTeste m;
  const auto antes = m.mensagens().size();
  std::filesystem::remove_all(m.aba->pasta);
  std::filesystem::create_directories(m.aba->pasta.parent_path());
  {  // a regular file where the profile folder should be: the save cannot happen
    std::FILE* f = std::fopen(m.aba->pasta.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_FALSE(adiar_missoes(*m.aba, "x."));
  EXPECT_FALSE(esquecer_alvo_vitoria(*m.aba, "y"));
  EXPECT_EQ(m.mensagens().size(), antes);
}

}  // namespace
}  // namespace velk
