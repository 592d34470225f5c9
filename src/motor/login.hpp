#pragma once
// Automatic login: the account saved for a tab is typed into the game's login form and sent
// once. The password is opened from the vault only for the call and lives in wiped buffers
// alone; a password of the older edition is sealed again in the current format first. A try
// that the game refuses or never answers sets the tab's `loginFalhou`, so that a refused
// password is not sent again until the user acts.
#include <chrono>
#include <cstdint>
#include <stop_token>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"

namespace velk {

using namespace std::chrono_literals;

inline constexpr const char* TEXTO_LOGIN_JA_TENTADO = "O login automático já foi tentado. Confira os dados salvos.";
inline constexpr const char* TEXTO_ENTRANDO_NA_CONTA = "Entrando na conta configurada…";
inline constexpr const char* TEXTO_FORMULARIO_NAO_CARREGOU = "O formulário de login não carregou.";
inline constexpr const char* TEXTO_CAMPO_DE_LOGIN_INDISPONIVEL = "Campo de login indisponível.";
inline constexpr const char* TEXTO_CAMPOS_NAO_PREENCHIDOS = "Os campos não ficaram preenchidos. Nenhum login foi enviado.";
inline constexpr const char* TEXTO_LOGIN_CONCLUIDO = "Login automático concluído.";
inline constexpr const char* TEXTO_LOGIN_NAO_CONCLUIDO =
    "Login não concluído. Confira a conta ou eventual verificação do jogo.";

// At most one unforced try in this time.
inline constexpr std::uint64_t INTERVALO_ENTRE_LOGINS_MS = 60000;
// How long the form may take to appear, and the game to answer the submit.
inline constexpr std::uint64_t LIMITE_DO_LOGIN_MS = 15000;

// Logs the tab's page into its saved account. True once the page shows the game; false when
// nothing was tried (no saved account; unforced, and the account does not log in by itself or
// the last try failed). `forcado` (the command "entrar") skips those checks and the one-minute
// rule. Every wait is at most 80 ms in the verification mode. A wait of a run ends early when
// the run stops; a wait of the page task or a command when the tab closes or `parada` asks:
// either ends the login with "interrompido". The caller holds no lock.
Resultado<bool> login_automatico(ContextoAba& aba, bool forcado, std::stop_token parada = {});

}  // namespace velk
