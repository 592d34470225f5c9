/*
 * Encodes bytes to padded standard Base64 and decodes the standard and URL-safe alphabets. Both
 * decoders share one symbol loop, with lookup tables built at compile time from each alphabet; the
 * standard decoder first checks the length and strips and places the "=" padding, while the URL
 * decoder takes unpadded text only. Every rejection returns an error naming the fault and, for bad
 * characters, their position counted from 1.
 */
#include "comum/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace velk::base64 {
namespace {

constexpr std::string_view alfabeto_padrao = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view alfabeto_url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Table value for a byte that is not a symbol of the alphabet; symbol values run 0 to 63.
constexpr std::uint8_t fora = 0xFF;

constexpr std::array<std::uint8_t, 256> tabela(std::string_view alfabeto) {
  std::array<std::uint8_t, 256> t{};
  t.fill(fora);
  // Each symbol's byte maps to its position in the alphabet; every other byte keeps the marker.
  for (std::size_t i = 0; i < alfabeto.size(); ++i) t[static_cast<unsigned char>(alfabeto[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr auto valores_padrao = tabela(alfabeto_padrao);
constexpr auto valores_url = tabela(alfabeto_url);

std::unexpected<Erro> caractere_invalido(std::size_t i) {
  return falha(fmt::format("Base64 inválido: caractere inesperado na posição {}.", i + 1));
}

// Decodes unpadded symbols; a last, incomplete group must leave its unused low bits at zero.
Resultado<std::vector<std::uint8_t>> decodificar_simbolos(std::string_view texto, const std::array<std::uint8_t, 256>& valores) {
  // One symbol left over carries 6 bits, too few for a byte; remainders of 2 or 3 symbols give 1
  // or 2 bytes.
  if (texto.size() % 4 == 1) return falha("Base64 inválido: o tamanho do texto não corresponde a bytes inteiros.");
  std::vector<std::uint8_t> saida;
  // Upper bound: each whole group of 4 gives 3 bytes, a last partial group at most 2.
  saida.reserve(texto.size() / 4 * 3 + 2);
  std::uint32_t acumulado = 0;
  int bits = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    std::uint8_t v = valores[static_cast<unsigned char>(texto[i])];
    if (v == fora) return caractere_invalido(i);
    acumulado = (acumulado << 6) | v;
    bits += 6;
    // Each time 8 bits are gathered the highest 8 go out as a byte and only the leftover bits stay
    // in the accumulator.
    if (bits >= 8) {
      bits -= 8;
      saida.push_back(static_cast<std::uint8_t>(acumulado >> bits));
      acumulado &= (1u << bits) - 1;
    }
  }
  // Example: two symbols give 12 bits, one byte out and 4 bits left, which must all be zero.
  if (acumulado != 0) return falha("Base64 inválido: os bits finais do último símbolo não são zero.");
  return saida;
}

}  // namespace

std::string codificar(std::span<const std::uint8_t> bytes) {
  std::string saida;
  // Example: 4 bytes reserve (4+2)/3*4 = 8 characters, one full group and one padded group.
  saida.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t g = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    saida += alfabeto_padrao[(g >> 18) & 63];
    saida += alfabeto_padrao[(g >> 12) & 63];
    saida += alfabeto_padrao[(g >> 6) & 63];
    saida += alfabeto_padrao[g & 63];
  }
  // One leftover byte gives two symbols and "=="; two give three symbols and "=".
  if (std::size_t resto = bytes.size() - i; resto > 0) {
    std::uint32_t g = std::uint32_t{bytes[i]} << 16;
    if (resto == 2) g |= std::uint32_t{bytes[i + 1]} << 8;
    saida += alfabeto_padrao[(g >> 18) & 63];
    saida += alfabeto_padrao[(g >> 12) & 63];
    saida += resto == 2 ? alfabeto_padrao[(g >> 6) & 63] : '=';
    saida += '=';
  }
  return saida;
}

Resultado<std::vector<std::uint8_t>> decodificar(std::string_view texto) {
  if (texto.size() % 4 != 0) {
    // The first character outside the alphabet and not "=" is reported with its position before
    // the length fault.
    for (std::size_t i = 0; i < texto.size(); ++i)
      if (valores_padrao[static_cast<unsigned char>(texto[i])] == fora && texto[i] != '=') return caractere_invalido(i);
    return falha("Base64 inválido: o tamanho do texto não é múltiplo de 4 (falta o preenchimento \"=\").");
  }
  std::size_t preenchimento = 0;
  while (preenchimento < 2 && preenchimento < texto.size() && texto[texto.size() - 1 - preenchimento] == '=') ++preenchimento;
  std::string_view simbolos = texto.substr(0, texto.size() - preenchimento);
  for (std::size_t i = 0; i < simbolos.size(); ++i)
    if (simbolos[i] == '=') return falha(fmt::format("Base64 inválido: preenchimento \"=\" fora do lugar na posição {}.", i + 1));
  return decodificar_simbolos(simbolos, valores_padrao);
}

Resultado<std::vector<std::uint8_t>> decodificar_url(std::string_view texto) {
  // No padding is accepted here: "=" is not in the URL table and is reported as an unexpected
  // character.
  return decodificar_simbolos(texto, valores_url);
}

}  // namespace velk::base64
