#pragma once
// The password vault: a saved login keeps its password only sealed, as base64 text with a
// format tag. This program seals with the user's own key (plataforma/chave_usuario.hpp), so a
// copied data folder opens for no other user; passwords of the older edition are opened with
// the key of its "Local State" file and sealed again by the caller.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "comum/erro.hpp"
#include "plataforma/chave_usuario.hpp"

namespace velk {

// The `formato` of every password this program seals.
inline constexpr std::string_view formato_senha_atual = "dpapi-velk-v1";

// An opened password: its UTF-8 bytes, wiped when released. Read it with texto().
using SenhaClara = BytesSecretos;

enum class DirecaoCofre : bool { proteger, abrir };

// Seals or opens bytes for the current user. Any failure, in either direction, is the one
// sentence users know from the older program; the system's reason stays as its cause.
Resultado<BytesSecretos> cofre_windows(const ChaveUsuario& chave, std::span<const std::uint8_t> bytes,
                                       DirecaoCofre direcao);

// The sealed text for `cifrada`; the caller sets `formato` to formato_senha_atual, and keeps
// (and wipes) the clear password.
Resultado<std::string> proteger_senha(const ChaveUsuario& chave, std::string_view senha);

enum class FormatoSenha : bool { atual, antigo };
// The current format applies to the tag itself, and to any bytes that cannot be an older
// password ("v10"/"v11" first), so an older file without a tag still opens a current seal.
FormatoSenha escolher_formato(std::string_view formato, std::span<const std::uint8_t> selado);

// Opens the `cifrada` of a login whose seal format is `formato`; `pasta_legada` is the older
// edition's folder, whose "Local State" holds the key of older passwords.
Resultado<SenhaClara> abrir_senha(const ChaveUsuario& chave, std::string_view cifrada, std::string_view formato,
                                  const std::filesystem::path& pasta_legada);

// The older edition's AES key: "Local State" of `pasta_legada` -> os_crypt.encrypted_key ->
// base64 -> "DPAPI" and the key sealed for the user.
Resultado<BytesSecretos> abrir_chave_antiga(const ChaveUsuario& chave, const std::filesystem::path& pasta_legada);

// The file of the older edition that holds its key.
inline constexpr std::string_view nome_local_state = "Local State";
// "DPAPI" before the sealed key; "v10" (or "v11") before an older password's nonce.
inline constexpr std::string_view prefixo_chave_antiga = "DPAPI";
inline constexpr std::string_view prefixo_senha_antiga = "v10";

// "Formato da senha inválido": an opened password that is not UTF-8.
Erro erro_formato_senha();

}  // namespace velk
