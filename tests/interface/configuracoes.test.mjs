// The saved-configurations card of the panel page (painel.js on index.html): the select refilled
// from the host's lists, the locking of its three buttons, saving under a name, applying a set
// through the save queue, and deleting with a four-second confirmation.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { ABA, OPCOES_PADRAO, TABS, abrirPainel, adiado, assentar, estadoOcioso, painelCarregado, recusa } from "./pagina.mjs";

const conjunto = (nome, opcoes = {}) => ({ nome, opcoes: { ...OPCOES_PADRAO, ...opcoes } });
const LISTA = [conjunto("Duelos", { duelos: true }), conjunto("Survival + duelos", { survival: true, duelos: true })];

const opcoesDoSelect = (p) => [...p.el("config-salva").options].map((o) => [o.value, o.text]);
const travas = (p) => ["aplicar-config", "excluir-config", "nova-config"].map((id) => p.el(id).disabled);
const nota = (p) => (p.el("config-estado").hidden ? null : p.texto("config-estado"));

async function comLista(opcoes = {}) {
  const p = await painelCarregado({ ...opcoes, respostas: { "listar-configuracoes": LISTA, ...opcoes.respostas } });
  await assentar();
  return p;
}

describe("the select", () => {
  test("a refill keeps the choice while its name is listed, else falls back to the first option", async (t) => {
    const casos = [
      // [chosen before, new list] -> [chosen after, first option's text]
      ["Duelos", LISTA, "Duelos", "Configurações salvas"],
      ["Duelos", [conjunto("duelos"), LISTA[1]], "", "Configurações salvas"],
      ["Survival + duelos", [LISTA[1]], "Survival + duelos", "Configurações salvas"],
      ["Duelos", [], "", "Nenhuma configuração salva"],
      ["", LISTA, "", "Configurações salvas"],
    ];
    for (const [antes, lista, depois, primeira] of casos) {
      const p = await comLista();
      t.after(p.fechar);
      p.escolher("config-salva", antes);
      p.receber("configuracoes", lista);
      const nome = `${antes} → ${lista.map((c) => c.nome)}`;
      assert.equal(p.el("config-salva").value, depois, nome);
      assert.deepEqual(opcoesDoSelect(p), [["", primeira], ...lista.map((c) => [c.nome, c.nome])], nome);
      assert.deepEqual(travas(p).slice(0, 2), [depois === "", depois === ""], nome);
    }
  });

  test("a list the host cannot read says why where the list is, across tab switches, until a list comes", async (t) => {
    const p = await painelCarregado({
      idioma: "en",
      respostas: { "listar-configuracoes": () => recusa("É um FIFO, não um arquivo comum: /dados/configuracoes.json") },
    });
    t.after(p.fechar);
    await assentar();
    const falha = "It is a FIFO, not a regular file: /dados/configuracoes.json";
    assert.equal(nota(p), falha);
    p.receber("abas", { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true }] });
    assert.equal(nota(p), falha);
    p.receber("configuracoes", LISTA);
    p.receber("abas", TABS);
    assert.equal(nota(p), null);
  });

  test("a name typed by a user is text, and the first option is translated", async (t) => {
    const p = await comLista({ idioma: "en" });
    t.after(p.fechar);
    p.receber("configuracoes", [conjunto("<b>x</b>")]);
    assert.deepEqual(opcoesDoSelect(p), [["", "Saved presets"], ["<b>x</b>", "<b>x</b>"]]);
    assert.equal(p.el("config-salva").querySelector("b"), null);
    p.receber("configuracoes", null);
    assert.deepEqual(opcoesDoSelect(p), [["", "No saved presets"]]);
  });

  test("Aplicar needs a choice, loaded options and a tab at rest; Excluir a choice; Salvar atual… loaded options", async (t) => {
    // [loaded, running, chosen] -> [Aplicar, Excluir, Salvar atual…] locked
    const casos = [
      [[false, false, false], [true, true, true]],
      [[false, false, true], [true, false, true]],
      [[true, false, false], [true, true, false]],
      [[true, false, true], [false, false, false]],
      [[true, true, true], [true, false, false]],
    ];
    for (const [[carregado, executando, escolhida], esperado] of casos) {
      const p = await abrirPainel({ respostas: { "listar-abas": TABS, "listar-configuracoes": LISTA } });
      t.after(p.fechar);
      if (carregado) p.receber("preferencias", { abaId: ABA, opcoes: OPCOES_PADRAO, conta: null });
      p.receber("estado", estadoOcioso({ executando, ativo: executando }));
      if (escolhida) p.escolher("config-salva", "Duelos");
      assert.deepEqual(travas(p), esperado, JSON.stringify({ carregado, executando, escolhida }));
    }

    // A tab switch locks Aplicar and Salvar atual… until the new tab's options arrive, and the
    // note about the other tab goes.
    const p = await comLista();
    t.after(p.fechar);
    p.escolher("config-salva", "Duelos");
    p.clicar("aplicar-config");
    await assentar();
    assert.equal(nota(p), '"Duelos" aplicada nesta conta.');
    p.receber("abas", { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true }] });
    assert.deepEqual(travas(p), [true, false, true]);
    assert.equal(nota(p), null);
  });
});

