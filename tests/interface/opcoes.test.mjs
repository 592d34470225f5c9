// The options cards of the panel page (painel.js on index.html): the options record read from the
// fields and loaded into them, the ordered save queue against a host that answers late, the
// priority swap, the class filter, the three foods, the cost note, the summaries, the collapsed
// cards and the locking of the fields.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { ABA, OPCOES_PADRAO, TABS, abrirPainel, adiado, assentar, estadoOcioso, painelCarregado, recusa } from "./pagina.mjs";

const { statusAtributo: _, ...PADRAO_ENVIADO } = OPCOES_PADRAO;

// Every key away from its default, as a host that validated it would send it.
const OPCOES_MUDADAS = {
  cidade: "hong-kong",
  modo: "rapida",
  limiteEnergia: 12.34,
  recomprar: true,
  maxRecompras: 4,
  trabalhar: true,
  missoes: false,
  duelos: true,
  survival: true,
  maxFalhasSurvival: 0,
  tipoFalhasSurvival: "acumuladas",
  retomarSurvival: true,
  status: true,
  statusMetas: [
    { atributo: "attack", prioridade: 2, quantidade: 10 },
    { atributo: "endurance", prioridade: 0, quantidade: 0 },
    { atributo: "luck", prioridade: 1, quantidade: 10000000 },
    { atributo: "toughness", prioridade: 3, quantidade: 0 },
  ],
  comida: true,
  comidas: ["coffee_2", "carrot_1", "power_bar"],
  maxStatus: 100000,
  alvoDuelo: "Zé <b>Ninguém</b>",
  classeDuelo: "tactician,rogue",
  diferencaNivel: 3,
  dueloAbaixo: false,
  dueloIgual: true,
  dueloAcima: true,
  abaixoMax: 7,
  acimaMax: 0,
  nivelMaximo: 10000000,
  vantagemMinima: 99,
  max_ataque: 1,
  max_resistencia: 2,
  max_sorte: 3,
  max_tenacidade: 4,
};

const opcoesDaPagina = (p) => JSON.parse(p.avaliar("JSON.stringify(opcoes())"));
const salvos = (p) => p.enviados("salvar-opcoes").map((r) => r.dados);
const campo = (p, id) => p.el(id);

describe("opcoes and carregar", () => {
  test("a loaded record comes back from the fields with its 31 keys, never statusAtributo", async (t) => {
    for (const registro of [OPCOES_PADRAO, { ...OPCOES_MUDADAS, statusAtributo: "luck" }]) {
      const p = await painelCarregado({ preferencias: registro });
      t.after(p.fechar);
      const { statusAtributo: _s, ...esperado } = registro;
      const lido = opcoesDaPagina(p);
      assert.deepEqual(lido, esperado);
      assert.equal(Object.keys(lido).length, 31);
      assert.deepEqual(Object.keys(lido), Object.keys(OPCOES_PADRAO).filter((k) => k !== "statusAtributo"));
    }
  });

  test("loading sends nothing back; an empty number field reads 0 and texts are trimmed", async (t) => {
    const p = await painelCarregado({ preferencias: OPCOES_MUDADAS });
    t.after(p.fechar);
    assert.deepEqual(p.enviados("salvar-opcoes"), []);
    campo(p, "limite-energia").value = "";
    campo(p, "quantidade-luck").value = "";
    campo(p, "alvoDuelo").value = "  Zé  ";
    const o = opcoesDaPagina(p);
    assert.equal(o.limiteEnergia, 0);
    assert.equal(o.statusMetas[2].quantidade, 0);
    assert.equal(o.alvoDuelo, "Zé");
  });

  test("a record without keys takes the fallbacks; one for another tab is ignored", async (t) => {
    const p = await painelCarregado({ preferencias: OPCOES_MUDADAS });
    t.after(p.fechar);
    p.receber("preferencias", { abaId: "outra", opcoes: OPCOES_PADRAO, conta: null });
    assert.deepEqual(opcoesDaPagina(p).cidade, "hong-kong");

    for (const opcoes of [{}, undefined]) {
      p.receber("preferencias", { abaId: ABA, opcoes, conta: null });
      const o = opcoesDaPagina(p);
      assert.equal(o.tipoFalhasSurvival, "consecutivas");
      assert.equal(o.maxFalhasSurvival, 3);
      assert.equal(o.retomarSurvival, false);
      assert.deepEqual(
        o.statusMetas.map((m) => [m.prioridade, m.quantidade]),
        [[0, 0], [0, 0], [0, 0], [0, 0]],
      );
      for (const a of ["attack", "endurance", "luck", "toughness"]) {
        assert.equal(campo(p, `prioridade-${a}`).selectedOptions[0].text, "—");
      }
      assert.deepEqual([o.dueloAbaixo, o.dueloIgual, o.dueloAcima], [true, false, false]);
      assert.deepEqual([o.comida, o.comidas, o.status, o.maxStatus, o.trabalhar, o.survival], [false, [], false, 0, false, false]);
      assert.equal(o.cidade, "nova-york");
      // A missing text is an empty field, not the word "undefined".
      assert.equal(campo(p, "alvoDuelo").value, "");
      assert.equal(o.classeDuelo, "");
      assert.ok(campo(p, "classe-todas").checked);
    }
  });
});

