#pragma once
// What the engine cycle shares with the activity steps: the table of steps that the cycle calls
// (filled by the program entry with the real activities, so the cycle's order can be tested with
// recording steps), and two small operations that the steps call back.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

inline constexpr std::uint64_t ESPERA_ENERGIA_MISSOES_MS = 300000;
inline constexpr const char* TEXTO_MISSOES_AGUARDANDO =
    "Missões aguardando a energia regenerar: {} Nova tentativa às {}. O Survival começa com 20 de energia; "
    "duelos, Status e Comida continuam.";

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

// The missions' wait for energy: the next mission try 300000 ms from now, saved, then logged
// with `motivo` (a lower-case sentence ending in a full stop).
Resultado<void> adiar_missoes(ContextoAba& aba, std::string_view motivo);

// Forgets the beaten opponent to be repeated, saved, then logs `mensagem`.
Resultado<void> esquecer_alvo_vitoria(ContextoAba& aba, std::string_view mensagem);

}  // namespace velk