describe("saving under a name", () => {
  test("Salvar atual… opens the naming row with the chosen name; Escape and Cancelar close it", async (t) => {
    const p = await comLista();
    t.after(p.fechar);
    const caixa = p.el("caixa-nova-config");
    assert.ok(caixa.hidden);
    p.escolher("config-salva", "Duelos");
    p.clicar("nova-config");
    assert.ok(!caixa.hidden);
    assert.equal(p.el("nome-config").value, "Duelos");
    assert.equal(p.janela.document.activeElement, p.el("nome-config"));

    const tecla = (key) => p.el("nome-config").dispatchEvent(new p.janela.KeyboardEvent("keydown", { key, cancelable: true }));
    assert.equal(tecla("Escape"), false);
    assert.ok(caixa.hidden);
    p.escolher("config-salva", "");
    p.clicar("nova-config");
    assert.equal(p.el("nome-config").value, "");
    p.clicar("cancelar-config");
    assert.ok(caixa.hidden);
    assert.deepEqual(p.enviados("salvar-configuracao"), []);
  });

  test('saving "duelos" over "Duelos" keeps one item and selects it; Enter saves', async (t) => {
    const p = await comLista({
      respostas: {
        "salvar-configuracao": ({ dados }) => [conjunto(dados.nome, dados.opcoes), LISTA[1]],
      },
    });
    t.after(p.fechar);
    p.escolher("limite-energia", "42");
    p.clicar("nova-config");
    p.el("nome-config").value = "  duelos ";
    p.el("nome-config").dispatchEvent(new p.janela.KeyboardEvent("keydown", { key: "Enter" }));
    await assentar();

    const [pedido] = p.enviados("salvar-configuracao");
    assert.equal(pedido.dados.nome, "duelos");
    assert.equal(pedido.dados.opcoes.limiteEnergia, 42);
    assert.equal(Object.keys(pedido.dados.opcoes).length, 31);
    assert.deepEqual(opcoesDoSelect(p).slice(1), [["duelos", "duelos"], ["Survival + duelos", "Survival + duelos"]]);
    assert.equal(p.el("config-salva").value, "duelos");
    assert.ok(p.el("caixa-nova-config").hidden);
    assert.deepEqual(travas(p), [false, false, false]);
    assert.equal(nota(p), 'Configuração "duelos" salva. Escolha-a em qualquer conta e clique em Aplicar.');
  });

  test("an empty name sends nothing; a refusal shows translated and keeps the row open", async (t) => {
    const p = await comLista({
      idioma: "en",
      respostas: { "salvar-configuracao": recusa("Limite de 50 configurações salvas. Exclua uma antes.") },
    });
    t.after(p.fechar);
    p.clicar("nova-config");
    p.el("nome-config").value = "   ";
    p.clicar("confirmar-config");
    assert.equal(nota(p), "Type a name for the preset.");
    assert.deepEqual(p.enviados("salvar-configuracao"), []);

    p.el("nome-config").value = "Mais uma";
    p.clicar("confirmar-config");
    await assentar();
    assert.equal(p.enviados("salvar-configuracao").length, 1);
    assert.equal(nota(p), "Limit of 50 saved presets. Delete one first.");
    assert.ok(!p.el("caixa-nova-config").hidden);
  });
});