describe("the save queue", () => {
  // Host replies to "salvar-opcoes" held until the test settles them, one per request.
  function hostLento() {
    const respostas = [];
    return {
      respostas,
      responder: () => {
        const r = adiado();
        respostas.push(r);
        return r.promessa;
      },
    };
  }

  test('"150" typed: 1, 15 and 150 reach the host one at a time, in order; a failure does not stop it', async (t) => {
    const host = hostLento();
    const p = await painelCarregado({ respostas: { "salvar-opcoes": host.responder } });
    t.after(p.fechar);
    p.digitar("limite-energia", "150");
    await assentar();
    assert.deepEqual(salvos(p).map((o) => o.limiteEnergia), [1]);

    host.respostas[0].responder(null);
    await assentar();
    assert.equal(p.texto("salvo"), "Escolhas desta conta salvas automaticamente.");
    assert.deepEqual(salvos(p).map((o) => o.limiteEnergia), [1, 15]);

    host.respostas[1].recusar("Confira as opções e os requisitos informados.");
    await assentar();
    assert.equal(p.texto("salvo"), "Confira os valores para salvar as escolhas.");
    assert.deepEqual(salvos(p).map((o) => o.limiteEnergia), [1, 15, 150]);
    assert.equal(campo(p, "limite-energia").value, "150");

    host.respostas[2].responder(null);
    await assentar();
    assert.equal(p.texto("salvo"), "Escolhas desta conta salvas automaticamente.");
    assert.ok(p.enviados("salvar-opcoes").every((r) => r.abaId === ABA));
  });

  test("a save the host could not write shows the host's own message, translated, not the values' warning", async (t) => {
    const gravacao = "Não foi possível gravar o arquivo /dados/preferencias.json.tmp: No space left on device (os error 28)";
    for (const [idioma, esperado] of [
      ["pt", gravacao],
      ["en", "Could not write the file /dados/preferencias.json.tmp: No space left on device (os error 28)"],
    ]) {
      const p = await painelCarregado({ idioma, respostas: { "salvar-opcoes": () => recusa(gravacao) } });
      t.after(p.fechar);
      p.escolher("cidade", "miami");
      await assentar();
      assert.equal(p.texto("salvo"), esperado, idioma);
    }
  });

  test("a refusal leaves the fields as typed and the next edit sends every current value", async (t) => {
    let vez = 0;
    const p = await painelCarregado({
      respostas: {
        "salvar-opcoes": () =>
          vez++ === 0 ? recusa("O máximo de níveis abaixo precisa ser maior ou igual ao mínimo.") : null,
      },
    });
    t.after(p.fechar);
    p.escolher("diferencaNivel", "3");
    p.escolher("abaixoMax", "2");
    await assentar();
    assert.equal(campo(p, "abaixoMax").value, "2");
    assert.deepEqual(salvos(p).map((o) => [o.diferencaNivel, o.abaixoMax]).at(-1), [3, 2]);
  });

  test("a tab switch mid-queue keeps each step's tab and shows nothing for the old one", async (t) => {
    const host = hostLento();
    const outra = { id: "b", nome: "Conta 2", aberta: true, legada: false, executando: false };
    const p = await painelCarregado({ respostas: { "salvar-opcoes": host.responder } });
    t.after(p.fechar);
    p.escolher("cidade", "miami");
    await assentar();

    p.receber("abas", { ativa: "b", abas: [...TABS.abas, outra] });
    p.receber("preferencias", { abaId: "b", opcoes: { ...OPCOES_PADRAO, cidade: "hong-kong" }, conta: null });
    p.receber("estado", estadoOcioso({ abaId: "b" }));
    p.escolher("modo", "cash");
    const antes = p.texto("salvo");

    host.respostas[0].recusar("Confira as opções e os requisitos informados.");
    await assentar();
    assert.equal(p.texto("salvo"), antes);
    assert.deepEqual(
      p.enviados("salvar-opcoes").map((r) => [r.abaId, r.dados.cidade, r.dados.modo]),
      [
        [ABA, "miami", "xp"],
        ["b", "hong-kong", "cash"],
      ],
    );
    host.respostas[1].responder(null);
    await assentar();
    assert.equal(p.texto("salvo"), "Escolhas desta conta salvas automaticamente.");
  });

  test("not loaded, or running: nothing is sent, the cost note and the summaries still follow", async (t) => {
    const casos = [
      ["running", (p) => p.receber("estado", estadoOcioso({ executando: true, ativo: true }))],
      ["loading another tab", (p) => p.receber("abas", { ...TABS, ativa: "b", abas: [...TABS.abas, { id: "b", nome: "b", aberta: true }] })],
    ];
    for (const [nome, preparar] of casos) {
      const p = await painelCarregado();
      t.after(p.fechar);
      preparar(p);
      campo(p, "recomprar").checked = true;
      campo(p, "recomprar").dispatchEvent(new p.janela.Event("change"));
      await assentar();
      assert.deepEqual(p.enviados("salvar-opcoes"), [], nome);
      assert.match(p.texto("custo"), /^Até 1 drinks de \+20/, nome);
      assert.match(p.texto("resumo-fazer-missoes"), /até 1 recompra\(s\) por dia$/, nome);
    }
  });
});

