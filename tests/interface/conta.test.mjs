// The account card and the tools box of the panel page (painel.js on index.html): the account
// fields loaded from the tab's record, the automatic-login switch, the three account buttons, the
// game zoom, the version line, the update check and the update card.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { ABA, OPCOES_PADRAO, TABS, abrirPainel, adiado, assentar, estadoOcioso, painelCarregado, recusa } from "./pagina.mjs";

const CONTA = { usuario: "ana", automatico: false, senhaSalva: true };
const BOTOES = ["salvar-conta", "entrar", "esquecer-conta"];
const travados = (p) => BOTOES.map((id) => p.el(id).disabled);

describe("the account", () => {
  test("a record fills the fields, the placeholder, the note, and opens the card only without an account", async (t) => {
    const casos = [
      [null, ["", true, "Type to save", "No account set up in this tab.", true]],
      [CONTA, ["ana", false, "Password saved; leave empty to keep it", "Account saved. Password encrypted with the personal key kept on this computer.", false]],
      [{ ...CONTA, automatico: true, senhaSalva: false }, ["ana", true, "Type to save", "Account saved. Password encrypted with the personal key kept on this computer.", false]],
    ];
    for (const [conta, esperado] of casos) {
      const p = await painelCarregado({ idioma: "en" });
      t.after(p.fechar);
      p.el("senha").value = "segredo";
      p.receber("preferencias", { abaId: ABA, opcoes: OPCOES_PADRAO, conta });
      const lido = [
        p.el("usuario").value,
        p.el("login-auto").checked,
        p.el("senha").placeholder,
        p.texto("conta-estado"),
        p.el("conta").open,
      ];
      assert.deepEqual(lido, esperado, JSON.stringify(conta));
      assert.equal(p.el("senha").value, "");
    }
  });

  test("the switch: nothing without a saved account; with one, configurar-login for the tab of that moment", async (t) => {
    const p = await painelCarregado({ respostas: { "configurar-login": recusa("Salve a conta primeiro.") }, idioma: "es" });
    t.after(p.fechar);
    p.marcar("login-auto", false);
    await assentar();
    assert.deepEqual(p.enviados("configurar-login"), []);

    p.receber("preferencias", { abaId: ABA, opcoes: OPCOES_PADRAO, conta: { ...CONTA, automatico: true } });
    p.marcar("login-auto", false);
    await assentar();
    assert.deepEqual(p.enviados("configurar-login").map((r) => [r.abaId, r.dados]), [[ABA, { automatico: false }]]);
    assert.equal(p.texto("conta-estado"), "Guarda la cuenta primero.");
  });

  test("a button locks all three and sends the fields as typed; success empties the password", async (t) => {
    const resposta = adiado();
    const p = await painelCarregado({ respostas: { "salvar-conta": () => resposta.promessa } });
    t.after(p.fechar);
    p.el("usuario").value = "  ana ";
    p.el("senha").value = " s3nh@ ";
    p.marcar("login-auto", false);
    p.clicar("salvar-conta");
    assert.deepEqual(travados(p), [true, true, true]);
    assert.deepEqual(p.enviados("salvar-conta").map((r) => [r.abaId, r.dados]), [
      [ABA, { usuario: "  ana ", senha: " s3nh@ ", automatico: false }],
    ]);
    resposta.responder({ abaId: ABA, opcoes: OPCOES_PADRAO, conta: CONTA });
    await assentar();
    assert.equal(p.el("senha").value, "");
    assert.deepEqual(travados(p), [false, false, false]);
  });

  test("a failure shows translated and keeps the password; buttons stay locked while the tab runs", async (t) => {
    const casos = [
      ["entrar", "Informe usuário e senha válidos.", "Enter a valid username and password."],
      ["esquecer-conta", "Salve a conta primeiro.", "Save the account first."],
    ];
    for (const [botao, mensagem, traduzida] of casos) {
      const resposta = adiado();
      const p = await painelCarregado({ idioma: "en", respostas: { [botao]: () => resposta.promessa } });
      t.after(p.fechar);
      p.el("senha").value = "x";
      p.clicar(botao);
      // The run started meanwhile (from the mini window, say).
      p.receber("estado", estadoOcioso({ executando: true, ativo: true }));
      resposta.recusar(mensagem);
      await assentar();
      assert.equal(p.texto("conta-estado"), traduzida, botao);
      assert.equal(p.el("senha").value, "x", botao);
      assert.deepEqual(travados(p), [true, true, true], botao);
    }
  });

  test("an outcome for a tab no longer active touches nothing", async (t) => {
    const desfechos = [(r) => r.responder(true), (r) => r.recusar("Informe usuário e senha válidos.")];
    for (const desfecho of desfechos) {
      const resposta = adiado();
      const p = await painelCarregado({ respostas: { entrar: () => resposta.promessa } });
      t.after(p.fechar);
      p.el("senha").value = "x";
      p.clicar("entrar");
      p.receber("abas", { ativa: "b", abas: [...TABS.abas, { id: "b", nome: "Conta 2", aberta: true }] });
      p.receber("preferencias", { abaId: "b", opcoes: OPCOES_PADRAO, conta: null });
      p.el("senha").value = "y";
      const nota = p.texto("conta-estado");
      desfecho(resposta);
      await assentar();
      assert.deepEqual([p.texto("conta-estado"), p.el("senha").value], [nota, "y"]);
      // The new tab's state has not arrived: its buttons wait for it.
      assert.deepEqual(travados(p), [true, true, true]);
    }
  });
});

