/*
 * Keeps one tally for the whole process behind a mutex. Trecho's constructor and destructor and
 * marco each call apurar first, which charges the time since the previous event to the part that
 * was open over that span. Only after that do they change the open counts, so every interval lands
 * in exactly one slot. marco prints the slots and empties them for the next step.
 */
#include "comum/perfil.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace velk::perfil {

namespace {

using Relogio = std::chrono::steady_clock;
constexpr std::size_t PARTES = 4;

struct Contas {
  std::mutex m;
  std::array<int, PARTES> abertos{};
  std::array<Relogio::duration, PARTES + 1> somas{};  // the last one: everything else
  Relogio::time_point inicio = Relogio::now();
  Relogio::time_point ultimo = inicio;
  std::string passo = "partida";

  // Books the time since the last change to the weightiest part open now. Under `m`.
  void apurar(Relogio::time_point agora) {
    // Slot PARTES is used when nothing is open. The scan runs from the highest index down, so with
    // carga (3) and pausa (0) both open, the span goes to carga.
    std::size_t alvo = PARTES;
    for (std::size_t i = PARTES; i-- > 0;) {
      if (abertos[i] > 0) {
        alvo = i;
        break;
      }
    }
    somas[alvo] += agora - ultimo;
    ultimo = agora;
  }
};

Contas& contas() {
  static Contas c;
  return c;
}

long long ms(Relogio::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

}  // namespace

bool ativo() {
  // Read once, on the first call.
  static const bool ligado = std::getenv("VELK_PERFIL") != nullptr;
  return ligado;
}

Trecho::Trecho(Parte parte) {
  if (!ativo()) return;
  parte_ = static_cast<int>(parte);
  Contas& c = contas();
  std::lock_guard trava(c.m);
  c.apurar(Relogio::now());
  ++c.abertos[static_cast<std::size_t>(parte_)];
}

Trecho::~Trecho() {
  if (parte_ < 0) return;
  Contas& c = contas();
  std::lock_guard trava(c.m);
  c.apurar(Relogio::now());
  --c.abertos[static_cast<std::size_t>(parte_)];
}

void marco(std::string_view tipo, std::string_view nome) {
  if (!ativo()) return;
  Contas& c = contas();
  std::lock_guard trava(c.m);
  const auto agora = Relogio::now();
  c.apurar(agora);
  const auto& s = c.somas;
  // Parts in the order of the line: written waits, loads, readings, pauses, everything else.
  std::fprintf(stderr, "perfil\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%s\n", ms(agora - c.inicio),
               ms(s[static_cast<std::size_t>(Parte::espera)]), ms(s[static_cast<std::size_t>(Parte::carga)]),
               ms(s[static_cast<std::size_t>(Parte::leitura)]), ms(s[static_cast<std::size_t>(Parte::pausa)]),
               ms(s[PARTES]), c.passo.c_str());
  std::fflush(stderr);
  // Only the sums restart; inicio stays, so the first column keeps growing from line to line.
  c.somas = {};
  c.passo = std::string(tipo) + " " + std::string(nome);
}

}  // namespace velk::perfil
