#include "motor/recompra.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "motor/acoes.hpp"
#include "motor/ciclo.hpp"
#include "motor/guarda.hpp"
#include "motor/laco.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

// A JSON number written as a whole number, not negative and without a fraction (3, never 3.0).
std::optional<std::uint64_t> inteiro_escrito(const Json& valor) {
  if (valor.is_number_unsigned()) return valor.get<std::uint64_t>();
  if (valor.is_number_integer() && valor.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(valor.get<std::int64_t>());
  return std::nullopt;
}

bool mostra_bebida(const LeituraPagina& leitura) { return json::presente(leitura, "bebida") != nullptr; }
bool sem_bebida(const LeituraPagina& leitura) { return !mostra_bebida(leitura); }
bool mostra_preco(const LeituraPagina& leitura) {
  return json::presente(json::valor_de(leitura, "bebida"), "preco") != nullptr;
}

Resultado<void> fechar_bebidas(ContextoAba& aba) { return acao_guardada(aba, "botao", "Close"); }

// The price of the drink the panel offers, or nothing when it is not one to buy: exactly +20
// energy on an enabled button of the expected kind; the family's for free, unless the game
// shows it a price; a paid one for exactly 125 while the game's daily count is below its limit.
std::optional<std::uint64_t> custo_da_bebida(const Json& bebida, bool familia, std::uint64_t hoje) {
  const Json& tipo = json::valor_de(bebida, "familia");
  if (inteiro_escrito(json::valor_de(bebida, "energia")) != ENERGIA_DO_DRINK ||
      !json::verdadeiro(bebida, "habilitado") || !tipo.is_boolean() || tipo.get<bool>() != familia)
    return std::nullopt;
  const auto preco = inteiro_escrito(json::valor_de(bebida, "preco"));
  if (familia) return preco.value_or(0) > 0 ? std::nullopt : std::optional<std::uint64_t>(0);
  const auto maximo = inteiro_escrito(json::valor_de(bebida, "maximo"));
  if (preco == PRECO_DO_DRINK && maximo && hoje < *maximo) return PRECO_DO_DRINK;
  return std::nullopt;
}

// Brings the day's re-buys in step with the game's own count `hoje`; a pending purchase that the
// count shows did not happen gives its gold back.
Resultado<void> acertar_contador(ContextoAba& aba, std::uint64_t hoje) {
  const auto pendente = std::exchange(aba.situacao.travar()->bebidaPendente, std::nullopt);
  std::uint64_t antes = 0;
  {
    auto dados = aba.dados.travar();
    Progresso& p = dados->progresso;
    if (pendente && hoje <= pendente->first) p.ouroGasto -= std::min(p.ouroGasto, pendente->second);
    antes = p.recompras;
    p.recompras = static_cast<std::uint32_t>(std::min<std::uint64_t>(hoje, std::numeric_limits<std::uint32_t>::max()));
    VELK_TENTAR(salvar_preferencias(*dados, aba.pasta));
  }
  if (antes == hoje) return {};
  return registrar_mensagem(aba, fmt::format(fmt::runtime(TEXTO_DRINKS_HOJE), hoje, antes), true);
}

Resultado<void> reservar_compra(ContextoAba& aba, std::uint64_t custo) {
  auto dados = aba.dados.travar();
  ++dados->progresso.recompras;
  dados->progresso.ouroGasto += custo;
  return salvar_preferencias(*dados, aba.pasta);
}

Resultado<void> desfazer_compra(ContextoAba& aba, std::uint64_t custo) {
  auto dados = aba.dados.travar();
  Progresso& p = dados->progresso;
  p.recompras -= std::min<std::uint32_t>(p.recompras, 1);
  p.ouroGasto -= std::min(p.ouroGasto, custo);
  return salvar_preferencias(*dados, aba.pasta);
}

// The purchase the game did not confirm in time: undone at once when the game said gold is
// lacking; otherwise left to the next re-buy, which settles it by the game's drink counter.
Resultado<void> compra_nao_confirmada(ContextoAba& aba, std::uint64_t hoje, std::uint64_t custo) {
  VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba));
  if (mostra_bebida(leitura)) (void)fechar_bebidas(aba);
  if (std::exchange(aba.situacao.travar()->semOuro, false)) {
    VELK_TENTAR(desfazer_compra(aba, custo));
    {
      auto situacao = aba.situacao.travar();
      situacao->bebidasNaoConfirmadas = 0;
      situacao->bebidaPendente.reset();
    }
    return adiar_missoes(aba, MOTIVO_AVISO_SEM_OURO);
  }
  std::uint32_t seguidas = 0;
  {
    auto situacao = aba.situacao.travar();
    situacao->bebidaPendente.emplace(hoje, custo);
    seguidas = ++situacao->bebidasNaoConfirmadas;
    if (seguidas >= COMPRAS_SEM_CONFIRMACAO_MAXIMAS) situacao->bebidasNaoConfirmadas = 0;
  }
  if (seguidas >= COMPRAS_SEM_CONFIRMACAO_MAXIMAS) return adiar_missoes(aba, MOTIVO_TRES_SEM_CONFIRMACAO);
  {
    auto dados = aba.dados.travar();
    dados->progresso.proximaMissao = aba.relogio().agora_ms() + (aba.app.teste ? NOVA_CONFERENCIA_EM_TESTE_MS : NOVA_CONFERENCIA_MS);
    VELK_TENTAR(salvar_preferencias(*dados, aba.pasta));
  }
  return registrar_mensagem(aba, fmt::format(fmt::runtime(TEXTO_DRINK_SEM_CONFIRMACAO), seguidas), true);
}

}  // namespace

