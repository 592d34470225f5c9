// The mini window's page (mini.js on mini.html): the time and score texts, one card per open tab
// drawn from the host's summary, the start and stop button, the coalesced summary requests, the
// one-second tick, fitting long values, and the language it follows.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { abrirMini, assentar, recusa } from "./pagina.mjs";

const AGORA = Date.UTC(2026, 0, 5, 12);
const em = (segundos) => AGORA + segundos * 1000;
const PERMITIDOS = ["resumo", "listar-abas", "layout", "iniciar", "parar", "fechar-mini", "mostrar-principal"];

// A tab's summary at rest, as the host builds it, changed by `campos`.
function resumo(campos = {}) {
  return {
    mensagem: "Pronto. Configure a conta e clique em Iniciar.",
    ativo: false,
    executando: false,
    carregando: false,
    concluidas: 0,
    energiaJogo: null,
    energiaMaxima: null,
    duelosRealizados: 0,
    vitoriasDuelo: 0,
    derrotasDuelo: 0,
    dueloGratisEm: 0,
    survivalsRealizados: 0,
    vitoriasSurvival: 0,
    derrotasSurvival: 0,
    dinheiro: null,
    statusComprados: 0,
    inicioSessao: 0,
    fimSessao: 0,
    status: false,
    missoes: true,
    duelos: false,
    recomprar: false,
    maxRecompras: 1,
    recompras: 0,
    ouroGasto: 0,
    nivel: null,
    nivelInicio: null,
    xpSessao: 0,
    dinheiroGanho: null,
    statusSessao: 0,
    statusNome: "Attack power",
    xpGanho: null,
    ouroAtual: null,
    rank: null,
    comidasAtivas: null,
    statusPontos: 0,
    statusPontosSessao: 0,
    ...campos,
  };
}
const item = (id, campos, nome = `Conta ${id}`) => ({ id, nome, estado: campos === null ? null : resumo(campos) });

// The mini page with the host answering "resumo" with `contas` (a list, or a function of the
// request), drawn once the first summary request has fired.
async function mini(contas, opcoes = {}) {
  const p = await abrirMini({ agora: AGORA, ...opcoes, respostas: { resumo: contas, ...opcoes.respostas } });
  await p.avancar(150);
  return p;
}

const cartoes = (p) => [...p.janela.document.querySelectorAll("article.conta")];
// Each group of a card as its title and its cells' texts, label and value run together.
const grupos = (cartao) =>
  [...cartao.querySelectorAll(".grupo")].map((g) => [
    g.querySelector("h3").textContent,
    ...[...g.querySelectorAll(".celulas > span")].map((c) => c.textContent),
  ]);
const botao = (cartao) => {
  const b = cartao.querySelector("button.acao");
  return [b.className, b.dataset.acao, b.textContent, b.disabled];
};

describe("time and score texts", () => {
  test("contagem, duracao and placar", async (t) => {
    const p = await mini([]);
    t.after(p.fechar);
    const casos = [
      [`contagem(${em(65)})`, "1:05"],
      [`contagem(${em(3900)})`, "1h05"],
      [`contagem(${em(-30)})`, "0:00"],
      ["duracao(59000)", "0 min"],
      ["duracao(3900000)", "1h05"],
      ["duracao(-5000)", "0 min"],
      ["placar(12, 8, 3, true)", "12 (8V 3D · 73%)"],
      ["placar(12, 8, 3, false)", "12 (8V 3D)"],
      ["placar(3, 0, 0, true)", "3 (0V 0D)"],
      ["placar(0, 0, 0, true)", "0"],
      ["placar(undefined, 2, 1, true)", "0"],
      ["placar(1234, 1000, 200, true)", "1.234 (1.000V 200D · 83%)"],
    ];
    for (const [expressao, esperado] of casos) assert.equal(p.avaliar(expressao), esperado, expressao);

    const en = await mini([], { idioma: "en" });
    t.after(en.fechar);
    assert.equal(en.avaliar("placar(12, 8, 3, true)"), "12 (8W 3L · 73%)");
  });
});

