/*
 * Every reader here walks the text with decodificar, which checks one UTF-8 sequence at a time and
 * returns its length, or 0 so that callers can stop or step over one byte. minusculas hands the
 * bytes to ICU's case mapping instead, and returns the input unchanged when ICU fails.
 */
#include "comum/texto.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>

namespace velk {

namespace {

// Length of the valid UTF-8 sequence that starts at texto[i] and its code point; 0 when the
// bytes there are not a valid sequence.
std::size_t decodificar(std::string_view texto, std::size_t i, char32_t& c) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(texto[i + k]); };
  unsigned char p = b(0);
  if (p < 0x80) {
    c = p;
    return 1;
  }
  // Leading bytes 0x80 to 0xC1 (continuation bytes and overlong two-byte starts) give 0.
  std::size_t n = p >= 0xF0 ? 4 : p >= 0xE0 ? 3 : p >= 0xC2 ? 2 : 0;
  if (n == 0 || p > 0xF4 || i + n > texto.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(k) & 0xC0) != 0x80) return 0;
  // These second-byte limits refuse overlong three- and four-byte forms, the surrogates U+D800 to
  // U+DFFF (after 0xED) and values above U+10FFFF (after 0xF4).
  if ((p == 0xE0 && b(1) < 0xA0) || (p == 0xED && b(1) >= 0xA0) || (p == 0xF0 && b(1) < 0x90) ||
      (p == 0xF4 && b(1) >= 0x90))
    return 0;
  // For C3 A9, n is 2 and v starts at 0x03, then becomes 0xC0 | 0x29 = 0xE9, which is é.
  char32_t v = p & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (b(k) & 0x3F);
  c = v;
  return n;
}

}  // namespace

bool espaco_unicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view aparar(std::string_view texto) {
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    char32_t c = 0;
    std::size_t n = decodificar(texto, inicio, c);
    if (n == 0 || !espaco_unicode(c)) break;
    inicio += n;
  }
  std::size_t fim = texto.size();
  while (fim > inicio) {
    // Back to the start of the last code point (at most three continuation bytes).
    std::size_t k = fim - 1;
    while (k > inicio && fim - k < 4 && (static_cast<unsigned char>(texto[k]) & 0xC0) == 0x80) --k;
    char32_t c = 0;
    std::size_t n = decodificar(texto, k, c);
    // The sequence must end exactly at fim; a malformed tail, like a malformed start, stops the
    // trimming.
    if (n != fim - k || !espaco_unicode(c)) break;
    fim = k;
  }
  return texto.substr(inicio, fim - inicio);
}

bool utf8_valido(std::string_view texto) {
  for (std::size_t i = 0; i < texto.size();) {
    char32_t c = 0;
    std::size_t n = decodificar(texto, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t contar_caracteres(std::string_view texto) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < texto.size(); ++total) {
    char32_t c = 0;
    std::size_t n = decodificar(texto, i, c);
    i += n == 0 ? 1 : n;
  }
  return total;
}

std::string minusculas(std::string_view texto) {
  if (texto.empty()) return {};
  UErrorCode estado = U_ZERO_ERROR;
  // "" is ICU's root locale (a null locale would mean the process default).
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> mapa(ucasemap_open("", 0, &estado), &ucasemap_close);
  // Without a case map, the text is returned as it came.
  if (U_FAILURE(estado)) return std::string(texto);
  std::string saida(texto.size() + texto.size() / 2 + 8, '\0');
  auto converter = [&] {
    estado = U_ZERO_ERROR;
    return ucasemap_utf8ToLower(mapa.get(), saida.data(), static_cast<int32_t>(saida.size()), texto.data(),
                                static_cast<int32_t>(texto.size()), &estado);
  };
  int32_t n = converter();
  // When the first guess is short, ICU reports the length it needs, and the call is repeated once
  // with that size plus one.
  if (estado == U_BUFFER_OVERFLOW_ERROR) {
    saida.assign(static_cast<std::size_t>(n) + 1, '\0');
    n = converter();
  }
  if (U_FAILURE(estado)) return std::string(texto);
  saida.resize(static_cast<std::size_t>(n));
  return saida;
}

}  // namespace velk
