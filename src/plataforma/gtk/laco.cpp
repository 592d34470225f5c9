// Start, event loop, end, and the main-thread dispatcher.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "plataforma/gtk/interno.hpp"

namespace velk::janelas {

namespace {

std::atomic<bool> iniciado{false};
std::thread::id thread_principal;
std::atomic<bool> encerrado{false};     // encerrar_laco was called: new work is refused
std::atomic<bool> laco_acabou{false};   // gtk_main has returned
std::atomic<int> status_saida{0};

using Tarefa = std::move_only_function<void()>;

// A posted task reaches the main thread through GLib's own locks, which ThreadSanitizer does not
// see: the hand-off is told to it, so that what the poster wrote before posting counts as seen.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* endereco);
extern "C" void __tsan_release(void* endereco);
void entregar(void* tarefa) { __tsan_release(tarefa); }
void receber(void* tarefa) { __tsan_acquire(tarefa); }
#else
void entregar(void*) {}
void receber(void*) {}
#endif

// Runs a task on the main thread; an exception ends there (it must not unwind through GTK):
// false when it threw.
bool rodar_protegida(Tarefa& tarefa) {
  try {
    tarefa();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velk: tarefa da thread principal falhou: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "velk: tarefa da thread principal falhou\n");
  }
  return false;
}

gboolean rodar_tarefa(gpointer dados) {
  receber(dados);
  rodar_protegida(*static_cast<Tarefa*>(dados));
  return G_SOURCE_REMOVE;
}

void apagar_tarefa(gpointer dados) {
  receber(dados);
  delete static_cast<Tarefa*>(dados);
}

// For benchmarks, with VELK_PULSO_PRINCIPAL set: a tick every 50 ms at the priority of posted
// work; how late a tick runs is how long the loop was held by something else (a paint, a long
// task). Every 30 s the longest delay is written to standard error. Off otherwise.
struct Pulso {
  gint64 esperado = 0;  // when the next tick is due, monotonic microseconds
  gint64 fim_da_janela = 0;
  gint64 maior_atraso = 0;
};
constexpr guint PERIODO_DO_PULSO_MS = 50;
constexpr gint64 JANELA_DO_PULSO_US = 30'000'000;

gboolean bater_pulso(gpointer dados) {
  auto* p = static_cast<Pulso*>(dados);
  const gint64 agora = g_get_monotonic_time();
  p->maior_atraso = std::max(p->maior_atraso, agora - p->esperado);
  if (agora >= p->fim_da_janela) {
    std::fprintf(stderr, "velk-pulso: maior atraso %lld ms\n", static_cast<long long>(p->maior_atraso / 1000));
    p->maior_atraso = 0;
    p->fim_da_janela = agora + JANELA_DO_PULSO_US;
  }
  p->esperado = agora + gint64{PERIODO_DO_PULSO_MS} * 1000;
  return G_SOURCE_CONTINUE;
}

void ligar_pulso_se_pedido() {
  const char* pedido = std::getenv("VELK_PULSO_PRINCIPAL");
  if (!pedido || !*pedido) return;
  auto* p = new Pulso;  // lives as long as the loop
  p->esperado = g_get_monotonic_time() + gint64{PERIODO_DO_PULSO_MS} * 1000;
  p->fim_da_janela = p->esperado + JANELA_DO_PULSO_US;
  g_timeout_add_full(G_PRIORITY_DEFAULT, PERIODO_DO_PULSO_MS, bater_pulso, p, nullptr);
}

}  // namespace

namespace interno {

void exigir_principal(const char* funcao) {
  if (!iniciado.load(std::memory_order_acquire)) {
    std::fprintf(stderr, "velk: %s chamada antes de janelas::iniciar\n", funcao);
    std::abort();
  }
  if (std::this_thread::get_id() != thread_principal) {
    std::fprintf(stderr, "velk: %s chamada fora da thread principal\n", funcao);
    std::abort();
  }
}

}  // namespace interno

}  // namespace velk::janelas