describe("the cards' own rules", () => {
  test("a priority picked from another attribute trades places; — moves nothing", async (t) => {
    const prioridades = (p) => ["attack", "endurance", "luck", "toughness"].map((a) => campo(p, `prioridade-${a}`).value);
    const metas = (attack, endurance, luck, toughness) =>
      Object.entries({ attack, endurance, luck, toughness }).map(([atributo, prioridade]) => ({ atributo, prioridade, quantidade: 0 }));
    const casos = [
      // [start: attack, endurance, luck, toughness], attribute, new priority, result
      [[1, 2, 0, 0], "luck", "2", ["1", "0", "2", "0"]],
      [[1, 2, 3, 0], "luck", "2", ["1", "3", "2", "0"]],
      [[1, 2, 3, 4], "toughness", "1", ["4", "2", "3", "1"]],
      [[1, 2, 0, 0], "attack", "0", ["0", "2", "0", "0"]],
      [[1, 0, 0, 0], "endurance", "3", ["1", "3", "0", "0"]],
    ];
    for (const [inicio, atributo, nova, esperado] of casos) {
      const p = await painelCarregado({ preferencias: { statusMetas: metas(...inicio) } });
      t.after(p.fechar);
      p.escolher(`prioridade-${atributo}`, nova);
      assert.deepEqual(prioridades(p), esperado, `${inicio} ${atributo}=${nova}`);
      await assentar();
      assert.deepEqual(
        salvos(p).map((o) => o.statusMetas.map((m) => String(m.prioridade))),
        [esperado],
      );
    }

    // A second swap starts from what the first left.
    const p = await painelCarregado({ preferencias: { statusMetas: metas(1, 2, 3, 0) } });
    t.after(p.fechar);
    p.escolher("prioridade-luck", "1");
    p.escolher("prioridade-endurance", "1");
    assert.deepEqual(prioridades(p), ["3", "1", "2", "0"]);
  });

  test("the class filter: Todas cannot be unticked, the three classes fold into Todas", async (t) => {
    const ticados = (p) => ["todas", "bully", "tactician", "rogue"].filter((c) => campo(p, `classe-${c}`).checked);
    const casos = [
      [["todas"], ["todas"], [""]],
      [["bully", "tactician", "rogue"], ["todas"], ["bully", "bully,tactician", ""]],
      [["rogue", "bully"], ["bully", "rogue"], ["rogue", "bully,rogue"]],
      [["bully", "bully"], ["todas"], ["bully", ""]],
      [["tactician", "todas"], ["todas"], ["tactician", ""]],
    ];
    for (const [cliques, fim, enviados] of casos) {
      const p = await painelCarregado();
      t.after(p.fechar);
      for (const c of cliques) p.clicar(`classe-${c}`);
      await assentar();
      assert.deepEqual(ticados(p), fim, cliques.join());
      assert.deepEqual(salvos(p).map((o) => o.classeDuelo), enviados, cliques.join());
    }
  });

  test("at most three foods: the others lock, and unlock when one is unticked", async (t) => {
    const p = await painelCarregado({ preferencias: { comida: true, comidas: ["pasta_1"] } });
    t.after(p.fechar);
    const caixas = [...p.janela.document.querySelectorAll("[data-comida]")];
    const livres = () => caixas.filter((c) => !c.disabled).map((c) => c.dataset.comida);
    assert.equal(livres().length, 10);
    p.marcar(caixas[9], true);
    p.marcar(caixas[4], true);
    assert.deepEqual(livres(), ["pasta_1", "multivitamin_juice_1", "power_bar"]);
    p.marcar(caixas[0], false);
    assert.equal(livres().length, 10);
    await assentar();
    assert.deepEqual(
      salvos(p).map((o) => o.comidas),
      [
        ["pasta_1", "power_bar"],
        ["pasta_1", "multivitamin_juice_1", "power_bar"],
        ["multivitamin_juice_1", "power_bar"],
      ],
    );
    p.marcar("comida", false);
    await assentar();
    assert.equal(salvos(p).at(-1).comida, false);
  });

  test("the re-buy note and the re-buy field follow the switch", async (t) => {
    const casos = [
      ["pt", false, 1, "Desligado. Cada drink dá +20 de energia: grátis da família ou 125 de ouro.", true],
      ["pt", true, 10, "Até 10 drinks de +20 por dia do jogo (renova às 21h), grátis da família ou pagos. Só os pagos gastam ouro: no máximo 1.250 por dia.", false],
      ["en", true, 10, "Up to 10 +20 drinks per game day (renews at 21h), free from the family or paid. Only paid ones spend gold: at most 1,250 per day.", false],
    ];
    for (const [idioma, recomprar, maxRecompras, nota, travado] of casos) {
      const p = await painelCarregado({ idioma, preferencias: { recomprar, maxRecompras } });
      t.after(p.fechar);
      assert.equal(p.texto("custo"), nota);
      assert.equal(campo(p, "max-recompras").disabled, travado);
    }
  });
});

