#include "aplicacao/janela_escondida.hpp"

#include <utility>

namespace velk {

void EsconderijoJanela::esconder(ColocadorJanela& janela) {
  auto atual = janela.ler();
  if (!atual) return;
  auto agora = relogio_();
  {
    std::lock_guard trava(m_);
    // Minimised again while hidden: the window now reads as off-screen, and storing that would
    // leave it there for good.
    Colocacao lugar = registro_ ? registro_->colocacao : *atual;
    registro_ = JanelaEscondida{lugar, agora};
  }
  janela.por_fora_da_tela();
}

void EsconderijoJanela::restaurar(ColocadorJanela& janela, bool forcar) {
  std::optional<JanelaEscondida> registro;
  {
    std::lock_guard trava(m_);
    if (!forcar && registro_) {
      auto passado = std::chrono::duration_cast<std::chrono::milliseconds>(relogio_() - registro_->momento);
      if (passado < ESPERA_ANTES_DE_RESTAURAR) return;
    }
    registro = std::exchange(registro_, std::nullopt);
  }
  if (!registro) return;
  if (!janela.devolver(registro->colocacao)) return;
  janela.trazer_a_frente();
}

}  // namespace velk
