/*
 * Holds the helpers that the step files build on. They cover a change of the tab's Dados saved
 * under its lock, a next-run time written through a member pointer, a pause that the tab shortens,
 * and a wrapper that flags a step as working on the character page.
 */
#include "atividades/passos.hpp"

#include "aplicacao/mensagens.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "comum/relogio.hpp"
#include "motor/acoes.hpp"
#include "motor/guarda.hpp"
#include "motor/tempo.hpp"

namespace velk {

Resultado<void> mudar_dados(ContextoAba& aba, const std::function<void(Dados&)>& mudar) {
  auto dados = aba.dados.travar();
  mudar(*dados);
  return salvar_preferencias(*dados, aba.pasta);
}

Resultado<void> agendar_proximo(ContextoAba& aba, std::uint64_t Progresso::*campo, std::string_view mensagem,
                                std::uint64_t atraso_ms, bool com_registro) {
  // For example, with campo = &Progresso::proximoStatus, atraso 60000 and now at 1000, the field
  // becomes 61000.
  VELK_TENTAR(mudar_dados(aba, [&](Dados& d) { d.progresso.*campo = aba.relogio().agora_ms() + atraso_ms; }));
  return registrar_mensagem(aba, mensagem, com_registro);
}

void dormir(ContextoAba& aba, std::chrono::milliseconds tempo) { pausar(aba, pausa_da_aba(aba, tempo)); }

Resultado<void> no_personagem(ContextoAba& aba, const std::function<Resultado<void>()>& passo) {
  aba.passoPersonagem.exchange(true);
  Resultado<void> desfecho = passo();
  aba.passoPersonagem.exchange(false);
  if (!desfecho) return desfecho;
  VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
  return {};
}

}  // namespace velk
