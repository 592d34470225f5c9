/*
 * Serves the embedded web assets. The table is kept sorted by path so a lookup is a binary search.
 * Each hit is decompressed whole with Brotli and paired with a content type chosen by its file
 * extension.
 */
#include "aplicacao/recursos.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>

namespace velk {

RecursosEmbutidos::RecursosEmbutidos(std::span<const EntradaRecurso> entradas)
    : entradas_(entradas.begin(), entradas.end()) {
  // Sorting by path is the precondition of the lower_bound lookup in obter.
  std::ranges::sort(entradas_, {}, &EntradaRecurso::caminho);
}

std::optional<std::vector<unsigned char>> RecursosEmbutidos::obter(std::string_view caminho) const {
  auto it = std::ranges::lower_bound(entradas_, caminho, {}, &EntradaRecurso::caminho);
  // lower_bound gives the first entry not below the path, so an exact comparison is still needed.
  // Asking for "/a" when only "/a.js" exists lands on "/a.js" and gives nothing.
  if (it == entradas_.end() || it->caminho != caminho) return std::nullopt;

  // One spare byte: a stream that would decode to more than the recorded size then fails
  // instead of being cut short.
  std::vector<unsigned char> bytes(it->tamanho + 1);
  std::size_t tamanho = bytes.size();
  auto r = BrotliDecoderDecompress(it->comprimido.size(), it->comprimido.data(), &tamanho,
                                   bytes.data());
  // A short stream is refused too: with 10 bytes recorded, a decode of 9 bytes gives 9 != 10.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || tamanho != it->tamanho) return std::nullopt;
  bytes.resize(tamanho);
  return bytes;
}

std::optional<Recurso> RecursosEmbutidos::servir(std::string_view caminho) const {
  auto bytes = obter(caminho);
  if (!bytes) return std::nullopt;
  return Recurso{tipo_conteudo(caminho), std::move(*bytes)};
}

RecursosEmbutidos recursos_embutidos() { return RecursosEmbutidos(entradas_embutidas()); }

std::string_view tipo_conteudo(std::string_view caminho) {
  struct Tipo {
    std::string_view extensao;
    std::string_view tipo;
  };
  static constexpr Tipo tipos[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
  };
  // Only the last path segment is searched, from its last dot. So "/v1.2/app" has no extension and
  // "/a.min.js" ends in ".js".
  auto barra = caminho.rfind('/');
  auto nome = barra == std::string_view::npos ? caminho : caminho.substr(barra + 1);
  auto ponto = nome.rfind('.');
  if (ponto != std::string_view::npos) {
    auto extensao = nome.substr(ponto);
    for (const auto& t : tipos) {
      // Only the path's character is lowered, since the table's extensions are lowercase:
      // "/LOGO.PNG" gives "image/png".
      if (std::ranges::equal(extensao, t.extensao, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
          })) {
        return t.tipo;
      }
    }
  }
  return "application/octet-stream";
}

}  // namespace velk
