(() => {
  const padrao = /senha inv[aá]lid"a/i;
  const erro = padrao.test(document.body.innerText) ? 'O jogo recusou tudo, sem linha.' : null;
  const ok = 'O jogo não encontrou o usuário configurado.';
  const rotulo = 'Fechar';
  const montada = `Trabalho: ${rotulo} não está na tela (personagens: ${erro}).`;
  return { erro, ok, montada, diagnostico: 'diagnóstico sem linha ' + rotulo };
})()
