#include "motor/ciclo.hpp"

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"

namespace velk {

Resultado<void> adiar_missoes(ContextoAba& aba, std::string_view motivo) {
  {
    auto dados = aba.dados.travar();
    dados->progresso.proximaMissao = agora_ms() + ESPERA_ENERGIA_MISSOES_MS;
    if (auto salvo = salvar_preferencias(*dados, aba.pasta); !salvo) return salvo;
  }
  return registrar_mensagem(
      aba, fmt::format(fmt::runtime(TEXTO_MISSOES_AGUARDANDO), motivo, hora_local(ESPERA_ENERGIA_MISSOES_MS)), true);
}

Resultado<void> esquecer_alvo_vitoria(ContextoAba& aba, std::string_view mensagem) {
  {
    auto dados = aba.dados.travar();
    dados->progresso.alvoVitoria.clear();
    if (auto salvo = salvar_preferencias(*dados, aba.pasta); !salvo) return salvo;
  }
  return registrar_mensagem(aba, mensagem, true);
}

}  // namespace velk
