/*
 * Checks the two base64 decoders and the encoder against fixed tables. The standard decoder must
 * demand exact padding, zero spare bits and only its own alphabet. The URL decoder must refuse
 * padding and the standard symbols. Whatever the encoder writes must decode back to the same
 * bytes.
 */
#include "comum/base64.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velk {
namespace {

// Copies a literal's characters into the byte vector that the decoders return, so an expected text
// and a decoded result compare directly.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// One table row: the input text and, when it must decode, the bytes it has to give.
struct Caso {
  std::string_view texto;
  std::optional<std::string_view> esperado;  // nullopt: must be refused
};

TEST(Base64, DecodificadorPadraoEstrito) {
  const Caso casos[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zg", std::nullopt},        // padding missing
      {"Zm8", std::nullopt},       // padding missing
      {"Zg=", std::nullopt},       // padding incomplete
      {"Zg===", std::nullopt},     // too much padding
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zh==", std::nullopt},      // low bits of the last symbol not zero
      {"Zm9=", std::nullopt},
      {"Zg==Zg==", std::nullopt},  // padding inside the text
      {"Zm=v", std::nullopt},
      {"Zm9v\n", std::nullopt},    // white space
      {" Zm9v", std::nullopt},
      {"Zm 9v", std::nullopt},
      {"Zm9-", std::nullopt},      // URL alphabet
      {"Zm9_", std::nullopt},
      {"Zm9\xc3", std::nullopt},   // non-ASCII byte
      {std::string_view("Zm\0v", 4), std::nullopt},
  };
  for (const auto& c : casos) {
    auto r = base64::decodificar(c.texto);
    if (c.esperado) {
      // The streamed message runs only when the assertion fails, so r.error() is read only when r
      // really holds an error.
      ASSERT_TRUE(r) << c.texto << ": " << r.error().mensagem();
      EXPECT_EQ(*r, bytes(*c.esperado)) << c.texto;
    } else {
      ASSERT_FALSE(r) << c.texto;
      // Every refusal, whatever its cause, must start with the same phrase; the vault tests also
      // match failures by this prefix.
      EXPECT_TRUE(r.error().comeca_com("Base64 inválido")) << r.error().mensagem();
    }
  }
}

TEST(Base64, DecodificadorUrlSemPreenchimento) {
  const Caso casos[] = {
      {"", ""},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zm9v", "foo"},
      {"-_-_", "\xfb\xff\xbf"},
      {"Zg==", std::nullopt},  // "=" is foreign here
      {"Zm8=", std::nullopt},
      {"Z", std::nullopt},     // one symbol carries no whole byte
      {"Zm9vY", std::nullopt},
      {"Zh", std::nullopt},    // low bits not zero
      {"+/+/", std::nullopt},  // standard alphabet
      {"Zm9v ", std::nullopt},
  };
  for (const auto& c : casos) {
    auto r = base64::decodificar_url(c.texto);
    if (c.esperado) {
      ASSERT_TRUE(r) << c.texto << ": " << r.error().mensagem();
      EXPECT_EQ(*r, bytes(*c.esperado)) << c.texto;
    } else {
      // Here only success or failure is checked; the URL decoder's message wording is not pinned
      // down.
      EXPECT_FALSE(r) << c.texto;
    }
  }
}

TEST(Base64, CodificaComPreenchimentoEVoltaIgual) {
  EXPECT_EQ(base64::codificar(bytes("")), "");
  EXPECT_EQ(base64::codificar(bytes("f")), "Zg==");
  EXPECT_EQ(base64::codificar(bytes("fo")), "Zm8=");
  EXPECT_EQ(base64::codificar(bytes("foob")), "Zm9vYg==");
  EXPECT_EQ(base64::codificar(bytes("\xfb\xff\xbf")), "+/+/");
  std::vector<std::uint8_t> todos;
  for (int i = 0; i < 256; ++i) todos.push_back(static_cast<std::uint8_t>(i));
  // Steps of 37 give lengths 0, 37, 74, … 222, and 259 stops the loop. Since 37 leaves remainder 1
  // modulo 3, these lengths cycle through remainders 0, 1 and 2, so every padding case is
  // round-tripped.
  for (std::size_t n = 0; n <= todos.size(); n += 37) {
    std::span<const std::uint8_t> parte(todos.data(), n);
    auto volta = base64::decodificar(base64::codificar(parte));
    ASSERT_TRUE(volta);
    EXPECT_EQ(*volta, std::vector<std::uint8_t>(parte.begin(), parte.end()));
  }
}

}  // namespace
}  // namespace velk
