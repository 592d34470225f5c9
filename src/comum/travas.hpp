#pragma once
// Values behind a lock, and the one lock order of the program: the tab register, the map of
// open tabs, a tab's Dados, that tab's SituacaoAba (and the update fields, taken alone). A
// debug build stops the program when a thread takes a lock out of that order, so a path that
// could deadlock fails in the first test that walks it.
#include <mutex>
#include <utility>

namespace velk {

enum class NivelTrava : int { registro = 1, mapa_abas = 2, dados = 3, situacao = 4, info_versao = 5 };

namespace detalhe {
// Debug builds: aborts when the thread already holds a lock of this level or a later one.
void ao_travar(NivelTrava nivel);
void ao_destravar(NivelTrava nivel);
}  // namespace detalhe

template <class T, NivelTrava N>
class Protegido {
 public:
  // Access while the lock is held. Release early with liberar(); the destructor releases too.
  class Guarda {
   public:
    explicit Guarda(Protegido& p) : p_(&p) {
      detalhe::ao_travar(N);
      p_->trava_.lock();
    }
    Guarda(Guarda&& outra) noexcept : p_(std::exchange(outra.p_, nullptr)) {}
    Guarda& operator=(Guarda&&) = delete;
    Guarda(const Guarda&) = delete;
    ~Guarda() { liberar(); }

    T& operator*() const { return p_->valor_; }
    T* operator->() const { return &p_->valor_; }
    void liberar() {
      if (!p_) return;
      p_->trava_.unlock();
      detalhe::ao_destravar(N);
      p_ = nullptr;
    }

   private:
    Protegido* p_;
  };

  template <class... A>
  explicit Protegido(A&&... args) : valor_(std::forward<A>(args)...) {}
  Protegido(const Protegido&) = delete;
  Protegido& operator=(const Protegido&) = delete;

  [[nodiscard]] Guarda travar() { return Guarda(*this); }

 private:
  std::mutex trava_;
  T valor_;
};

}  // namespace velk