describe("summaries", () => {
  const resumos = (p) =>
    ["resumo-fazer-missoes", "resumo-duelos", "resumo-survival", "resumo-status", "resumo-comida"].map(p.texto);

  test("each card sums up its options in one line", async (t) => {
    const casos = [
      [
        "pt",
        {},
        [
          "Nova York · EXP por energia · até 100 de energia por dia",
          "Todas as classes · nível abaixo",
          "Teto de 3 derrotas consecutivas",
          "Attack power sem limite · compras sem limite",
          "Nenhuma comida marcada",
        ],
      ],
      [
        "pt",
        {
          cidade: "miami",
          modo: "cash",
          limiteEnergia: 0,
          recomprar: true,
          maxRecompras: 2,
          trabalhar: true,
          classeDuelo: "bully,rogue",
          dueloAbaixo: false,
          dueloIgual: true,
          dueloAcima: true,
          alvoDuelo: "Zé",
          maxFalhasSurvival: 0,
          statusMetas: [
            { atributo: "attack", prioridade: 2, quantidade: 0 },
            { atributo: "endurance", prioridade: 0, quantidade: 9 },
            { atributo: "luck", prioridade: 1, quantidade: 5 },
            { atributo: "toughness", prioridade: 0, quantidade: 0 },
          ],
          maxStatus: 1500,
          comidas: ["pasta_1", "power_bar"],
        },
        [
          "Miami · Dinheiro por energia · energia sem limite · até 2 recompra(s) por dia · trabalha esperando energia",
          "Bully, Rogue · nível igual, acima · só Zé",
          "Sem teto de derrotas",
          "Luck 5 pontos → Attack power sem limite · até 1.500 pontos comprados",
          "Macarrão Ouro I, Barra energética Épico I",
        ],
      ],
      [
        "en",
        {
          modo: "rapida",
          limiteEnergia: 1234.5,
          dueloAbaixo: false,
          tipoFalhasSurvival: "acumuladas",
          maxFalhasSurvival: 5,
          retomarSurvival: true,
          statusMetas: [],
          comidas: ["multivitamin_juice_2"],
        },
        [
          "New York · Fastest · up to 1,234.5 energy per day",
          "All classes · level none",
          "Cap of 5 accumulated losses · tries again at the reset",
          "No attribute in the queue · unlimited purchases",
          "Multivitamin juice Gold II",
        ],
      ],
    ];
    for (const [idioma, preferencias, esperado] of casos) {
      const p = await painelCarregado({ idioma, preferencias });
      t.after(p.fechar);
      assert.deepEqual(resumos(p), esperado);
    }
  });

  test("no summary at page load; an edit rewrites them", async (t) => {
    const p = await abrirPainel({ respostas: { "listar-abas": TABS } });
    t.after(p.fechar);
    assert.deepEqual(resumos(p), ["", "", "", "", ""]);
    p.receber("preferencias", { abaId: ABA, opcoes: OPCOES_PADRAO, conta: null });
    p.receber("estado", estadoOcioso());
    p.escolher("limite-energia", "0");
    assert.equal(p.texto("resumo-fazer-missoes"), "Nova York · EXP por energia · energia sem limite");
  });
});

