#pragma once
// The panel's web assets, compiled into the program as Brotli streams at build time and served
// under the program's own origin ("velk://app/...").
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velk {

struct EntradaRecurso {
  std::string_view caminho;                  // path below the front-end folder, with a leading "/"
  std::span<const unsigned char> comprimido; // one Brotli stream
  std::size_t tamanho;                       // size of the served (decompressed) bytes
};

// A file as the asset server hands it to a view.
struct Recurso {
  std::string_view tipo;  // Content-Type
  std::vector<unsigned char> conteudo;
};

class RecursosEmbutidos {
 public:
  // The entries need not come sorted; their bytes must outlive the table.
  explicit RecursosEmbutidos(std::span<const EntradaRecurso> entradas);

  // The decompressed bytes of the entry with exactly this path, or nothing. A stream that does
  // not decode to its recorded size also gives nothing, so a damaged entry is never half served.
  std::optional<std::vector<unsigned char>> obter(std::string_view caminho) const;
  // What the asset server answers for a request path: the bytes with their content type, or
  // nothing (not found).
  std::optional<Recurso> servir(std::string_view caminho) const;

  // All entries, sorted by path.
  std::span<const EntradaRecurso> entradas() const { return entradas_; }
  auto begin() const { return entradas_.begin(); }
  auto end() const { return entradas_.end(); }

 private:
  std::vector<EntradaRecurso> entradas_;
};

// The table generated from the front-end folder at build time.
std::span<const EntradaRecurso> entradas_embutidas();
RecursosEmbutidos recursos_embutidos();

// The Content-Type for a path, by its extension; text types carry the UTF-8 charset. Unknown
// extensions get "application/octet-stream".
std::string_view tipo_conteudo(std::string_view caminho);

}  // namespace velk
