/*
 * Builds a password sealed as the older edition stored it, for the import and vault tests. The AES
 * key comes from an existing Local State in the legacy folder through abrir_chave_antiga.
 * Otherwise it is drawn at random, sealed with cofre_windows, prefixed with prefixo_chave_antiga
 * and written there as base64 under os_crypt.encrypted_key, so a later call on the same folder
 * reuses it. The password is then encrypted with AES-GCM under a fresh nonce and returned as
 * base64 of prefixo_senha_antiga, the nonce and the cipher output.
 */
#include "apoio/legado.hpp"

#include <cstdint>
#include <iterator>
#include <span>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "comum/base64.hpp"
#include "modelo/cofre.hpp"
#include "modelo/json.hpp"

namespace velk::teste {

Resultado<std::string> selar_senha_antiga(const ChaveUsuario& chave, const std::filesystem::path& pasta_legada,
                                          std::string_view senha) {
  const std::filesystem::path local_state = pasta_legada / std::string(nome_local_state);
  BytesSecretos aes;
  std::error_code erro;
  // An error from exists leaves it false, so a folder that cannot be checked takes the branch that
  // writes a new key.
  if (std::filesystem::exists(local_state, erro)) {
    VELK_OBTER(aes, abrir_chave_antiga(chave, pasta_legada));
  } else {
    aes = BytesSecretos(tamanho_chave_aes);
    VELK_TENTAR(bytes_aleatorios(aes.bytes()));
    VELK_OBTER(auto selada, cofre_windows(chave, aes.bytes(), DirecaoCofre::proteger));
    std::vector<std::uint8_t> blob(prefixo_chave_antiga.begin(), prefixo_chave_antiga.end());
    blob.insert(blob.end(), selada.data(), selada.data() + selada.size());
    nlohmann::json estado = {{"os_crypt", {{"encrypted_key", base64::codificar(blob)}}}};
    VELK_TENTAR(json::gravar_arquivo(local_state, estado.dump(2)));
  }

  std::uint8_t nonce[tamanho_nonce_gcm];
  // A new nonce on each call, so sealing the same password twice gives different texts.
  VELK_TENTAR(bytes_aleatorios(nonce));
  std::span<const std::uint8_t> clara(reinterpret_cast<const std::uint8_t*>(senha.data()), senha.size());
  VELK_OBTER(auto cifrado, cifrar_aes_gcm(aes.bytes(), nonce, clara));
  std::vector<std::uint8_t> selado(prefixo_senha_antiga.begin(), prefixo_senha_antiga.end());
  selado.insert(selado.end(), std::begin(nonce), std::end(nonce));
  selado.insert(selado.end(), cifrado.begin(), cifrado.end());
  return base64::codificar(selado);
}

}  // namespace velk::teste
