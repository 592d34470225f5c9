#include "comum/erro.hpp"

#include <gtest/gtest.h>

namespace velk {
namespace {

Resultado<int> interna() { return falha("Permissão negada"); }

TEST(Erro, ContextoMostraSoAFraseDeFora) {
  auto r = com_contexto(interna(), "Não foi possível salvar.");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Não foi possível salvar.");
  ASSERT_NE(r.error().causa(), nullptr);
  EXPECT_EQ(r.error().cadeia(), "Não foi possível salvar: Permissão negada");
  EXPECT_EQ(Erro("Falhou.", Erro("Sem espaço.", Erro("Erro de E/S."))).cadeia(), "Falhou: Sem espaço: Erro de E/S.");
  EXPECT_EQ(com_contexto(Resultado<int>(3), "x").value(), 3);
  // A sentence that already ends with its cause's words, as one that names a file does, says them once.
  EXPECT_EQ(Erro("Não foi possível ler o arquivo x: Sem espaço.", Erro("Sem espaço.")).cadeia(),
            "Não foi possível ler o arquivo x: Sem espaço.");
}

}  // namespace
}  // namespace velk
