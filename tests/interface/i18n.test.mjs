// Language choice and translation (i18n.js) over a small table of its own.
import assert from "node:assert/strict";
import { test } from "node:test";

import { carregar, criarElemento, tabela } from "./apoio.mjs";

const TEXTOS = [
  ["Contas", "Accounts", "Cuentas", "Comptes"],
  ["Nova conta", "New account", "Nueva cuenta", "Nouveau compte"],
  ["Fechar mini", "Close mini", "Cerrar mini", "Fermer le mini"],
  ["Idioma", "Language", "Idioma", "Langue"],
  ["Conta {1}", "Account {1}", "Cuenta {1}", "Compte {1}"],
  ["Fechar {1}", "Close {1}", "Cerrar {1}", "Fermer {1}"],
  ["V", "W", "V", "V"],
  ["Parado: {1}", "Stopped: {1}", "Detenido: {1}", "Arrêté : {1}"],
  ["{1} Próxima tentativa às {2}.", "{1} Next try at {2}.", "{1} Próximo intento a las {2}.", "{1} Prochain essai à {2}."],
  ["O jogo não respondeu à leitura", "The game did not answer", "El juego no respondió", "Le jeu n’a pas répondu"],
  ["Status: +1 em {1}, agora {2}.", "Status: now {2} after +1 in {1}.", "Status: +1 en {1}, ahora {2}.", "Status : +1 en {1}, maintenant {2}."],
  ["{1} fechada", "{1} shut", "{1} cerrada", "{1} fermée"],
  ["Janela {1} fechada", "Window {1} closed", "Ventana {1} cerrada", "Fenêtre {1} fermée"],
  ["aberta {1}", "open A {1}", "abierta A {1}", "ouverte A {1}"],
  ["{1} aberta", "{1} open B", "{1} abierta B", "{1} ouverte B"],
  ["Tem (parênteses) e [colchetes]? {1}", "Has (brackets)? {1}", "Tiene (paréntesis)? {1}", "A (parenthèses) ? {1}"],
];

const pagina = (opcoes = {}) => carregar(["i18n.js"], { antes: tabela(TEXTOS), ...opcoes });

test("the language comes from the fragment, then the host's, then storage, else English", () => {
  const casos = [
    { hash: "#idioma=fr", injetado: "es", guardado: "pt", esperado: "fr" },
    { hash: "#idioma=xx", injetado: "es", guardado: "pt", esperado: "es" },
    { hash: "#a=1&idioma=es&idioma=fr", esperado: "es" },
    { hash: "", injetado: "de", guardado: "pt", esperado: "pt" },
    { hash: "", injetado: undefined, guardado: "zz", esperado: "en" },
    { hash: "#idioma=e", injetado: "EN", esperado: "en" },
    { hash: "", injetado: "fr", armazenamentoFalha: true, esperado: "fr" },
    { hash: "", armazenamentoFalha: true, esperado: "en" },
  ];
  const locales = { en: "en-US", pt: "pt-BR", es: "es-ES", fr: "fr-FR" };
  for (const { esperado, ...opcoes } of casos) {
    const p = pagina(opcoes);
    const caso = JSON.stringify(opcoes);
    assert.equal(p.avaliar("idioma"), esperado, caso);
    assert.equal(p.avaliar("loc()"), locales[esperado], caso);
    assert.equal(p.documento.documentElement.lang, locales[esperado], caso);
    if (!opcoes.armazenamentoFalha) assert.equal(p.armazenado.get("idioma"), esperado, caso);
  }
});

