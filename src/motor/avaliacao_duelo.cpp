/*
 * Implements the duel decisions over a comparison JSON whose root holds both levels and names and
 * whose `eu` and `oponente` members are the fighter cards. Names pass through
 * `normalizar_nome_jogador` before they key `duelos_alvo`, so counting and lookup agree.
 * `registrar_duelo_contra` prunes other days on each write, while `duelos_hoje_contra` only reads
 * a stale entry as zero. `avaliar_adversario` runs its tests in a fixed order, returns the first
 * failure's sentence, and calls `pontuar_duelo` only when a minimum advantage is set.
 */
#include "motor/avaliacao_duelo.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "comum/texto.hpp"
#include "modelo/json.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

// Level from the comparison's root, the attributes from the two fighter cards.
struct Criterio {
  // Label written into the score row's `criterio`.
  const char* rotulo;
  const char* meu;
  const char* outro;
  // True: `meu` and `outro` are read from the `eu` and `oponente` cards; false: both come from the
  // comparison's root.
  bool do_cartao;
};
// Each criterion weighs 0.2 in `pontuar_duelo`, and this order is the order of the output rows.
constexpr std::array<Criterio, 5> CRITERIOS{{
    {"Nível", "meuNivel", "nivelOponente", false},
    {"ataque", "ataque", "ataque", true},
    {"resistencia", "resistencia", "resistencia", true},
    {"sorte", "sorte", "sorte", true},
    {"tenacidade", "tenacidade", "tenacidade", true},
}};

// Function-local static, so every missing member shares one null that lives as long as the
// program, and references to it never dangle.
const Json& nulo() {
  static const Json n;
  return n;
}

const Json& ou_nulo(const Json* valor) { return valor ? *valor : nulo(); }

// The `eu` or `oponente` card, or the shared null when `json::membro` finds none.
const Json& cartao(const Json& duelo, std::string_view lado) { return ou_nulo(json::membro(duelo, lado)); }

// A positive integer: a JSON integer above 0 (12.5, 16.0, -3 and null are not).
std::optional<std::uint64_t> inteiro_positivo(const Json* valor) {
  auto n = valor ? inteiro_sem_sinal(*valor) : std::nullopt;
  // Zero passes `inteiro_sem_sinal` but is refused here, so a level of 0 counts as unrecognized.
  if (n && *n == 0) return std::nullopt;
  return n;
}

// JSON has no infinity or NaN, so a non-finite ratio or index is stored as null.
Json numero_ou_nulo(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

}  // namespace

// Example: "  Ana <tag>" is cut to "  Ana " and trimmed to "Ana"; with no '<', find gives npos and
// substr keeps the whole name.
std::string_view nome_exibido(std::string_view nome) { return aparar(nome.substr(0, nome.find('<'))); }

std::string normalizar_nome_jogador(std::string_view nome) { return minusculas(nome_exibido(nome)); }

std::uint32_t duelos_hoje_contra(const Dados& dados, std::string_view nome, std::uint64_t agora_ms) {
  auto it = dados.duelos_alvo.find(normalizar_nome_jogador(nome));
  // An entry from an earlier game day is not removed here, only read as zero.
  if (it == dados.duelos_alvo.end() || it->second.dia != dia_do_jogo(agora_ms)) return 0;
  return it->second.quantidade;
}

void registrar_duelo_contra(Dados& dados, std::string_view nome, std::uint64_t agora_ms) {
  const std::uint64_t hoje = dia_do_jogo(agora_ms);
  // Pruning on each write keeps only today's opponents in the map, so any entry found below
  // belongs to today.
  std::erase_if(dados.duelos_alvo, [&](const auto& e) { return e.second.dia != hoje; });
  auto [it, novo] = dados.duelos_alvo.try_emplace(normalizar_nome_jogador(nome), DuelosDoDia{hoje, 1});
  // Saturates: a wrapped count would let a capped opponent be attacked again.
  if (!novo && it->second.quantidade < std::numeric_limits<std::uint32_t>::max()) ++it->second.quantidade;
}

