#include "apoio/pasta_temporaria.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace velk::teste {

namespace {

std::filesystem::path criar() {
  std::string modelo = (std::filesystem::temp_directory_path() / "velk-teste-XXXXXX").string();
  if (!::mkdtemp(modelo.data())) std::abort();
  return modelo;
}

void apagar(const std::filesystem::path& pasta) {
  std::error_code erro;
  std::filesystem::remove_all(pasta, erro);
}

}  // namespace

PastaTemporaria::PastaTemporaria() : caminho_(criar()) {}

PastaTemporaria::~PastaTemporaria() { apagar(caminho_); }

std::filesystem::path pasta_temporaria() {
  static std::mutex m;
  static std::vector<std::filesystem::path> pastas;
  std::lock_guard trava(m);
  if (pastas.empty()) std::atexit([] {
      for (const auto& p : pastas) apagar(p);
    });
  return pastas.emplace_back(criar());
}

}  // namespace velk::teste
