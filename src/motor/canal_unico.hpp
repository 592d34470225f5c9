#pragma once
// A one-shot channel from a completion callback to the task that waits for it. The callback owns
// a reply slot (`Vaga`) holding the only sender; the first completion takes the sender out and
// sends, later ones find the slot empty and are dropped. A slot dropped without a completion
// closes the channel. The wait goes through the Temporizador, so tests pass its limit at once.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "comum/erro.hpp"
#include "motor/tempo.hpp"

namespace velk {

inline constexpr const char* TEXTO_CANAL_FECHADO = "channel closed";

template <class T>
class CanalUnico {
  struct Estado {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> valor;
    bool fechado = false;
  };

 public:
  class Remetente {
   public:
    explicit Remetente(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}
    Remetente(Remetente&&) noexcept = default;
    Remetente& operator=(Remetente&&) = delete;
    Remetente(const Remetente&) = delete;
    ~Remetente() { concluir(std::nullopt); }
    // A receiver that already gave up never reads it.
    void enviar(T valor) { concluir(std::move(valor)); }

   private:
    void concluir(std::optional<T> valor) {
      if (!estado_) return;
      {
        std::lock_guard trava(estado_->m);
        estado_->valor = std::move(valor);
        estado_->fechado = true;
      }
      estado_->cv.notify_all();
      estado_.reset();
    }
    std::shared_ptr<Estado> estado_;
  };

  class Vaga {
   public:
    explicit Vaga(Remetente remetente) : remetente_(std::move(remetente)) {}
    // The first call delivers; any later one is dropped. The lock is held only to take the
    // sender out.
    void entregar(T valor) {
      std::optional<Remetente> r;
      {
        std::lock_guard trava(m_);
        if (remetente_) {
          r.emplace(std::move(*remetente_));
          remetente_.reset();
        }
      }
      if (r) r->enviar(std::move(valor));
    }

   private:
    std::mutex m_;
    std::optional<Remetente> remetente_;
  };

  CanalUnico() : estado_(std::make_shared<Estado>()) {}

  // The reply slot with the channel's only sender; call it once.
  std::shared_ptr<Vaga> vaga() { return std::make_shared<Vaga>(Remetente(estado_)); }

  // The value, once sent; `texto_tempo` when `limite` passes first; "channel closed" when the
  // slot went away without a value.
  // The wait goes through `tempo`.
  Resultado<T> receber(Temporizador& tempo, std::chrono::milliseconds limite, const char* texto_tempo) {
    std::unique_lock trava(estado_->m);
    bool chegou = tempo.esperar(trava, estado_->cv, limite, [this] { return estado_->fechado; });
    if (!chegou) return falha(texto_tempo);
    if (!estado_->valor) return falha(TEXTO_CANAL_FECHADO);
    return std::move(*estado_->valor);
  }

 private:
  std::shared_ptr<Estado> estado_;
};

}  // namespace velk
