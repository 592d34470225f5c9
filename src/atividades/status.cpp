/*
 * Buys one attribute point per call. escolher takes the queue's next attribute and its counts
 * under the Dados lock. comprar_ponto opens the character page, waits for that attribute's value
 * and buy button, and checks the cash. It then books the purchase and a next try before clicking
 * through the guard, and revisits the page up to twice to see the value rise. A rise keeps the
 * booking and adds the real gain to statusPontos; no rise takes the booking back and retries in a
 * minute.
 */
#include "atividades/status.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "atividades/passos.hpp"
#include "comum/relogio.hpp"
#include "modelo/json.hpp"
#include "motor/acoes.hpp"
#include "motor/guarda.hpp"
#include "motor/laco.hpp"
#include "motor/ponte.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Applies both to the first wait for value and button and to each re-read after the click.
constexpr std::uint64_t LIMITE_DA_PAGINA_MS = 15000;
constexpr std::uint64_t NOVA_TENTATIVA_MS = 60000;
// Delay to the next purchase in test mode, in place of the random 8–20 s.
constexpr std::uint64_t PROXIMO_EM_TESTE_MS = 3000;
// The game may take a while to show the new value: two looks, each after a fresh visit.
constexpr std::array<std::chrono::milliseconds, 2> PAUSAS_DA_CONFERENCIA{2500ms, 6000ms};

// A missing atributos member gives no value, as does anything that valor_atributo rejects.
std::optional<std::uint64_t> valor_na_leitura(const LeituraPagina& leitura, std::string_view chave) {
  const Json* atributos = json::membro(leitura, "atributos");
  return atributos ? valor_atributo(*atributos, chave) : std::nullopt;
}

bool botao_de_compra(const LeituraPagina& leitura, std::string_view chave) {
  const Json* atributos = json::membro(leitura, "atributos");
  const Json* entrada = atributos ? json::membro(*atributos, chave) : nullptr;
  // The entry's botao member must be true; a missing entry or atributos means no button.
  return entrada && json::verdadeiro(*entrada, "botao");
}

// A counted purchase taken back. The count never goes below 0: a counters reset may have come
// between the count and the take-back.
void tirar_compra(Progresso& p, std::string_view chave) {
  if (p.statusComprados > 0) --p.statusComprados;
  desfazer_compra_status(p, chave);
}

// The attribute to buy with its queue quantity and the points already bought for it.
struct Escolha {
  std::string chave;
  std::uint64_t quantidade = 0;
  std::uint64_t comprados = 0;
};

std::optional<Escolha> escolher(ContextoAba& aba, const Opcoes& opcoes) {
  // The queue is built from the options before the lock is taken. The choice and the per-attribute
  // counts are read under one lock, so they agree.
  const auto fila = fila_status(opcoes.statusMetas);
  auto dados = aba.dados.travar();
  const auto& por_atributo = dados->progresso.statusPorAtributo;
  const std::optional<std::string> chave = proximo_atributo_status(fila, por_atributo);
  if (!chave) return std::nullopt;
  Escolha e{*chave};
  // Precondition: proximo_atributo_status returns a key that is in the queue, since the iterator
  // found here is used unchecked.
  e.quantidade = std::ranges::find(fila, *chave, &ItemFilaStatus::atributo)->quantidade;
  // An attribute never bought has no map entry and counts as 0 bought.
  if (auto it = por_atributo.find(*chave); it != por_atributo.end()) e.comprados = it->second;
  return e;
}

