#include "plataforma/instancia_unica.hpp"

#include <sys/stat.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"

namespace velk {
namespace {

TEST(InstanciaUnica, SegundaPartidaPedeAJanelaEDesiste) {
  teste::PastaTemporaria tmp;
  std::promise<void> pedido;
  auto primeira = InstanciaUnica::garantir(tmp.caminho(), true, [&] { pedido.set_value(); });
  ASSERT_TRUE(primeira);

  // Without bringing the window forward nothing is asked (the retries after an update).
  EXPECT_FALSE(InstanciaUnica::garantir(tmp.caminho(), false, [] {}));
  EXPECT_FALSE(InstanciaUnica::garantir(tmp.caminho(), true, [] {}));
  EXPECT_EQ(pedido.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

  struct stat st {};
  ASSERT_EQ(::stat((tmp.caminho() / "PellucarVelk.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstanciaUnica, PastaDeExecucaoPrivada) {
  teste::PastaTemporaria tmp;
  ::setenv("XDG_RUNTIME_DIR", tmp.caminho().c_str(), 1);
  ::chmod(tmp.caminho().c_str(), 0700);
  EXPECT_EQ(pasta_de_execucao().value(), tmp.caminho());
  ::chmod(tmp.caminho().c_str(), 0777);
  EXPECT_FALSE(pasta_de_execucao());
  ::unsetenv("XDG_RUNTIME_DIR");
  auto padrao = pasta_de_execucao();
  ASSERT_TRUE(padrao);
  EXPECT_NE(padrao->string().find("/tmp/corvane-automation-"), std::string::npos);
}

}  // namespace
}  // namespace velk