namespace velk {

void janelas::preparar_processo() {
  // A page's JavaScript collector lets 32 MB of new objects pile up before it runs, whatever the
  // page keeps alive, and every call of the page library leaves about 100 kB of them: ten game
  // pages would each carry tens of MB of garbage, rising and falling with the engine's pace.
  // With 4 MB a page stays within a few MB of what it holds, for a collection of a few
  // milliseconds every several seconds of play; a page that keeps more still grows in proportion.
  g_setenv("JSC_largeHeapSize", "4194304", FALSE);
}

Resultado<> janelas::iniciar() {
  if (iniciado.load()) return {};
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    return falha("Não foi possível abrir a tela (X11).");
  }
  thread_principal = std::this_thread::get_id();
  iniciado.store(true, std::memory_order_release);
  return {};
}

int janelas::executar_laco() {
  VELK_NA_PRINCIPAL();
  ligar_pulso_se_pedido();
  if (!encerrado.load()) gtk_main();
  laco_acabou.store(true);
  return status_saida.load();
}

void janelas::encerrar_laco(int status) {
  if (encerrado.exchange(true)) return;
  status_saida.store(status);
  // Directly on the default context: gtk_main_quit must run even though posts are now refused.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

bool janelas::na_thread_principal() {
  return iniciado.load(std::memory_order_acquire) && std::this_thread::get_id() == thread_principal;
}

bool janelas::postar(std::move_only_function<void()> tarefa) {
  if (!iniciado.load() || encerrado.load() || !tarefa) return false;
  // Always a source on the default context, never inline: g_main_context_invoke would run the
  // task on a worker that manages to acquire the context while the loop is not running.
  auto* dados = new Tarefa(std::move(tarefa));
  entregar(dados);
  g_idle_add_full(G_PRIORITY_DEFAULT, rodar_tarefa, dados, apagar_tarefa);
  return true;
}

Resultado<> janelas::postar_e_esperar(std::move_only_function<void()> tarefa,
                                      std::chrono::milliseconds limite) {
  if (na_thread_principal()) {
    if (!rodar_protegida(tarefa)) return falha(texto_tarefa_falhou);
    return {};
  }
  return interno::esperar_conclusao(
      [tarefa = std::move(tarefa)](interno::Termino concluir) mutable {
        // A task that threw produced no value: never report it as done.
        concluir(rodar_protegida(tarefa) ? Resultado<>{} : falha(texto_tarefa_falhou));
      },
      limite);
}

}  // namespace velk

namespace velk::janelas {

namespace interno {

Resultado<> esperar_conclusao(std::move_only_function<void(Termino)> tarefa, std::chrono::milliseconds limite) {
  struct Espera {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Resultado<>> resultado;
  };
  auto espera = std::make_shared<Espera>();
  Termino concluir = [espera](Resultado<> r) {
    std::lock_guard trava(espera->m);
    if (espera->resultado) return;
    espera->resultado = std::move(r);
    espera->cv.notify_all();
  };
  bool postado = postar([tarefa = std::move(tarefa), concluir]() mutable {
    std::move_only_function<void()> rodar = [&] { tarefa(concluir); };
    if (!rodar_protegida(rodar)) concluir(falha(texto_tarefa_falhou));
  });
  if (!postado) return falha(texto_laco_encerrado);
  auto prazo = std::chrono::steady_clock::now() + limite;
  std::unique_lock trava(espera->m);
  while (!espera->resultado) {
    auto agora = std::chrono::steady_clock::now();
    if (agora >= prazo) return falha(texto_tempo_esgotado);
    if (laco_acabou.load()) return falha(texto_laco_encerrado);
    espera->cv.wait_for(trava, std::min<std::chrono::steady_clock::duration>(prazo - agora, 50ms));
  }
  return std::move(*espera->resultado);
}

}  // namespace interno

}  // namespace velk::janelas
