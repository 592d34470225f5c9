// The width handle of the docked column (painel.js): the width from the right edge, its limits,
// and the host told at most once per frame while dragging, the final width on release.
import assert from "node:assert/strict";
import { test } from "node:test";

import { abrirPainel } from "./pagina.mjs";

const LARGURA_JANELA = 1460;

async function painel(t, larguraJanela = LARGURA_JANELA) {
  const p = await abrirPainel({ largura: larguraJanela });
  t.after(p.fechar);
  const w = p.janela;
  const alca = p.el("alca-painel");
  // The event, to read defaultPrevented.
  const disparar = (e) => {
    alca.dispatchEvent(e);
    return e;
  };
  return {
    ...p,
    alca,
    coluna: () => w.document.documentElement.style.getPropertyValue("--painel"),
    larguras: () => p.enviados("largura-painel").map((r) => r.dados),
    // A pointer at `largura` pixels from the right edge.
    ponteiro: (tipo, largura) =>
      disparar(new w.MouseEvent(tipo, { clientX: larguraJanela - largura, bubbles: true, cancelable: true })),
    tecla: (key) => disparar(new w.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })),
    duplo: () => disparar(new w.MouseEvent("dblclick", { bubbles: true })),
  };
}

test("the width is limited to 320..900 and rounded to whole pixels", async (t) => {
  const casos = [
    [100, 320],
    [1000, 900],
    [320, 320],
    [900, 900],
    [560.4, 560],
    [559.5, 560],
    [-50, 320],
  ];
  for (const [pedida, esperada] of casos) {
    const p = await painel(t);
    p.ponteiro("pointerdown", 380);
    p.ponteiro("pointerup", pedida);
    assert.equal(p.coluna(), `${esperada}px`, String(pedida));
    assert.deepEqual(p.larguras(), [{ largura: esperada, gravar: true }], String(pedida));
  }
});

test("while dragging, one message per frame with the latest width; release cancels the frame", async (t) => {
  const p = await painel(t);
  const down = p.ponteiro("pointerdown", 380);
  assert.ok(down.defaultPrevented);
  assert.ok(p.alca.classList.contains("arrastando"));
  for (const w of [470, 500, 560]) {
    p.ponteiro("pointermove", w);
    assert.equal(p.coluna(), `${w}px`); // the column follows every move at once
  }
  assert.equal(p.quadrosPendentes(), 1);
  assert.deepEqual(p.larguras(), []);
  p.quadro();
  assert.deepEqual(p.larguras(), [{ largura: 560, gravar: false }]);

  p.ponteiro("pointermove", 600);
  p.ponteiro("pointermove", 610);
  p.ponteiro("pointerup", 620);
  assert.ok(!p.alca.classList.contains("arrastando"));
  assert.equal(p.quadrosPendentes(), 0);
  p.quadro();
  assert.deepEqual(p.larguras(), [
    { largura: 560, gravar: false },
    { largura: 620, gravar: true },
  ]);

  // Moves without a pressed pointer change nothing.
  p.ponteiro("pointermove", 700);
  p.ponteiro("pointerup", 700);
  p.quadro();
  assert.equal(p.coluna(), "620px");
  assert.equal(p.larguras().length, 2);
});

test("double click and arrow keys store the width at once", async (t) => {
  const p = await painel(t);
  p.duplo();
  assert.deepEqual(p.larguras().at(-1), { largura: 380, gravar: true });

  const casos = [
    ["ArrowLeft", { largura: 400, gravar: true }],
    ["ArrowLeft", { largura: 420, gravar: true }],
    ["ArrowRight", { largura: 400, gravar: true }],
  ];
  for (const [tecla, esperado] of casos) {
    assert.ok(p.tecla(tecla).defaultPrevented, tecla);
    assert.deepEqual(p.larguras().at(-1), esperado, tecla);
  }
  const antes = p.larguras().length;
  assert.ok(!p.tecla("Tab").defaultPrevented);
  assert.equal(p.larguras().length, antes);
});

test("a layout record sets the column, except while it is being dragged", async (t) => {
  const p = await painel(t);
  const layout = (largura) => p.janela.aplicarLayout({ solto: false, largura, zoom: 1, mini: false, idioma: "pt" });
  layout(500);
  assert.equal(p.coluna(), "500px");
  p.ponteiro("pointerdown", 500);
  p.ponteiro("pointermove", 450);
  layout(700);
  assert.equal(p.coluna(), "450px");
  p.ponteiro("pointerup", 450);
  layout(450);
  assert.equal(p.coluna(), "450px");
});

test("on a narrow window the keys and a drag start from the drawn width and store what it can draw", async (t) => {
  // 1050 pixels leave the column at most 750, as the host lays it out; 900 stays stored.
  const p = await painel(t, 1050);
  p.janela.aplicarLayout({ solto: false, largura: 900, zoom: 1, mini: false, idioma: "pt" });
  assert.equal(p.coluna(), "900px");
  assert.equal(p.avaliar("larguraAtual()"), 750);
  p.tecla("ArrowRight");
  assert.deepEqual(p.larguras().at(-1), { largura: 730, gravar: true });
  p.tecla("ArrowLeft");
  p.tecla("ArrowLeft");
  assert.deepEqual(p.larguras().at(-1), { largura: 750, gravar: true });
  p.ponteiro("pointerdown", 750);
  p.ponteiro("pointerup", 1000);
  assert.deepEqual(p.larguras().at(-1), { largura: 750, gravar: true });
});
