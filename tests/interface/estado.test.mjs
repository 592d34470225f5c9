// The run state of the panel page (painel.js on index.html): the status card and its chip, the
// counters, the energy bar, the clock with the run time and the two countdowns, the Survival
// notices, the last duel comparison, the log, the cache of every tab's record and the run
// buttons.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { ABA, OPCOES_PADRAO, TABS, abrirPainel, adiado, assentar, estadoOcioso, painelCarregado, recusa } from "./pagina.mjs";

const AGORA = Date.UTC(2026, 0, 5, 12);
const em = (segundos) => AGORA + segundos * 1000;

describe("time texts", () => {
  test("contagem and duracao", async (t) => {
    const p = await abrirPainel({ agora: AGORA });
    t.after(p.fechar);
    const contagens = [
      [65, "em 1:05"],
      [3900, "em 1h05"],
      [247, "em 4:07"],
      [59.6, "em 1:00"],
      [36000, "em 10h00"],
      [0, "em 0:00"],
      [-30, "em 0:00"],
    ];
    for (const [segundos, texto] of contagens) assert.equal(p.avaliar(`contagem(${em(segundos)})`), texto, String(segundos));
    const duracoes = [
      [59_000, "0 min"],
      [60_000, "1 min"],
      [3_599_999, "59 min"],
      [3_900_000, "1h05"],
      [-5_000, "0 min"],
    ];
    for (const [ms, texto] of duracoes) assert.equal(p.avaliar(`duracao(${ms})`), texto, String(ms));
  });

  test("the duel detail: free countdown first, then the next search, then off, free now or available", async (t) => {
    const casos = [
      // [duelos on, proximoDuelo, dueloGratisEm] -> [text, highlighted]
      [[false, 0, em(65)], ["de graça em 1:05", true]],
      [[true, em(3900), em(65)], ["de graça em 1:05", true]],
      [[true, em(3900), 0], ["próxima busca em 1h05", false]],
      [[true, em(-10), em(-5)], ["de graça agora", false]],
      [[false, em(3900), em(-5)], ["desligado", false]],
      [[true, 0, 0], ["disponível", false]],
      [[false, 0, 0], ["desligado", false]],
    ];
    for (const [[duelos, proximoDuelo, dueloGratisEm], [texto, destaque]] of casos) {
      const p = await painelCarregado({
        agora: AGORA,
        estado: { configuracao: { limiteEnergia: 100, duelos, survival: false }, proximoDuelo, dueloGratisEm },
      });
      t.after(p.fechar);
      const nome = JSON.stringify({ duelos, proximoDuelo, dueloGratisEm });
      assert.equal(p.texto("proximo-duelo"), texto, nome);
      assert.equal(p.el("proximo-duelo").classList.contains("destaque"), destaque, nome);
    }
  });

  test("the clock counts down and turns the free duel to now at its deadline", async (t) => {
    const p = await painelCarregado({
      agora: AGORA,
      estado: { configuracao: { duelos: true, survival: true }, dueloGratisEm: em(65), proximoSurvival: em(3900) },
    });
    t.after(p.fechar);
    assert.deepEqual([p.texto("proximo-duelo"), p.texto("proximo-survival")], ["de graça em 1:05", "próximo em 1h05"]);
    p.relogio(em(5));
    assert.deepEqual([p.texto("proximo-duelo"), p.texto("proximo-survival")], ["de graça em 1:00", "próximo em 1h04"]);
    p.relogio(em(65));
    assert.equal(p.texto("proximo-duelo"), "de graça agora");
    assert.ok(!p.el("proximo-duelo").classList.contains("destaque"));
    p.relogio(em(3900));
    assert.equal(p.texto("proximo-survival"), "disponível");
  });

  test('the run time: "há" while running, "durou" once ended, nothing without a start', async (t) => {
    const casos = [
      [{ inicioSessao: em(-59), fimSessao: 0 }, "há 0 min"],
      [{ inicioSessao: em(-3900), fimSessao: 0 }, "há 1h05"],
      [{ inicioSessao: em(-7200), fimSessao: em(-3300) }, "durou 1h05"],
      [{ inicioSessao: 0, fimSessao: 0 }, ""],
      [{}, ""],
    ];
    for (const [sessao, texto] of casos) {
      const p = await painelCarregado({ agora: AGORA, estado: sessao });
      t.after(p.fechar);
      assert.equal(p.texto("tempo-sessao"), texto, JSON.stringify(sessao));
      const hora = new Date(sessao.inicioSessao).toLocaleTimeString("pt-BR", { hour: "2-digit", minute: "2-digit" });
      assert.equal(p.el("tempo-sessao").title, sessao.inicioSessao ? `Sessão iniciada às ${hora}` : "");
    }
  });
});

