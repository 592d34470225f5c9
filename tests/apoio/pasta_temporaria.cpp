/*
 * Creates unique folders under the system temporary directory with mkdtemp and records each one in
 * a process-wide registry guarded by a mutex. A PastaTemporaria removes its folder and its record
 * when destroyed. Folders from pasta_temporaria stay recorded until apagar_pastas_temporarias
 * removes them all, and the registry sets that up to run at exit on its first use.
 */
#include "apoio/pasta_temporaria.hpp"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace velk::teste {

namespace {

// Every folder still to remove. Never destroyed: a process can end before its static objects go.
struct Registro {
  std::mutex m;
  std::set<std::filesystem::path> pastas;
};
Registro& registro() {
  // The exit handler is registered once, on first use, before any folder exists.
  static Registro* r = [] {
    std::atexit(apagar_pastas_temporarias);
    return new Registro;
  }();
  return *r;
}

std::filesystem::path criar() {
  std::string modelo = (std::filesystem::temp_directory_path() / "velk-teste-XXXXXX").string();
  if (!::mkdtemp(modelo.data())) std::abort();
  auto& r = registro();
  std::lock_guard trava(r.m);
  return *r.pastas.insert(modelo).first;
}

void apagar(const std::filesystem::path& pasta) {
  std::error_code erro;
  // Errors are ignored, so a folder that is already gone does not stop the others.
  std::filesystem::remove_all(pasta, erro);
}

}  // namespace

PastaTemporaria::PastaTemporaria() : caminho_(criar()) {}

PastaTemporaria::~PastaTemporaria() {
  apagar(caminho_);
  auto& r = registro();
  std::lock_guard trava(r.m);
  r.pastas.erase(caminho_);
}

std::filesystem::path pasta_temporaria() { return criar(); }

void apagar_pastas_temporarias() {
  auto& r = registro();
  std::lock_guard trava(r.m);
  for (const auto& p : r.pastas) apagar(p);
  r.pastas.clear();
}

}  // namespace velk::teste
