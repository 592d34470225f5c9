/*
 * Fills at most one empty food slot per call on the character page. It reads the page's food slots
 * and inventory. primeiro_presente_em picks one of the user's chosen foods from the slot and
 * inventory lists. The food is dragged in through three direct library calls, and then the step
 * waits until the page shows that food in that slot. Outcomes the step handles itself end with a
 * next check time saved in proximaComida and a status line. Errors from the page, the waits or the
 * save are returned unchanged. The whole step runs inside no_personagem.
 */
#include "atividades/comida.hpp"

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "atividades/passos.hpp"
#include "comum/relogio.hpp"
#include "modelo/json.hpp"
#include "motor/guarda.hpp"
#include "motor/laco.hpp"
#include "motor/ponte.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Time the character page has to show the food reading. After it, the step is rescheduled instead
// of failing.
constexpr std::uint64_t LIMITE_DOS_SLOTS_MS = 15000;
constexpr std::uint64_t LIMITE_DA_CONFIRMACAO_MS = 10000;
// 3 s after a food is equipped, so that a further empty slot is dealt with soon; 10 minutes after
// any other outcome.
constexpr std::uint64_t NOVA_COMIDA_MS = 3000;
constexpr std::uint64_t NOVA_VERIFICACAO_MS = 600000;

// The drag, each call followed by its pause when the page answered true.
struct EtapaDoArrasto {
  const char* tipo;
  std::chrono::milliseconds pausa;
};
// Pick up, move, drop, in that order. No pause follows the drop, because the confirmation wait
// comes next.
constexpr std::array<EtapaDoArrasto, 3> ARRASTO{{{"comida-pegar", 250ms}, {"comida-mover", 400ms}, {"comida-soltar", 0ms}}};

// Packs the action as a two-element array [tipo, valor] for the library's "acao" entry. The result
// is the page's JSON answer, or the bridge's error.
Resultado<Json> acao_direta(ContextoAba& aba, std::string_view tipo, const Json& valor) {
  return chamar_biblioteca(aba, "acao", Json::array({tipo, valor}));
}

// The index of the first empty (null) slot.
std::optional<std::size_t> slot_vazio(const Json* slots) {
  // Anything but an array, a missing slots member included, counts as no empty slot. The step then
  // reports all slots active and checks again in 10 minutes.
  if (!slots || !slots->is_array()) return std::nullopt;
  for (std::size_t i = 0; i < slots->size(); ++i)
    if ((*slots)[i].is_null()) return i;
  return std::nullopt;
}

Resultado<void> conferir_slots(ContextoAba& aba, const Opcoes& opcoes) {
  VELK_TENTAR(registrar_mensagem(aba, "Comida: conferindo os slots no personagem.", false));
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_PERSONAGEM));

  // The reading must have a comida member. A plain time-out (etapa_nao_confirmada) reschedules in
  // 10 minutes with a log line. Any other wait error is returned as it is.
  auto lida = esperar_etapa(aba, LIMITE_DOS_SLOTS_MS,
                            [](const LeituraPagina& l) { return json::presente(l, "comida") != nullptr; });
  if (!lida) {
    if (!etapa_nao_confirmada(lida.error())) return std::unexpected(std::move(lida.error()));
    return agendar_comida(aba, "Comida: os slots não apareceram no personagem. Nova verificação em 10 minutos.",
                          NOVA_VERIFICACAO_MS, true);
  }
  const Json& comida = (*lida)["comida"];
  const Json* slots = json::membro(comida, "slots");
  const std::optional<std::size_t> n = slot_vazio(slots);
  if (!n) return agendar_comida(aba, "Comida: os 3 slots estão ativos.", NOVA_VERIFICACAO_MS, false);

  const Json* inventario = json::membro(comida, "inventario");
  // A missing inventory is passed as a null JSON value.
  const std::optional<std::string> id =
      primeiro_presente_em(opcoes.comidas, lista_de_textos(*slots), lista_de_textos(inventario ? *inventario : Json()));
  if (!id)
    return agendar_comida(
        aba, "Comida: há slot vazio, mas nenhuma das comidas escolhidas está no inventário. Não compra comida.",
        NOVA_VERIFICACAO_MS, true);

  const std::string nome = nome_da_comida(*id);
  VELK_TENTAR(registrar_mensagem(aba, fmt::format("Comida: equipando {} no slot vazio.", nome), true));

  // Straight to the library, without the guard or the action's pauses: a notice that the guard
  // would close in the middle would drop the held item anywhere.
  const Json valor = {{"comida", *id}, {"slot", *n}};
  // Each of the three calls gets the same {comida, slot} object, e.g. {"comida": id, "slot": 1}
  // when the second slot is the empty one.
  for (const EtapaDoArrasto& etapa : ARRASTO) {
    VELK_OBTER(const Json resposta, acao_direta(aba, etapa.tipo, valor));
    // Only the JSON literal true lets the drag go on; false, null or an object stops it.
    // comida-cancelar is sent first, and if that cancel fails, its error is returned instead of
    // the reschedule.
    if (resposta != true) {
      VELK_TENTAR(acao_direta(aba, "comida-cancelar", nullptr));
      return agendar_comida(
          aba, fmt::format("Comida: o arrasto de {} não pôde seguir com segurança. Nova verificação em 10 minutos.", nome),
          NOVA_VERIFICACAO_MS, true);
    }
    if (etapa.pausa > 0ms) dormir(aba, etapa.pausa);
  }

  // Whatever ends this wait (its time-out, a stop, the guard) leaves the slot unconfirmed.
  const auto confirmada = esperar_etapa(aba, LIMITE_DA_CONFIRMACAO_MS, [&](const LeituraPagina& l) {
    const Json* c = json::membro(l, "comida");
    const Json* s = c ? json::membro(*c, "slots") : nullptr;
    // The size check keeps a shorter slots array from being indexed past its end. The slot must
    // then hold exactly the chosen id.
    return s && s->is_array() && *n < s->size() && (*s)[*n] == *id;
  });
  if (!confirmada)
    return agendar_comida(
        aba,
        fmt::format("Comida: o jogo não confirmou {} no slot. Confira o personagem; nova verificação em 10 minutos.", nome),
        NOVA_VERIFICACAO_MS, true);

  // The count and the 3 s next check go in one save. If the save fails, its error is returned and
  // the success message is not shown.
  VELK_TENTAR(mudar_dados(aba, [&aba](Dados& d) {
    d.progresso.comidasEquipadas += 1;
    d.progresso.proximaComida = aba.relogio().agora_ms() + NOVA_COMIDA_MS;
  }));
  return registrar_mensagem(aba, fmt::format("Comida: {} equipada.", nome), true);
}

}  // namespace

Resultado<void> agendar_comida(ContextoAba& aba, std::string_view mensagem, std::uint64_t atraso_ms,
                               bool com_registro) {
  return agendar_proximo(aba, &Progresso::proximaComida, mensagem, atraso_ms, com_registro);
}

Resultado<void> executar_comida(ContextoAba& aba, const Opcoes& opcoes) {
  // The page guard holds the tab on the character page while the slots are read and dragged.
  return no_personagem(aba, [&] { return conferir_slots(aba, opcoes); });
}

}  // namespace velk
