#pragma once
// Updates of the program: the check with the maker's update service, the download proved by an
// Ed25519 signature, the swap of the program file and the start of the new version.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "configuracao.hpp"

namespace velk {

class EstadoApp;

inline constexpr std::uint64_t LIMITE_DOWNLOAD = 209715200;  // 200 MiB
inline constexpr std::uint64_t LIMITE_RESPOSTA = 1 << 20;     // 1 MiB: a service reply; any real offer is far smaller
inline constexpr std::chrono::seconds INTERVALO_PROCURA{14400};
inline constexpr const char* ARGUMENTO_APOS_ATUALIZAR = "--apos-atualizar";

// What an installation takes from the build and the process; the tests put their own.
struct AjustesAtualizacao {
  std::string chave_publica = config::chave_atualizacao;  // Ed25519, 43 characters of base64url
  std::optional<std::filesystem::path> programa;           // absent: the running program file
  std::chrono::milliseconds pausa{800};                    // between stopping the tabs and the relaunch
  std::uint64_t limite = LIMITE_DOWNLOAD;                  // bytes of the download that are read
};

// BRASK_SERVIDOR unchanged when it is set (even empty) and valid UTF-8, else the built-in
// address. No final "/" is added or removed.
std::string endereco_do_servidor();

// The service said no (status 403), with its own sentence or a fixed one.
struct Recusa {
  std::string mensagem;
};
using RespostaServidor = std::variant<nlohmann::json, Recusa>;

// Tests: a file of certificates the client trusts in place of the system's bundle (empty: the system's).
void confiar_em_certificados(std::filesystem::path arquivo);

// One POST of `corpo` as JSON to "{address}/api/{verbo}", on a handle of its own. An error
// carries the client's name of the failure, "o servidor respondeu {status}", the strict JSON
// reader's text (at most 127 levels of nesting), or a refusal of a reply above LIMITE_RESPOSTA,
// which is not read further. Redirects are followed, over https only unless the base address
// is plain http. A stop request ends the exchange early, as an error.
Resultado<RespostaServidor> chamar_servidor(std::string_view verbo, const nlohmann::json& corpo,
                                            std::stop_token parar = {});
// The version query ("atualizacao").
Resultado<RespostaServidor> consultar_atualizacao(const nlohmann::json& corpo, std::stop_token parar = {});

// The signature text, trimmed, as the 64 bytes it must be.
Resultado<std::array<std::uint8_t, 64>> decodificar_assinatura(std::string_view texto);
// Decodes the public key and the signature text, then checks the signature over `mensagem`.
Resultado<void> verificar_assinatura(std::string_view chave_publica, std::span<const std::uint8_t> mensagem,
                                     std::string_view assinatura);

// Downloads the offered program ("{address}/api/download" with `corpo`), at most
// `ajustes.limite` bytes of it, and returns it once the signature proves it. A stop request
// ends the download at once, as a failed download.
Resultado<std::vector<std::uint8_t>> baixar_atualizacao(const nlohmann::json& corpo, std::string_view assinatura,
                                                        const AjustesAtualizacao& ajustes = {},
                                                        std::stop_token parar = {});

// Puts `bytes` at the program's path and keeps the replaced file as "<program>.antigo". The
// path never lacks a runnable file: the new one is written whole beside it as
// "<program>.novo" and renamed over it in one step; any failure leaves the program as it was
// and removes what this call left behind.
Resultado<void> trocar_programa(const std::filesystem::path& programa, std::span<const std::uint8_t> bytes);

// Downloads, proves and puts in place the offered version; returns the program's path.
Resultado<std::filesystem::path> instalar_atualizacao(const nlohmann::json& corpo, std::string_view assinatura,
                                                      const AjustesAtualizacao& ajustes = {},
                                                      std::stop_token parar = {});

// Starts `programa` with the single argument "--apos-atualizar" and does not wait for it.
Resultado<void> abrir_nova_versao(const std::filesystem::path& programa);

// The record {versao, atualizacao, instalando, erroProcura} that the panel reads.
nlohmann::json info_versao(EstadoApp& app);

// One update check. A reply with a text "versao" becomes the offer, any other reply clears it;
// a refusal or a failure keeps the offer and becomes `erroProcura` (its own text), which the
// next answered check clears. The record is pushed in every case but a check cut short by a stop.
void procurar_atualizacao(EstadoApp& app, std::stop_token parar = {});

// The sub-command "instalar-atualizacao": installs the offer, stops every tab, starts the new
// version and ends this program. Replies with the record. A stop request (the program is
// ending) cuts the download short, which then fails as any failed download.
Resultado<nlohmann::json> instalar_atualizacao_oferecida(EstadoApp& app, const AjustesAtualizacao& ajustes = {},
                                                         std::stop_token parar = {});

// The check at once, then `intervalo` after each check ends, until a stop is requested (which
// also cuts a check short). The owner must outlive the task: `app` is used by reference.
std::jthread iniciar_procura_periodica(EstadoApp& app,
                                       std::chrono::milliseconds intervalo = INTERVALO_PROCURA);

}  // namespace velk
