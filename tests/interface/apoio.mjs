// Runs the panel's classic scripts in a fresh context, in page order, over a small stand-in for
// the browser: as much of the DOM, storage, address, history and animation frames as the
// scripts use, recording what they ask of the host.
import { readFileSync } from "node:fs";
import vm from "node:vm";

const pasta = new URL("../../interface/", import.meta.url);

class Recusa {
  constructor(mensagem) {
    this.mensagem = mensagem;
  }
}
// A host refusal, for `respostas`.
export const recusa = (mensagem) => new Recusa(mensagem);

class Texto {
  nodeType = 3;
  parentNode = null;
  constructor(valor) {
    this.nodeValue = valor;
  }
  get textContent() {
    return this.nodeValue;
  }
}

class Elemento {
  nodeType = 1;
  parentNode = null;
  childNodes = [];
  atributos = new Map();
  ouvintes = new Map();
  classes = new Set();
  propriedades = new Map();
  dataset = {};
  hidden = false;
  disabled = false;
  value = "";

  constructor(nome) {
    this.localName = nome;
    const classes = this.classes;
    this.classList = {
      add: (c) => classes.add(c),
      remove: (c) => classes.delete(c),
      contains: (c) => classes.has(c),
      toggle: (c, sim) => ((sim ?? !classes.has(c)) ? classes.add(c) : classes.delete(c), classes.has(c)),
    };
    this.style = {
      setProperty: (n, v) => this.propriedades.set(n, v),
      getPropertyValue: (n) => this.propriedades.get(n) ?? "",
    };
  }

  get className() {
    return [...this.classes].join(" ");
  }
  set className(v) {
    this.classes.clear();
    for (const c of String(v).split(/\s+/)) if (c) this.classes.add(c);
  }
  getAttribute(n) {
    return this.atributos.has(n) ? this.atributos.get(n) : null;
  }
  setAttribute(n, v) {
    this.atributos.set(n, String(v));
  }
  get title() {
    return this.getAttribute("title") ?? "";
  }
  set title(v) {
    this.setAttribute("title", v);
  }

  append(...nos) {
    for (const n of nos) {
      const no = typeof n === "string" ? new Texto(n) : n;
      no.parentNode = this;
      this.childNodes.push(no);
    }
  }
  replaceChildren(...nos) {
    this.childNodes = [];
    this.append(...nos);
  }
  remove() {
    const irmaos = this.parentNode?.childNodes;
    if (irmaos) irmaos.splice(irmaos.indexOf(this), 1);
    this.parentNode = null;
  }
  get children() {
    return this.childNodes.filter((n) => n.nodeType === 1);
  }
  get lastElementChild() {
    return this.children.at(-1) ?? null;
  }
  get textContent() {
    return this.childNodes.map((n) => n.textContent).join("");
  }
  set textContent(v) {
    this.replaceChildren(new Texto(String(v)));
  }

  *descendentes() {
    for (const filho of this.children) {
      yield filho;
      yield* filho.descendentes();
    }
  }
  // Only the selectors the scripts use: a list of [attribute] tests, or one .class.
  querySelectorAll(seletor) {
    const atributos = [...seletor.matchAll(/\[([\w-]+)\]/g)].map((m) => m[1]);
    const classe = /^\.([\w-]+)$/.exec(seletor)?.[1];
    return [...this.descendentes()].filter((e) =>
      classe ? e.classes.has(classe) : atributos.some((a) => e.atributos.has(a)),
    );
  }
  querySelector(seletor) {
    return this.querySelectorAll(seletor)[0] ?? null;
  }

  addEventListener(tipo, f) {
    if (!this.ouvintes.has(tipo)) this.ouvintes.set(tipo, []);
    this.ouvintes.get(tipo).push(f);
  }
  // Delivers an event to the element's own listeners; the event, to read defaultPrevented.
  disparar(tipo, campos = {}) {
    const evento = {
      type: tipo,
      defaultPrevented: false,
      preventDefault() {
        this.defaultPrevented = true;
      },
      ...campos,
    };
    for (const f of this.ouvintes.get(tipo) ?? []) f(evento);
    return evento;
  }
  click() {
    return this.disparar("click");
  }
  // Like the browser with a pointer that is not active (a synthetic one).
  setPointerCapture() {
    throw new Error("NotFoundError");
  }
}