describe("collapsed cards", () => {
  const recolhidos = (p) =>
    ["missoes", "duelos", "survival", "status", "comida"].filter((m) => campo(p, `cartao-${m}`).classList.contains("recolhido"));

  test('the stored "modos-recolhidos" applies at load; anything but an object counts as none', async (t) => {
    const casos = [
      [undefined, []],
      ['{"duelos":true,"comida":true,"status":false}', ["duelos", "comida"]],
      ['{"missoes":"sim"}', []],
      ["[true]", []],
      ["true", []],
      ["null", []],
      ["{quebrado", []],
    ];
    for (const [guardado, esperado] of casos) {
      const p = await abrirPainel({ guardado: guardado === undefined ? {} : { "modos-recolhidos": guardado } });
      t.after(p.fechar);
      assert.deepEqual(recolhidos(p), esperado, String(guardado));
    }
  });

  test("a click flips the card, its button and the stored object; a new page keeps it", async (t) => {
    const p = await painelCarregado({ idioma: "en" });
    t.after(p.fechar);
    const botao = campo(p, "cartao-survival").querySelector(".recolher");
    assert.deepEqual([botao.getAttribute("aria-expanded"), botao.title], ["true", "Collapse"]);
    botao.click();
    assert.deepEqual(recolhidos(p), ["survival"]);
    assert.deepEqual([botao.getAttribute("aria-expanded"), botao.title], ["false", "Expand"]);
    campo(p, "cartao-duelos").querySelector(".recolher").click();
    botao.click();
    const guardado = p.janela.localStorage.getItem("modos-recolhidos");
    assert.deepEqual(JSON.parse(guardado), { survival: false, duelos: true });

    const outra = await abrirPainel({ guardado: { "modos-recolhidos": guardado } });
    t.after(outra.fechar);
    assert.deepEqual(recolhidos(outra), ["duelos"]);
  });

  test("storage that refuses is ignored", async (t) => {
    const antes = (w) =>
      Object.defineProperty(w, "localStorage", {
        get() {
          throw new Error("SecurityError");
        },
      });
    const p = await abrirPainel({ antes });
    t.after(p.fechar);
    campo(p, "cartao-comida").querySelector(".recolher").click();
    assert.deepEqual(recolhidos(p), ["comida"]);
  });
});

