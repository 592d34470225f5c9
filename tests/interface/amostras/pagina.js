// A page script: every literal given to t must be a row, every one given to tr a row or a template.
function desenhar(el, n) {
  el.textContent = t('Iniciar');
  el.title = t('Fechar {1}', n);
  el.dataset.dica = t('Dica do script sem linha');
  el.dataset.nome = window.t(`Conta {1}`);
  el.dataset.total = t(`${n} itens`);
  el.dataset.estado = tr('Parado: Resolva a verificação no jogo.');
  el.dataset.erro = tr('Parado: motivo sem linha');
  return t(n);
}
