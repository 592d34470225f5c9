#pragma once
// Keeping the chosen foods equipped: on the character page, the first chosen food that is not
// equipped and lies in the inventory is dragged into the first empty food slot, one per step.
// Food is never bought.
#include <cstdint>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// The next food check `atraso_ms` from now, saved; then `mensagem` as the status text, with a
// log line when asked. A failed save is returned and nothing is shown.
Resultado<void> agendar_comida(ContextoAba& aba, std::string_view mensagem, std::uint64_t atraso_ms,
                               bool com_registro);

// The food step with the run's options: fills at most one empty slot, confirms it on the page
// and sets the next check (3 s after a food was equipped, 10 minutes after anything else).
Resultado<void> executar_comida(ContextoAba& aba, const Opcoes& opcoes);

}  // namespace velk
