#pragma once
// The engine cycle: one turn of a running tab's loop. It turns the game day when it changed, lets
// the page guard bring the page into a state where the engine may act, reads it once, and runs at
// most one step, the first that is due in a fixed order: the end of a mission's final fight,
// Survival, duels, the profile read, Status, food, work at a character, missions. When nothing is
// due it writes a waiting text. The activity steps come in a table (filled by the program entry
// with the real activities, so the cycle's order can be tested with recording steps); the final
// fight and the running mission are the cycle's own. Also two small operations that the steps
// call back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"
#include "motor/laco.hpp"

namespace velk {

inline constexpr std::uint64_t ESPERA_ENERGIA_MISSOES_MS = 300000;
inline constexpr const char* TEXTO_MISSOES_AGUARDANDO =
    "Missões aguardando a energia regenerar: {} Nova tentativa às {}. O Survival começa com 20 de energia; "
    "duelos, Status e Comida continuam.";

inline constexpr const char* TEXTO_NOVO_DIA = "Novo dia do jogo: limite de energia e recompras renovados.";
inline constexpr const char* TEXTO_SURVIVAL_EM_ANDAMENTO = "Survival em andamento: aguardando para seguir a sequência.";
inline constexpr const char* TEXTO_SURVIVAL_SEM_TELA =
    "Survival aguardando a janela voltar à tela: minimizado, o jogo não anima a luta. Os outros modos continuam.";
inline constexpr const char* TEXTO_MISSAO_EM_ANDAMENTO = "Missão em andamento. Aguardando o tempo normal.";
inline constexpr const char* TEXTO_TRABALHANDO =
    "Trabalhando no NPC enquanto a energia volta. Duelos, Status e Comida continuam.";
inline constexpr const char* TEXTO_LIMITE_TRABALHANDO =
    "Limite diário de energia atingido: trabalhando no NPC até a virada do dia do jogo, às 21h. Duelos, Status e "
    "Comida continuam.";
inline constexpr const char* TEXTO_LIMITE_PAUSADO =
    "Limite diário de energia atingido. Missões e Survival voltam na virada do dia do jogo, às 21h; os outros modos "
    "continuam.";
inline constexpr const char* TEXTO_AGUARDANDO_AUTOMACOES = "Aguardando a disponibilidade das automações selecionadas.";
inline constexpr const char* TEXTO_MISSOES_ESPERAM_ENERGIA = "Missões aguardando a energia regenerar.";
inline constexpr const char* TEXTO_LUTA_SEM_ENERGIA = "Luta final da missão sem energia: o Okay está desativado.";
inline constexpr const char* TEXTO_LUTA_SEM_NPC =
    "a luta final está sem energia e o NPC dos drinks não está disponível.";
inline constexpr const char* TEXTO_LUTA_PERDIDA = "Luta perdida. Confira os atributos.";
inline constexpr const char* TEXTO_LUTA_SEM_RESULTADO = "Luta sem resultado por 90 segundos.";
// A rule whose step the table lacks ends the run with this, never with a silent success.
inline constexpr const char* TEXTO_ETAPA_INDISPONIVEL = "Etapa não disponível nesta versão: {}.";

// The pages of a mission's final fight and of the Survival lobby.
inline constexpr std::string_view CAMINHO_DA_LUTA_FINAL = "/game/godfather/duel";
inline constexpr std::string_view CAMINHO_DO_SURVIVAL = "/game/duel/survival";

// The step waits of the final fight, and how long a fight page may show no result.
inline constexpr std::uint64_t LIMITE_DA_LUTA_FINAL_MS = 15000;
inline constexpr std::uint64_t LUTA_SEM_RESULTADO_MS = 90000;
// Survival starts with this much energy above the mission's reserve.
inline constexpr double ENERGIA_MINIMA_SURVIVAL = 20;

// The activity steps of one cycle. Each acts on the tab's game page with the run's options and
// returns nothing or the error that ends the cycle. An empty entry is a step not built in: the
// cycle ends the run with an error when it would run it.
struct PassosDoCiclo {
  using Passo = std::function<Resultado<void>(ContextoAba& aba, const Opcoes& opcoes)>;
  Passo missoes;   // the missions step (executar_missoes)
  Passo duelos;    // the free-duel step (executar_duelos)
  Passo survival;  // the Survival step (executar_survival)
  Passo status;    // buying Status points
  Passo comida;    // keeping foods equipped
  // Starting the work at a character, with the energy at which it should stop (0: none).
  std::function<Resultado<void>(ContextoAba& aba, const Opcoes& opcoes, double energiaAlvo)> iniciar_trabalho;
  Passo parar_trabalho;  // stopping the work at a character
  // The energy re-buy, through an enabled "Talk to" button of the page when its label is given,
  // else through the city's drinks character.
  std::function<Resultado<void>(ContextoAba& aba, const Opcoes& opcoes, std::optional<std::string> falarNpc)>
      repor_energia;
};

// One cycle of the tab's run with the run's options. `ultimaEtapa` is the loop's time of the
// last confirmed step: moved to now after each step the game confirmed, and read by the final
// fight to tell how long its page has shown no result. An error ends the call at once; the loop
// decides by its first words what follows. Clears `ativo` when nothing is left to do.
Resultado<void> executar_ciclo(ContextoAba& aba, const Opcoes& opcoes, std::uint64_t& ultimaEtapa,
                               const PassosDoCiclo& passos);

// The engine loop's cycle with the steps of `passos`.
CicloDoMotor ciclo_do_motor(PassosDoCiclo passos);

// The missions' wait for energy: the next mission try 300000 ms from now, saved, then logged
// with `motivo` (a lower-case sentence ending in a full stop).
Resultado<void> adiar_missoes(ContextoAba& aba, std::string_view motivo);

// Forgets the beaten opponent to be repeated, saved, then logs `mensagem`.
Resultado<void> esquecer_alvo_vitoria(ContextoAba& aba, std::string_view mensagem);

}  // namespace velk
