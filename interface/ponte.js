// The panel pages' only road to the host: the host command "comandar" and the events the host
// pushes through window.__receber. It only carries calls; the host does the checking. Calls go
// through window.__comandar, which the host gives the page's top frame alone: the host knows by
// it that a call comes from the page and not from a frame inside it.
(() => {
  "use strict";

  const assinaturas = {
    abas: [],
    estado: [],
    preferencias: [],
    layout: [],
    configuracoes: [],
    "info-versao": [],
  };
  const assinar = (nome) => (cb) => {
    assinaturas[nome].push(cb);
  };

  async function comandar(nome, dados = null, abaId = null) {
    try {
      return await window.__comandar({ nome, dados, abaId });
    } catch (erro) {
      // Callers read erro.message and translate it, whatever shape the refusal came in.
      throw new Error(String(erro instanceof Error ? erro.message : erro));
    }
  }

  Object.defineProperty(window, "missoes", {
    value: Object.freeze({
      comandar,
      aoAlterarAbas: assinar("abas"),
      aoAtualizar: assinar("estado"),
      aoCarregarPreferencias: assinar("preferencias"),
      aoMudarLayout: assinar("layout"),
      aoMudarConfiguracoes: assinar("configuracoes"),
      aoMudarVersao: assinar("info-versao"),
    }),
    writable: false,
    configurable: false,
  });

  // Called by the host as window.__receber?.(nome, dados); an event nobody listens to is dropped.
  window.__receber = (nome, dados) => {
    if (!Object.hasOwn(assinaturas, nome)) return;
    for (const cb of assinaturas[nome]) cb(dados);
  };
})();
