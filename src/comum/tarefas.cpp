#include "comum/tarefas.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "comum/arquivos.hpp"

namespace velk {

namespace {

// The group whose thread this is; compared, never followed.
thread_local const Tarefas* grupo_desta_thread = nullptr;

}  // namespace

Tarefas::~Tarefas() {
  pedir_parada();
  if (na_propria_thread()) {
    // Only an owner held by one of its own tasks ends here, which the program never lets happen.
    // Waiting for this very thread would never end: it is let go, with only its return left.
    std::vector<Fio> fios;
    {
      std::lock_guard t(m_);
      fios = std::move(fios_);
    }
    for (Fio& f : fios)
      if (f.fio.get_id() == std::this_thread::get_id()) f.fio.detach();
    return;  // the others are joined as `fios` goes
  }
  juntar();
}

bool Tarefas::na_propria_thread() const { return grupo_desta_thread == this; }

std::vector<Tarefas::Fio> Tarefas::terminados(std::vector<Fio>& fios) {
  auto fim = std::ranges::partition(fios, [](const Fio& f) { return !f.terminou->load(std::memory_order_acquire); });
  std::vector<Fio> prontos(std::make_move_iterator(fim.begin()), std::make_move_iterator(fim.end()));
  fios.erase(fim.begin(), fim.end());
  return prontos;
}

Resultado<void> Tarefas::iniciar(Corpo corpo) {
  std::vector<Fio> prontos;  // joined after the lock is released, which they no longer need
  std::unique_lock t(m_);
  if (parada_.stop_requested()) return falha(texto_parada);
  prontos = terminados(fios_);
  try {
    fios_.reserve(fios_.size() + 1);
    auto terminou = std::make_shared<std::atomic<bool>>(false);
    std::jthread fio([this, corpo = std::move(corpo), parada = parada_.get_token(), terminou]() mutable {
      grupo_desta_thread = this;
      corpo(parada);
      // The body's captures go before the thread counts as ended.
      corpo = nullptr;
      terminou->store(true, std::memory_order_release);
    });
    fios_.push_back({std::move(fio), std::move(terminou)});
  } catch (const std::system_error& e) {
    return std::unexpected(arquivo::erro_do_sistema(e.code().value()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(arquivo::erro_do_sistema(ENOMEM));
  }
  t.unlock();
  return {};
}

void Tarefas::pedir_parada() noexcept { parada_.request_stop(); }

bool Tarefas::parada_pedida() const noexcept { return parada_.stop_requested(); }

void Tarefas::juntar() {
  if (na_propria_thread()) return;
  std::unique_lock t(m_);
  while (!fios_.empty() || juntando_ > 0) {
    if (fios_.empty()) {
      juntados_.wait(t);
      continue;
    }
    std::vector<Fio> fios = std::move(fios_);
    fios_.clear();
    ++juntando_;
    t.unlock();
    fios.clear();  // each thread is joined as it goes
    t.lock();
    --juntando_;
    juntados_.notify_all();
  }
}

// ---- Sequencias ---------------------------------------------------------------------------------

bool Sequencias::postar(std::string_view chave, Corpo corpo) {
  std::unique_lock t(filas_->m);
  if (tarefas_.parada_pedida()) return false;
  auto [fila, nova] = filas_->filas.try_emplace(std::string(chave));
  fila->second.push_back(std::move(corpo));
  if (!nova) return true;
  // The new thread waits for this lock before it looks at its queue.
  if (tarefas_.iniciar([filas = filas_, nome = fila->first](std::stop_token parada) { drenar(filas, nome, parada); }))
    return true;
  std::deque<Corpo> perdidos = std::move(fila->second);
  filas_->filas.erase(fila);
  t.unlock();
  return false;
}

void Sequencias::drenar(const std::shared_ptr<Filas>& filas, const std::string& chave, const std::stop_token& parada) {
  for (;;) {
    Corpo corpo;
    {
      std::lock_guard t(filas->m);
      auto fila = filas->filas.find(chave);
      if (fila->second.empty() || parada.stop_requested()) {
        filas->filas.erase(fila);
        return;
      }
      corpo = std::move(fila->second.front());
      fila->second.pop_front();
    }
    corpo(parada);
  }
}

void Sequencias::pedir_parada() {
  tarefas_.pedir_parada();
  std::vector<std::deque<Corpo>> perdidos;  // dropped after the lock
  std::lock_guard t(filas_->m);
  for (auto& [chave, fila] : filas_->filas) perdidos.push_back(std::exchange(fila, {}));
}

}  // namespace velk
