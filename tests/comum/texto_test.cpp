#include "comum/texto.hpp"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(Texto, AparaSoEspacosUnicodeNasPontas) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"", ""},
      {"  \t\n", ""},
      {"  Zé Ninguém  ", "Zé Ninguém"},
      {"a  b", "a  b"},
      // NBSP, ideographic space, line separator, NEL, narrow NBSP and an en quad are White_Space.
      {"\u00A0\u3000nome\u2028\u0085", "nome"},
      {"\u202Fx\u2000", "x"},
      // Zero-width space and the BOM are not White_Space and stay.
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},
      // A broken sequence at an end stops the trimming instead of being cut.
      {" x\xC3", "x\xC3"},
      {"\x80 x ", "\x80 x"},
  };
  for (const auto& c : casos) EXPECT_EQ(aparar(c.entrada), c.esperado) << c.entrada;
}

TEST(Texto, TabelaDeEspacosTemOs25PontosDeCodigo) {
  int total = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) total += espaco_unicode(c);
  EXPECT_EQ(total, 25);
  EXPECT_FALSE(espaco_unicode(0x180E));  // Mongolian vowel separator left the property long ago
}

TEST(Texto, ContaPontosDeCodigoNaoBytes) {
  EXPECT_EQ(contar_caracteres(""), 0u);
  EXPECT_EQ(contar_caracteres("abc"), 3u);
  EXPECT_EQ(contar_caracteres("ãéç"), 3u);
  EXPECT_EQ(contar_caracteres("日本\U0001F600"), 3u);
  EXPECT_EQ(contar_caracteres("a\xFF\xC3"), 3u);
}

TEST(Texto, Utf8Valido) {
  for (std::string_view bom : {"", "abc", "ãé日本\U0001F600", "\xF4\x8F\xBF\xBF"}) EXPECT_TRUE(utf8_valido(bom)) << bom;
  // Stray continuation, truncated sequence, overlong form, surrogate, beyond U+10FFFF.
  for (std::string_view mau : {"a\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(utf8_valido(mau)) << mau;
}

TEST(Texto, MinusculasCompletasSemRegrasDeIdioma) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"ÁRVORE Ção", "árvore ção"},
      {"İstanbul", "i\u0307stanbul"},  // full mapping: one code point becomes two
      {"ΟΔΟΣ", "οδος"},               // final sigma
      {"ǅ", "ǆ"},
      {"ＡＢＣ", "ａｂｃ"},
      {"jogador123", "jogador123"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(minusculas(c.entrada), c.esperado) << c.entrada;
}

}  // namespace
}  // namespace velk