Resultado<double> energia_da_pagina(const LeituraPagina& leitura) {
  return ler_numero(json::valor_de(leitura, "energia"), false);
}

std::string decimal_curto(double valor) {
  char texto[400];
  const auto fim = std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::fixed).ptr;
  return std::string(texto, fim);
}

Resultado<void> repor_energia(ContextoAba& aba, const Opcoes& opcoes, std::optional<std::string> falarNpc) {
  if (!opcoes.recomprar) return adiar_missoes(aba, MOTIVO_RECOMPRA_DESLIGADA);
  // The stored count, before the game's own count replaces it below.
  if (aba.dados.travar()->progresso.recompras >= opcoes.maxRecompras) return adiar_missoes(aba, MOTIVO_LIMITE_RECOMPRAS);

  VELK_OBTER(const LeituraPagina antes, garantir_pagina(aba));
  VELK_OBTER(const double energia_antes, energia_da_pagina(antes));
  aba.situacao.travar()->semOuro = false;

  if (falarNpc) {
    VELK_TENTAR(acao_guardada(aba, "botao", *falarNpc));
  } else {
    VELK_TENTAR(acao_guardada(aba, "personagem", std::string(cidade_por_id(opcoes.cidade).npc_bebidas)));
  }
  VELK_OBTER(LeituraPagina leitura, esperar_etapa(aba, LIMITE_DA_BEBIDA_MS, mostra_bebida));
  const bool familia = json::verdadeiro(json::valor_de(leitura, "bebida"), "familia");

  if (!familia) {
    if (const auto ouro = aba.situacao.travar()->gold; ouro && *ouro < PRECO_DO_DRINK) {
      VELK_TENTAR(fechar_bebidas(aba));
      return adiar_missoes(aba, fmt::format(fmt::runtime(MOTIVO_SEM_OURO), decimal_curto(*ouro)));
    }
    // Pointing at the drinks button makes the game show its price.
    VELK_TENTAR(acao_guardada(aba, "cotacao", nullptr));
    VELK_OBTER(leitura, esperar_etapa(aba, LIMITE_DA_BEBIDA_MS, mostra_preco));
  }
  const Json& bebida = json::valor_de(leitura, "bebida");
  const auto hoje = inteiro_escrito(json::valor_de(bebida, "hoje"));
  if (!hoje) return falha(TEXTO_LIMITE_DIARIO_NAO_RECONHECIDO);
  VELK_TENTAR(acertar_contador(aba, *hoje));

  const auto custo = custo_da_bebida(bebida, familia, *hoje);
  if (!custo) {
    VELK_TENTAR(fechar_bebidas(aba));
    return adiar_missoes(aba, MOTIVO_SEM_COMPRA);
  }

  // Booked and saved before the click: a purchase that may have gone out is never repeated.
  VELK_TENTAR(reservar_compra(aba, *custo));
  VELK_TENTAR(registrar_mensagem(aba, familia ? TEXTO_DRINK_DA_FAMILIA : TEXTO_COMPRANDO_DRINK, true));
  const Json& botao = json::valor_de(bebida, "botao");
  if (auto clique = acao_guardada(aba, "botao", botao.is_string() ? botao : Json("Drinks")); !clique) {
    if (clique.error().mensagem() == TEXTO_RETOMAR_NAO_ENVIADA) VELK_TENTAR(desfazer_compra(aba, *custo));
    return clique;
  }

  // Once the game has said that gold is lacking, the energy will not come: no use waiting on.
  bool recusada = false;
  auto confirmada = esperar_etapa(aba, LIMITE_DA_BEBIDA_MS, [&](const LeituraPagina& l) {
    if (aba.situacao.travar()->semOuro) return recusada = true;
    const auto energia = energia_da_pagina(l);
    if (!energia || !(*energia > energia_antes)) return false;
    const Json* depois = json::presente(l, "bebida");
    return familia || !depois || inteiro_escrito(json::valor_de(*depois, "hoje")) == *hoje + 1;
  });
  if (!confirmada && !etapa_nao_confirmada(confirmada.error())) return std::unexpected(std::move(confirmada.error()));
  if (!confirmada || recusada) return compra_nao_confirmada(aba, *hoje, *custo);
  aba.situacao.travar()->bebidasNaoConfirmadas = 0;
  if (mostra_bebida(*confirmada)) {
    VELK_TENTAR(fechar_bebidas(aba));
    VELK_TENTAR(esperar_etapa(aba, LIMITE_DA_BEBIDA_MS, sem_bebida));
  }
  return registrar_mensagem(aba, TEXTO_ENERGIA_REPOSTA, true);
}

}  // namespace velk
