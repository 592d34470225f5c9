#include "plataforma/instancia_unica.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/variavel.hpp"
#include "comum/arquivos.hpp"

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

// The lock held as by a copy of the program whose window is gone and which is still ending.
DescritorArquivo travar_como_outra_copia(const std::filesystem::path& pasta) {
  DescritorArquivo trava(::open((pasta / "PellucarVelk.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  EXPECT_EQ(::flock(trava.get(), LOCK_EX | LOCK_NB), 0);
  return trava;
}

TEST(InstanciaUnica, SegundaPartidaEsperaACopiaQueEstaTerminando) {
  teste::PastaTemporaria tmp;
  DescritorArquivo trava = travar_como_outra_copia(tmp.caminho());
  // Its listener takes a request and closes without the answer: a request left in the queue
  // of a listener that was just shut down.
  DescritorArquivo mudo(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  const std::string caminho = (tmp.caminho() / "PellucarVelk.sock").string();
  std::strncpy(sa.sun_path, caminho.c_str(), sizeof sa.sun_path - 1);
  ASSERT_EQ(::bind(mudo.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(mudo.get(), 8), 0);

  auto segunda = std::async(std::launch::async, [&] { return InstanciaUnica::garantir(tmp.caminho(), true, [] {}); });
  pollfd pfd{mudo.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&pfd, 1, 30000), 1);
  { DescritorArquivo pedido(::accept(mudo.get(), nullptr, nullptr)); }
  trava = DescritorArquivo();  // the first copy ends

  auto instancia = segunda.get();
  ASSERT_TRUE(instancia) << instancia.error().cadeia();
  EXPECT_NE(*instancia, nullptr);  // it started, not gone in silence
}

TEST(InstanciaUnica, SegundaPartidaDesisteDeUmaCopiaQueNaoTerminaEDizPorque) {
  teste::PastaTemporaria tmp;
  DescritorArquivo trava = travar_como_outra_copia(tmp.caminho());
  int avisos = 0;
  auto r = InstanciaUnica::garantir(tmp.caminho(), true, [] {}, {.limite = std::chrono::milliseconds(300),
                                                                  .ao_esperar = [&] { ++avisos; }});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Outra cópia do programa continua aberta e não respondeu ao pedido de mostrar a janela.");
  EXPECT_EQ(avisos, 1);
  // Without asking for the window (the tries after an update) it neither waits nor tells.
  EXPECT_EQ(InstanciaUnica::garantir(tmp.caminho(), false, [] {}, {.ao_esperar = [&] { ++avisos; }}).value(), nullptr);
  EXPECT_EQ(avisos, 1);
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
