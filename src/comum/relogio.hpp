#pragma once
// The program's clock: Unix time, the local time of day for log lines, short duration texts and
// the numbers behind human-looking pauses. Each application state reads its own clock (the
// system's unless a test gives it another), so tests run at a fixed moment and long waits pass
// at once.
#include <atomic>
#include <cstdint>
#include <string>

namespace velk {

class Relogio {
 public:
  virtual ~Relogio() = default;
  // Nanoseconds since 1970-01-01 00:00 UTC; 0 for a clock set before 1970.
  virtual std::uint64_t agora_ns() const = 0;
  // Seconds since the local midnight of the wall clock now (0 to 86399).
  virtual std::uint32_t segundos_locais() const = 0;

  // Milliseconds since 1970 (0 before 1970).
  std::uint64_t agora_ms() const;
  // The local time of day now plus the offset, "HH:MM:SS"; it wraps past midnight.
  std::string hora_local(std::uint64_t deslocamento_ms) const;
  // A whole number from a to b, both included; a fresh seed from this clock and one xorshift
  // step per call. Meant for pauses, never for anything secret.
  std::uint64_t aleatorio_entre(std::uint64_t a, std::uint64_t b) const;
};

// The system clock (CLOCK_REALTIME, localtime_r).
const Relogio& relogio_do_sistema();

// A clock that stands still until told to move; its local time is UTC plus a fixed offset.
class RelogioFixo final : public Relogio {
 public:
  explicit RelogioFixo(std::uint64_t ms = 0, std::int64_t deslocamento_local_s = 0)
      : ns_(ms * 1'000'000), deslocamento_s_(deslocamento_local_s) {}
  std::uint64_t agora_ns() const override { return ns_.load(); }
  std::uint32_t segundos_locais() const override;
  void definir_ms(std::uint64_t ms) { ns_.store(ms * 1'000'000); }
  void definir_ns(std::uint64_t ns) { ns_.store(ns); }
  void avancar_ms(std::uint64_t ms) { ns_.fetch_add(ms * 1'000'000); }

 private:
  std::atomic<std::uint64_t> ns_;
  std::int64_t deslocamento_s_;
};

// "59s", "1min", "59min", "1h00", "1h02".
std::string texto_duracao(std::uint64_t segundos);

}  // namespace velk
