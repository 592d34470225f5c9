#pragma once
// Threads with an owner. Every thread the program starts belongs to a `Tarefas` group (a tab's
// tasks, the application's own, a server), which can ask all of them to stop and wait for them;
// no thread is ever left to run on its own. `Sequencias` runs work posted under one key in the
// order posted, one item after another, and different keys side by side.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "comum/erro.hpp"

namespace velk {

class Tarefas {
 public:
  // A thread's body. It should return soon after the token asks it to stop.
  using Corpo = std::move_only_function<void(std::stop_token)>;

  Tarefas() = default;
  // Asks every thread to stop and waits for them. The owner of a group is never held by the
  // group's own tasks (they hold it by reference), so this runs on another thread; were it run on
  // one of the group's threads, that thread would be let go rather than waited for.
  ~Tarefas();
  Tarefas(const Tarefas&) = delete;
  Tarefas& operator=(const Tarefas&) = delete;

  // Runs `corpo` on a new thread of the group with the group's stop token. Fails, and `corpo` is
  // dropped unrun, once a stop was asked for (`texto_parada`) or when the system gives no thread
  // (with the system's reason). Any thread.
  Resultado<void> iniciar(Corpo corpo);
  static constexpr const char* texto_parada = "As tarefas estão parando.";
  // Asks every thread of the group to stop; later starts are refused.
  void pedir_parada() noexcept;
  bool parada_pedida() const noexcept;
  // Waits until every thread of the group has ended. Called from one of the group's own
  // threads it returns at once: two such threads waiting for each other would never end.
  void juntar();

 private:
  struct Fio {
    std::jthread fio;
    std::shared_ptr<std::atomic<bool>> terminou;  // set as the thread's last act
  };
  static std::vector<Fio> terminados(std::vector<Fio>& fios);
  bool na_propria_thread() const;

  mutable std::mutex m_;
  std::condition_variable juntados_;
  std::stop_source parada_;
  std::vector<Fio> fios_;
  int juntando_ = 0;  // joins under way outside the lock
};

class Sequencias {
 public:
  using Corpo = Tarefas::Corpo;

  Sequencias() = default;
  Sequencias(const Sequencias&) = delete;
  Sequencias& operator=(const Sequencias&) = delete;

  // Queues `corpo` behind the earlier work of `chave`. Each key busy with work has one thread,
  // which ends when its queue is empty. False, and `corpo` is dropped, once stopping or when no
  // thread can be had. Any thread.
  bool postar(std::string_view chave, Corpo corpo);
  // Drops the work not yet started and asks the running work to stop.
  void pedir_parada();
  void juntar() { tarefas_.juntar(); }

 private:
  // Shared with the threads, which may outlive this object when it ends on one of them.
  struct Filas {
    std::mutex m;
    std::map<std::string, std::deque<Corpo>, std::less<>> filas;  // the keys that have a thread
  };
  static void drenar(const std::shared_ptr<Filas>& filas, const std::string& chave, const std::stop_token& parada);

  std::shared_ptr<Filas> filas_ = std::make_shared<Filas>();
  Tarefas tarefas_;  // last: its threads end before the rest goes
};

}  // namespace velk