describe("the tools", () => {
  test("the zoom select sends a number and follows the layout record", async (t) => {
    const layout = { solto: false, largura: 380, zoom: 0.8, mini: false, idioma: "pt" };
    const p = await painelCarregado({ respostas: { "zoom-jogo": layout } });
    t.after(p.fechar);
    p.receber("layout", { ...layout, zoom: 0.67 });
    assert.equal(p.el("zoom-jogo").value, "0.67");
    p.escolher("zoom-jogo", "0.8");
    await assentar();
    assert.deepEqual(p.enviados("zoom-jogo").map((r) => r.dados), [{ zoom: 0.8 }]);
    assert.equal(p.el("zoom-jogo").value, "0.8");
  });

  test("a refused zoom goes to the status line", async (t) => {
    const p = await painelCarregado({ idioma: "en", respostas: { "zoom-jogo": recusa("Zoom inválido.") } });
    t.after(p.fechar);
    p.escolher("zoom-jogo", "0.9");
    await assentar();
    assert.equal(p.texto("estado"), "Invalid zoom.");
  });
});

describe("version and update", () => {
  const OFERTA = { versao: "3.1.0", notas: "<b>Novo</b>\nsegunda linha", assinatura: "x" };
  const cartao = (p) => [
    p.el("atualizacao").hidden,
    p.texto("atualizacao-titulo"),
    p.texto("atualizacao-notas"),
    p.el("instalar-atualizacao").disabled,
    p.texto("instalar-atualizacao"),
  ];

  test("renderVersao: none, an offer, an installation under way", async (t) => {
    const casos = [
      [null, "", [true, "", "", false, "Download and install"]],
      [{ versao: "3.0.2", atualizacao: null, instalando: null }, "Version 3.0.2", [true, "", "", false, "Download and install"]],
      [
        { versao: "3.0.2", atualizacao: OFERTA, instalando: null },
        "Version 3.0.2",
        [false, "New version 3.1.0 available", OFERTA.notas, false, "Download and install"],
      ],
      [
        { versao: "3.0.2", atualizacao: { versao: "3.1.0" }, instalando: "Baixando a versão 3.1.0…" },
        "Version 3.0.2",
        [false, "New version 3.1.0 available", "", true, "Downloading version 3.1.0…"],
      ],
    ];
    for (const [info, linha, esperado] of casos) {
      const p = await abrirPainel({ idioma: "en", respostas: { "info-versao": info } });
      t.after(p.fechar);
      assert.equal(p.texto("versao-resumo"), linha, JSON.stringify(info));
      assert.deepEqual(cartao(p), esperado, JSON.stringify(info));
      assert.equal(p.el("atualizacao-notas").children.length, 0);
    }
  });

  test("a check locks its button while it runs; finding nothing says so on the version line", async (t) => {
    const resposta = adiado();
    const p = await abrirPainel({ respostas: { "procurar-atualizacao": () => resposta.promessa } });
    t.after(p.fechar);
    p.clicar("procurar-atualizacao");
    assert.deepEqual([p.el("procurar-atualizacao").disabled, p.texto("procurar-atualizacao")], [true, "Procurando…"]);
    resposta.responder({ versao: "3.0.2", atualizacao: null, instalando: null });
    await assentar();
    assert.equal(p.texto("versao-resumo"), "Versão 3.0.2 · você está na versão mais recente");
    assert.ok(p.el("atualizacao").hidden);
    assert.deepEqual([p.el("procurar-atualizacao").disabled, p.texto("procurar-atualizacao")], [false, "Procurar atualização"]);
  });

  test("a check that failed says so and why, pushed or replied, and never reads as the latest version", async (t) => {
    const p = await abrirPainel({
      idioma: "fr",
      respostas: {
        "info-versao": { versao: "3.0.2", atualizacao: OFERTA, instalando: null, erroProcura: null },
        "procurar-atualizacao": { versao: "3.0.2", atualizacao: null, instalando: null, erroProcura: "Couldn't resolve host name" },
      },
    });
    t.after(p.fechar);
    // The periodic check's failure, pushed: the offer stays and the line tells the cause.
    p.receber("info-versao", { versao: "3.0.2", atualizacao: OFERTA, instalando: null, erroProcura: "o servidor respondeu 500" });
    assert.equal(p.texto("versao-resumo"), "Version 3.0.2 · impossible de rechercher une mise à jour : le serveur a répondu 500");
    assert.ok(!p.el("atualizacao").hidden);
    // The button's check fails too: no "latest version".
    p.clicar("procurar-atualizacao");
    await assentar();
    assert.equal(
      p.texto("versao-resumo"),
      "Version 3.0.2 · impossible de rechercher une mise à jour : Couldn't resolve host name",
    );
    // An answered check clears it.
    p.receber("info-versao", { versao: "3.0.2", atualizacao: null, instalando: null, erroProcura: null });
    assert.equal(p.texto("versao-resumo"), "Version 3.0.2");
  });

  test("a check that finds an offer shows the card; a failed one goes to the status line", async (t) => {
    let vez = 0;
    const p = await abrirPainel({
      idioma: "en",
      respostas: {
        "procurar-atualizacao": () => (vez++ ? recusa("o servidor respondeu 500") : { versao: "3.0.2", atualizacao: OFERTA, instalando: null }),
      },
    });
    t.after(p.fechar);
    p.clicar("procurar-atualizacao");
    await assentar();
    assert.equal(p.texto("versao-resumo"), "Version 3.0.2");
    assert.deepEqual(cartao(p).slice(0, 2), [false, "New version 3.1.0 available"]);
    p.clicar("procurar-atualizacao");
    await assentar();
    assert.equal(p.texto("estado"), "the server answered 500");
    assert.deepEqual([p.el("procurar-atualizacao").disabled, p.texto("procurar-atualizacao")], [false, "Check for updates"]);
  });

  test("a refused installation writes its message into the notes and offers to try again", async (t) => {
    const mensagem = "A atualização baixada não tem a assinatura oficial. Nada foi instalado.";
    const p = await abrirPainel({
      idioma: "fr",
      respostas: {
        "info-versao": { versao: "3.0.2", atualizacao: OFERTA, instalando: null },
        "instalar-atualizacao": recusa(mensagem),
      },
    });
    t.after(p.fechar);
    p.clicar("instalar-atualizacao");
    assert.ok(p.el("instalar-atualizacao").disabled);
    await assentar();
    assert.deepEqual(cartao(p).slice(2), [
      "La mise à jour téléchargée n’a pas la signature officielle. Rien n’a été installé.",
      false,
      "Réessayer",
    ]);

    // Progress pushed by the host redraws the card.
    p.receber("info-versao", { versao: "3.0.2", atualizacao: OFERTA, instalando: "Versão 3.1.0 instalada. Reabrindo…" });
    assert.deepEqual(cartao(p).slice(3), [true, "Version 3.1.0 installée. Réouverture…"]);
  });
});