describe("the cards", () => {
  test("no open tab, and a tab without a prepared page", async (t) => {
    const vazio = await mini([]);
    t.after(vazio.fechar);
    assert.equal(vazio.texto("contas"), "Nenhuma conta aberta.");
    assert.ok(vazio.el("contas").firstElementChild.classList.contains("mini-vazio"));

    const p = await mini([item("a", null)]);
    t.after(p.fechar);
    const [c] = cartoes(p);
    assert.deepEqual([c.dataset.id, c.dataset.estado, c.querySelector(".chip").textContent], ["a", "parado", "PARADO"]);
    assert.equal(c.querySelector(".mensagem").textContent, "");
    assert.deepEqual(botao(c), ["acao primario", "iniciar", "Iniciar", true]);
  });

  test("a tab whose saved choices cannot be read says why, translated, with its Start locked", async (t) => {
    const erro =
      'Não foi possível abrir a conta Conta 2: o arquivo "/dados/perfis/b/preferencias.json" está danificado ou ilegível e não foi alterado. Motivo: expected value at line 1 column 12';
    const p = await mini([{ ...item("b", null), erro }], { idioma: "en" });
    t.after(p.fechar);
    const [c] = cartoes(p);
    const esperado =
      'Could not open the account Account 2: the file "/dados/perfis/b/preferencias.json" is damaged or unreadable and was not changed. Reason: expected value at line 1 column 12';
    assert.deepEqual([c.querySelector(".mensagem").textContent, c.querySelector(".mensagem").title], [esperado, esperado]);
    assert.equal(c.querySelector(".mensagem").className, "mensagem erro");
    assert.deepEqual(botao(c), ["acao primario", "iniciar", "Start", true]);
    // No reading and no counter of an account whose records are unknown: "—", as the panel shows.
    assert.deepEqual(grupos(c), [
      ["Now", "Level—", "Cash—", "Gold—", "Rank—", "Energy—"],
      ["Automations", "Missions—", "Duels—", "Survival—"],
    ]);
  });

  test("a card's groups, in order, with label and value run together", async (t) => {
    const estado = {
      mensagem: "Automação parada.",
      inicioSessao: em(-3900),
      nivel: 12,
      nivelInicio: 10,
      xpGanho: 1500,
      dinheiroGanho: 2500.6,
      dinheiro: 123456,
      ouroAtual: 40,
      rank: 7,
      energiaJogo: 100,
      comidasAtivas: [],
      recomprar: true,
      recompras: 2,
      maxRecompras: 3,
      ouroGasto: 250,
      concluidas: 9,
      duelosRealizados: 12,
      vitoriasDuelo: 8,
      derrotasDuelo: 3,
      duelos: true,
      dueloGratisEm: em(271),
      survivalsRealizados: 4,
      vitoriasSurvival: 3,
      derrotasSurvival: 1,
      status: true,
      statusSessao: 2,
      statusPontosSessao: 3,
      statusComprados: 10,
      statusPontos: 14,
    };
    const p = await mini([item("a", estado)]);
    t.after(p.fechar);
    const [c] = cartoes(p);
    assert.deepEqual(grupos(c), [
      ["Sessão", "Tempo da sessão1h05", "Níveis subidos+2", "XP ganho1.500", "Dinheiro ganho2.501"],
      ["Agora", "Nível12", "Dinheiro123.456", "Ouro40", "Rank7", "Energia100", "Comidas ativas (0/3)nenhuma"],
      ["Hoje", "Drinks2/3", "Ouro gasto250"],
      [
        "Automações",
        "Missões9",
        "Duelos12 (8V 3D · 73%)",
        "Duelo grátis em4:31",
        "Survival4 (3V 1D)",
        "Status: compras na sessão · totalAttack power 2 compras (+3 no jogo) · total 10 (+14)",
      ],
    ]);
    assert.deepEqual(
      [...c.querySelectorAll(".celulas > .largo em")].map((e) => e.textContent),
      ["Comidas ativas (0/3)", "Status: compras na sessão · total"],
    );
    assert.deepEqual([c.querySelector(".mensagem").textContent, c.querySelector(".mensagem").title], ["Automação parada.", "Automação parada."]);
  });

  test("what a card leaves out or shows in place of what it does not know", async (t) => {
    const p = await mini([
      item("a", { energiaJogo: 20, energiaMaxima: 120, comidasAtivas: ["Macarrão", "Café"], missoes: false, recomprar: true }),
      item("b", { inicioSessao: em(-7200), fimSessao: em(-3300), nivel: 5, nivelInicio: 5, xpSessao: 320 }),
      item("c", { dueloGratisEm: em(30), duelos: false }),
    ]);
    t.after(p.fechar);
    const [a, b, c] = cartoes(p).map(grupos);
    assert.deepEqual(a.map((g) => g[0]), ["Agora", "Automações"]);
    assert.deepEqual(a[0].slice(1), ["Nível—", "Dinheiro—", "Ouro—", "Rank—", "Energia20/120", "Comidas ativas (2/3)Macarrão, Café"]);
    assert.deepEqual(a[1].slice(1), ["Missões0", "Duelos0", "Survival0"]);
    assert.deepEqual(b[0], ["Sessão", "Sessão durou1h05", "Níveis subidos0", "XP ganho (missões)320", "Dinheiro ganho—"]);
    // A free duel still ahead shows with duels off.
    assert.deepEqual(c[1].slice(1), ["Missões0", "Duelos0", "Duelo grátis em0:30", "Survival0"]);
  });

  test("tab names, messages and food names are text; messages and names are translated", async (t) => {
    const p = await mini(
      [
        item("a", { mensagem: "<img src=x>", comidasAtivas: ["<b>x</b>", "Macarrão"] }, "<i>nome</i>"),
        item("b", { mensagem: "Automação parada.", executando: true, ativo: true }, "Conta 2"),
      ],
      { idioma: "en" },
    );
    t.after(p.fechar);
    const [a, b] = cartoes(p);
    assert.equal(a.querySelector("strong").textContent, "<i>nome</i>");
    assert.equal(a.querySelector(".mensagem").textContent, "<img src=x>");
    assert.equal(a.querySelector(".largo b").textContent, "<b>x</b>, Pasta");
    assert.equal(p.janela.document.querySelectorAll("#contas img, #contas i, .celulas b b").length, 0);
    assert.equal(b.querySelector("strong").textContent, "Account 2");
    assert.equal(b.querySelector(".mensagem").textContent, "Automation stopped.");
    assert.deepEqual([b.dataset.estado, b.querySelector(".chip").textContent], ["rodando", "RUNNING"]);
  });
});

