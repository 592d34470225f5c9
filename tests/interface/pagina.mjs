// The panel pages as the program serves them: interface/index.html or mini.html in a browser DOM
// (jsdom), their four scripts run in page order, a clock and timers that move only when the test
// says, and a fake host behind WebKit's script message handler that records every request and
// answers from a table the test gives, at once or when the test says.
import { readFileSync } from "node:fs";
import vm from "node:vm";

import { JSDOM, VirtualConsole } from "jsdom";

const pasta = new URL("../../interface/", import.meta.url);
const ler = (nome) => readFileSync(new URL(nome, pasta), "utf8");
const compilados = new Map();
function script(nome) {
  if (!compilados.has(nome)) compilados.set(nome, new vm.Script(ler(nome), { filename: nome }));
  return compilados.get(nome);
}
const PAGINAS = {
  "index.html": ["textos.js", "i18n.js", "ponte.js", "painel.js"],
  "mini.html": ["textos.js", "i18n.js", "ponte.js", "mini.js"],
};

class Recusa {
  constructor(mensagem) {
    this.mensagem = mensagem;
  }
}
// A host refusal, as a reply in `respostas`.
export const recusa = (mensagem) => new Recusa(mensagem);

// A reply the test settles later: `responder(valor)` or `recusar(mensagem)`.
export function adiado() {
  let responder;
  let recusar;
  const promessa = new Promise((ok, falha) => {
    responder = ok;
    recusar = (mensagem) => falha(new Recusa(mensagem));
  });
  return { promessa, responder, recusar };
}

// Lets every callback queued so far run, replies included.
export const assentar = () => new Promise((pronto) => setImmediate(pronto));

export const ABA = "principal";
export const TABS = { ativa: ABA, abas: [{ id: ABA, nome: "Conta 1", aberta: true, legada: true, executando: false }] };

// The options of a new profile as the host sends them (validated: attack first in the queue).
export const OPCOES_PADRAO = {
  cidade: "nova-york",
  modo: "xp",
  limiteEnergia: 100,
  recomprar: false,
  maxRecompras: 1,
  trabalhar: false,
  missoes: true,
  duelos: false,
  survival: false,
  maxFalhasSurvival: 3,
  tipoFalhasSurvival: "consecutivas",
  retomarSurvival: false,
  status: false,
  statusAtributo: "attack",
  statusMetas: [
    { atributo: "attack", prioridade: 1, quantidade: 0 },
    { atributo: "endurance", prioridade: 0, quantidade: 0 },
    { atributo: "luck", prioridade: 0, quantidade: 0 },
    { atributo: "toughness", prioridade: 0, quantidade: 0 },
  ],
  comida: false,
  comidas: [],
  maxStatus: 0,
  alvoDuelo: "",
  classeDuelo: "",
  diferencaNivel: 1,
  dueloAbaixo: true,
  dueloIgual: false,
  dueloAcima: false,
  abaixoMax: 0,
  acimaMax: 1,
  nivelMaximo: 0,
  vantagemMinima: 0,
  max_ataque: 0,
  max_resistencia: 0,
  max_sorte: 0,
  max_tenacidade: 0,
};

// A tab's "estado" record as the host builds it for a loaded tab that is not running.
export function estadoOcioso(campos = {}) {
  return {
    abaId: ABA,
    mensagem: "Pronto. Configure a conta e clique em Iniciar.",
    registro: [],
    ativo: false,
    executando: false,
    carregando: false,
    concluidas: 0,
    energiaGasta: 0,
    recompras: 0,
    ouroGasto: 0,
    duelosRealizados: 0,
    configuracao: { limiteEnergia: 100, duelos: false, survival: false },
    avaliacaoDuelo: null,
    inicioSessao: 0,
    fimSessao: 0,
    ...campos,
  };
}