export function criarElemento(nome, atributos = {}, ...filhos) {
  const e = new Elemento(nome);
  for (const [n, v] of Object.entries(atributos)) e.setAttribute(n, v);
  e.append(...filhos);
  return e;
}

// A context with the scripts of `arquivos` (names in interface/) run in order, after `antes`
// (script text, such as a test's own TEXTOS).
//   hash: the address fragment; injetado: window.__idioma; guardado: the stored "idioma";
//   armazenamentoFalha: storage throws; respostas: host replies by sub-command name (a function
//   of the request, or a value; a `recusa` rejects); largura: innerWidth.
export function carregar(arquivos, opcoes = {}) {
  const { hash = "", injetado, guardado = null, armazenamentoFalha = false, respostas = {}, antes = "" } = opcoes;
  const armazenado = new Map(guardado === null ? [] : [["idioma", guardado]]);
  const armazenamento = {
    getItem(k) {
      if (armazenamentoFalha) throw new Error("SecurityError");
      return armazenado.has(k) ? armazenado.get(k) : null;
    },
    setItem(k, v) {
      if (armazenamentoFalha) throw new Error("QuotaExceededError");
      armazenado.set(k, String(v));
    },
  };

  const porId = new Map();
  const raiz = new Elemento("html");
  const corpo = new Elemento("body");
  raiz.append(corpo);
  const documento = {
    documentElement: raiz,
    body: corpo,
    createElement: (nome) => new Elemento(nome),
    getElementById(id) {
      if (!porId.has(id)) porId.set(id, new Elemento("div"));
      return porId.get(id);
    },
  };

  class Option extends Elemento {
    constructor(texto = "", valor = "") {
      super("option");
      this.textContent = texto;
      this.value = valor;
    }
    get text() {
      return this.textContent;
    }
  }

  const pedidos = [];
  const recargas = [];
  const enderecos = [];
  const quadros = new Map();
  let proximoQuadro = 1;
  const endereco = { hash, reload: () => recargas.push(endereco.hash) };

  const contexto = vm.createContext({
    console,
    document: documento,
    location: endereco,
    history: {
      state: null,
      replaceState(_estado, _titulo, url) {
        enderecos.push(url);
        endereco.hash = url;
      },
    },
    localStorage: armazenamento,
    innerWidth: opcoes.largura ?? 1460,
    Option,
    getComputedStyle: (e) => ({
      // The style sheet's value until the page sets its own.
      getPropertyValue: (n) => e.style.getPropertyValue(n) || (e === raiz && n === "--painel" ? " 380px" : ""),
    }),
    requestAnimationFrame(f) {
      quadros.set(proximoQuadro, f);
      return proximoQuadro++;
    },
    cancelAnimationFrame: (id) => quadros.delete(id),
    __idioma: injetado,
    // The host's own function in the page's top frame (it adds the run's token and posts).
    __comandar(pedido) {
      pedidos.push(JSON.parse(JSON.stringify(pedido)));
      const r = respostas[pedido.nome];
      const valor = typeof r === "function" ? r(pedido) : r ?? null;
      // WebKit rejects with an Error of the page's own realm.
      if (valor instanceof Recusa) return Promise.reject(new ErroDaPagina(valor.mensagem));
      return Promise.resolve(valor);
    },
  });
  contexto.window = contexto;
  const ErroDaPagina = vm.runInContext("Error", contexto);

  if (antes) vm.runInContext(antes, contexto, { filename: "antes.js" });
  for (const arquivo of arquivos) {
    vm.runInContext(readFileSync(new URL(arquivo, pasta), "utf8"), contexto, { filename: arquivo });
  }

  return {
    contexto,
    documento,
    armazenado,
    pedidos,
    recargas,
    enderecos,
    // Evaluates an expression of the page's scope.
    avaliar: (expressao) => vm.runInContext(expressao, contexto),
    elemento: (id) => documento.getElementById(id),
    // Runs the animation frames asked for so far.
    quadro() {
      const pendentes = [...quadros.values()];
      quadros.clear();
      for (const f of pendentes) f();
    },
    quadrosPendentes: () => quadros.size,
  };
}

// Lets the promise callbacks queued so far run.
export const assentar = () => new Promise((resolver) => setImmediate(resolver));

// A TEXTOS table as the script text that defines it.
export const tabela = (linhas) => `const TEXTOS = ${JSON.stringify(linhas)};`;
