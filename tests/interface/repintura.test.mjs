// What the panel pages change when the host pushes nothing new: every change of the document is
// laid out and painted again, so a clock tick, an event or a refresh that brings no new text must
// leave the page untouched; and the endless pulse must move in steps.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";

import { ABA, TABS, abrirMini, estadoOcioso, painelCarregado } from "./pagina.mjs";

const AGORA = Date.UTC(2026, 0, 5, 12);
const em = (segundos) => AGORA + segundos * 1000;

// The document's changes while `acao` runs (and the replies it caused are handled), as
// "type target" texts. An attribute set again to the value it had is no change: the engine
// neither restyles nor repaints for it.
async function mudancas(p, acao) {
  const w = p.janela;
  const registros = [];
  const observador = new w.MutationObserver((lista) => registros.push(...lista));
  observador.observe(w.document, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeOldValue: true,
  });
  await acao();
  registros.push(...observador.takeRecords());
  observador.disconnect();
  return registros
    .filter((m) => m.type !== "attributes" || m.oldValue !== m.target.getAttribute(m.attributeName))
    .map((m) => `${m.type} ${m.target.id || m.target.nodeName}`);
}

describe("the panel", () => {
  const rodando = {
    ativo: true,
    executando: true,
    inicioSessao: em(-600),
    proximoDuelo: em(3930),
    registro: ["12:00:00 Automação retomada. Contadores e limites preservados."],
    configuracao: { limiteEnergia: 100, duelos: true, survival: true },
    avaliacaoDuelo: { nome: "rival", classe: "bully", pontos: 3, linhas: [{ criterio: "Nível", meu: 16, outro: 15 }] },
    proximoSurvival: em(7230),
  };

  test("the clock writes only the texts whose time moved", async (t) => {
    const p = await painelCarregado({ agora: AGORA, estado: rodando });
    t.after(p.fechar);
    // "há 10 min" and the two countdowns in hours stay as they are for most of a minute.
    assert.deepEqual(await mudancas(p, () => p.relogio(em(20))), []);
    assert.deepEqual(await mudancas(p, () => p.relogio(em(30))), []);
    // A minute later the run time and both countdowns moved: their texts, and nothing else.
    const vistas = await mudancas(p, () => p.relogio(em(60)));
    assert.ok(vistas.length > 0);
    assert.ok(
      vistas.every((v) => /tempo-sessao|proximo-duelo|proximo-survival/.test(v)),
      JSON.stringify(vistas),
    );

    // Without a run or a countdown the clock has nothing to write at all.
    const parado = await painelCarregado({ agora: AGORA });
    t.after(parado.fechar);
    for (const s of [1, 2, 61, 3601]) assert.deepEqual(await mudancas(parado, () => parado.relogio(em(s))), [], String(s));
  });

  test("an event that repeats the drawn state or tabs changes nothing, whatever the order of their keys", async (t) => {
    const p = await painelCarregado({ agora: AGORA, estado: rodando });
    t.after(p.fechar);
    const abas = { ativa: ABA, abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: false, legada: false, executando: false }] };
    const invertida = (o) => Object.fromEntries(Object.entries(o).reverse());
    p.receber("abas", abas);
    const strip = p.el("abas").firstElementChild;
    assert.deepEqual(
      await mudancas(p, () => {
        p.receber("estado", estadoOcioso(rodando));
        p.receber("abas", abas);
        p.receber("abas", invertida({ ...abas, abas: abas.abas.map(invertida) }));
      }),
      [],
    );
    assert.equal(p.el("abas").firstElementChild, strip);

    // A tab that starts running is drawn again.
    p.receber("abas", { ...abas, abas: [{ ...abas.abas[0], executando: true }, abas.abas[1]] });
    assert.ok(p.el("abas").firstElementChild.classList.contains("rodando"));
    assert.notEqual(p.el("abas").firstElementChild, strip);
  });

  test("an open unlink confirmation outlives redraws, and a late older listing is dropped", async (t) => {
    const p = await painelCarregado({ agora: AGORA });
    t.after(p.fechar);
    const fechada = { id: "b", nome: "Conta 2", aberta: false, legada: false, executando: false };
    p.receber("abas", { ativa: ABA, abas: [...TABS.abas, fechada], versao: 5 });
    p.janela.document.querySelector(".conta-salva .perigo").click();
    assert.equal(p.janela.document.querySelectorAll(".confirmar").length, 1);

    // The first tab starts running: the strip is drawn again, the confirmation stays.
    p.receber("abas", { ativa: ABA, abas: [{ ...TABS.abas[0], executando: true }, fechada], versao: 6 });
    assert.equal(p.janela.document.querySelectorAll(".conta-salva .confirmar").length, 1);

    // A listing taken before (built on another thread, delivered after) changes nothing.
    p.receber("abas", { ativa: ABA, abas: TABS.abas, versao: 4 });
    assert.equal(p.janela.document.querySelectorAll(".conta-salva").length, 1);
    assert.ok(p.el("abas").firstElementChild.classList.contains("rodando"));
  });
});

describe("the mini window", () => {
  const conta = (id, campos = {}) => ({
    id,
    nome: `Conta ${id}`,
    estado: { mensagem: "Pronto.", ativo: false, executando: false, carregando: false, missoes: true, ...campos },
  });

  test("refreshes that bring the same summary leave the cards as they are", async (t) => {
    let contas = ["a", "b", "c"].map((id) => conta(id, { inicioSessao: em(-600), dueloGratisEm: em(3930), duelos: true }));
    const p = await abrirMini({ agora: AGORA, respostas: { resumo: () => contas } });
    t.after(p.fechar);
    await p.avancar(150);
    const cartoes = () => [...p.janela.document.querySelectorAll("article.conta")];
    const primeiros = cartoes();
    const nos = p.janela.document.getElementsByTagName("*").length;
    assert.equal(primeiros.length, 3);

    // 2-second refreshes and 1-second ticks for 28 s: the countdown in hours and the run time in
    // minutes do not move, so nothing is written.
    assert.deepEqual(await mudancas(p, () => p.avancar(28_000)), []);
    for (let i = 0; i < 10; i++) p.receber("abas", {});
    assert.deepEqual(await mudancas(p, () => p.avancar(1_000)), []);
    assert.equal(p.janela.document.getElementsByTagName("*").length, nos);

    // One tab's summary changes: its card alone is drawn again, in its place.
    contas = [contas[0], conta("b", { mensagem: "Missão concluída." }), contas[2]];
    await p.avancar(2_000);
    const depois = cartoes();
    assert.equal(depois[0], primeiros[0]);
    assert.notEqual(depois[1], primeiros[1]);
    assert.equal(depois[1].querySelector(".mensagem").textContent, "Missão concluída.");
    assert.equal(depois[2], primeiros[2]);
    assert.equal(p.janela.document.getElementsByTagName("*").length <= nos, true);
  });
});

test("every endless animation of the styles moves in steps", () => {
  const css = readFileSync(new URL("../../interface/estilo.css", import.meta.url), "utf8");
  const infinitas = [...css.matchAll(/animation:[^;]*infinite[^;]*;/g)].map((m) => m[0]);
  assert.ok(infinitas.length > 0);
  for (const a of infinitas) assert.match(a, /steps\(\d+\)/, a);
});
