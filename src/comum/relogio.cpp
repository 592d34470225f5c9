#include "comum/relogio.hpp"

#include <time.h>

#include <utility>

#include <fmt/format.h>

namespace velk {

namespace {

constexpr std::uint64_t NS_POR_S = 1'000'000'000;
constexpr std::int64_t S_POR_DIA = 86400;

class RelogioDoSistema final : public Relogio {
 public:
  std::uint64_t agora_ns() const override {
    timespec ts{};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * NS_POR_S + static_cast<std::uint64_t>(ts.tv_nsec);
  }
  std::uint32_t segundos_locais() const override {
    time_t agora = ::time(nullptr);
    tm local{};
    if (!::localtime_r(&agora, &local)) return static_cast<std::uint32_t>(((agora % S_POR_DIA) + S_POR_DIA) % S_POR_DIA);
    // A leap second (tm_sec 60) counts as the last second of its minute.
    int s = local.tm_sec > 59 ? 59 : local.tm_sec;
    return static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + s);
  }
};

const RelogioDoSistema sistema;

}  // namespace

const Relogio& relogio_do_sistema() { return sistema; }

std::uint32_t RelogioFixo::segundos_locais() const {
  auto s = static_cast<std::int64_t>(ns_.load() / NS_POR_S) + deslocamento_s_ % S_POR_DIA;
  return static_cast<std::uint32_t>(((s % S_POR_DIA) + S_POR_DIA) % S_POR_DIA);
}

std::uint64_t Relogio::agora_ms() const { return agora_ns() / 1'000'000; }

std::string Relogio::hora_local(std::uint64_t deslocamento_ms) const {
  std::uint64_t s = (segundos_locais() + deslocamento_ms / 1000) % S_POR_DIA;
  return fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

std::string texto_duracao(std::uint64_t segundos) {
  if (segundos < 60) return fmt::format("{}s", segundos);
  if (segundos < 3600) return fmt::format("{}min", segundos / 60);
  return fmt::format("{}h{:02}", segundos / 3600, segundos / 60 % 60);
}

std::uint64_t Relogio::aleatorio_entre(std::uint64_t a, std::uint64_t b) const {
  if (b < a) std::swap(a, b);
  // The nanoseconds of a clock with 100 ns steps, plus 1, so the seed is never 0.
  std::uint64_t x = agora_ns() / 100 * 100 + 1;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  std::uint64_t largura = b - a + 1;
  // The whole 64-bit range has no width that fits in 64 bits: every value is a result.
  if (largura == 0) return x;
  return a + x % largura;
}

}  // namespace velk