test("Survival notices in their precedence, with the detail's title", async (t) => {
  const TETO_VOLTA = "Teto de falhas atingido: tenta de novo quando o Survival resetar.";
  const TETO_PARADO = "Teto de falhas atingido. Zere as falhas ou aumente o limite para retomar.";
  const casos = [
    [{ survivalPendente: true, survivalAguardaEnergia: true, survivalTetoAtingido: true }, "aguardando confirmação", "Tentativa aguardando confirmação. Confira a luta antes de repetir."],
    [{ survivalAguardaEnergia: true, survivalTetoAtingido: true }, "aguardando 20 de energia", TETO_PARADO],
    [{ survivalTetoAtingido: true, survivalRetomarEm: 0 }, "teto de falhas atingido", TETO_PARADO],
    [{ survivalTetoAtingido: true, survivalRetomarEm: em(3600), proximoSurvival: em(3600) }, "próximo em 1h00", TETO_VOLTA],
    [{ survivalAguardaEnergia: true, survivalRetomarEm: em(10) }, "aguardando 20 de energia", TETO_VOLTA],
    [{ proximoSurvival: em(-1) }, "disponível", ""],
    [{ survival: false }, "desligado", ""],
  ];
  for (const [campos, texto, titulo] of casos) {
    const { survival = true, ...estado } = campos;
    const p = await painelCarregado({ agora: AGORA, estado: { ...estado, configuracao: { survival } } });
    t.after(p.fechar);
    assert.deepEqual([p.texto("proximo-survival"), p.el("proximo-survival").title], [texto, titulo], JSON.stringify(campos));
  }
});

test("the energy bar: per cent of the limit, full and amber at the limit, empty without one", async (t) => {
  const casos = [
    // [energiaGasta, limiteEnergia] -> [spent, limit, width, cheia]
    [[25, 100], ["25,00", "100", "25%", false]],
    [[50, 40], ["50,00", "40", "100%", true]],
    [[40, 40], ["40,00", "40", "100%", true]],
    [[12.5, 0], ["12,50", "sem limite", "0%", false]],
    [[0, 1500.5], ["0,00", "1.500,5", "0%", false]],
    [[undefined, undefined], ["0,00", "sem limite", "0%", false]],
  ];
  for (const [[energiaGasta, limiteEnergia], esperado] of casos) {
    const p = await painelCarregado({ estado: { energiaGasta, configuracao: { limiteEnergia } } });
    t.after(p.fechar);
    const barra = p.el("barra-energia");
    assert.deepEqual(
      [p.texto("energia-gasta"), p.texto("energia-limite"), barra.firstElementChild.style.width, barra.classList.contains("cheia")],
      esperado,
      JSON.stringify({ energiaGasta, limiteEnergia }),
    );
  }
});