describe("start and stop", () => {
  test("the button's state", async (t) => {
    // [ativo, executando, carregando] -> [class, data-acao, text, locked]
    const casos = [
      [[false, false, false], ["acao primario", "iniciar", "Iniciar", false]],
      [[false, false, true], ["acao primario", "iniciar", "Iniciar", true]],
      [[false, true, false], ["acao primario", "iniciar", "Iniciar", true]],
      [[true, false, false], ["acao perigo", "parar", "Parar", false]],
      [[true, true, false], ["acao perigo", "parar", "Parar", false]],
      [[true, false, true], ["acao perigo", "parar", "Parar", false]],
    ];
    const p = await mini(casos.map(([[ativo, executando, carregando]], i) => item(String(i), { ativo, executando, carregando })));
    t.after(p.fechar);
    cartoes(p).forEach((c, i) => assert.deepEqual(botao(c), casos[i][1], JSON.stringify(casos[i][0])));
  });

  test("a click locks the button, sends its command with no data for the card's tab, then refreshes", async (t) => {
    const p = await mini([item("a", {}), item("b", { ativo: true, executando: true })], {
      idioma: "en",
      respostas: { iniciar: recusa("Ative missões, duelos, Survival, Status ou Comida."), parar: null },
    });
    t.after(p.fechar);
    const [a, b] = cartoes(p);
    a.querySelector("button.acao").click();
    b.querySelector("button.acao").click();
    assert.ok(a.querySelector("button.acao").disabled && b.querySelector("button.acao").disabled);
    await assentar();
    assert.deepEqual(
      p.pedidos.filter((r) => r.nome !== "resumo" && r.nome !== "layout"),
      [
        { nome: "iniciar", dados: null, abaId: "a" },
        { nome: "parar", dados: null, abaId: "b" },
      ],
    );
    assert.equal(a.querySelector(".mensagem").textContent, "Turn on missions, duels, Survival, Status or Food.");
    const antes = p.enviados("resumo").length;
    await p.avancar(150);
    assert.equal(p.enviados("resumo").length, antes + 1);
  });
});

