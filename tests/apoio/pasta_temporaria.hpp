#pragma once
// Private temporary folders for tests.
#include <filesystem>

namespace velk::teste {

// A folder for one test, removed with everything in it when the object goes.
class PastaTemporaria {
 public:
  PastaTemporaria();
  ~PastaTemporaria();
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

// A folder removed only when the process ends: for what a view may still write into after the
// test that opened it.
std::filesystem::path pasta_temporaria();

// Removes every folder above still there; a process that ends without running its exit handlers
// calls it first.
void apagar_pastas_temporarias();

}  // namespace velk::teste
