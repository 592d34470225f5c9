#pragma once
// Base64 of RFC 4648. The decoders are strict on purpose: a sealed password or a signature
// has exactly one valid spelling, so padding, alphabet and the unused low bits are all checked.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comum/erro.hpp"

namespace velk::base64 {

// Standard alphabet ("+", "/") with "=" padding.
std::string codificar(std::span<const std::uint8_t> bytes);

// Standard alphabet: the length must be a multiple of 4, "=" only as the canonical padding at
// the end, no white space or other characters, and the bits of the last symbol beyond the data
// must be zero.
Resultado<std::vector<std::uint8_t>> decodificar(std::string_view texto);

// URL alphabet ("-", "_") without padding: "=" is refused like any other foreign character, a
// length that leaves one symbol over is refused, and the unused low bits must be zero.
Resultado<std::vector<std::uint8_t>> decodificar_url(std::string_view texto);

}  // namespace velk::base64
