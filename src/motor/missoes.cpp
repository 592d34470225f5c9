/*
 * Runs one missions step on the tab's page. It goes to the game page, checks that the chosen
 * city's mission characters show, and closes any leftover dialog. It then opens and reads each
 * character's offer, filters and ranks the offers, and re-reads the best before clicking Start.
 * Energy is booked in `progresso.energiaGasta` under the data lock and saved before the click. The
 * tab's `situacao` then gets the started mission's experience and energy, or the paused state.
 */
#include "motor/missoes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "motor/acoes.hpp"
#include "motor/guarda.hpp"
#include "motor/laco.hpp"
#include "motor/ofertas_missao.hpp"
#include "motor/recompra.hpp"

namespace velk {

namespace {

bool mostra_personagens(const LeituraPagina& leitura, const Cidade& cidade) {
  const auto mostrados = lista_de_textos(json::valor_de(leitura, "personagens"));
  // True for an empty list of mission characters.
  return std::ranges::all_of(cidade.personagens_missao, [&](std::string_view id) {
    return std::ranges::find(mostrados, id) != mostrados.end();
  });
}

// A reading with no true `start`, the member missing included, counts as a closed dialog.
bool dialogo_fechado(const LeituraPagina& leitura) { return !json::verdadeiro(leitura, "start"); }

// Back, then the wait until no Start shows.
Resultado<void> voltar(ContextoAba& aba) {
  VELK_TENTAR(acao_guardada(aba, "botao", "Back"));
  VELK_TENTAR(esperar_etapa(aba, LIMITE_DO_DIALOGO_MS, dialogo_fechado));
  return {};
}

Resultado<OfertaMissao> ler_oferta(ContextoAba& aba, std::string_view personagem) {
  VELK_OBTER(const LeituraPagina leitura, ler_oferta_personagem(aba, personagem));
  return ler_oferta_missao(leitura, personagem);
}

// Adds `energia` to the energy booked today, in whole hundredths and never below zero, and saves.
Resultado<void> reservar_energia(ContextoAba& aba, double energia) {
  auto dados = aba.dados.travar();
  double& gasta = dados->progresso.energiaGasta;
  // Both sides are rounded to hundredths before adding, so 0.1 + 0.2 books as 30 hundredths,
  // exactly 0.3. A negative `energia` undoes a booking, and the total stops at 0.
  gasta = std::max(0.0, centesimos(gasta) + centesimos(energia)) / 100;
  return salvar_preferencias(*dados, aba.pasta);
}

// The city's characters on the page, or the pause of missions for the run (nothing then).
Resultado<bool> conferir_cidade(ContextoAba& aba, const Cidade& cidade) {
  VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba));
  if (mostra_personagens(leitura, cidade)) return true;
  auto espera = esperar_etapa(aba, LIMITE_DOS_PERSONAGENS_MS,
                              [&](const LeituraPagina& l) { return mostra_personagens(l, cidade); });
  if (espera) return true;
  // Only a time-out of the wait pauses missions; any other failure is returned to the loop.
  if (!etapa_nao_confirmada(espera.error())) return std::unexpected(std::move(espera.error()));
  aba.situacao.travar()->missoesAtivas = false;
  VELK_TENTAR(registrar_mensagem(aba, fmt::format(fmt::runtime(TEXTO_MISSOES_PAUSADAS_CIDADE), cidade.nome), true));
  return false;
}

}  // namespace

double centesimos(double energia) { return std::round(energia * 100); }

Resultado<void> executar_missoes(ContextoAba& aba, const Opcoes& opcoes) {
  const Cidade& cidade = cidade_por_id(opcoes.cidade);
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
  VELK_OBTER(const bool na_cidade, conferir_cidade(aba, cidade));
  if (!na_cidade) return {};

  // A dialog left open by an earlier try is closed first.
  VELK_OBTER(const LeituraPagina aberta, garantir_pagina(aba));
  if (json::verdadeiro(aberta, "back")) VELK_TENTAR(voltar(aba));

  std::vector<OfertaMissao> ofertas;
  for (const std::string_view personagem : cidade.personagens_missao) {
    VELK_OBTER(OfertaMissao oferta, ler_oferta(aba, personagem));
    VELK_TENTAR(voltar(aba));
    ofertas.push_back(std::move(oferta));
  }

  if (opcoes.limiteEnergia != 0) {
    const double gasta = aba.dados.travar()->progresso.energiaGasta;
    // A limit of 0 means no daily limit. With a limit of 50 and 49.5 spent, 50 hundredths remain:
    // an offer of 0.5 stays, one of 0.51 is dropped.
    const double restante = centesimos(opcoes.limiteEnergia) - centesimos(gasta);
    std::erase_if(ofertas, [&](const OfertaMissao& o) { return centesimos(o.energia) > restante; });
  }
  ordenar_ofertas_missao(ofertas, opcoes.modo);

  // Also empty when the city has no mission characters; both cases are reported as the day's
  // limit.
  if (ofertas.empty()) {
    {
      auto situacao = aba.situacao.travar();
      situacao->missoesAtivas = false;
      situacao->missoesPausadas = true;
    }
    return registrar_mensagem(aba, TEXTO_LIMITE_ENERGIA_ATINGIDO, true);
  }
  const OfertaMissao& melhor = ofertas.front();

  VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba));
  VELK_OBTER(const double energia, energia_da_pagina(leitura));
  // With too little energy on the page, the need is recorded and the refill step takes this cycle;
  // nothing is started.
  if (melhor.energia > energia) {
    aba.situacao.travar()->energiaNecessaria = melhor.energia;
    return repor_energia(aba, opcoes, std::nullopt);
  }

  VELK_OBTER(const OfertaMissao relida, ler_oferta(aba, melhor.personagem));
  // Any difference from the chosen offer closes the dialog and ends the step, so the next cycle
  // compares afresh.
  if (ofertas_missao_diferentes(relida, melhor)) {
    VELK_TENTAR(acao_guardada(aba, "botao", "Back"));
    return registrar_mensagem(aba, TEXTO_OFERTA_MUDOU, true);
  }

  // Booked and saved before the click: a click that may have gone out is never repeated.
  VELK_TENTAR(reservar_energia(aba, melhor.energia));
  VELK_TENTAR(registrar_mensagem(
      aba,
      fmt::format(fmt::runtime(TEXTO_INICIANDO_MISSAO), melhor.personagem, melhor.xp / melhor.energia,
                  melhor.cash / melhor.energia, texto_duracao(melhor.tempo)),
      true));

  if (auto clique = acao_guardada(aba, "botao", "Start"); !clique) {
    // Only the text that marks an unsent action undoes the booking; any other failure leaves the
    // energy booked.
    if (clique.error().mensagem() != TEXTO_RETOMAR_NAO_ENVIADA) return clique;
    // The click certainly did not go out: the booking is undone exactly.
    VELK_TENTAR(reservar_energia(aba, -melhor.energia));
    return clique;
  }
  {
    auto situacao = aba.situacao.travar();
    situacao->xpMissao = melhor.xp;
    situacao->reservaEnergia = melhor.energia;
  }
  // The step succeeds only once the dialog closes after Start.
  VELK_TENTAR(esperar_etapa(aba, LIMITE_DO_DIALOGO_MS, dialogo_fechado));
  return {};
}

}  // namespace velk