describe("applying a set", () => {
  test("Aplicar after queued edits reaches the host last and loads the reply", async (t) => {
    const respostas = [];
    const p = await comLista({
      respostas: {
        "salvar-opcoes": (pedido) => {
          const r = adiado();
          respostas.push([pedido, r]);
          return r.promessa;
        },
      },
    });
    t.after(p.fechar);
    p.digitar("limite-energia", "150");
    p.escolher("config-salva", "Survival + duelos");
    p.clicar("aplicar-config");
    await assentar();

    for (let i = 0; respostas[i]; i++) {
      const [pedido, r] = respostas[i];
      r.responder({ abaId: pedido.abaId, opcoes: pedido.dados, conta: null });
      await assentar();
    }
    assert.deepEqual(
      p.enviados("salvar-opcoes").map((r) => [r.abaId, r.dados.limiteEnergia, r.dados.survival]),
      [
        [ABA, 1, false],
        [ABA, 15, false],
        [ABA, 150, false],
        [ABA, 100, true],
      ],
    );
    assert.equal(p.el("limite-energia").value, "100");
    assert.ok(p.el("survival").checked && p.el("duelos").checked);
    assert.equal(nota(p), '"Survival + duelos" aplicada nesta conta.');
  });

  test("a refusal shows translated; a running tab or a set gone sends nothing", async (t) => {
    const p = await comLista({ idioma: "en", respostas: { "salvar-opcoes": recusa("Selecione uma conta.") } });
    t.after(p.fechar);
    p.escolher("config-salva", "Duelos");
    p.clicar("aplicar-config");
    await assentar();
    assert.equal(nota(p), "Select an account.");
    assert.equal(p.enviados("salvar-opcoes").length, 1);

    p.receber("estado", estadoOcioso({ executando: true, ativo: true }));
    p.avaliar("aplicarConfig()");
    p.receber("estado", estadoOcioso());
    p.avaliar('configuracoes = configuracoes.filter((c) => c.nome !== "Duelos")');
    p.avaliar("aplicarConfig()");
    await assentar();
    assert.equal(p.enviados("salvar-opcoes").length, 1);
  });
});

describe("deleting a set", () => {
  const excluir = (p) => [p.el("excluir-config").dataset.confirmar ?? "", p.texto("excluir-config")];

  test("the first click arms for four seconds; a second click after them only arms again", async (t) => {
    const p = await comLista({ idioma: "en" });
    t.after(p.fechar);
    p.escolher("config-salva", "Duelos");
    p.clicar("excluir-config");
    assert.deepEqual(excluir(p), ["Duelos", "Confirm"]);
    await p.avancar(3999);
    assert.deepEqual(excluir(p), ["Duelos", "Confirm"]);
    await p.avancar(1);
    assert.deepEqual(excluir(p), ["", "Delete"]);
    p.clicar("excluir-config");
    await assentar();
    assert.deepEqual(excluir(p), ["Duelos", "Confirm"]);
    assert.deepEqual(p.enviados("excluir-configuracao"), []);
  });

  test("a click while armed for the chosen name deletes it; another choice arms for the new one", async (t) => {
    const p = await comLista({ respostas: { "excluir-configuracao": ({ dados }) => LISTA.filter((c) => c.nome !== dados.nome) } });
    t.after(p.fechar);
    p.escolher("config-salva", "Duelos");
    p.clicar("excluir-config");
    p.escolher("config-salva", "Survival + duelos");
    p.clicar("excluir-config");
    assert.deepEqual(excluir(p), ["Survival + duelos", "Confirmar"]);
    await p.avancar(2000);
    p.clicar("excluir-config");
    assert.deepEqual(excluir(p), ["", "Excluir"]);
    await assentar();
    assert.deepEqual(p.enviados("excluir-configuracao").map((r) => r.dados), [{ nome: "Survival + duelos" }]);
    assert.deepEqual(opcoesDoSelect(p), [["", "Configurações salvas"], ["Duelos", "Duelos"]]);
    assert.equal(p.el("config-salva").value, "");
    assert.equal(nota(p), 'Configuração "Survival + duelos" excluída.');

    // Choosing another set clears the note.
    p.escolher("config-salva", "Duelos");
    assert.equal(nota(p), null);
  });

  test("a refusal shows translated", async (t) => {
    const p = await comLista({ idioma: "fr", respostas: { "excluir-configuracao": recusa("Configuração não encontrada.") } });
    t.after(p.fechar);
    p.escolher("config-salva", "Duelos");
    p.clicar("excluir-config");
    p.clicar("excluir-config");
    await assentar();
    assert.equal(nota(p), "Configuration introuvable.");
  });
});
