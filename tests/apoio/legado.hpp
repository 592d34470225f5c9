#pragma once
// The older edition's data, prepared for checks of the import and of the vault.
#include <filesystem>
#include <string>
#include <string_view>

#include "comum/erro.hpp"
#include "plataforma/chave_usuario.hpp"

namespace velk::teste {

// Seals `senha` the way the older edition did, under the key of pasta_legada/"Local State"
// (created, with the file, when the folder has none). Returns the text for `cifrada`, to be
// stored with an empty `formato`.
Resultado<std::string> selar_senha_antiga(const ChaveUsuario& chave, const std::filesystem::path& pasta_legada,
                                          std::string_view senha);

}  // namespace velk::teste
