#pragma once
// Text helpers shared by the whole program. Texts are UTF-8; every rule here works on code
// points, so accented names are measured and trimmed as the user sees them.
#include <cstddef>
#include <string>
#include <string_view>

namespace velk {

// One of the 25 code points with the Unicode White_Space property.
bool espaco_unicode(char32_t c);

// The text without White_Space code points at either end; a view into the same text.
std::string_view aparar(std::string_view texto);

// Whether the bytes are well-formed UTF-8 throughout.
bool utf8_valido(std::string_view texto);

// Number of code points (a byte that does not belong to a valid sequence counts as one).
std::size_t contar_caracteres(std::string_view texto);

// Full Unicode lower-casing with the root locale (no language-specific rules), so that the
// result does not depend on the machine's locale: such texts are stored as map keys.
std::string minusculas(std::string_view texto);

}  // namespace velk
