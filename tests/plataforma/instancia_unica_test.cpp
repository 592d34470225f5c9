#include "plataforma/instancia_unica.hpp"

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/variavel.hpp"

namespace velk {
namespace {

TEST(InstanciaUnica, SegundaPartidaPedeAJanelaEDesiste) {
  teste::PastaTemporaria tmp;
  std::promise<void> pedido;
  auto primeira = InstanciaUnica::garantir(tmp.caminho(), true, [&] { pedido.set_value(); });
  ASSERT_TRUE(primeira && *primeira);

  // Without bringing the window forward nothing is asked (the retries after an update).
  EXPECT_EQ(InstanciaUnica::garantir(tmp.caminho(), false, [] {}).value(), nullptr);
  EXPECT_EQ(InstanciaUnica::garantir(tmp.caminho(), true, [] {}).value(), nullptr);
  EXPECT_EQ(pedido.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

  struct stat st {};
  ASSERT_EQ(::stat((tmp.caminho() / "PellucarVelk.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A lock that cannot even be opened is an error, not another start.
  auto sem_pasta = InstanciaUnica::garantir(tmp.caminho() / "nenhuma", true, [] {});
  ASSERT_FALSE(sem_pasta);
  EXPECT_EQ(sem_pasta.error().cadeia(), "Não foi possível abrir a trava " + (tmp.caminho() / "nenhuma").string() +
                                            "/PellucarVelk.lock: No such file or directory (os error 2)");
}

TEST(InstanciaUnica, PastaDeExecucaoPrivada) {
  teste::PastaTemporaria tmp;
  teste::Variavel runtime("XDG_RUNTIME_DIR", tmp.caminho().string()), casa("HOME", tmp.caminho().string());
  ::chmod(tmp.caminho().c_str(), 0700);
  EXPECT_EQ(pasta_de_execucao().value(), tmp.caminho());
  ::chmod(tmp.caminho().c_str(), 0777);
  EXPECT_EQ(pasta_de_execucao().error().mensagem(),
            "A pasta de execução " + tmp.caminho().string() + " pode ser alterada por outros usuários.");
  ::chmod(tmp.caminho().c_str(), 0700);

  // Without a runtime folder: under the user's own home, never in a folder of /tmp that another
  // user could have made first.
  ::unsetenv("XDG_RUNTIME_DIR");
  auto padrao = pasta_de_execucao();
  ASSERT_TRUE(padrao) << padrao.error().cadeia();
  EXPECT_EQ(*padrao, tmp.caminho() / ".local" / "state" / "corvane-automation");
  struct stat st {};
  ASSERT_EQ(::stat(padrao->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace velk