test("host messages: exact rows, templates whose parts are messages, five levels deep", () => {
  const p = pagina({ injetado: "en" });
  const traduzir = (m) => p.contexto.traduzir(m, 0);
  const parado = (n, resto) => "Parado: ".repeat(n) + resto;
  const casos = [
    ["O jogo não respondeu à leitura", "The game did not answer"],
    [parado(1, "O jogo não respondeu à leitura"), "Stopped: The game did not answer"],
    // A part with its own template inside, and the last template tried last.
    [
      "Parado: O jogo não respondeu à leitura Próxima tentativa às 10:00:00.",
      "Stopped: The game did not answer Next try at 10:00:00.",
    ],
    // The target may place the parts in another order.
    ["Status: +1 em Luck, agora 12.", "Status: now 12 after +1 in Luck."],
    // Parts taken across line breaks.
    ["Parado: linha um\nlinha dois", "Stopped: linha um\nlinha dois"],
    // Five levels of templates; at the sixth only an exact row.
    [parado(5, "O jogo não respondeu à leitura"), "Stopped: ".repeat(5) + "The game did not answer"],
    [parado(6, "O jogo não respondeu à leitura"), "Stopped: ".repeat(5) + "Parado: O jogo não respondeu à leitura"],
    [parado(5, "Conta 7"), "Stopped: ".repeat(5) + "Conta 7"],
    [parado(4, "Conta 7"), "Stopped: ".repeat(4) + "Account 7"],
    // More fixed text wins; equal fixed text keeps the table's order.
    ["Janela mini fechada", "Window mini closed"],
    ["aberta aberta", "open A aberta"],
    // Characters of patterns are plain text.
    ["Tem (parênteses) e [colchetes]? sim", "Has (brackets)? sim"],
    ["Tem (parênteses) e [colchetes]. sim", "Tem (parênteses) e [colchetes]. sim"],
    // Short texts: an exact row still counts, nothing else is tried.
    ["V", "W"],
    ["x", "x"],
    ["Sem linha nenhuma", "Sem linha nenhuma"],
    ["Parado:", "Parado:"],
  ];
  for (const [msg, esperado] of casos) assert.equal(traduzir(msg), esperado, msg);
});

test("tr: log lines keep their time, Portuguese and empty messages pass untouched", () => {
  const en = pagina({ injetado: "en" });
  const casos = [
    ["12:04:09 Parado: O jogo não respondeu à leitura", "12:04:09 Stopped: The game did not answer"],
    ["9:05 O jogo não respondeu à leitura", "9:05 The game did not answer"],
    ["123:04 Conta 2", "123:04 Conta 2"],
    ["12:04:09 Conta 2", "12:04:09 Account 2"],
    ["Conta 2", "Account 2"],
    [null, null],
    [undefined, undefined],
    ["", ""],
    [42, "42"],
  ];
  for (const [msg, esperado] of casos) assert.equal(en.contexto.tr(msg), esperado, String(msg));

  const pt = pagina({ injetado: "pt" });
  for (const msg of ["12:04:09 Parado: O jogo não respondeu à leitura", "Conta 2", "V"]) {
    assert.equal(pt.contexto.tr(msg), msg);
  }
  assert.equal(pt.contexto.t("Fechar {1}", "Conta 1"), "Fechar Conta 1");
  assert.equal(pt.contexto.nomeAba("Conta 2"), "Conta 2");
});

test("tr keeps at most 4,001 messages: the 4,002nd empties the cache", () => {
  const p = pagina({ injetado: "fr" });
  for (let i = 1; i <= 4001; i++) p.contexto.tr(`mensagem ${i}`);
  assert.equal(p.avaliar("memoria.size"), 4001);
  assert.equal(p.contexto.tr("Conta 3"), "Compte 3");
  assert.equal(p.avaliar("JSON.stringify([...memoria])"), '[["Conta 3","Compte 3"]]');
  assert.equal(p.contexto.tr("mensagem 1"), "mensagem 1");
  assert.equal(p.avaliar("memoria.size"), 2);
});

