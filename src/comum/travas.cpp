/*
 * Each thread counts the locks it holds at each level. Taking a level while that level or a deeper
 * one is held aborts the program, even for the same level taken twice. Other builds do nothing.
 */
#include "comum/travas.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace velk::detalhe {

#if !defined(NDEBUG) || defined(VELK_VERIFICAR_TRAVAS)

namespace {
// Levels run from 1 to 5 and are used as indexes directly.
constexpr int NIVEIS = 6;
thread_local std::array<int, NIVEIS> seguradas{};
}  // namespace

void ao_travar(NivelTrava nivel) {
  int n = static_cast<int>(nivel);
  for (int i = n; i < NIVEIS; ++i)
    if (seguradas[static_cast<std::size_t>(i)] > 0) {
      std::fprintf(stderr, "lock order violated: level %d taken while level %d is held\n", n, i);
      std::abort();
    }
  ++seguradas[static_cast<std::size_t>(n)];
}

void ao_destravar(NivelTrava nivel) { --seguradas[static_cast<std::size_t>(nivel)]; }

#else

void ao_travar(NivelTrava) {}
void ao_destravar(NivelTrava) {}

#endif

}  // namespace velk::detalhe
