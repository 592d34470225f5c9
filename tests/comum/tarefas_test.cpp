#include "comum/tarefas.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apoio/espera.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using teste::esperar_que;

TEST(Tarefas, PararAvisaCadaThreadEJuntarEsperaPorTodas) {
  Tarefas tarefas;
  std::atomic<int> acabaram{0};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(tarefas.iniciar([&](std::stop_token parada) {
      while (!parada.stop_requested()) std::this_thread::sleep_for(1ms);
      ++acabaram;
    }));
  EXPECT_EQ(acabaram.load(), 0);
  tarefas.pedir_parada();
  tarefas.juntar();
  EXPECT_EQ(acabaram.load(), 4);

  // Nothing starts once stopping.
  bool rodou = false;
  auto recusada = tarefas.iniciar([&](std::stop_token) { rodou = true; });
  ASSERT_FALSE(recusada);
  EXPECT_EQ(recusada.error().mensagem(), Tarefas::texto_parada);
  tarefas.juntar();
  EXPECT_FALSE(rodou);
}

// Without a thread from the system the caller learns the system's reason: here no address space
// is left for the new thread's stack. In a fresh process, where no stack of an ended thread waits
// to be reused.
TEST(Tarefas, SemThreadDoSistemaDizPorque) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve the address space for themselves";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        long paginas = 0;
        std::ifstream("/proc/self/statm") >> paginas;
        rlimit limite{};
        ::getrlimit(RLIMIT_AS, &limite);
        limite.rlim_cur = static_cast<rlim_t>(paginas) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (1 << 20);
        ::setrlimit(RLIMIT_AS, &limite);
        Tarefas tarefas;
        auto r = tarefas.iniciar([](std::stop_token) {});
        std::fputs(r ? "iniciou" : r.error().mensagem().c_str(), stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "Resource temporarily unavailable \\(os error 11\\)");
}

TEST(Tarefas, UmaThreadDoGrupoNaoEsperaPorSiNemPelasOutras) {
  auto tarefas = std::make_shared<Tarefas>();
  std::promise<void> juntou;
  ASSERT_TRUE(tarefas->iniciar([&](std::stop_token) {
    tarefas->juntar();  // returns at once
    juntou.set_value();
  }));
  EXPECT_EQ(juntou.get_future().wait_for(10s), std::future_status::ready);

  // Were the owner's last holder one of its tasks, the group would end on its own thread: the
  // other threads are stopped and joined there, and that thread is let go instead of waiting
  // for itself.
  std::promise<bool> terminou;
  std::atomic<bool> outra_parou{false};
  ASSERT_TRUE(tarefas->iniciar([&](std::stop_token parada) {
    while (!parada.stop_requested()) std::this_thread::sleep_for(1ms);
    outra_parou = true;
  }));
  std::promise<void> soltou;
  ASSERT_TRUE(tarefas->iniciar([dono = tarefas, soltou = soltou.get_future(), &terminou, &outra_parou](std::stop_token) mutable {
    soltou.wait();
    dono.reset();  // the last reference: ~Tarefas on this very thread
    terminou.set_value(outra_parou.load());
  }));
  tarefas.reset();
  soltou.set_value();
  auto fim = terminou.get_future();
  ASSERT_EQ(fim.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(fim.get());
}

TEST(Sequencias, UmaChaveNaOrdemEnviadaChavesDiferentesLadoALado) {
  Sequencias sequencias;
  std::mutex m;
  std::vector<int> vistos;
  constexpr int N = 500;
  for (int i = 0; i < N; ++i)
    ASSERT_TRUE(sequencias.postar("painel", [&, i](std::stop_token) {
      std::lock_guard t(m);
      vistos.push_back(i);
    }));

  // "mini" is not held up by a call of "controle" that waits for it.
  std::promise<void> mini_rodou;
  std::atomic<bool> controle_viu{false};
  ASSERT_TRUE(sequencias.postar("controle", [&, f = mini_rodou.get_future()](std::stop_token) mutable {
    controle_viu = f.wait_for(10s) == std::future_status::ready;
  }));
  ASSERT_TRUE(sequencias.postar("mini", [&](std::stop_token) { mini_rodou.set_value(); }));

  EXPECT_TRUE(esperar_que([&] {
    std::lock_guard t(m);
    return vistos.size() == N;
  }));
  EXPECT_TRUE(esperar_que([&] { return controle_viu.load(); }));
  std::lock_guard t(m);
  for (int i = 0; i < N; ++i) ASSERT_EQ(vistos[static_cast<std::size_t>(i)], i);
}

TEST(Sequencias, PararLargaOQueNaoComecouEAvisaOQueRoda) {
  Sequencias sequencias;
  std::promise<void> comecou;
  std::atomic<bool> avisada{false};
  ASSERT_TRUE(sequencias.postar("painel", [&](std::stop_token parada) {
    comecou.set_value();
    while (!parada.stop_requested()) std::this_thread::sleep_for(1ms);
    avisada = true;
  }));
  // Dropped work is destroyed, which lets go of what it holds (a page's pending reply is refused so).
  auto largadas = std::make_shared<int>(0);
  std::atomic<bool> rodou{false};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(sequencias.postar("painel", [&, largadas](std::stop_token) { rodou = true; }));
  ASSERT_EQ(comecou.get_future().wait_for(10s), std::future_status::ready);
  sequencias.pedir_parada();
  sequencias.juntar();
  EXPECT_TRUE(avisada.load());
  EXPECT_FALSE(rodou.load());
  EXPECT_EQ(largadas.use_count(), 1);
  EXPECT_FALSE(sequencias.postar("painel", [](std::stop_token) {}));
}

}  // namespace
}  // namespace velk