std::optional<std::uint64_t> inteiro_sem_sinal(const Json& valor) {
  // Integers at or above 0 may be held as unsigned or signed, and both are accepted; floats such
  // as 16.0 fail both tests.
  if (valor.is_number_unsigned()) return valor.get<std::uint64_t>();
  if (valor.is_number_integer() && valor.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(valor.get<std::int64_t>());
  return std::nullopt;
}

bool nivel_na_faixa(const Opcoes& o, std::uint64_t meu, std::uint64_t oponente) {
  if (oponente == meu) return o.dueloIgual;
  if (oponente > meu) {
    // Each branch subtracts the smaller value from the larger, so the unsigned difference cannot
    // wrap.
    const std::uint64_t d = oponente - meu;
    return o.dueloAcima && (o.acimaMax == 0 || d <= o.acimaMax);
  }
  // Example with meu 20, diferencaNivel 2, abaixoMax 5: opponent 17 gives d 3 and passes if
  // `dueloAbaixo`; 14 gives d 6 and fails; 19 gives d 1, below the minimum, and fails.
  const std::uint64_t d = meu - oponente;
  return o.dueloAbaixo && d >= o.diferencaNivel && (o.abaixoMax == 0 || d <= o.abaixoMax);
}

// The index is the geometric mean of the five ratios, each to the power 0.2, computed as exp of
// summed logs; pontos maps index i to 100·i/(i+1), so equal sides (i = 1) give 50 and all ratios 2
// give round(66.67) = 67.
Json pontuar_duelo(const Json& duelo) {
  const Json& eu = cartao(duelo, "eu");
  const Json& oponente = cartao(duelo, "oponente");

  Json linhas = Json::array();
  double soma = 0;
  bool completa = true;
  for (const Criterio& c : CRITERIOS) {
    const Json& m = ou_nulo(json::membro(c.do_cartao ? eu : duelo, c.meu));
    const Json& o = ou_nulo(json::membro(c.do_cartao ? oponente : duelo, c.outro));
    Json razao = nullptr;
    // Both values must be positive numbers because log needs r > 0; a missing, non-numeric or zero
    // value leaves the row's razao null and marks the score incomplete.
    if (m.is_number() && o.is_number() && m.get<double>() > 0 && o.get<double>() > 0) {
      const double r = m.get<double>() / o.get<double>();
      soma += 0.2 * std::log(r);
      razao = numero_ou_nulo(r);
    } else {
      completa = false;
    }
    // Every criterion yields a row, even an incomplete one, with the values copied as read.
    linhas.push_back({{"criterio", c.rotulo}, {"meu", m}, {"outro", o}, {"razao", std::move(razao)}});
  }

  Json indice = nullptr;
  Json pontos = nullptr;
  if (completa) {
    const double i = std::exp(soma);
    indice = numero_ou_nulo(i);
    // std::round takes halves away from zero.
    pontos = numero_ou_nulo(std::round(100 * i / (i + 1)));
  }

  const Json* classe = json::membro(oponente, "classe");
  // Only these three class texts are copied; any other value comes out as null.
  const bool classe_conhecida = classe && (*classe == "bully" || *classe == "tactician" || *classe == "rogue");
  auto equipamentos = [](const Json& lado) {
    const Json* e = json::membro(lado, "equipamentos");
    // A missing or non-array equipment member becomes an empty list.
    return e && e->is_array() ? *e : Json::array();
  };
  return {
      {"nome", ou_nulo(json::membro(duelo, "nomeOponente"))},
      {"classe", classe_conhecida ? *classe : Json(nullptr)},
      {"linhas", std::move(linhas)},
      {"indice", std::move(indice)},
      {"pontos", std::move(pontos)},
      {"equipamentos", {{"meu", equipamentos(eu)}, {"outro", equipamentos(oponente)}}},
      {"observacao", TEXTO_OBSERVACAO_DUELO},
  };
}

Resultado<void> avaliar_adversario(const Json& duelo, const Opcoes& opcoes, std::uint64_t ultimo_gratis_ms,
                                   std::uint64_t agora_ms, std::uint32_t lutas_hoje) {
  const auto meu = inteiro_positivo(json::membro(duelo, "meuNivel"));
  if (!meu) return falha(TEXTO_SEU_NIVEL);
  const auto outro = inteiro_positivo(json::membro(duelo, "nivelOponente"));
  if (!outro) return falha(TEXTO_NIVEL_ADVERSARIO);
  const std::string_view nome_oponente = json::texto_de(duelo, "nomeOponente");
  if (json::texto_de(duelo, "meuNome").empty() || nome_oponente.empty()) return falha(TEXTO_NOME_NAO_RECONHECIDO);
  if (!nivel_na_faixa(opcoes, *meu, *outro)) return falha(TEXTO_FORA_DA_FAIXA);
  // 0 means no free duel was started yet, so the interval test is skipped.
  if (ultimo_gratis_ms != 0) {
    // A time later than now counts as no time elapsed.
    const std::uint64_t decorrido = agora_ms > ultimo_gratis_ms ? agora_ms - ultimo_gratis_ms : 0;
    if (decorrido < INTERVALO_GRATUITO_MS) return falha(TEXTO_AGUARDE_INTERVALO);
  }
  if (!json::verdadeiro(duelo, "gratuito") || !json::verdadeiro(duelo, "habilitado"))
    return falha(TEXTO_SEM_DUELO_GRATUITO);
  // `lutas_hoje` is the caller's count, typically from `duelos_hoje_contra`.
  if (lutas_hoje >= MAX_DUELOS_POR_ADVERSARIO)
    return falha(fmt::format(fmt::runtime(TEXTO_DUELOS_DO_ADVERSARIO), MAX_DUELOS_POR_ADVERSARIO));
  // Both sides are normalized, so case, surrounding space and a trailing tag do not matter.
  if (!opcoes.alvoDuelo.empty() && normalizar_nome_jogador(nome_oponente) != normalizar_nome_jogador(opcoes.alvoDuelo))
    return falha(TEXTO_NAO_E_O_ALVO);

  const Json& oponente = cartao(duelo, "oponente");
  // `classeDuelo` is a comma list compared exactly with the class text; empty pieces never match.
  // Example: "bully,rogue" with class "rogue" matches on the second piece.
  if (!opcoes.classeDuelo.empty()) {
    const Json* classe = json::membro(oponente, "classe");
    bool escolhida = false;
    if (classe && classe->is_string()) {
      const std::string& c = classe->get_ref<const std::string&>();
      std::string_view resto = opcoes.classeDuelo;
      while (!escolhida) {
        const auto virgula = resto.find(',');
        const std::string_view peca = resto.substr(0, virgula);
        escolhida = !peca.empty() && peca == c;
        // The last piece has no comma after it, so the loop ends after testing it.
        if (virgula == std::string_view::npos) break;
        resto.remove_prefix(virgula + 1);
      }
    }
    if (!escolhida) return falha(TEXTO_CLASSE_FORA);
  }
  // 0 disables the level cap.
  if (opcoes.nivelMaximo != 0 && *outro > opcoes.nivelMaximo) return falha(TEXTO_NIVEL_ACIMA);

  const std::pair<const char*, std::uint32_t> tetos[] = {{"ataque", opcoes.max_ataque},
                                                         {"resistencia", opcoes.max_resistencia},
                                                         {"sorte", opcoes.max_sorte},
                                                         {"tenacidade", opcoes.max_tenacidade}};
  for (const auto& [atributo, teto] : tetos) {
    // A cap of 0 disables that attribute's test.
    if (teto == 0) continue;
    const Json* valor = json::membro(oponente, atributo);
    // With a cap set, a missing or non-numeric attribute fails just like one above the cap.
    if (!valor || !valor->is_number() || !(valor->get<double>() <= teto))
      return falha(fmt::format(fmt::runtime(TEXTO_ATRIBUTO_ACIMA), atributo));
  }
  if (opcoes.vantagemMinima != 0) {
    // A null pontos, from incomplete data, fails the minimum.
    const Json pontos = pontuar_duelo(duelo)["pontos"];
    if (!pontos.is_number() || pontos.get<double>() < opcoes.vantagemMinima) return falha(TEXTO_PONTUACAO_INSUFICIENTE);
  }
  return {};
}

}  // namespace velk