Resultado<void> comprar_ponto(ContextoAba& aba, const Opcoes& opcoes) {
  const std::optional<Escolha> escolha = escolher(aba, opcoes);
  if (!escolha) return {};
  const std::string& chave = escolha->chave;
  const std::string rotulo = rotulo_atributo(chave);
  // The key is stored in the tab's shared situation before the page is opened; nothing here clears
  // it.
  aba.situacao.travar()->atributoEmCompra = chave;

  // A quantity of 0 means no limit. For example, 2 bought of 5 shows "2 de 5", and 2 bought with 0
  // shows "2 comprados, sem limite".
  const std::string contagem = escolha->quantidade != 0
                                   ? fmt::format("{} de {}", escolha->comprados, escolha->quantidade)
                                   : fmt::format("{} comprados, sem limite", escolha->comprados);
  VELK_TENTAR(registrar_mensagem(
      aba, fmt::format("Status: abrindo o personagem para comprar +1 de {} ({}).", rotulo, contagem), true));
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_PERSONAGEM));

  auto pronta = esperar_etapa(aba, LIMITE_DA_PAGINA_MS, [&](const LeituraPagina& l) {
    return valor_na_leitura(l, chave) && botao_de_compra(l, chave);
  });
  // Only a time-out is turned into a retry a minute later; any other wait error is returned.
  if (!pronta) {
    if (!etapa_nao_confirmada(pronta.error())) return std::unexpected(std::move(pronta.error()));
    return agendar_status(aba, "Status: o botão de compra não apareceu. Nova tentativa em 1 minuto.",
                          NOVA_TENTATIVA_MS);
  }
  const std::optional<std::uint64_t> antes = valor_na_leitura(*pronta, chave);
  if (!antes) return falha("Valor do atributo não reconhecido.");
  const Json* texto_dinheiro = json::membro(*pronta, "dinheiro");
  // An unreadable or missing cash value is treated like too little cash: a retry in a minute,
  // nothing booked.
  const Resultado<double> dinheiro = ler_numero(texto_dinheiro ? *texto_dinheiro : Json(), true);
  if (!dinheiro || *dinheiro < PRECO_STATUS)
    return agendar_status(aba, "Status: dinheiro abaixo de 1.500. Aguardando.", NOVA_TENTATIVA_MS);

  // Counted before the click: a click that may have been sent is never repeated by itself.
  VELK_TENTAR(mudar_dados(aba, [&](Dados& d) {
    d.progresso.statusComprados += 1;
    d.progresso.statusPorAtributo[chave] += 1;
    // proximoStatus goes a minute ahead in the same save. If the step ends anywhere after this
    // point, the next purchase still waits that minute unless a later save moves it.
    d.progresso.proximoStatus = aba.relogio().agora_ms() + NOVA_TENTATIVA_MS;
  }));
  VELK_TENTAR(registrar_mensagem(aba, fmt::format("Status: comprando +1 de {} por 1.500.", rotulo), true));

  // The click carries the attribute and its value before the purchase, e.g. {"stat": key, "antes":
  // 12}.
  if (auto clique = acao_guardada(aba, "subir-status", {{"stat", chave}, {"antes", *antes}}); !clique) {
    // Page errors, and guard errors with any other text, keep the booking in place and are
    // returned unchanged.
    const Erro& erro = clique.error();
    // Only a click that certainly was not sent is taken back.
    if (veio_da_pagina(erro) || erro.mensagem() != TEXTO_RETOMAR_NAO_ENVIADA) return clique;
    // After the take-back, the same marker error is returned, so the step still ends as failed.
    VELK_TENTAR(mudar_dados(aba, [&](Dados& d) { tirar_compra(d.progresso, chave); }));
    return falha(TEXTO_RETOMAR_NAO_ENVIADA);
  }

  // Starts at the value before. If no higher value is ever read, depois stays equal to antes and
  // the purchase is taken back below.
  std::uint64_t depois = *antes;
  for (const auto pausa : PAUSAS_DA_CONFERENCIA) {
    dormir(aba, pausa);
    VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
    VELK_TENTAR(ir_para(aba, CAMINHO_DO_PERSONAGEM));
    // An error in this wait, time-out included, is returned with the purchase still counted.
    VELK_OBTER(const LeituraPagina lida, esperar_etapa(aba, LIMITE_DA_PAGINA_MS, [&](const LeituraPagina& l) {
                 return valor_na_leitura(l, chave).has_value();
               }));
    // A reading without the value falls back to antes, which counts as no rise.
    depois = valor_na_leitura(lida, chave).value_or(*antes);
    // Stops at the first higher value. Otherwise the second pause (6 s) and another visit follow.
    if (depois > *antes) break;
  }

  if (depois > *antes) {
    // The whole rise is credited, though only one point was bought. For example, 10 before and 12
    // after adds 2 to statusPontos and shows the bonus message.
    const std::uint64_t subiu = depois - *antes;
    // Outside test mode, the next purchase waits a random time of 8000 to 20000 ms.
    const std::uint64_t espera = aba.app.teste ? PROXIMO_EM_TESTE_MS : aba.relogio().aleatorio_entre(8000, 20000);
    VELK_TENTAR(mudar_dados(aba, [&](Dados& d) {
      d.progresso.statusPontos += subiu;
      d.progresso.proximoStatus = aba.relogio().agora_ms() + espera;
    }));
    return registrar_mensagem(
        aba,
        subiu == 1 ? fmt::format("Status: +1 em {}, agora {}.", rotulo, depois)
                   : fmt::format("Status: +1 comprado em {}; no jogo subiu +{} (bônus de comida ou itens), agora {}.",
                                 rotulo, subiu, depois),
        true);
  }
  // No rise after both looks: the counted purchase is taken back in the same save that puts the
  // next try a minute away.
  VELK_TENTAR(mudar_dados(aba, [&](Dados& d) {
    tirar_compra(d.progresso, chave);
    d.progresso.proximoStatus = aba.relogio().agora_ms() + NOVA_TENTATIVA_MS;
  }));
  return registrar_mensagem(
      aba,
      fmt::format("Status: o jogo não confirmou o +1 em {} (antes {}, depois {}). Nova tentativa em 1 minuto.", rotulo,
                  *antes, depois),
      true);
}

}  // namespace

std::optional<std::uint64_t> valor_atributo(const nlohmann::json& atributos, std::string_view chave) {
  if (!atributos.is_object()) return std::nullopt;
  auto entrada = atributos.find(std::string(chave));
  if (entrada == atributos.end() || !entrada->is_object()) return std::nullopt;
  auto valor = entrada->find("valor");
  if (valor == entrada->end()) return std::nullopt;
  // nlohmann's parser stores non-negative integers as unsigned. The signed branch covers integers
  // held as signed values, accepting them only from 0 up.
  if (valor->is_number_unsigned()) return valor->get<std::uint64_t>();
  if (valor->is_number_integer() && valor->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(valor->get<std::int64_t>());
  return std::nullopt;
}

void desfazer_compra_status(Progresso& progresso, std::string_view chave) {
  auto entrada = progresso.statusPorAtributo.find(std::string(chave));
  // An entry already at 0 stays 0.
  if (entrada != progresso.statusPorAtributo.end() && entrada->second > 0) --entrada->second;
}

Resultado<void> agendar_status(ContextoAba& aba, std::string_view mensagem, std::uint64_t atraso_ms) {
  // Status reschedules always write a log line.
  return agendar_proximo(aba, &Progresso::proximoStatus, mensagem, atraso_ms, true);
}

Resultado<void> executar_status(ContextoAba& aba, const Opcoes& opcoes) {
  return no_personagem(aba, [&] { return comprar_ponto(aba, opcoes); });
}

}  // namespace velk
