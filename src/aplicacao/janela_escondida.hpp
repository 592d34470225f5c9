#pragma once
// A minimised main window stops drawing the game views, so outside the verification mode the
// program never leaves "principal" minimised: it puts it back at once, off-screen at
// -30000,-30000 with its size kept and out of sight, remembers its real place, and gives that
// back on the next focus (not within 800 ms of hiding), its taskbar entry or "mostrar-principal".
// The application state keeps the record (Entorno), under its own lock, never held together with
// a lock of the application state or of a tab.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace velk {

// The window's normal place: position of its frame and inner size, logical pixels.
struct Colocacao {
  int x = 0;
  int y = 0;
  int largura = 0;
  int altura = 0;
  bool maximizada = false;  // to come back maximised

  bool operator==(const Colocacao&) const = default;
};

inline constexpr int POSICAO_FORA_DA_TELA = -30000;
inline constexpr std::chrono::milliseconds ESPERA_ANTES_DE_RESTAURAR{800};

struct JanelaEscondida {
  Colocacao colocacao;
  std::chrono::steady_clock::time_point momento;  // when it was hidden
};

// The window-placement work on one window; called on the main thread only.
class ColocadorJanela {
 public:
  virtual ~ColocadorJanela() = default;
  // Where the window is now; nothing when it does not exist.
  virtual std::optional<Colocacao> ler() = 0;
  // Not maximised, at -30000,-30000 with its size, vanished (nothing on screen, never focused),
  // no longer minimised, shown without activation.
  virtual void por_fora_da_tela() = 0;
  // Back at this place, maximised when it was; false when the window is gone.
  virtual bool devolver(const Colocacao& colocacao) = 0;
  virtual void trazer_a_frente() = 0;
};

// A value behind a lock, for as long as this object lives.
template <class T>
class Travado {
 public:
  Travado(std::mutex& m, T& valor) : trava_(m), valor_(&valor) {}
  T& operator*() const { return *valor_; }
  T* operator->() const { return valor_; }

 private:
  std::unique_lock<std::mutex> trava_;
  T* valor_;
};

// The remembered place and the hide and restore that use it. The clock is monotonic; tests
// pass their own.
class EsconderijoJanela {
 public:
  using Relogio = std::function<std::chrono::steady_clock::time_point()>;
  explicit EsconderijoJanela(Relogio relogio = &std::chrono::steady_clock::now) : relogio_(std::move(relogio)) {}

  Travado<std::optional<JanelaEscondida>> travar() { return {m_, registro_}; }

  // Remembers the window's place and puts it off-screen. A window that is hidden already keeps
  // the place it is to come back to (its current place is the off-screen one); only the moment
  // is renewed.
  void esconder(ColocadorJanela& janela);
  // Gives the place back and brings the window forward. Without `forcar` nothing happens within
  // 800 ms of hiding (the record stays). Nothing stored: nothing happens at all.
  void restaurar(ColocadorJanela& janela, bool forcar);

 private:
  Relogio relogio_;
  std::mutex m_;
  std::optional<JanelaEscondida> registro_;
};

}  // namespace velk
