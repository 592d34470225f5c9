#pragma once
// Notices and dialogs of the game page: the daily roulette is spun, the daily bonus collected,
// what can be dismissed is dismissed, what only informs is acknowledged, and anything that asks
// for a commitment is refused, stopping the run with a sentence that asks the user to close it.
// The page library makes the same choice again when the click arrives (classificarAviso in
// interface/dom.js); tests/apoio/avisos.json holds the cases both sides must agree on.
#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/erro.hpp"

namespace velk {

using namespace std::chrono_literals;

inline constexpr std::array<std::string_view, 4> BOTOES_DISPENSA{"Close", "Fechar", "Cancel", "Cancelar"};
inline constexpr std::array<std::string_view, 8> BOTOES_INFORMATIVOS{"Okay", "OK",   "Ok",      "Entendi",
                                                                     "View", "Ver", "Details", "Detalhes"};
inline constexpr std::array<std::string_view, 4> BOTOES_CONFIRMAR_AVISO{"Okay", "OK", "Ok", "Entendi"};

inline constexpr const char* TEXTO_AVISO_NAO_RECONHECIDO = "Aviso não reconhecido";
inline constexpr const char* TEXTO_SEM_ACAO_SEGURA = "Janela sem ação segura de dispensa. Feche-a manualmente.";
inline constexpr const char* TEXTO_ROLETA = "Roleta diária: clicando em {} e esperando a roleta parar.";
inline constexpr const char* TEXTO_FECHANDO_NOTIFICACAO = "Fechando notificação: {} ({}).";

// How long the wheel takes to stop after the spin.
inline constexpr std::chrono::milliseconds ESPERA_DA_ROLETA = 10s;
// Characters of the notice's text shown in the log and searched for missing gold.
inline constexpr std::size_t CARACTERES_DO_TRECHO = 90;

// The button to click on a notice, and whether it spins the roulette.
struct EscolhaDeAviso {
  std::string rotulo;
  bool roleta = false;
};

// The choice for the `aviso` of a reading ({texto, botoes, temCampos}): the label to click, or
// "Aviso não reconhecido" when `botoes` is not a list, or the refusal "Janela sem ação segura
// de dispensa. Feche-a manualmente." when no click is safe.
Resultado<EscolhaDeAviso> escolher_botao_do_aviso(const nlohmann::json& aviso);

// Chooses, logs and clicks the button of the reading's notice (through `executar_acao` with
// "modal", which the page refuses when its own choice differs); sets `semOuro` when the
// notice's first 90 characters speak of missing gold. After a spin it waits 10 s for the wheel
// (80 ms in the verification mode).
Resultado<void> tratar_aviso(ContextoAba& aba, const LeituraPagina& leitura);

// True when some element is not one of BOTOES_INFORMATIVOS (an element that is not a text
// counts as such a label).
bool botao_nao_informativo(const nlohmann::json& botoes);

// The first label of `lista`, in its order, that equals an element of `botoes`.
std::optional<std::string> primeiro_botao_presente(std::span<const std::string_view> lista,
                                                   const nlohmann::json& botoes);

// The first `caracteres` code points of the text.
std::string_view inicio_por_caracteres(std::string_view texto, std::size_t caracteres);

}  // namespace velk
