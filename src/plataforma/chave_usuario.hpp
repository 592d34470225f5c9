#pragma once
// The user's own sealing key: data sealed here opens only for the same Linux user, who alone can
// read the key, and not from a copy of the data folder. The key is 32 random bytes in a
// 0600 file of a 0700 folder outside the data folder, created once and never overwritten;
// nothing is ever sealed without it and no key is built into the program.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "comum/erro.hpp"

namespace velk {

// Clear bytes (an opened password, a key). Move-only; the whole allocation is wiped before it
// is released, on every path, so no copy of the clear bytes outlives its owner.
class BytesSecretos {
 public:
  BytesSecretos() noexcept = default;
  explicit BytesSecretos(std::size_t tamanho);  // zero-filled
  explicit BytesSecretos(std::span<const std::uint8_t> origem);
  BytesSecretos(BytesSecretos&& outro) noexcept;
  BytesSecretos& operator=(BytesSecretos&& outro) noexcept;
  BytesSecretos(const BytesSecretos&) = delete;
  BytesSecretos& operator=(const BytesSecretos&) = delete;
  ~BytesSecretos() { limpar(); }

  std::uint8_t* data() noexcept { return dados_; }
  const std::uint8_t* data() const noexcept { return dados_; }
  std::size_t size() const noexcept { return tamanho_; }
  bool empty() const noexcept { return tamanho_ == 0; }
  std::span<std::uint8_t> bytes() noexcept { return {dados_, tamanho_}; }
  std::span<const std::uint8_t> bytes() const noexcept { return {dados_, tamanho_}; }
  std::string_view texto() const noexcept { return {reinterpret_cast<const char*>(dados_), tamanho_}; }

  // Wipes and releases now; the value is empty afterwards.
  void limpar() noexcept;

 private:
  std::uint8_t* dados_ = nullptr;
  std::size_t tamanho_ = 0;
};

// AES-256-GCM with a 96-bit nonce and a 128-bit tag. `cifrar` returns the ciphertext followed
// by the tag; `decifrar` takes them in that form and fails when the tag does not match, wiping
// whatever it had already written.
inline constexpr std::size_t tamanho_chave_aes = 32;
inline constexpr std::size_t tamanho_nonce_gcm = 12;
inline constexpr std::size_t tamanho_tag_gcm = 16;
Resultado<std::vector<std::uint8_t>> cifrar_aes_gcm(std::span<const std::uint8_t> chave, std::span<const std::uint8_t> nonce,
                                                    std::span<const std::uint8_t> claro,
                                                    std::span<const std::uint8_t> associado = {});
Resultado<BytesSecretos> decifrar_aes_gcm(std::span<const std::uint8_t> chave, std::span<const std::uint8_t> nonce,
                                          std::span<const std::uint8_t> cifrado_e_tag,
                                          std::span<const std::uint8_t> associado = {});
// Bytes from the system's cryptographic random source.
Resultado<void> bytes_aleatorios(std::span<std::uint8_t> destino);

// The key folder of this user: $XDG_CONFIG_HOME/corvane-automation/chave, or
// ~/.config/corvane-automation/chave when XDG_CONFIG_HOME is unset or not absolute.
Resultado<std::filesystem::path> pasta_chave_padrao();

// Sealed layout: "CVK" and the version byte 1, the 12-byte nonce, the ciphertext, the 16-byte
// tag; the four header bytes are authenticated too.
class ChaveUsuario {
 public:
  static constexpr std::string_view nome_arquivo = "chave-do-usuario";

  explicit ChaveUsuario(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}
  // A folder that cannot be told (no home to put it in) fails only the sealing and the opening,
  // with its reason: the program runs without saved passwords.
  explicit ChaveUsuario(Resultado<std::filesystem::path> pasta) : pasta_(std::move(pasta)) {}
  const Resultado<std::filesystem::path>& pasta() const { return pasta_; }

  // Seals under the user's key, creating the key (and its folder) the first time.
  Resultado<std::vector<std::uint8_t>> proteger(std::span<const std::uint8_t> claro) const;
  // Opens a sealed value; never creates a key.
  Resultado<BytesSecretos> desproteger(std::span<const std::uint8_t> selado) const;

 private:
  Resultado<std::filesystem::path> pasta_;
};

}  // namespace velk
