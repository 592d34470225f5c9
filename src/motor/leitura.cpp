/*
 * Looks up members of parsed JSON readings without throwing. Every lookup goes through `membro`,
 * which answers nullptr for a non-object or a missing key. The other helpers build on it to tell
 * null, true and strings apart. `inteiro_nao_negativo` accepts any of the three number kinds
 * nlohmann keeps.
 */
#include "motor/leitura.hpp"

#include <cmath>

namespace velk {

using Json = nlohmann::json;

const Json* membro(const Json& objeto, std::string_view chave) {
  if (!objeto.is_object()) return nullptr;
  auto it = objeto.find(chave);
  return it == objeto.end() ? nullptr : &*it;
}

const Json* presente(const Json& objeto, std::string_view chave) {
  const Json* m = membro(objeto, chave);
  return m && !m->is_null() ? m : nullptr;
}

const Json& valor_de(const Json& objeto, std::string_view chave) {
  // A function-local static, so the reference returned for an absent member stays valid after the
  // call.
  static const Json nulo;
  const Json* m = membro(objeto, chave);
  return m ? *m : nulo;
}

bool verdadeiro(const Json& objeto, std::string_view chave) {
  const Json* m = membro(objeto, chave);
  return m && *m == true;
}

std::string_view texto_de(const Json& objeto, std::string_view chave) {
  const Json* m = membro(objeto, chave);
  return m && m->is_string() ? std::string_view(m->get_ref<const std::string&>()) : std::string_view();
}

std::optional<std::uint64_t> inteiro_nao_negativo(const Json& valor) {
  if (valor.is_number_unsigned()) return valor.get<std::uint64_t>();
  if (valor.is_number_integer()) {
    const auto n = valor.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return std::nullopt;
  }
  if (valor.is_number_float()) {
    // The page writes whole numbers without a fraction; a whole float still counts.
    const double d = valor.get<double>();
    // The bound is 2^64: a double at or above it would not fit in uint64_t, so the cast is made
    // only below it.
    if (std::isfinite(d) && d >= 0 && d < 18446744073709551616.0 && std::trunc(d) == d) return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

}  // namespace velk
