/*
 * Turns one character's offer dialog into an `OfertaMissao` and ranks the offers. The click and
 * wait come first, then the reading's energy, duration, experience and cash are parsed; a
 * non-positive energy or a zero duration is rejected. Scores and energies are compared through
 * total-order keys, so NaN and signed zeros sort the same way every time.
 */
#include "motor/ofertas_missao.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include <nlohmann/json.hpp>

#include "modelo/json.hpp"
#include "motor/guarda.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

// The key of the IEEE-754 total order: the bit pattern as a signed integer, every bit but the
// sign flipped for negative values.
std::int64_t chave_total(double x) {
  auto k = std::bit_cast<std::int64_t>(x);
  // Flipping every bit but the sign makes more negative doubles give smaller keys: -1.0 sorts
  // below -0.0, which sorts below +0.0.
  if (k < 0) k ^= std::numeric_limits<std::int64_t>::max();
  return k;
}

// The timer, "m:ss" or "h:mm:ss", in seconds.
Resultado<std::uint64_t> ler_duracao(const Json& tempo) {
  if (!tempo.is_string()) return falha(TEXTO_TEMPO_NAO_RECONHECIDO);
  std::string_view resto = tempo.get_ref<const std::string&>();
  std::vector<std::uint64_t> partes;
  while (true) {
    const auto dois_pontos = resto.find(':');
    // With npos as the length, the last part takes the rest of the text. An empty part, as in
    // "1::05", fails the integer parse.
    VELK_OBTER(const std::uint64_t parte, ler_inteiro_sem_sinal(resto.substr(0, dois_pontos)));
    partes.push_back(parte);
    if (dois_pontos == std::string_view::npos) break;
    resto.remove_prefix(dois_pontos + 1);
  }
  if (partes.size() != 2 && partes.size() != 3) return falha(TEXTO_TEMPO_INVALIDO);
  // Only the parts after the first are capped at 59, so "90:00" is 5400 seconds and "1:75" fails.
  if (std::any_of(partes.begin() + 1, partes.end(), [](std::uint64_t p) { return p > 59; }))
    return falha(TEXTO_TEMPO_INVALIDO);
  std::uint64_t total = 0;
  for (const std::uint64_t p : partes) {
    // Keeps total × 60 + p within 64 bits. "1:02:03" gives (1×60+2)×60+3 = 3723 seconds.
    if (total > (std::numeric_limits<std::uint64_t>::max() - p) / 60) return falha(TEXTO_TEMPO_INVALIDO);
    total = total * 60 + p;
  }
  return total;
}

}  // namespace

Resultado<std::uint64_t> ler_inteiro_sem_sinal(std::string_view texto) {
  if (texto.empty()) return falha("cannot parse integer from empty string");
  // A lone "+" is kept and then fails as an invalid digit, not as an empty text.
  if (texto.size() > 1 && texto.front() == '+') texto.remove_prefix(1);
  constexpr std::uint64_t maximo = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t valor = 0;
  // Left to right, a character that is no digit is reported before an overflow at it.
  for (const char c : texto) {
    if (c < '0' || c > '9') return falha("invalid digit found in string");
    const auto digito = static_cast<std::uint64_t>(c - '0');
    // valor × 10 + digito overflows exactly when valor exceeds (max − digito) / 10 in integer
    // division.
    if (valor > (maximo - digito) / 10) return falha("number too large to fit in target type");
    valor = valor * 10 + digito;
  }
  return valor;
}

Resultado<LeituraPagina> ler_oferta_personagem(ContextoAba& aba, std::string_view personagem) {
  VELK_TENTAR(acao_guardada(aba, "personagem", std::string(personagem)));
  return esperar_etapa(aba, LIMITE_DA_OFERTA_MS, [](const LeituraPagina& leitura) {
    return json::verdadeiro(leitura, "start") && json::presente(leitura, "oferta");
  });
}

Resultado<OfertaMissao> ler_oferta_missao(const LeituraPagina& leitura, std::string_view personagem) {
  const Json& oferta = json::valor_de(leitura, "oferta");
  auto campo = [&](std::string_view chave) -> const Json& { return json::valor_de(oferta, chave); };
  VELK_OBTER(const double energia, ler_numero(campo("energia"), false));
  VELK_OBTER(const std::uint64_t tempo, ler_duracao(campo("tempo")));
  // Written as a negation so that a NaN energy is rejected too.
  if (!(energia > 0) || tempo == 0) return falha(TEXTO_OFERTA_INVALIDA);
  VELK_OBTER(const double xp, ler_numero(campo("xp"), true));
  VELK_OBTER(const double cash, ler_numero(campo("cash"), true));
  return OfertaMissao{std::string(personagem), energia, xp, cash, tempo};
}

double pontuar_oferta_missao(const OfertaMissao& oferta, std::string_view modo) {
  if (modo == "rapida") return 1.0 / static_cast<double>(oferta.tempo);
  if (modo == "cash") return oferta.cash / oferta.energia;
  return oferta.xp / oferta.energia;
}

bool comparar_ofertas_missao(const OfertaMissao& a, const OfertaMissao& b, std::string_view modo) {
  const auto pa = chave_total(pontuar_oferta_missao(a, modo));
  const auto pb = chave_total(pontuar_oferta_missao(b, modo));
  if (pa != pb) return pa > pb;
  // Equal scores fall back to the cheaper offer. Equal keys on both leave the pair unordered, and
  // the stable sort keeps their order.
  return chave_total(a.energia) < chave_total(b.energia);
}

void ordenar_ofertas_missao(std::vector<OfertaMissao>& ofertas, std::string_view modo) {
  std::stable_sort(ofertas.begin(), ofertas.end(),
                   [modo](const OfertaMissao& a, const OfertaMissao& b) { return comparar_ofertas_missao(a, b, modo); });
}

bool ofertas_missao_diferentes(const OfertaMissao& a, const OfertaMissao& b) {
  return !(a.energia == b.energia) || !(a.xp == b.xp) || !(a.cash == b.cash) || a.tempo != b.tempo ||
         a.personagem != b.personagem;
}

}  // namespace velk
