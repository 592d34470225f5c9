/*
 * Chooses which button of a game notice to click and clicks it. `escolher_botao_do_aviso` tests
 * the notice text and button labels in a fixed priority, and `tratar_aviso` logs the choice and
 * sends it to the page as a "modal" action. The regexes are compiled once on first use and shared.
 * A roulette spin is followed by a wait; any other choice is logged with an excerpt of the text.
 */
#include "motor/avisos.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <re2/re2.h>

#include "aplicacao/mensagens.hpp"
#include "comum/texto.hpp"
#include "modelo/json.hpp"
#include "motor/acoes.hpp"
#include "motor/tempo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

const RE2& roleta() {
  static const RE2 re("(?i)spin the wheel");
  return re;
}
const RE2& bonus_diario() {
  static const RE2 re("(?i)claim today's bonus|daily roulette|ticket every day");
  return re;
}
// Applied to the lower-cased text.
const RE2& nunca_confirmar() {
  // Matches anywhere in the text, so commitment wording in any sentence vetoes confirmation.
  static const RE2 re(
      "are you sure|do you want to|confirm (the )?(purchase|payment|sale|deletion)|spend|purchase|buy for|pay "
      "|post bail|terms of service|accept.*agreement");
  return re;
}
const RE2& sem_ouro() {
  static const RE2 re("(?i)insufficient gold|enough gold");
  return re;
}

// Empty when the notice has no text member or it is not a string; the view points into the JSON,
// which must outlive it.
std::string_view texto_do_aviso(const Json& aviso) {
  const Json* t = json::membro(aviso, "texto");
  return t && t->is_string() ? std::string_view(t->get_ref<const std::string&>()) : std::string_view();
}

std::optional<std::string> botao_de_girar(const Json& botoes) {
  for (const auto& b : botoes) {
    // Case-insensitive prefix, but the label is returned as written so it equals a button on the
    // page.
    if (b.is_string() && minusculas(b.get_ref<const std::string&>()).starts_with("spin")) return b.get<std::string>();
  }
  return std::nullopt;
}

// Exact, case-sensitive comparison; non-string elements never match.
bool tem(const Json& botoes, std::string_view rotulo) {
  return std::ranges::any_of(botoes, [&](const Json& b) { return b.is_string() && b.get_ref<const std::string&>() == rotulo; });
}

}  // namespace

bool botao_nao_informativo(const Json& botoes) {
  return std::ranges::any_of(botoes, [](const Json& b) {
    // A non-string element counts as non-informative, so it alone refuses confirmation.
    return !b.is_string() || std::ranges::find(BOTOES_INFORMATIVOS, b.get_ref<const std::string&>()) == BOTOES_INFORMATIVOS.end();
  });
}

std::optional<std::string> primeiro_botao_presente(std::span<const std::string_view> lista, const Json& botoes) {
  for (std::string_view rotulo : lista)
    if (tem(botoes, rotulo)) return std::string(rotulo);
  return std::nullopt;
}

std::string_view inicio_por_caracteres(std::string_view texto, std::size_t caracteres) {
  std::size_t i = 0;
  for (std::size_t contados = 0; i < texto.size(); ++i) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80 && contados++ == caracteres) break;
  }
  return texto.substr(0, i);
}

Resultado<EscolhaDeAviso> escolher_botao_do_aviso(const Json& aviso) {
  const Json* botoes = json::membro(aviso, "botoes");
  if (!botoes || !botoes->is_array()) return falha(TEXTO_AVISO_NAO_RECONHECIDO);
  const std::string_view texto = texto_do_aviso(aviso);
  const bool bonus = RE2::PartialMatch(texto, bonus_diario());
  // A roulette notice with no spin label falls through to the later tests.
  if (RE2::PartialMatch(texto, roleta())) {
    if (auto girar = botao_de_girar(*botoes)) return EscolhaDeAviso{std::move(*girar), true};
  }
  if (bonus && tem(*botoes, "Okay")) return EscolhaDeAviso{"Okay"};
  // Dismissal comes before the veto, so a commitment dialog with Cancel is cancelled rather than
  // refused.
  if (auto dispensa = primeiro_botao_presente(BOTOES_DISPENSA, *botoes)) return EscolhaDeAviso{std::move(*dispensa)};
  const Json* campos = json::membro(aviso, "temCampos");
  // Three vetoes: commitment wording, input fields, or any button outside the informative set.
  if (RE2::PartialMatch(minusculas(texto), nunca_confirmar()) || (campos && *campos == true) ||
      botao_nao_informativo(*botoes))
    return falha(TEXTO_SEM_ACAO_SEGURA);
  if (auto ciente = primeiro_botao_presente(BOTOES_CONFIRMAR_AVISO, *botoes)) return EscolhaDeAviso{std::move(*ciente)};
  return falha(TEXTO_SEM_ACAO_SEGURA);
}

Resultado<void> tratar_aviso(ContextoAba& aba, const LeituraPagina& leitura) {
  static const Json sem_aviso;
  const Json* aviso = json::membro(leitura, "aviso");
  auto escolha = escolher_botao_do_aviso(aviso ? *aviso : sem_aviso);
  if (!escolha) return std::unexpected(escolha.error());

  const std::string_view trecho = inicio_por_caracteres(texto_do_aviso(*aviso), CARACTERES_DO_TRECHO);
  // Only the excerpt is searched, and the flag is set before the click, even when the click then
  // fails.
  if (RE2::PartialMatch(trecho, sem_ouro())) aba.situacao.travar()->semOuro = true;

  if (escolha->roleta) {
    if (auto ok = registrar_mensagem(aba, fmt::format(fmt::runtime(TEXTO_ROLETA), escolha->rotulo), true); !ok) return ok;
    if (auto ok = executar_acao(aba, "modal", escolha->rotulo); !ok) return ok;
    // A stop during the wheel's wait is noticed by the next wait or action.
    pausar(aba, pausa_da_aba(aba, ESPERA_DA_ROLETA));
    return {};
  }
  // Other notices are logged with the chosen label and the excerpt before the click.
  if (auto ok = registrar_mensagem(aba, fmt::format(fmt::runtime(TEXTO_FECHANDO_NOTIFICACAO), escolha->rotulo, trecho), true);
      !ok)
    return ok;
  return executar_acao(aba, "modal", escolha->rotulo);
}

}  // namespace velk
