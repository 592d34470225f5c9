#pragma once
// The Survival failure ceiling, as a plain test on the options and the stored counters.
#include "modelo/dados.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// False when maxFalhasSurvival is 0; otherwise whether the chosen failure count reached it:
// every loss for "acumuladas", losses in a row for any other value.
bool teto_falhas_survival_atingido(const Opcoes& opcoes, const Progresso& progresso);

}  // namespace velk
