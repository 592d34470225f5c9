/*
 * Makes the page double behave as the godfather page: the constructor routes "lerPagina" calls to
 * leitura and "acao" calls to acao, and returns nullopt for any other method. leitura builds each
 * reading from the public fields, acao changes those fields as clicks arrive, and cliques renders
 * the recorded acao calls. The double's hook captures this, so the object must outlive every call
 * made through m.
 */
#include "motor/apoio_missoes.hpp"

#include <algorithm>

namespace velk::teste {

using Json = nlohmann::json;

namespace {

// Case-insensitive comparison, byte by byte with std::tolower; the four-iterator std::equal also
// requires equal lengths, so "back" matches "Back" but "Backs" does not.
bool mesmo_rotulo(const Json& valor, const std::string& rotulo) {
  if (!valor.is_string()) return false;
  const std::string& v = valor.get_ref<const std::string&>();
  return std::equal(v.begin(), v.end(), rotulo.begin(), rotulo.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

PaginaDeMissoes::PaginaDeMissoes(MotorEmTeste& m) : m_(m) {
  m_.jogo.responder = [this](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo == "lerPagina") return Resposta::valor(leitura());
    if (c.metodo == "acao") return Resposta::valor(acao(c));
    return std::nullopt;
  };
}

Json PaginaDeMissoes::leitura() const {
  Json l = {{"caminho", "/game/godfather"},
            {"carregando", false},
            {"energia", energia},
            {"personagens", personagens},  // a dialog opens over the characters
            {"start", !aberto.empty()},
            {"back", !aberto.empty()},
            {"esperando", missao_},
            {"oferta", nullptr},
            {"bebida", nullptr},
            {"aviso", aviso_}};
  // Start and Back are offered only while an offer dialog is open.
  if (!aberto.empty()) {
    const OfertaNaPagina& o = ofertas.at(aberto);
    l["oferta"] = {{"energia", o.energia}, {"xp", o.xp}, {"cash", o.cash}, {"tempo", o.tempo}};
  }
  if (bebidas_abertas) {
    // With family drinks left the button label changes and the remaining count is shown; otherwise
    // the count is null.
    const bool de_familia = familia > 0;
    l["bebida"] = {{"energia", bebida_energia},
                   {"preco", mostra_preco ? preco : Json(nullptr)},
                   {"hoje", hoje},
                   {"maximo", maximo},
                   {"botao", de_familia ? "FREE FAMILY DRINK" : "Drinks"},
                   {"familia", de_familia},
                   {"familiaRestantes", de_familia ? Json(familia) : Json(nullptr)},
                   {"habilitado", habilitado}};
  }
  return l;
}

Json PaginaDeMissoes::acao(const Chamada& c) {
  const std::string tipo = c.tipo();
  const Json& valor = c.valor();
  // A pending warning blocks every click except "modal", which dismisses it.
  if (!aviso_.is_null() && tipo != "modal") return "interrompida";
  if (tipo == "modal") {
    aviso_ = nullptr;
    return true;
  }
  if (tipo == "personagem") {
    // Characters cannot be clicked while an offer dialog or the drinks panel is open.
    if (!aberto.empty() || bebidas_abertas) return "interrompida";
    if (valor == npc) {
      bebidas_abertas = true;
      return true;
    }
    if (!valor.is_string() || !ofertas.contains(valor.get<std::string>())) return false;
    aberto = valor.get<std::string>();
    // Counts openings per character, so ao_abrir gets 1 the first time.
    const int vez = ++aberturas_[aberto];
    if (ao_abrir) ao_abrir(aberto, vez);
    return true;
  }
  if (tipo == "cotacao") {
    if (!bebidas_abertas) return false;
    mostra_preco = true;
    return true;
  }
  if (tipo != "botao") return false;
  if (mesmo_rotulo(valor, "Back") && !aberto.empty()) {
    aberto.clear();
    return true;
  }
  if (mesmo_rotulo(valor, "Start") && !aberto.empty()) {
    // Any answer other than true is returned as is, and the offer stays open.
    if (resposta_start != true) return resposta_start;
    aberto.clear();
    missao_ = true;
    return true;
  }
  if (mesmo_rotulo(valor, falar) && !bebidas_abertas) {
    bebidas_abertas = true;
    return true;
  }
  if (mesmo_rotulo(valor, "Close") && bebidas_abertas) {
    bebidas_abertas = false;
    mostra_preco = false;
    return true;
  }
  if (bebidas_abertas && (mesmo_rotulo(valor, "Drinks") || mesmo_rotulo(valor, "Free family drink"))) {
    // Order of outcomes: disabled refuses, sem_ouro raises the gold warning but reports the click
    // as sent, engole accepts without effect, otherwise a family drink is spent before today's
    // count grows, and the energy text rises by 20, e.g. "100" becomes "120".
    if (!habilitado) return false;
    if (compra == Compra::sem_ouro) {
      aviso_ = {{"texto", "Insufficient gold You don't have enough gold to perform this action!"},
                {"botoes", {"Close", "Okay"}},
                {"temCampos", false}};
      return true;
    }
    if (compra == Compra::engole) return true;
    if (familia > 0) {
      --familia;
    } else {
      hoje = hoje.get<std::uint64_t>() + 1;
    }
    energia = std::to_string(std::stoi(energia.get<std::string>()) + 20);
    return true;
  }
  return false;
}

std::vector<std::string> PaginaDeMissoes::cliques() const {
  std::vector<std::string> lista;
  for (const auto& c : m_.jogo.acoes()) {
    const Json& v = c.valor();
    // A null value leaves just the type ("final"), a string is appended without quotes ("botao
    // Back"), anything else as compact JSON.
    lista.push_back(c.tipo() + (v.is_null() ? "" : " " + (v.is_string() ? v.get<std::string>() : v.dump())));
  }
  return lista;
}

}  // namespace velk::teste
