#pragma once
// The one-time copy of the older edition's register and profiles into this edition's folder.
#include <filesystem>
#include <iosfwd>

namespace velk {

// Does nothing when the data folder already has "abas.json" or the older folder is missing.
// Its only failure is reported on `erros` ("Não foi possível importar configurações: …").
void importar_dados_antigos(const std::filesystem::path& pasta_dados, const std::filesystem::path& pasta_legada,
                            std::ostream& erros);

}  // namespace velk