describe("drawing a record", () => {
  test("chip, counters, scores and Status counts; missing keys show 0 or —", async (t) => {
    const cheio = {
      executando: true,
      ativo: true,
      concluidas: 1234,
      recompras: 2,
      ouroGasto: 250,
      duelosRealizados: 6,
      vitoriasDuelo: 4,
      derrotasDuelo: 2,
      survivalsRealizados: 3,
      vitoriasSurvival: 3,
      falhasSurvival: 5,
      falhasSurvivalConsecutivas: 1,
      energiaJogo: 24,
      energiaMaxima: 120,
      dinheiro: 1234567.5,
      statusComprados: 4,
      statusPontos: 10,
      statusSessao: 1,
      statusPontosSessao: 0,
      statusPorAtributo: { attack: 3, luck: 1 },
      comidasEquipadas: 2,
    };
    const ids = [
      "chip-estado", "concluidas", "recompras-usadas", "ouro-gasto", "duelos-feitos", "placar-duelos", "survivals-feitos",
      "placar-survival", "falhas-survival", "falhas-survival-consecutivas", "energia-jogo", "energia-maxima",
      "dinheiro-jogo", "status-comprados", "status-sessao", "comprados-attack", "comprados-endurance",
      "comprados-luck", "comidas-equipadas",
    ];
    const casos = [
      ["pt", cheio, ["RODANDO", "1.234", "2", "250", "6", "4V · 2D", "3", "3V · 0D", "5", "1", "24", "/ 120", "1.234.567,5", "4 (+10 no jogo)", "1", "3", "0", "1", "2"]],
      ["en", cheio, ["RUNNING", "1,234", "2", "250", "6", "4W · 2L", "3", "3W · 0L", "5", "1", "24", "/ 120", "1,234,567.5", "4 (+10 in the game)", "1", "3", "0", "1", "2"]],
      ["pt", { carregando: true }, ["CARREGANDO", "0", "0", "0", "0", "", "0", "", "0", "0", "—", "", "—", "0", "0", "0", "0", "0", "0"]],
    ];
    for (const [idioma, estado, esperado] of casos) {
      const p = await painelCarregado({ idioma, estado });
      t.after(p.fechar);
      assert.deepEqual(ids.map(p.texto), esperado, idioma);
    }
    const p = await painelCarregado({ estado: cheio });
    t.after(p.fechar);
    assert.equal(p.el("chip-estado").dataset.estado, "rodando");
    assert.equal(p.el("placar-duelos").title, "4 vitória(s), 2 derrota(s)");
    p.receber("estado", estadoOcioso());
    assert.deepEqual([p.el("chip-estado").dataset.estado, p.texto("chip-estado")], ["parado", "PARADO"]);
  });

  test("host and game texts go in as text: status line, log lines and the comparison", async (t) => {
    const OBSERVACAO =
      "Pontuação heurística de 0 a 100, não probabilidade de vitória. Nível: 20%; atributos: 80%. Equipamentos entram pelos atributos finais; itens sem detalhes não são pontuados separadamente.";
    const p = await painelCarregado({
      idioma: "en",
      estado: {
        mensagem: "Parado: <img src=x>",
        registro: ["11:00:05 Parando…", "11:00:00 Automação retomada. Contadores e limites preservados."],
        avaliacaoDuelo: {
          nome: "<img src=y>",
          classe: "<b>rogue</b>",
          pontos: 62,
          lutasHoje: 0,
          maxLutas: 3,
          linhas: [
            { criterio: "Nível", meu: 40, outro: 41 },
            { criterio: "ataque", meu: 1200.5, outro: null },
          ],
          // A game name that happens to be a Portuguese text stays the game's.
          equipamentos: { meu: ["<i>Soco</i>", "Ouro"], outro: [] },
          observacao: OBSERVACAO,
        },
      },
    });
    t.after(p.fechar);
    const doc = p.janela.document;
    assert.equal(doc.querySelectorAll("img:not([src^='classes/']):not([src='logo.png'])").length, 0);
    assert.equal(p.texto("estado"), p.avaliar('tr("Parado: <img src=x>")'));
    assert.match(p.texto("estado"), /<img src=x>$/);
    assert.notEqual(p.texto("estado"), "Parado: <img src=x>");
    assert.equal(
      p.texto("registro"),
      ["11:00:05 Parando…", "11:00:00 Automação retomada. Contadores e limites preservados."].map((l) => p.avaliar(`tr(${JSON.stringify(l)})`)).join("\n"),
    );
    assert.ok(p.texto("registro").startsWith("11:00:05 Stopping…"));
    assert.equal(p.texto("avaliacao-nome"), "<img src=y> · <b>rogue</b> · Score: 62 · today 0/3");
    const linhas = [...p.el("matriz-duelo").rows].map((r) => [...r.cells].map((c) => c.textContent));
    assert.deepEqual(linhas, [
      ["Level", "40", "41"],
      ["Attack", "1,200.5", "—"],
      ["Equipment", "<i>Soco</i>, Ouro", "No details"],
    ]);
    assert.equal(p.el("matriz-duelo").querySelectorAll("i, b, img").length, 0);
    assert.equal(p.texto("avaliacao-nota"), p.avaliar(`tr(${JSON.stringify(OBSERVACAO)})`));
    assert.notEqual(p.texto("avaliacao-nota"), OBSERVACAO);
  });

  test("a comparison without class or score, and none at all", async (t) => {
    const p = await painelCarregado({
      estado: { avaliacaoDuelo: { nome: "Zé", classe: null, pontos: null, lutasHoje: 1, maxLutas: 3, linhas: [], equipamentos: {} } },
    });
    t.after(p.fechar);
    assert.equal(p.texto("avaliacao-nome"), "Zé · Classe indisponível · Pontuação: dados insuficientes · hoje 1/3");
    assert.equal(p.el("matriz-duelo").rows.length, 1);
    p.receber("estado", estadoOcioso({ avaliacaoDuelo: { nome: "Zé", classe: "bully", pontos: 50, lutasHoje: null } }));
    assert.equal(p.texto("avaliacao-nome"), "Zé · bully · Pontuação: 50");
    p.receber("estado", estadoOcioso({ avaliacaoDuelo: null }));
    assert.deepEqual(
      [p.texto("avaliacao-nome"), p.el("matriz-duelo").rows.length, p.texto("avaliacao-nota")],
      ["Nenhum adversário avaliado nesta abertura.", 0, ""],
    );
  });

  test("every tab's record is cached; only the active one is drawn, the other when it becomes active", async (t) => {
    const outra = { id: "b", nome: "Conta 2", aberta: true, legada: false, executando: true };
    const p = await painelCarregado({ estado: { concluidas: 3 } });
    t.after(p.fechar);
    p.receber("estado", estadoOcioso({ abaId: "b", concluidas: 9, executando: true, mensagem: "Missões: procurando." }));
    assert.deepEqual([p.texto("concluidas"), p.texto("chip-estado")], ["3", "PARADO"]);

    p.receber("abas", { ativa: "b", abas: [...TABS.abas, outra] });
    assert.equal(p.texto("estado"), "Carregando esta conta…");
    p.receber("preferencias", { abaId: "b", opcoes: OPCOES_PADRAO, conta: null });
    assert.deepEqual([p.texto("concluidas"), p.texto("chip-estado"), p.texto("estado")], ["9", "RODANDO", "Missões: procurando."]);
    assert.ok(p.el("limite-energia").disabled);
  });

  test("a record built before the one held for its tab changes nothing, also as the late reply of a tab switch", async (t) => {
    const AGUARDA = { energiaJogo: null, survivalAguardaEnergia: true, mensagem: "Survival: aguardando energia." };
    const CHEIA = { energiaJogo: 100, survivalAguardaEnergia: false, mensagem: "Missões: procurando." };
    const survival = { limiteEnergia: 100, duelos: false, survival: true };
    const mostrado = (p) => [p.texto("energia-jogo"), p.texto("proximo-survival"), p.texto("estado")];
    const resposta = adiado();
    const p = await painelCarregado({
      respostas: {
        estado: (pedido) => (pedido.abaId === "b" ? resposta.promessa : null),
        preferencias: (pedido) => ({ abaId: pedido.abaId, opcoes: OPCOES_PADRAO, conta: null }),
      },
      estado: { ...CHEIA, configuracao: survival, versao: 7 },
    });
    t.after(p.fechar);
    p.receber("estado", estadoOcioso({ ...AGUARDA, configuracao: survival, versao: 5 }));
    assert.deepEqual(mostrado(p), ["100", "disponível", "Missões: procurando."]);
    p.receber("estado", estadoOcioso({ ...AGUARDA, configuracao: survival, versao: 8 }));
    assert.deepEqual(mostrado(p), ["—", "aguardando 20 de energia", "Survival: aguardando energia."]);

    // The switch asks for the new tab's state; the host pushes a newer one before the reply lands.
    p.receber("abas", { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true }] });
    await assentar();
    p.receber("estado", estadoOcioso({ ...CHEIA, abaId: "b", configuracao: survival, versao: 12 }));
    resposta.responder(estadoOcioso({ ...AGUARDA, abaId: "b", configuracao: survival, versao: 11 }));
    await assentar();
    assert.deepEqual(mostrado(p), ["100", "disponível", "Missões: procurando."]);
    assert.equal(p.el("painel").dataset.pronto, "true");
    assert.ok(!p.el("iniciar").disabled);
  });
});