test("t fills its values; nomeAba translates only the host's default names", () => {
  const en = pagina({ injetado: "en" });
  assert.equal(en.contexto.t("Fechar {1}", "Conta 1"), "Close Conta 1");
  assert.equal(en.contexto.t("Sem linha {1} e {2}", 5), "Sem linha 5 e ");
  assert.equal(en.contexto.preencher("{2}-{1}-{3}", ["a", "b", null]), "b-a-");
  const casos = [
    ["Conta 2", "Account 2"],
    ["Conta 10", "Account 10"],
    ["Conta principal", "Conta principal"],
    ["Conta 2b", "Conta 2b"],
    [" Conta 2", " Conta 2"],
    ["conta 2", "conta 2"],
    ["<b>Conta</b>", "<b>Conta</b>"],
  ];
  for (const [nome, esperado] of casos) assert.equal(en.contexto.nomeAba(nome), esperado, nome);
  assert.equal(pagina({ injetado: "es" }).contexto.nomeAba("Conta 2"), "Cuenta 2");
});

test("static texts: exact rows by collapsed text, white space kept, code and attributes", () => {
  const arvore = () =>
    criarElemento(
      "div",
      {},
      "  Nova conta \n ",
      criarElemento("b", {}, "Contas"),
      criarElemento("pre", {}, "Contas"),
      criarElemento("script", {}, "Contas"),
      criarElemento("span", { title: "Idioma", "aria-label": " Contas ", placeholder: "sem linha" }, "Conta 3"),
      "Fechar\n    mini",
    );
  const en = pagina({ injetado: "en" });
  const raiz = arvore();
  en.contexto.aplicarIdioma(raiz);
  const [texto, b, pre, script, span, ultimo] = raiz.childNodes;
  assert.equal(texto.nodeValue, "  New account \n ");
  assert.equal(b.textContent, "Accounts");
  assert.equal(pre.textContent, "Contas");
  assert.equal(script.textContent, "Contas");
  assert.equal(span.textContent, "Conta 3"); // templates never apply to static texts
  assert.deepEqual(
    ["title", "aria-label", "placeholder"].map((a) => span.getAttribute(a)),
    ["Language", "Accounts", "sem linha"],
  );
  assert.equal(ultimo.nodeValue, "Close mini");

  const pt = pagina({ injetado: "pt" });
  const intacta = arvore();
  pt.contexto.aplicarIdioma(intacta);
  assert.equal(intacta.textContent, arvore().textContent);
  assert.equal(intacta.childNodes[4].getAttribute("title"), "Idioma");
});

test("following another window's language stores it and reloads with the fragment", () => {
  const p = pagina({ injetado: "en" });
  for (const igualOuInvalido of ["en", "xx", "", undefined, null, "FR"]) p.contexto.seguirIdioma(igualOuInvalido);
  assert.deepEqual(p.recargas, []);
  assert.deepEqual(p.enderecos, []);

  p.contexto.seguirIdioma("fr");
  assert.deepEqual(p.enderecos, ["#idioma=fr"]);
  assert.deepEqual(p.recargas, ["#idioma=fr"]);
  assert.equal(p.armazenado.get("idioma"), "fr");

  // The next load takes the fragment, whatever the host injected at the window's creation.
  assert.equal(pagina({ hash: "#idioma=fr", injetado: "en" }).avaliar("idioma"), "fr");
  // Without storage the reload still happens.
  const semArmazenamento = pagina({ injetado: "en", armazenamentoFalha: true });
  semArmazenamento.contexto.seguirIdioma("pt");
  assert.deepEqual(semArmazenamento.recargas, ["#idioma=pt"]);
});

test("the language select lists the four languages, shows the page's, reports changes", () => {
  const p = pagina({ injetado: "es" });
  const sel = criarElemento("select");
  const escolhidos = [];
  p.contexto.seletorIdioma(sel, (c) => escolhidos.push(c));
  assert.deepEqual(
    sel.children.map((o) => [o.value, o.text]),
    [
      ["en", "English"],
      ["pt", "Português"],
      ["es", "Español"],
      ["fr", "Français"],
    ],
  );
  assert.equal(sel.value, "es");
  sel.value = "fr";
  sel.disparar("change");
  assert.deepEqual(escolhidos, ["fr"]);
});