test("each rules button shows and hides its box", async (t) => {
  const p = await abrirPainel();
  t.after(p.fechar);
  const botoes = [...p.janela.document.querySelectorAll("button.info")];
  assert.deepEqual(
    botoes.map((b) => b.getAttribute("aria-controls")),
    ["regras-geral", "regras-missoes", "regras-duelos", "regras-survival", "regras-status", "regras-comida"],
  );
  for (const b of botoes) {
    const caixa = campo(p, b.getAttribute("aria-controls"));
    assert.ok(caixa.hidden);
    b.click();
    assert.deepEqual([caixa.hidden, b.getAttribute("aria-expanded")], [false, "true"]);
    b.click();
    assert.deepEqual([caixa.hidden, b.getAttribute("aria-expanded")], [true, "false"]);
  }
});

describe("field locking", () => {
  const OPCAO = ["limite-energia", "classe-bully", "prioridade-luck", "alvoDuelo", "duelos", "zerar-falhas-survival", "recomecar-fila"];
  // The account fields lock with the options; the commands that use the game page with the start.
  const CONTA = ["usuario", "senha", "login-auto"];
  const PAGINA = ["recarregar", "zerar-contadores", "salvar-conta", "entrar", "esquecer-conta"];

  test("options follow loaded and running; the start follows loading too; the stop follows the request", async (t) => {
    // [options loaded, executando, carregando, ativo] -> [option fields locked, iniciar locked, parar locked]
    const casos = [
      [[false, false, false, false], [true, true, true]],
      [[false, false, true, false], [true, true, true]],
      [[true, false, false, false], [false, false, true]],
      [[true, false, true, false], [false, true, true]],
      [[true, false, false, true], [false, false, false]],
      [[true, true, false, true], [true, true, false]],
      [[true, true, true, true], [true, true, false]],
      [[true, true, false, false], [true, true, true]],
    ];
    for (const [[carregado, executando, carregando, ativo], [travado, iniciar, parar]] of casos) {
      const p = await abrirPainel({ respostas: { "listar-abas": TABS } });
      t.after(p.fechar);
      if (carregado) p.receber("preferencias", { abaId: ABA, opcoes: { ...OPCOES_PADRAO, recomprar: true, comida: true, comidas: ["pasta_1"] }, conta: null });
      p.receber("estado", estadoOcioso({ executando, carregando, ativo }));
      const nome = JSON.stringify({ carregado, executando, carregando, ativo });
      for (const id of [...OPCAO, ...CONTA, "comida", "max-recompras"]) assert.equal(campo(p, id).disabled, travado, `${nome} ${id}`);
      assert.equal(p.janela.document.querySelector("[data-comida=coffee_1]").disabled, travado, nome);
      for (const id of ["iniciar", ...PAGINA]) assert.equal(campo(p, id).disabled, iniciar, `${nome} ${id}`);
      assert.equal(campo(p, "parar").disabled, parar, nome);
    }
  });

  test("a page that failed to load can be reloaded by hand; the other page commands wait for it", async (t) => {
    // [carregando, cargaFalhou, executando] -> recarregar locked
    const casos = [
      [[true, true, false], false],
      [[true, false, false], true],
      [[true, true, true], true],
      [[false, false, false], false],
    ];
    for (const [[carregando, cargaFalhou, executando], travado] of casos) {
      const p = await abrirPainel({ respostas: { "listar-abas": TABS } });
      t.after(p.fechar);
      p.receber("preferencias", { abaId: ABA, opcoes: OPCOES_PADRAO, conta: null });
      p.receber("estado", estadoOcioso({ carregando, cargaFalhou, executando }));
      const nome = JSON.stringify({ carregando, cargaFalhou, executando });
      assert.equal(campo(p, "recarregar").disabled, travado, nome);
      const esperam = carregando || executando;
      for (const id of ["iniciar", ...PAGINA.slice(1)]) assert.equal(campo(p, id).disabled, esperam, `${nome} ${id}`);
    }
  });

  test("a state drawn before the options unlocks nothing until they load; a tab switch locks again", async (t) => {
    const p = await abrirPainel({ respostas: { "listar-abas": TABS } });
    t.after(p.fechar);
    p.receber("estado", estadoOcioso());
    assert.ok(campo(p, "limite-energia").disabled);
    p.receber("preferencias", { abaId: ABA, opcoes: OPCOES_PADRAO, conta: null });
    assert.equal(campo(p, "painel").dataset.pronto, "true");
    assert.ok(!campo(p, "limite-energia").disabled);

    p.receber("abas", { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true }] });
    assert.equal(campo(p, "painel").dataset.pronto, "false");
    for (const id of OPCAO.slice(0, 5)) assert.ok(campo(p, id).disabled, id);
    assert.equal(p.texto("estado"), "Carregando esta conta…");
  });
});

