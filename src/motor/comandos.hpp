#pragma once
// The per-tab sub-commands of the host command, as rows of its table: start or stop the tab's
// automation, save or forget its game login, log in at once, reload the game page, save its
// options, reset counters, or return its records for the panel. Each row's `Alcance` says how the
// shell guards the tab: reading and stopping always, the rest only while the automation is
// stopped, and those that use the game page one at a time per tab.
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "aplicacao/tabela_comandos.hpp"
#include "comum/erro.hpp"
#include "modelo/dados.hpp"
#include "motor/ciclo.hpp"
#include "motor/laco.hpp"

namespace velk {

inline constexpr const char* TEXTO_PARANDO = "Parando…";
inline constexpr const char* TEXTO_ATIVE_UM_MODO = "Ative missões, duelos, Survival, Status ou Comida.";
inline constexpr const char* TEXTO_FALHAS_ZERADAS =
    "Falhas do Survival zeradas. Energia, rodadas e próxima tentativa foram preservadas. Inicie a aba para retomar.";
inline constexpr const char* TEXTO_OPCAO_INVALIDA = "Opção inválida";
inline constexpr const char* TEXTO_OPCAO_DE_LOGIN_INVALIDA = "Opção de login inválida";
inline constexpr const char* TEXTO_USUARIO_E_SENHA = "Informe usuário e senha válidos.";
inline constexpr const char* TEXTO_SESSAO_NAO_LIMPA = "Não foi possível limpar a sessão anterior desta conta.";
inline constexpr const char* TEXTO_CONTA_SALVA = "Conta salva com a senha cifrada pela chave pessoal guardada neste computador.";
inline constexpr const char* TEXTO_CONTA_SALVA_ADOTADA =
    "Conta salva com a senha cifrada pela chave pessoal guardada neste computador. Configurações de {} "
    "recuperadas.";
inline constexpr const char* TEXTO_CONTA_REMOVIDA = "Conta removida do login automático.";
inline constexpr const char* TEXTO_FILA_RECOMECADA = "Status: contagem da fila recomeçada do zero.";
inline constexpr const char* TEXTO_CONTADORES_ZERADOS = "Contadores zerados. O intervalo dos duelos foi mantido.";

// The limits of a saved login, in bytes: the user name after trimming, and the password.
inline constexpr std::size_t USUARIO_MAXIMO = 200;
inline constexpr std::size_t SENHA_MAXIMA = 1000;
// How long "salvar-conta" waits for the game view's browser data to be cleared.
inline constexpr std::chrono::milliseconds LIMITE_DA_LIMPEZA = std::chrono::seconds(15);

// The rows of the per-tab sub-commands, each with its `dados` (null when the page sent none).
// "iniciar" starts the tab's engine loop with `ciclo` on the tab's own tasks; the `parada` of the
// call ends the waits of a login the command runs (the program is ending). A handler replies a
// JSON value, or one Portuguese sentence (the JSON reader's own text for options that cannot be
// read).
std::vector<ComandoHost> comandos_da_aba(CicloDoMotor ciclo);
// The same, whose runs play with the steps of `passos`.
std::vector<ComandoHost> comandos_da_aba(PassosDoCiclo passos);

// The saved login when its user name is exactly `usuario` (byte for byte); else none.
std::optional<Conta> conta_do_usuario(const std::optional<Conta>& conta, std::string_view usuario);

}  // namespace velk
