// The bridge (ponte.js) over a stand-in for WebKit's script message handler.
import assert from "node:assert/strict";
import { test } from "node:test";

import { carregar, recusa } from "./apoio.mjs";

test("comandar sends name, data and tab (null when left out) and resolves with the reply", async () => {
  const p = carregar(["ponte.js"], { respostas: { layout: { solto: false }, "listar-abas": (r) => r.dados } });
  const m = p.contexto.missoes;
  assert.deepEqual(JSON.parse(JSON.stringify(await m.comandar("layout"))), { solto: false });
  assert.deepEqual(await m.comandar("listar-abas", 7, "a1"), 7);
  assert.equal(await m.comandar("nova-aba", undefined, undefined), null);
  await m.comandar("fechar-aba", null, null);
  assert.deepEqual(p.pedidos, [
    { nome: "layout", dados: null, abaId: null },
    { nome: "listar-abas", dados: 7, abaId: "a1" },
    { nome: "nova-aba", dados: null, abaId: null },
    { nome: "fechar-aba", dados: null, abaId: null },
  ]);
});

test("a refusal rejects with an Error whose message is the host's text", async () => {
  const recusas = [
    [recusa("Origem inválida."), "Origem inválida."],
    ["Selecione uma conta.", "Selecione uma conta."],
    [42, "42"],
  ];
  for (const [motivo, mensagem] of recusas) {
    const p = carregar(["ponte.js"], {
      respostas: { iniciar: () => (typeof motivo === "object" ? motivo : { then: (_, rejeitar) => rejeitar(motivo) }) },
    });
    const erro = await p.contexto.missoes.comandar("iniciar").then(
      () => assert.fail("resolved"),
      (e) => e,
    );
    assert.equal(erro.constructor.name, "Error");
    assert.equal(erro.message, mensagem);
  }
});

test("window.missoes is frozen and stays in place", () => {
  const p = carregar(["ponte.js"]);
  const antes = p.avaliar("window.missoes.comandar");
  p.avaliar("window.missoes.comandar = () => 'outra'; window.missoes.novo = 1; window.missoes = null;");
  assert.equal(p.avaliar("window.missoes.comandar"), antes);
  assert.equal(p.avaliar("window.missoes.novo"), undefined);
  assert.throws(() => p.avaliar("'use strict'; window.missoes.comandar = null"), (e) => e.name === "TypeError");
});

test("events reach their subscribers in order; unknown ones are dropped", () => {
  const p = carregar(["ponte.js"]);
  const m = p.contexto.missoes;
  const vistos = [];
  const assinaturas = {
    aoAlterarAbas: "abas",
    aoAtualizar: "estado",
    aoCarregarPreferencias: "preferencias",
    aoMudarLayout: "layout",
    aoMudarConfiguracoes: "configuracoes",
    aoMudarVersao: "info-versao",
  };
  for (const [funcao, evento] of Object.entries(assinaturas)) m[funcao]((d) => vistos.push([evento, d]));
  const duas = (d) => vistos.push(["duas", d]);
  m.aoAlterarAbas(duas);
  m.aoAlterarAbas(duas);

  for (const evento of Object.values(assinaturas)) p.contexto.__receber(evento, evento.length);
  p.avaliar("window.__receber?.('resumo', [])");
  p.contexto.__receber("__proto__", 1);
  p.contexto.__receber("hasOwnProperty", 1);
  assert.deepEqual(vistos, [
    ["abas", 4],
    ["duas", 4],
    ["duas", 4],
    ["estado", 6],
    ["preferencias", 12],
    ["layout", 6],
    ["configuracoes", 13],
    ["info-versao", 11],
  ]);
});

test("a subscriber that throws stops that event only", () => {
  const p = carregar(["ponte.js"]);
  const m = p.contexto.missoes;
  const vistos = [];
  m.aoMudarLayout((d) => vistos.push(`1:${d}`));
  m.aoMudarLayout(() => {
    throw new Error("falhou");
  });
  m.aoMudarLayout((d) => vistos.push(`3:${d}`));
  assert.throws(() => p.contexto.__receber("layout", "a"), /falhou/);
  p.contexto.__receber("abas", "b");
  assert.throws(() => p.contexto.__receber("layout", "c"), /falhou/);
  assert.deepEqual(vistos, ["1:a", "1:c"]);
});
