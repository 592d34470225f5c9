// Language of the panel pages and translation of their texts. Portuguese is the source: the
// pages, their scripts and the host write Portuguese, and TEXTOS maps each text to the others.
// Loaded after textos.js, at the end of the body, so the whole page is there to translate.

const IDIOMAS = [
  ["en", "English"],
  ["pt", "Português"],
  ["es", "Español"],
  ["fr", "Français"],
];
const LOCALES = { en: "en-US", pt: "pt-BR", es: "es-ES", fr: "fr-FR" };
const ehIdioma = (codigo) => IDIOMAS.some(([c]) => c === codigo);

// Storage may be refused (private profile, full disk): the choice then lives in the address.
function lerIdiomaGuardado() {
  try {
    return localStorage.getItem("idioma");
  } catch {
    return null;
  }
}

function guardarIdioma(codigo) {
  try {
    localStorage.setItem("idioma", codigo);
  } catch {
    // nothing to do: the fragment and the host still carry the language
  }
}

// The fragment wins (it is what a reload after a change carries), then the language the host
// gave the window at its creation, then the last one used here.
function escolherIdioma() {
  const doEndereco = /idioma=(\w\w)/.exec(location.hash)?.[1];
  for (const candidato of [doEndereco, window.__idioma, lerIdiomaGuardado()]) {
    if (ehIdioma(candidato)) return candidato;
  }
  return "en";
}

const idioma = escolherIdioma();
guardarIdioma(idioma);
document.documentElement.lang = LOCALES[idioma];

const coluna = { en: 1, es: 2, fr: 3 }[idioma];
const exatos = new Map();
const modelos = [];
const memoria = new Map();
const MARCADOR = /\{(\d+)\}/g;

for (const linha of TEXTOS) {
  const pt = linha[0];
  const alvo = coluna === undefined ? pt : linha[coluna];
  exatos.set(pt, alvo);
  const ordem = Array.from(pt.matchAll(MARCADOR), (m) => Number(m[1]));
  if (ordem.length === 0) continue;
  // Each {n} takes any text, line breaks included, as little as it can.
  const corpo = pt.replace(/[.*+?^$()|[\]\\]/g, "\\$&").replace(MARCADOR, "([\\s\\S]+?)");
  modelos.push({ re: new RegExp(`^${corpo}$`), ordem, alvo, fixo: pt.replace(MARCADOR, "").length });
}
// More fixed text first, so a loose template such as "{1} Próxima tentativa às {2}." comes late;
// the sort is stable, so equal ones keep the table's order.
modelos.sort((a, b) => b.fixo - a.fixo);

function loc() {
  return LOCALES[idioma];
}

function preencher(s, valores) {
  return s.replace(MARCADOR, (_, n) => {
    const v = valores[Number(n) - 1];
    return v === undefined || v === null ? "" : String(v);
  });
}

function t(pt, ...valores) {
  return preencher(exatos.get(pt) ?? pt, valores);
}

// A host message: its own row, or a template whose parts are messages in turn, five levels at most.
function traduzir(msg, nivel) {
  const exato = exatos.get(msg);
  if (exato !== undefined) return exato;
  if (nivel > 4 || msg.length < 2) return msg;
  for (const modelo of modelos) {
    const partes = modelo.re.exec(msg);
    if (!partes) continue;
    const valores = [];
    modelo.ordem.forEach((n, i) => {
      valores[n - 1] = traduzir(partes[i + 1], nivel + 1);
    });
    return preencher(modelo.alvo, valores);
  }
  return msg;
}

const LINHA_DE_REGISTRO = /^(\d{1,2}:\d{2}(?::\d{2})?) ([\s\S]*)$/;

// Status and log lines are redrawn on every state push: each message is translated once.
function tr(msg) {
  if (idioma === "pt" || msg === null || msg === undefined || msg === "") return msg;
  const texto = String(msg);
  const guardada = memoria.get(texto);
  if (guardada !== undefined) return guardada;
  const linha = LINHA_DE_REGISTRO.exec(texto);
  const traducao = linha ? `${linha[1]} ${traduzir(linha[2], 0)}` : traduzir(texto, 0);
  if (memoria.size > 4000) memoria.clear();
  memoria.set(texto, traducao);
  return traducao;
}

// The host names new tabs "Conta 2", "Conta 3"…; a name the user typed stays as typed.
function nomeAba(n) {
  const numero = /^Conta (\d+)$/.exec(n);
  return numero ? t("Conta {1}", numero[1]) : n;
}

// A tab's status text as the pages show it. The host's first text promises a tab ready to set up
// and start; while the tab's game page has not loaded, the pages say that instead.
const MENSAGEM_INICIAL = "Pronto. Configure a conta e clique em Iniciar.";
function mensagemDaAba(e) {
  if (e?.mensagem === MENSAGEM_INICIAL && e.carregando && !e.executando) {
    return "A página do jogo ainda não carregou. Os botões que usam a página voltam quando ela abrir.";
  }
  return e?.mensagem;
}

const NAO_TRADUZIR = new Set(["script", "style", "pre"]);
const ATRIBUTOS_TRADUZIDOS = ["title", "placeholder", "aria-label"];

// Static texts by exact row only; each translatable piece of a page stands in a text node of
// its own, and texts that scripts write go through t and tr.
function aplicarIdioma(raiz = document.body) {
  if (idioma === "pt") return;
  const visitar = (no) => {
    for (const filho of no.childNodes) {
      if (filho.nodeType === 1) {
        if (!NAO_TRADUZIR.has(filho.localName)) visitar(filho);
      } else if (filho.nodeType === 3) {
        const texto = filho.nodeValue;
        const traducao = exatos.get(texto.replace(/\s+/g, " ").trim());
        if (traducao === undefined) continue;
        const [, antes, depois] = /^(\s*)[\s\S]*?(\s*)$/.exec(texto);
        filho.nodeValue = antes + traducao + depois;
      }
    }
  };
  visitar(raiz);
  for (const el of raiz.querySelectorAll("[title],[placeholder],[aria-label]")) {
    for (const atributo of ATRIBUTOS_TRADUZIDOS) {
      const valor = el.getAttribute(atributo);
      if (valor === null) continue;
      const traducao = exatos.get(valor.trim());
      if (traducao !== undefined) el.setAttribute(atributo, traducao);
    }
  }
}

// Another window chose a language: reload in it. Only the fragment changes, which by itself
// reloads nothing, and the change adds no history entry.
function seguirIdioma(novo) {
  if (!ehIdioma(novo) || novo === idioma) return;
  guardarIdioma(novo);
  history.replaceState(history.state, "", `#idioma=${novo}`);
  location.reload();
}

function seletorIdioma(sel, aoTrocar) {
  sel.replaceChildren(...IDIOMAS.map(([codigo, nome]) => new Option(nome, codigo)));
  sel.value = idioma;
  sel.addEventListener("change", () => aoTrocar(sel.value));
}

aplicarIdioma();
