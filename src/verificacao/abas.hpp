#pragma once
// The tabs scenario: several game accounts side by side, each in its own tab with its own browser
// data, login, options and counters; a tab closed and opened again keeps its progress and its
// browser profile; a new tab that saves the login of a closed account's user takes that account
// over; unlinking refuses an open account and removes a closed one with its folder; and the panel
// reaches the host command for a tab.
#include <string_view>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "modelo/registro.hpp"
#include "verificacao/verificacao.hpp"

namespace velk {

inline constexpr const char* TEXTO_SEGUNDA_ABA_NAO_ABRIU = "Segunda aba não abriu";
inline constexpr const char* TEXTO_TERCEIRA_ABA_NAO_ABRIU = "Terceira aba não abriu";
inline constexpr const char* TEXTO_QUARTA_ABA_NAO_ABRIU = "Quarta aba não abriu";
inline constexpr const char* TEXTO_LOCAL_STORAGE_VAZOU = "localStorage vazou entre contas.";
inline constexpr const char* TEXTO_COOKIE_VAZOU = "Cookie vazou entre contas.";
inline constexpr const char* TEXTO_AUTOMACOES_INTERFERIRAM = "Automações em paralelo interferiram entre si.";
inline constexpr const char* TEXTO_REABRIR_PERDEU_PROGRESSO = "Reabrir perdeu o progresso.";
inline constexpr const char* TEXTO_REABRIR_PERDEU_PERFIL = "Reabrir perdeu o perfil.";
inline constexpr const char* TEXTO_CONTA_NAO_RECUPERADA = "Conta nova com o mesmo usuário não recuperou a conta fechada.";
inline constexpr const char* TEXTO_DESVINCULOU_ABERTA = "Desvincular aceitou uma conta aberta.";
inline constexpr const char* TEXTO_DESVINCULO_INCOMPLETO =
    "Desvincular não tirou a conta da lista ou não apagou a pasta: {}";

Resultado<nlohmann::json> cenario_abas(RodadaDeVerificacao& rodada);

// The checks of the scenario, on what it read.

// What the second tab read of the first one's browser data before writing its own: its
// localStorage value must be null and its cookies must not hold the first tab's value.
Resultado<void> conferir_isolamento(const nlohmann::json& local_storage, const nlohmann::json& cookies);

// The "estado" records of the two tabs after their runs side by side: one mission and two.
Resultado<void> conferir_automacoes(const nlohmann::json& estado_1, const nlohmann::json& estado_2);

// The new tab took the closed account over: its saved energy limit and its counters, the closed
// tab's entry gone from the register and the new tab named as the closed one.
Resultado<void> conferir_recuperacao(double limite_energia, const nlohmann::json& estado, const Registro& registro,
                                     std::string_view fechada, std::string_view nova, std::string_view nome);

// After the unlink that succeeded with `mensagem`: the tab's entry and folder are gone.
Resultado<void> conferir_desvinculo(const Registro& registro, std::string_view id, bool pasta_existe,
                                    std::string_view mensagem);

// The scenario's "detalhes": fixed, as every check above failed the run otherwise.
nlohmann::json detalhes_abas();

}  // namespace velk
