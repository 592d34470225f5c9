#pragma once
// The default scenario: the tab "principal" driven through the real per-tab commands, engine loop
// and activity steps against the mock game page, checking step by step what a user relies on
// most (login, the daily energy limit with a re-buy, the profile and top-bar readings, counters
// that survive a save and a resume, recovery from failures and notices, the counter reset, the
// missions' pause without energy, the final fight without energy, work while energy
// regenerates, drink purchases the game did not confirm or refused for gold, and the stored
// passwords). The page switches of the command line choose the disturbances and what to expect.
#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "verificacao/verificacao.hpp"

namespace velk {

inline constexpr const char* TEXTO_MISSAO_ENERGIA_INCORRETAS = "Missão/energia incorretas: {}";
inline constexpr const char* TEXTO_RECOMPRA_INCORRETA = "Recompra incorreta.";
inline constexpr const char* TEXTO_DRINK_INCORRETO = "Drink grátis/pago incorreto: {} · ouro {}";
inline constexpr const char* TEXTO_XP_NAO_LIDO = "O XP do balão do perfil não foi lido: {} / {}";
inline constexpr const char* TEXTO_TOPO_NAO_LIDO = "Ouro/rank do topo não foram lidos: {} / {}";
inline constexpr const char* TEXTO_PROGRESSO_NAO_PERSISTIU = "Progresso não persistiu.";
inline constexpr const char* TEXTO_RETOMAR_REPETIU = "Retomar zerou ou repetiu a missão.";
inline constexpr const char* TEXTO_FALHA_NAO_RETOMADA = "A falha temporária não foi recarregada e retomada.";
inline constexpr const char* TEXTO_INTERRUPCOES_ERRADAS =
    "Interrupções não foram resolvidas corretamente (bônus com Okay, roleta com Spin it e depois Close): {}";
inline constexpr const char* TEXTO_RESET_FALHOU = "Reset falhou.";
inline constexpr const char* TEXTO_SESSAO_SEM_TEMPO = "o tempo de sessão não registrou início e fim";
inline constexpr const char* TEXTO_NAO_PAUSOU = "Sem compra possível, o bot não pausou só as missões: {}";
inline constexpr const char* TEXTO_LUTA_FINAL_ERRADA = "A luta final sem energia não comprou pelo Cookie e concluiu: {}";
inline constexpr const char* TEXTO_TRABALHO_ERRADO =
    "O trabalho no NPC não seguiu o fluxo esperado: começou {}, npc {}, saídas {}, trabalhos {}, concluídas {}, "
    "registro {}";
inline constexpr const char* TEXTO_COMPRA_NAO_CORRIGIDA =
    "A compra sem confirmação não foi repetida e corrigida: {} · drinks {} · ouro {}";
inline constexpr const char* TEXTO_SEM_OURO_INSISTIU = "Sem ouro, o bot não desistiu da compra na hora: {} · drinks {} · ouro {}";
inline constexpr const char* TEXTO_SENHA_EM_TEXTO = "Senha em texto no armazenamento.";
inline constexpr const char* TEXTO_COFRE_NAO_IMPORTADO = "Cofre Electron não foi importado.";

Resultado<nlohmann::json> cenario_integracao(RodadaDeVerificacao& rodada);

}  // namespace velk