describe("requests and the clock", () => {
  test('three "abas" events within 100 ms make one "resumo"; the refresh comes every 2 s', async (t) => {
    const p = await mini([item("a", {})]);
    t.after(p.fechar);
    assert.equal(p.enviados("resumo").length, 1);
    await p.avancar(1000);
    for (let i = 0; i < 3; i++) {
      p.receber("abas", { ativa: "a", abas: [] });
      await p.avancar(40);
    }
    assert.equal(p.enviados("resumo").length, 1);
    await p.avancar(30);
    assert.equal(p.enviados("resumo").length, 2);
    // The 2 s refresh started with the page: it falls due at 2,000 ms and asks 150 ms later.
    await p.avancar(2000 - 1150 + 150);
    assert.equal(p.enviados("resumo").length, 3);
    assert.ok(p.pedidos.every((r) => PERMITIDOS.includes(r.nome)), JSON.stringify(p.pedidos.map((r) => r.nome)));
  });

  test('a free duel due in 65 s counts down and turns to "liberado" without a new summary', async (t) => {
    let vez = 0;
    const contas = [item("a", { duelos: true, dueloGratisEm: em(65), inicioSessao: em(-1) })];
    // Only the first summary comes; later ones fail and keep what was drawn.
    const p = await mini(() => (vez++ === 0 ? contas : recusa("Comando inválido.")));
    t.after(p.fechar);
    const prazo = () => p.janela.document.querySelector("[data-prazo]");
    const desde = () => p.janela.document.querySelector("[data-desde]");
    assert.deepEqual([prazo().textContent, prazo().classList.contains("liberado")], ["1:05", false]);
    await p.avancar(5000);
    assert.equal(prazo().textContent, "1:00");
    await p.avancar(55000);
    assert.equal(desde().textContent, "1 min");
    await p.avancar(5000);
    assert.deepEqual([prazo().textContent, prazo().classList.contains("liberado")], ["liberado", true]);
    assert.ok(vez > 1);
  });

  test("the language of the layout reply and of every layout event", async (t) => {
    const p = await abrirMini({ respostas: { layout: { solto: false, largura: 380, zoom: 1, mini: true, idioma: "pt", janela: "mini" } } });
    t.after(p.fechar);
    assert.deepEqual([p.janela.location.hash, p.recargas()], ["#idioma=pt", 0]);
    p.receber("layout", { solto: false, largura: 380, zoom: 1, mini: true, idioma: "fr" });
    assert.deepEqual([p.janela.location.hash, p.recargas()], ["#idioma=fr", 1]);
    assert.equal(p.janela.localStorage.getItem("idioma"), "fr");
    p.clicar("mostrar-principal");
    await assentar();
    assert.deepEqual(p.enviados("mostrar-principal").map((r) => [r.dados, r.abaId]), [[null, null]]);
  });
});

describe("fitting values", () => {
  // A stand-in for layout: a value is 0.6 of its font size wide per character, its box 100 pixels.
  function medidas(w, caixa) {
    const b = w.HTMLElement.prototype;
    Object.defineProperty(b, "scrollWidth", {
      get() {
        return this.textContent.length * 0.6 * parseFloat(this.style.fontSize || "15");
      },
    });
    Object.defineProperty(b, "clientWidth", { get: () => caixa.largura });
    const original = w.getComputedStyle.bind(w);
    w.getComputedStyle = (e) => (e.localName === "b" ? { fontSize: e.style.fontSize || "15px" } : original(e));
  }

  test("values shrink in half-pixel steps to fit, down to 9 pixels, and grow back on a resize", async (t) => {
    const caixa = { largura: 100 };
    const estado = { concluidas: 1234567890, duelosRealizados: 1, status: true, statusSessao: 123456, statusComprados: 1234567 };
    const p = await mini([item("a", estado)], { antes: (w) => medidas(w, caixa) });
    t.after(p.fechar);
    const tamanhos = () =>
      Object.fromEntries(
        [...p.janela.document.querySelectorAll(".celulas > span")].map((c) => [c.querySelector("em").textContent, c.querySelector("b").style.fontSize]),
      );
    // "1.234.567.890": 13 characters fit at 12.5 pixels; "1 (0V 0D)" at 15; the Status line stops at 9.
    assert.deepEqual(tamanhos(), {
      Nível: "",
      Dinheiro: "",
      Ouro: "",
      Rank: "",
      Energia: "",
      Missões: "12.5px",
      Duelos: "",
      Survival: "",
      "Status: compras na sessão · total": "9px",
    });

    caixa.largura = 200;
    p.janela.dispatchEvent(new p.janela.Event("resize"));
    assert.equal(tamanhos().Missões, "");
    assert.equal(tamanhos()["Status: compras na sessão · total"], "9px");
  });
});