// Opens a page. `respostas`: host replies by sub-command name, each a value, a `recusa`, a
// promise, or a function of the request returning one of those; sub-commands without a reply
// answer null. `idioma`: the page's language; `guardado`: browser storage before the load;
// `agora`: the page's clock (ms), which the test moves with `avancar(ms)` (timers fire on the
// way) or `relogio(ms)`; `antes`: a function given the window before the scripts run.
export async function abrirPagina(pagina, opcoes = {}) {
  const { idioma = "pt", respostas = {}, guardado = {}, agora = Date.UTC(2026, 0, 5, 12), largura = 1460 } = opcoes;
  // jsdom does not navigate: a reload is only counted.
  let recargas = 0;
  const consola = new VirtualConsole();
  consola.sendTo(console, { omitJSDOMErrors: true });
  consola.on("jsdomError", (erro) => {
    if (/^Not implemented: navigation/.test(erro.message)) recargas++;
    else console.error(erro);
  });
  const dom = new JSDOM(ler(pagina), {
    url: `https://app.velk/${pagina}#idioma=${idioma}`,
    runScripts: "outside-only",
    virtualConsole: consola,
  });
  const w = dom.window;
  const contexto = dom.getInternalVMContext();
  for (const [chave, valor] of Object.entries(guardado)) w.localStorage.setItem(chave, valor);

  let hora = agora;
  vm.runInContext("Date", contexto).now = () => hora;
  Object.defineProperty(w, "innerWidth", { value: largura, configurable: true });

  // Timers fire only as the test moves the clock.
  const timers = new Map();
  let proximoTimer = 1;
  const agendar = (f, ms, repetir) => {
    const espera = Math.max(repetir ? 1 : 0, Number(ms) || 0);
    timers.set(proximoTimer, { f, quando: hora + espera, intervalo: repetir ? espera : null });
    return proximoTimer++;
  };
  w.setTimeout = (f, ms) => agendar(f, ms, false);
  w.setInterval = (f, ms) => agendar(f, ms, true);
  w.clearTimeout = w.clearInterval = (id) => timers.delete(id);

  // Animation frames run only when the test asks.
  const quadros = new Map();
  let proximoQuadro = 1;
  w.requestAnimationFrame = (f) => {
    quadros.set(proximoQuadro, f);
    return proximoQuadro++;
  };
  w.cancelAnimationFrame = (id) => quadros.delete(id);

  const pedidos = [];
  const ErroDaPagina = vm.runInContext("Error", contexto);
  // The host's own function in the page's top frame (it adds the run's token and posts).
  w.__comandar = (pedido) => {
    pedidos.push(JSON.parse(JSON.stringify(pedido)));
    const r = respostas[pedido.nome];
    const valor = typeof r === "function" ? r(pedido) : (r ?? null);
    // WebKit rejects with an Error of the page's own realm.
    return Promise.resolve(valor).then(
      (v) => (v instanceof Recusa ? Promise.reject(new ErroDaPagina(v.mensagem)) : v),
      (e) => Promise.reject(e instanceof Recusa ? new ErroDaPagina(e.mensagem) : e),
    );
  };

  opcoes.antes?.(w);
  for (const nome of PAGINAS[pagina]) script(nome).runInContext(contexto);
  await assentar();

  const el = (id) => w.document.getElementById(id);
  const evento = (alvo, tipo) => alvo.dispatchEvent(new w.Event(tipo, { bubbles: true }));
  return {
    janela: w,
    pedidos,
    el,
    // An expression of the page's scope.
    avaliar: (expressao) => vm.runInContext(expressao, contexto),
    // The host's pushed event, as the shell delivers it.
    receber: (nome, dados) => w.__receber(nome, JSON.parse(JSON.stringify(dados))),
    // Requests of one sub-command, oldest first.
    enviados: (nome) => pedidos.filter((p) => p.nome === nome),
    texto: (id) => el(id).textContent,
    // Reloads the page asked for.
    recargas: () => recargas,
    // As a user does it: a click; a select's or text field's new value; a switch or box ticked
    // or unticked; typing that raises one input event per character, then no change event.
    clicar: (id) => el(id).click(),
    escolher(id, valor) {
      el(id).value = valor;
      evento(el(id), "input");
      evento(el(id), "change");
    },
    marcar(alvo, sim) {
      const caixa = typeof alvo === "string" ? el(alvo) : alvo;
      if (caixa.checked !== sim) caixa.click();
    },
    digitar(id, texto) {
      el(id).value = "";
      for (const letra of texto) {
        el(id).value += letra;
        evento(el(id), "input");
      }
    },
    relogio(ms) {
      hora = ms;
      vm.runInContext("relogio()", contexto);
    },
    // Moves the clock `ms` forward, firing the timers that fall due on the way, in order, each
    // followed by the promise callbacks it queued.
    async avancar(ms) {
      const fim = hora + ms;
      for (;;) {
        let vez = null;
        for (const [id, timer] of timers) {
          if (timer.quando <= fim && (vez === null || timer.quando < timers.get(vez).quando)) vez = id;
        }
        if (vez === null) break;
        const timer = timers.get(vez);
        hora = Math.max(hora, timer.quando);
        if (timer.intervalo === null) timers.delete(vez);
        else timer.quando += timer.intervalo;
        timer.f();
        await assentar();
      }
      hora = fim;
    },
    // Runs the animation frames asked for so far.
    quadro() {
      const pendentes = [...quadros.values()];
      quadros.clear();
      for (const f of pendentes) f();
    },
    quadrosPendentes: () => quadros.size,
    // Once the replies already given have been handled.
    fechar: () => assentar().then(() => w.close()),
  };
}

export const abrirPainel = (opcoes) => abrirPagina("index.html", opcoes);
export const abrirMini = (opcoes) => abrirPagina("mini.html", opcoes);

// A page with the tab "principal" active whose options (the defaults changed by `preferencias`)
// and state (an idle one changed by `estado`) have arrived through the host's events.
export async function painelCarregado(opcoes = {}) {
  const { preferencias = {}, estado = {}, ...resto } = opcoes;
  const p = await abrirPainel({ ...resto, respostas: { "listar-abas": TABS, ...resto.respostas } });
  p.receber("preferencias", { abaId: ABA, opcoes: { ...OPCOES_PADRAO, ...preferencias }, conta: null });
  p.receber("estado", estadoOcioso(estado));
  await assentar();
  return p;
}