test("while the game page has not loaded, the status line says so instead of the first ready text", async (t) => {
  const INICIAL = "Pronto. Configure a conta e clique em Iniciar.";
  const casos = [
    // [record fields] -> status line
    [{ mensagem: INICIAL, carregando: true }, "The game page has not loaded yet. The buttons that use the page come back once it opens."],
    [{ mensagem: INICIAL, carregando: false }, "Ready. Set up the account and click Start."],
    [{ mensagem: "Parando…", carregando: true }, "Stopping…"],
    [{ mensagem: INICIAL, carregando: true, executando: true }, "Ready. Set up the account and click Start."],
  ];
  for (const [campos, linha] of casos) {
    const p = await painelCarregado({ idioma: "en", estado: campos });
    t.after(p.fechar);
    assert.equal(p.texto("estado"), linha, JSON.stringify(campos));
  }
});

describe("run buttons", () => {
  test("a tab switch locks every run and account button until the new tab's state is drawn", async (t) => {
    const BOTOES = ["iniciar", "parar", "recarregar", "zerar-contadores", "zerar-falhas-survival", "recomecar-fila",
      "salvar-conta", "entrar", "esquecer-conta"];
    const travados = (p) => BOTOES.filter((id) => p.el(id).disabled);
    const ILEGIVEL = 'Não foi possível abrir a conta Conta 2: o arquivo "/d/perfis/b/preferencias.json" está danificado ou ilegível e não foi alterado. Motivo: trailing comma at line 1 column 9';
    const p = await painelCarregado({ idioma: "en", respostas: { preferencias: recusa(ILEGIVEL), estado: recusa(ILEGIVEL) } });
    t.after(p.fechar);
    assert.deepEqual(travados(p), ["parar"]);
    // The new tab cannot be opened: its record is unreadable, and nothing looks usable.
    p.receber("abas", { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true }] });
    await assentar();
    assert.deepEqual(travados(p), BOTOES);
    assert.equal(
      p.texto("estado"),
      'Could not open the account Account 2: the file "/d/perfis/b/preferencias.json" is damaged or unreadable and was not changed. Reason: trailing comma at line 1 column 9',
    );
    // The name field names the tab that Rename would rename.
    assert.equal(p.el("nome-aba").value, "Account 2");
  });

  test("a tab that fails to open makes the page follow the register, which names it active", async (t) => {
    const ILEGIVEL = "Contadores salvos inválidos.";
    const DUAS = { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true }] };
    let falhou = false;
    const depois = (antes, agora) => () => (falhou ? agora : antes);
    const p = await painelCarregado({
      respostas: {
        "selecionar-aba": () => ((falhou = true), recusa(ILEGIVEL)),
        "listar-abas": depois(TABS, DUAS),
        preferencias: depois({ abaId: ABA, opcoes: OPCOES_PADRAO, conta: null }, recusa(ILEGIVEL)),
        estado: depois(estadoOcioso(), recusa(ILEGIVEL)),
      },
    });
    t.after(p.fechar);
    p.avaliar('selecionar("b")');
    await assentar();
    await assentar();
    assert.equal(p.el("abas").querySelector(".ativa .rotulo").textContent, "Conta 2");
    assert.equal(p.texto("estado"), ILEGIVEL);
    assert.ok(p.el("iniciar").disabled);
  });

  test("each sends its sub-command with the current options for the tab active at the click", async (t) => {
    const p = await painelCarregado({ estado: { ativo: true } });
    t.after(p.fechar);
    p.escolher("cidade", "miami");
    for (const id of ["iniciar", "parar", "zerar-falhas-survival", "recomecar-fila"]) p.clicar(id);
    await assentar();
    const enviados = p.pedidos.filter((r) => r.nome !== "salvar-opcoes").slice(-4);
    assert.deepEqual(enviados.map((r) => [r.nome, r.abaId, r.dados.cidade]), [
      ["iniciar", ABA, "miami"],
      ["parar", ABA, "miami"],
      ["zerar-falhas-survival", ABA, "miami"],
      ["recomecar-fila", ABA, "miami"],
    ]);
    assert.equal(Object.keys(enviados[0].dados).length, 31);
  });

  test("a refusal reaches the status line translated, only while its tab is active", async (t) => {
    const RECUSA = "Ative missões, duelos, Survival, Status ou Comida.";
    const p = await painelCarregado({ idioma: "en", respostas: { iniciar: recusa(RECUSA) } });
    t.after(p.fechar);
    p.clicar("iniciar");
    await assentar();
    assert.equal(p.texto("estado"), p.avaliar(`tr(${JSON.stringify(RECUSA)})`));
    assert.notEqual(p.texto("estado"), RECUSA);

    let recusar;
    const tarde = await painelCarregado({ respostas: { iniciar: () => new Promise((_, r) => (recusar = r)) } });
    t.after(tarde.fechar);
    tarde.clicar("iniciar");
    tarde.receber("abas", { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true }] });
    recusar(recusa(RECUSA));
    await assentar();
    assert.equal(tarde.texto("estado"), "Carregando esta conta…");
  });
});