describe("a tab whose choices cannot be read", () => {
  const ILEGIVEL =
    'Não foi possível abrir a conta Conta 2: o arquivo "/d/perfis/b/preferencias.json" está danificado ou ilegível e não foi alterado. Motivo: unexpected end of input at line 1 column 40';
  const DUAS = { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true, legada: false, executando: false }] };
  const AGORA = Date.UTC(2026, 0, 5, 12);
  // The first tab's choices, account and run, each of them in a form that an empty page never shows.
  const PRIMEIRA = { ...OPCOES_MUDADAS, maxFalhasSurvival: 77, limiteEnergia: 12.34 };
  const CONTA = { usuario: "ana.primeira", automatico: true, senhaSalva: true };
  const ESTADO = {
    concluidas: 4321,
    ouroGasto: 8765,
    dinheiro: 97531,
    energiaGasta: 5.5,
    duelosRealizados: 246,
    vitoriasDuelo: 200,
    derrotasDuelo: 46,
    inicioSessao: AGORA - 3600000,
    proximoDuelo: AGORA + 90000,
    registro: ["11:59:00 Missão 55 concluída."],
    avaliacaoDuelo: { nome: "Rival Único", classe: "rogue", pontos: 61, linhas: [], equipamentos: {} },
    configuracao: { limiteEnergia: 12.34, duelos: true, survival: true },
  };
  // How they read in the panel: counters, scores, the run time and countdown, the log, the
  // comparison, the energy use and the summaries ("Teto de 77 derrotas", "até 12,34 de energia").
  const MARCAS = ["4.321", "8.765", "97.531", "5,50", "246", "200V", "há 1h00", "próxima busca", "Missão 55", "Rival Único", "77", "12,34"];

  const campos = (p) => [...p.janela.document.querySelectorAll(".cartao.modo input, .cartao.modo select, #usuario, #senha, #login-auto")];
  const preenchidos = (p) => campos(p).filter((c) => (c.type === "checkbox" ? c.checked : c.value !== "")).map((c) => c.id || c.dataset.comida);
  const marcasVistas = (p) => MARCAS.filter((marca) => p.texto("painel").includes(marca));

  // The first tab loaded with everything above; the second one answered as `segunda` says.
  async function duasAbas(t, segunda) {
    const p = await painelCarregado({
      preferencias: PRIMEIRA,
      estado: ESTADO,
      agora: AGORA,
      respostas: {
        preferencias: (r) => (r.abaId === ABA ? { abaId: ABA, opcoes: PRIMEIRA, conta: CONTA } : segunda.preferencias),
        estado: (r) => (r.abaId === ABA ? estadoOcioso(ESTADO) : segunda.estado),
      },
    });
    t.after(p.fechar);
    p.receber("preferencias", { abaId: ABA, opcoes: PRIMEIRA, conta: CONTA });
    p.relogio(AGORA);
    assert.deepEqual(marcasVistas(p), MARCAS);
    return p;
  }

  test("shows none of the tab shown before it: blank locked fields, no summaries, account or counters", async (t) => {
    const p = await duasAbas(t, { preferencias: recusa(ILEGIVEL), estado: recusa(ILEGIVEL) });
    p.receber("abas", DUAS);
    await assentar();
    p.relogio(AGORA + 1000);
    assert.deepEqual(preenchidos(p), []);
    assert.deepEqual(campos(p).filter((c) => !c.disabled).map((c) => c.id), []);
    assert.deepEqual([...p.janela.document.querySelectorAll(".resumo-modo")].map((r) => r.textContent), ["", "", "", "", ""]);
    assert.deepEqual([p.el("senha").placeholder, p.texto("conta-estado")], ["", ""]);
    assert.deepEqual([p.texto("concluidas"), p.texto("energia-gasta"), p.texto("chip-estado")], ["—", "—", "PARADO"]);
    assert.deepEqual(marcasVistas(p), []);
    assert.equal(p.texto("estado"), ILEGIVEL);
    assert.equal(p.el("nome-aba").value, "Conta 2");
    assert.equal(p.el("painel").dataset.pronto, "false");

    // Back on the first tab, all of it shows again.
    p.receber("abas", { ...DUAS, ativa: ABA });
    await assentar();
    p.relogio(AGORA + 2000);
    assert.deepEqual(opcoesDaPagina(p), (({ statusAtributo: _s, ...o }) => o)(PRIMEIRA));
    assert.equal(p.el("usuario").value, "ana.primeira");
    assert.deepEqual(marcasVistas(p), MARCAS);
  });

  // At start-up the page may ask before the host has opened the tab: the refusals can land after
  // the records that the opening pushed.
  test("a refusal that lands after the tab's own records changes nothing", async (t) => {
    const preferencias = adiado();
    const estado = adiado();
    const p = await duasAbas(t, { preferencias: preferencias.promessa, estado: estado.promessa });
    p.receber("abas", DUAS);
    p.receber("preferencias", { abaId: "b", opcoes: PRIMEIRA, conta: CONTA });
    p.receber("estado", estadoOcioso({ ...ESTADO, abaId: "b" }));
    preferencias.recusar("Selecione uma conta.");
    estado.recusar("Selecione uma conta.");
    await assentar();
    p.relogio(AGORA + 1000);
    assert.equal(p.el("usuario").value, "ana.primeira");
    assert.deepEqual(marcasVistas(p), MARCAS);
    assert.ok(!p.el("limite-energia").disabled);
  });
});
