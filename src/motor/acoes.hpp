#pragma once
// Every click or gesture the engine makes in a game page, with human-looking pauses around it;
// typing into the page's focused field; clearing a tab's browsing data.
#include <chrono>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"

namespace velk {

using namespace std::chrono_literals;

// The error of every engine wait and action that finds the run no longer wanted.
inline constexpr const char* TEXTO_INTERROMPIDO = "interrompido";
// The page was interrupted before the click; the loop plans the step again.
inline constexpr const char* TEXTO_RETOMAR_NAO_ENVIADA = "retomar-nao-enviada";
inline constexpr const char* TEXTO_CONTROLE_INDISPONIVEL = "Controle indisponível: {}. Confira a tela do jogo.";
inline constexpr const char* TEXTO_PRAZO_ESGOTADO = "deadline has elapsed";
inline constexpr const char* TEXTO_CAMPO_SEM_TEXTO = "O campo não recebeu o texto. Tente novamente.";

// Every engine pause is at most this long in the verification mode.
inline constexpr std::chrono::milliseconds PAUSA_MAXIMA_EM_TESTE = 80ms;
// How long typing waits for the page.
inline constexpr std::chrono::milliseconds LIMITE_DA_DIGITACAO = 10s;

// The pause to use: at most 80 ms in the verification mode.
std::chrono::milliseconds pausa_da_aba(const ContextoAba& aba, std::chrono::milliseconds pausa);

// One `acao` of the page library between a pause of 400 to 1200 ms before it and 700 to
// 1500 ms after a click; "interrompido" when the run is no longer wanted before, between or
// after. A stop wakes the pauses at once. Success only when the page answered true.
Resultado<void> executar_acao(ContextoAba& aba, std::string_view tipo, const nlohmann::json& valor);

// Inserts the text into the page's focused field as one input, as typing would. The caller
// focused and selected the field first. Every host copy of the text is wiped.
Resultado<void> digitar_texto(ContextoAba& aba, std::string_view texto);

// Clears the cookies, storage and cache of the tab's game view, which are the account's
// alone. True on success; the caller waits with its own limit and messages.
Resultado<bool> limpar_dados_navegador(ContextoAba& aba, std::chrono::milliseconds limite, const char* texto_tempo);

}  // namespace velk
