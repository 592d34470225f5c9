#pragma once
// The host command gives whoever can call it the user's accounts. `conferir_fronteira` proves both
// sides of that boundary: the tab's game page finds no bridge or is refused, the docked panel
// gets the tab's state, and the panel came up enabled and styled under its content policy.
#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "verificacao/prazo.hpp"

namespace velk {

inline constexpr const char* TEXTO_PAGINA_REMOTA_COM_ACESSO = "A página remota ganhou acesso às contas locais.";
inline constexpr const char* TEXTO_PAINEL_SEM_ACESSO = "O painel local não conseguiu acionar Velk.";
inline constexpr const char* TEXTO_PAINEL_BLOQUEADO = "O painel permaneceu bloqueado após carregar.";
inline constexpr const char* TEXTO_ESTILOS_BLOQUEADOS = "Estilos do painel foram bloqueados pela política de conteúdo.";

Resultado<void> conferir_fronteira(ContextoAba& aba, Prazo& prazo);

}  // namespace velk
