#pragma once
// The per-tab sub-commands of the host command: start or stop the tab's automation, save or
// forget its game login, log in at once, reload the game page, save its options, reset counters,
// or return its records for the panel. The handler guards the tab: a closed tab refuses
// everything, a running tab accepts only reading and stopping, and the sub-commands that use the
// game page run one at a time per tab (the busy flag `ocupada`, shared with the page task).
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "comum/erro.hpp"
#include "modelo/dados.hpp"
#include "motor/ciclo.hpp"
#include "motor/laco.hpp"

namespace velk {

inline constexpr const char* TEXTO_PARANDO = "Parando…";
inline constexpr const char* TEXTO_PARE_A_AUTOMACAO = "Pare a automação desta aba antes de alterar as configurações.";
inline constexpr const char* TEXTO_AGUARDE_A_PAGINA = "Aguarde a preparação da página para usar esta ação.";
inline constexpr const char* TEXTO_AGUARDE_A_OPERACAO = "Aguarde a operação em andamento terminar.";
inline constexpr const char* TEXTO_COMANDO_INVALIDO = "Comando inválido.";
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

// One per-tab sub-command `nome` with its `dados` (null when the page sent none). "iniciar" starts
// the tab's engine loop with `ciclo` on the tab's own tasks; `parada` ends the waits of a login
// the command runs (the program is ending). Replies a JSON value, or one Portuguese sentence
// (the JSON reader's own text for options that cannot be read).
Resultado<nlohmann::json> executar_comando_da_aba(const std::shared_ptr<ContextoAba>& aba, std::string_view nome,
                                                  const nlohmann::json& dados, const CicloDoMotor& ciclo,
                                                  std::stop_token parada = {});

// The shell's route of the per-tab sub-commands, whose runs play with the steps of `passos`.
decltype(Ganchos::comando_da_aba) rota_dos_comandos_da_aba(PassosDoCiclo passos);

// The saved login when its user name is exactly `usuario` (byte for byte); else none.
std::optional<Conta> conta_do_usuario(const std::optional<Conta>& conta, std::string_view usuario);

}  // namespace velk
