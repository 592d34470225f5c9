/*
 * Tells whether Survival's failure ceiling is reached, comparing the configured maximum with
 * either every stored loss or only consecutive losses.
 */
#include "atividades/survival_regras.hpp"

namespace velk {

bool teto_falhas_survival_atingido(const Opcoes& opcoes, const Progresso& progresso) {
  if (opcoes.maxFalhasSurvival == 0) return false;
  std::uint64_t falhas =
      opcoes.tipoFalhasSurvival == "acumuladas" ? progresso.falhasSurvival : progresso.falhasSurvivalConsecutivas;
  return falhas >= opcoes.maxFalhasSurvival;
}

}  // namespace velk
