/*
 * Turns text that the game page shows into numbers and lists. A number string loses its spaces,
 * must hold only digits, commas and points, has its separators normalised, and is parsed strictly
 * as a fixed decimal. The failure messages are ones the panel translates. The free-attempt
 * countdown is found with a regular expression and folded field by field into milliseconds, with
 * overflow checks at each step. The list helpers keep only JSON strings, and a page reading's
 * resource is looked up under "recursos" and read with thousands separators.
 */
#include "aplicacao/texto_pagina.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <re2/re2.h>

#include "comum/texto.hpp"

namespace velk {

namespace {

// The messages of the float reader that the panel knows and translates.
constexpr const char* FLOAT_VAZIO = "cannot parse float from empty string";
constexpr const char* FLOAT_INVALIDO = "invalid float literal";

// `texto` holds only digits and points here.
Resultado<double> ler_decimal(const std::string& texto) {
  if (texto.empty()) return falha(FLOAT_VAZIO);
  // Two points such as "1.2.3", or points alone such as ".", are refused before from_chars sees
  // them.
  if (std::ranges::count(texto, '.') > 1 || std::ranges::none_of(texto, [](char c) { return c != '.'; }))
    return falha(FLOAT_INVALIDO);
  double valor = 0;
  const char* fim = texto.data() + texto.size();
  // Fixed format allows no exponent, and the whole text must be consumed: ".5" reads 0.5 and "5."
  // reads 5.
  auto [p, ec] = std::from_chars(texto.data(), fim, valor, std::chars_format::fixed);
  if (p != fim) return falha(FLOAT_INVALIDO);
  if (ec == std::errc::result_out_of_range) {
    // Too many digits before the point overflow; a value too small to represent is zero.
    auto inteira = std::string_view(texto).substr(0, texto.find('.'));
    if (inteira.find_first_not_of('0') != std::string_view::npos) return falha("Número inválido");
    return 0.0;
  }
  if (ec != std::errc{}) return falha(FLOAT_INVALIDO);
  if (!std::isfinite(valor)) return falha("Número inválido");
  return valor;
}

}  // namespace

Resultado<double> ler_numero(const nlohmann::json& valor, bool milhares) {
  if (!valor.is_string()) return falha("Número não reconhecido");
  std::string texto;
  // Spaces are dropped everywhere, not only at the ends: " 1 234,5 " becomes "1234,5".
  for (char c : aparar(valor.get_ref<const std::string&>()))
    if (c != ' ') texto.push_back(c);
  // A sign or any other character rejects the text, so "-5" fails here.
  if (texto.empty() || !std::ranges::all_of(texto, [](char c) { return (c >= '0' && c <= '9') || c == ',' || c == '.'; }))
    return falha("Número inválido");
  // With milhares, "1234,5" reads 12345. Without it, the comma becomes a point and it reads
  // 1234.5.
  if (milhares) {
    std::erase_if(texto, [](char c) { return c == ',' || c == '.'; });
  } else {
    std::ranges::replace(texto, ',', '.');
  }
  return ler_decimal(texto);
}

std::optional<std::uint64_t> segundos_ate_gratis(std::string_view texto) {
  // Unicode white space (RE2's \s alone is ASCII): the game puts no-break spaces there.
  static const RE2 contagem(R"((?i)Free of charge in:[\t\n\x{0B}\f\r\x{85}\p{Z}]*(\d+:\d{2}(?::\d{2})?))");
  std::string grupo;
  // The match may start anywhere in the text, ignores case, and captures the first countdown after
  // the label.
  if (!RE2::PartialMatch(texto, contagem, &grupo)) return std::nullopt;
  std::uint64_t total = 0;
  std::string_view resto = grupo;
  // Each field folds as total*60+n: "1:05:30" gives (1*60+5)*60+30 = 3930 seconds, and "2:05"
  // gives 125.
  while (true) {
    auto dois_pontos = resto.find(':');
    std::string_view parte = resto.substr(0, dois_pontos);
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(parte.data(), parte.data() + parte.size(), n);
    if (ec != std::errc{} || p != parte.data() + parte.size()) return std::nullopt;
    // This is the exact bound for total*60+n fitting in 64 bits, checked before the fold.
    if (total > (std::numeric_limits<std::uint64_t>::max() - n) / 60) return std::nullopt;
    total = total * 60 + n;
    if (dois_pontos == std::string_view::npos) break;
    resto.remove_prefix(dois_pontos + 1);
  }
  // The seconds must also survive the multiplication by 1000; "1:05:30" ends as 3,930,000.
  if (total > std::numeric_limits<std::uint64_t>::max() / 1000) return std::nullopt;
  return total * 1000;
}

std::vector<std::string> coletar_textos(const nlohmann::json::array_t& itens) {
  std::vector<std::string> textos;
  for (const auto& item : itens)
    if (item.is_string()) textos.push_back(item.get<std::string>());
  return textos;
}

std::vector<std::string> lista_de_textos(const nlohmann::json& valor) {
  if (!valor.is_array()) return {};
  return coletar_textos(valor.get_ref<const nlohmann::json::array_t&>());
}

std::optional<std::string> primeiro_presente_em(const std::vector<std::string>& lista,
                                                const std::vector<std::string>& ignorar,
                                                const std::vector<std::string>& procurar) {
  for (const auto& nome : lista) {
    // A name in both lists is skipped, and the result follows the order of lista.
    if (std::ranges::find(ignorar, nome) != ignorar.end()) continue;
    if (std::ranges::find(procurar, nome) != procurar.end()) return nome;
  }
  return std::nullopt;
}

std::optional<double> ler_recurso(const LeituraPagina& leitura, std::string_view nome) {
  if (!leitura.is_object()) return std::nullopt;
  auto recursos = leitura.find("recursos");
  if (recursos == leitura.end() || !recursos->is_object()) return std::nullopt;
  auto entrada = recursos->find(std::string(nome));
  if (entrada == recursos->end()) return std::nullopt;
  // "1.234.567" reads as 1234567. A missing key, a value that is not a string, or one that fails
  // to parse gives nothing, and the failure message is dropped.
  auto numero = ler_numero(*entrada, true);
  if (!numero) return std::nullopt;
  return *numero;
}

}  // namespace velk
