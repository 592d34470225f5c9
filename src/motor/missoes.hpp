#pragma once
// The missions step: in the city chosen in the options it reads the three characters' offers,
// keeps those that fit in the day's energy budget, ranks them by the mission mode, refills
// energy when the best costs more than the account has, re-reads the chosen offer, books its
// energy and starts it.
#include <cstdint>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

inline constexpr const char* TEXTO_MISSOES_PAUSADAS_CIDADE =
    "Missões pausadas: a conta não está em {}. Viaje no jogo ou troque a cidade no card de Missões. Duelos e "
    "Survival continuam.";
inline constexpr const char* TEXTO_LIMITE_ENERGIA_ATINGIDO =
    "Limite diário de energia atingido: nenhuma oferta cabe no restante. As missões voltam na virada do dia do "
    "jogo, às 21h.";
inline constexpr const char* TEXTO_OFERTA_MUDOU = "A oferta mudou. Comparando novamente.";
inline constexpr const char* TEXTO_INICIANDO_MISSAO = "Iniciando {}: {:.2f} EXP/energia, {:.2f} dinheiro/energia, {}.";

// How long the city's characters may take to show before missions pause for the run.
inline constexpr std::uint64_t LIMITE_DOS_PERSONAGENS_MS = 10000;
// How long a dialog may take to close after Back or Start.
inline constexpr std::uint64_t LIMITE_DO_DIALOGO_MS = 15000;

// The daily energy budget counts in hundredths: x × 100 rounded to a whole number, halves away
// from zero. Missions and Survival book into the same `energiaGasta`.
double centesimos(double energia);

// One missions step. Success means it did something worth a cycle: a mission started, a
// changed offer closed, missions paused, or the re-buy's own outcome.
Resultado<void> executar_missoes(ContextoAba& aba, const Opcoes& opcoes);

}  // namespace velk
