#pragma once
// The engine loop of a running tab and its retry policy. The loop repeats the engine cycle with
// a pause between cycles while the run is wanted, and turns each failure of a cycle into one
// of four outcomes by the first words of its text: resume at once ("retomar…"), stop quietly
// ("interrompido"), reload and retry with growing waits (a temporary failure), or stop with the
// error shown. Errors thrown by the page's script never count as "retomar…" or "interrompido".
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

using namespace std::chrono_literals;

inline constexpr const char* TEXTO_AUTOMACAO_RETOMADA = "Automação retomada. Contadores e limites preservados.";
inline constexpr const char* TEXTO_INTERRUPCAO_RESOLVIDA = "Interrupção resolvida. Retomando sem zerar os dados.";
inline constexpr const char* TEXTO_FALHA_TEMPORARIA =
    "Falha temporária ({}/{}): {} Recarregando e tentando de novo em {} s.";
// The same, when a load of the page is under way already: it is the retry, and is not cut.
inline constexpr const char* TEXTO_FALHA_TEMPORARIA_CARREGANDO =
    "Falha temporária ({}/{}): {} A página ainda está carregando; nova tentativa em {} s.";
// A reload said and then not made: a load of the page began during the wait.
inline constexpr const char* TEXTO_RECARGA_DISPENSADA = "A página já está carregando de novo; ela não foi recarregada.";
inline constexpr const char* TEXTO_SEM_SUCESSO = "{} ({} novas tentativas sem sucesso)";
inline constexpr const char* TEXTO_PARADA_PRESERVADA = "Automação parada. Os contadores foram preservados.";
inline constexpr const char* TEXTO_PARADA = "Automação parada.";
inline constexpr const char* TEXTO_PARADO = "Parado: {}";
inline constexpr const char* TEXTO_ETAPA_NAO_CONFIRMADA = "O jogo não confirmou a etapa";

// A failure whose text begins with one of these is temporary: the loop reloads and retries.
inline constexpr std::array<std::string_view, 9> FALHAS_TEMPORARIAS{
    "O jogo não respondeu à leitura",
    "Leitura da página não reconhecida",
    "A página mudou durante a leitura.",
    "O jogo apresentou um erro.",
    "A página não terminou de carregar",
    "A página não estabilizou",
    TEXTO_ETAPA_NAO_CONFIRMADA,
    "Controle indisponível",
    "Comparação não carregou.",
};

// The wait before the 1st to 5th retry in a row; a 6th failure in a row ends the run.
inline constexpr std::array<std::chrono::milliseconds, 5> ESPERAS_NOVA_TENTATIVA{5s, 15s, 30s, 60s, 120s};

// One engine cycle: the tab, the run's options, and the time of the last confirmed step, which
// the cycle moves forward after each step the game confirmed.
using CicloDoMotor = std::function<Resultado<void>(ContextoAba& aba, const Opcoes& opcoes,
                                                   std::uint64_t& ultimaEtapa)>;

// The loop task's body, on the calling thread. "iniciar" has set `ativo`, `executando`, the
// run's start and `ocupada`; the loop reports why it ended and leaves `ativo`, `executando` and
// `ocupada` clear (the last after its final report) and `fimSessao` stamped.
void laco_do_motor(ContextoAba& aba, Opcoes opcoes, const CicloDoMotor& ciclo);

// Waits `ms` in slices of 500 ms (80 ms in the verification mode), ending early when the run
// is no longer wanted: within one slice, and at once when the stop comes during a slice.
void dormir_interrompivel(ContextoAba& aba, std::uint64_t ms);

// What the loop makes of a cycle's failure.
enum class DesfechoDaFalha { retomar, temporaria, interrompido, parar };
DesfechoDaFalha classificar_falha(const Erro& erro);

// Whether the error is a step wait's time-out ("O jogo não confirmou a etapa…").
bool etapa_nao_confirmada(const Erro& erro);

// A step that the game did not confirm is a result of its own for Survival: the step wait's
// time-out becomes an empty value (not confirmed); successes and other errors pass unchanged.
template <class T>
Resultado<std::optional<T>> tolerar_etapa_nao_confirmada(Resultado<T> desfecho) {
  if (desfecho) return std::optional<T>(std::move(*desfecho));
  if (etapa_nao_confirmada(desfecho.error())) return std::optional<T>();
  return std::unexpected(std::move(desfecho.error()));
}

}  // namespace velk
