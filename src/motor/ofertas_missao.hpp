#pragma once
// Mission offers: each mission character of the godfather page, clicked, opens a dialog with one
// offer (energy cost, experience, cash, duration). Here an offer is opened and read from the
// page, its texts parsed, scored by the account's mission mode and ranked; and two readings of
// one offer are compared, so that a mission is started only as it was chosen.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/erro.hpp"

namespace velk {

inline constexpr const char* TEXTO_TEMPO_NAO_RECONHECIDO = "Tempo não reconhecido";
inline constexpr const char* TEXTO_TEMPO_INVALIDO = "Tempo inválido";
inline constexpr const char* TEXTO_OFERTA_INVALIDA = "Oferta inválida";

// How long the offer dialog of a clicked character may take to show.
inline constexpr std::uint64_t LIMITE_DA_OFERTA_MS = 15000;

struct OfertaMissao {
  std::string personagem;  // the character that made the offer
  double energia = 0;      // cost; greater than 0
  double xp = 0;
  double cash = 0;
  std::uint64_t tempo = 0;  // duration in seconds; at least 1
};

// Clicks the character through the page guard and waits up to 15 s for its offer dialog: the
// reading that shows Start and the offer.
Resultado<LeituraPagina> ler_oferta_personagem(ContextoAba& aba, std::string_view personagem);

// The offer of a reading, for `personagem`. The energy reads "," as a decimal comma, the
// experience and cash read "." and "," as thousands separators; the timer is m:ss or h:mm:ss.
Resultado<OfertaMissao> ler_oferta_missao(const LeituraPagina& leitura, std::string_view personagem);

// A decimal text as an unsigned 64-bit integer: digits after at most one "+", nothing trimmed;
// the failures carry the standard texts ("cannot parse integer from empty string", "invalid
// digit found in string", "number too large to fit in target type").
Resultado<std::uint64_t> ler_inteiro_sem_sinal(std::string_view texto);

// The offer's score in the mode: "rapida" 1 / duration, "cash" cash per energy, anything else
// experience per energy.
double pontuar_oferta_missao(const OfertaMissao& oferta, std::string_view modo);

// Whether `a` ranks strictly before `b`: higher score first, then lower energy, both in the
// IEEE total order (0 and -0 differ).
bool comparar_ofertas_missao(const OfertaMissao& a, const OfertaMissao& b, std::string_view modo);

// Stable: offers that tie keep their order, so the earlier character wins.
void ordenar_ofertas_missao(std::vector<OfertaMissao>& ofertas, std::string_view modo);

// Any value or the character differs; a NaN differs from everything.
bool ofertas_missao_diferentes(const OfertaMissao& a, const OfertaMissao& b);

}  // namespace velk
