// Reads the texts that the coverage check of the translation table looks at: the string literals
// of the host's C++ sources and of page scripts, the calls of `t` and `tr` in page scripts, and
// the static texts of the panel pages.
import * as acorn from 'acorn';
import { parse } from 'parse5';

// fmt's "{}" and "{:…}" (and explicit "{0}", "{1:…}") become the table's {1}, {2}… in order of
// appearance, and "{{" "}}" their single braces, so a format string compares with a row.
export function numerarFormato(formato) {
  let n = 0;
  let saida = '';
  for (let i = 0; i < formato.length; i++) {
    const c = formato[i];
    if ((c === '{' || c === '}') && formato[i + 1] === c) {
      saida += c;
      i++;
    } else if (c === '{') {
      const fim = formato.indexOf('}', i);
      if (fim < 0 || !/^\d*(?::[^{}]*)?$/.test(formato.slice(i + 1, fim))) return formato;
      saida += `{${++n}}`;
      i = fim;
    } else {
      saida += c;
    }
  }
  return saida;
}

const ESCAPES = { n: '\n', t: '\t', r: '\r', a: '\x07', b: '\b', f: '\f', v: '\v', '\\': '\\', "'": "'", '"': '"', '?': '?' };

// Decodes the escapes of a C++ literal's body. The source is UTF-8 and \x and octal escapes spell
// bytes, so the literal is rebuilt as bytes and read back as UTF-8.
function decodificarCpp(corpo) {
  const bytes = [];
  const utf8 = (s) => bytes.push(...Buffer.from(s, 'utf8'));
  const re = /\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|x[0-9a-fA-F]+|[0-7]{1,3}|.)|[^\\]+/gs;
  for (const [trecho, e] of corpo.matchAll(re)) {
    if (e === undefined) utf8(trecho);
    else if (e[0] === 'u' || e[0] === 'U') utf8(String.fromCodePoint(parseInt(e.slice(1), 16)));
    else if (e[0] === 'x') bytes.push(parseInt(e.slice(1), 16) & 0xff);
    else if (/^[0-7]/.test(e)) bytes.push(parseInt(e, 8) & 0xff);
    else utf8(ESCAPES[e] ?? e);
  }
  return Buffer.from(bytes).toString('utf8');
}

// The string literals of a C++ source, adjacent ones joined as the compiler joins them. Each
// comes with its line and with `emPartes`: whether it stands beside a `+`, `+=` or `<<`, that is
// whether it is only a piece of a text assembled at run time.
export function literaisCpp(fonte) {
  const fichas = []; // {tipo: 'texto'|'outro', valor, linha}
  let linha = 1;
  let i = 0;
  let inicioDeLinha = true;
  const n = fonte.length;
  const avancar = (ate) => {
    for (; i < ate; i++) if (fonte[i] === '\n') linha++;
  };
  while (i < n) {
    const c = fonte[i];
    if (c === '\n') {
      linha++;
      i++;
      inicioDeLinha = true;
      continue;
    }
    if (c === ' ' || c === '\t' || c === '\r') {
      i++;
      continue;
    }
    if (inicioDeLinha && c === '#') {
      // A preprocessor line (its include paths are no texts), continued by backslashes.
      let fim = i;
      while (fim < n && !(fonte[fim] === '\n' && fonte[fim - 1] !== '\\')) fim++;
      avancar(fim);
      continue;
    }
    inicioDeLinha = false;
    if (fonte.startsWith('//', i)) {
      const fim = fonte.indexOf('\n', i);
      avancar(fim < 0 ? n : fim);
      continue;
    }
    if (fonte.startsWith('/*', i)) {
      const fim = fonte.indexOf('*/', i + 2);
      avancar(fim < 0 ? n : fim + 2);
      continue;
    }
    const prefixo = /^(?:u8|[uUL])?(R?)"/.exec(fonte.slice(i, i + 4));
    const anterior = fonte[i - 1] ?? ' ';
    if (prefixo && !/[\w]/.test(anterior)) {
      const l = linha;
      let valor;
      let j = i + prefixo[0].length;
      if (prefixo[1]) {
        const abre = fonte.indexOf('(', j);
        const delimitador = ')' + fonte.slice(j, abre) + '"';
        const fim = fonte.indexOf(delimitador, abre);
        valor = fonte.slice(abre + 1, fim);
        j = fim + delimitador.length;
      } else {
        let k = j;
        while (k < n && fonte[k] !== '"') k += fonte[k] === '\\' ? 2 : 1;
        valor = decodificarCpp(fonte.slice(j, k));
        j = k + 1;
      }
      while (j < n && /\w/.test(fonte[j])) j++; // a user-defined suffix: "…"sv
      avancar(j);
      fichas.push({ tipo: 'texto', valor, linha: l });
      continue;
    }
    if (/[A-Za-z_0-9]/.test(c)) {
      // An identifier or a number, with C++14 digit separators inside numbers.
      let j = i + 1;
      const numero = /\d/.test(c);
      while (j < n && (/\w/.test(fonte[j]) || (numero && fonte[j] === "'" && /\w/.test(fonte[j + 1] ?? '')))) j++;
      fichas.push({ tipo: 'outro', valor: fonte.slice(i, j), linha });
      i = j;
      continue;
    }
    if (c === "'") {
      let k = i + 1;
      while (k < n && fonte[k] !== "'") k += fonte[k] === '\\' ? 2 : 1;
      fichas.push({ tipo: 'outro', valor: fonte.slice(i, k + 1), linha });
      avancar(k + 1);
      continue;
    }
    const operador = /^(?:<<=|<<|\+=|\+\+|\+)/.exec(fonte.slice(i, i + 3));
    const valor = operador ? operador[0] : c;
    fichas.push({ tipo: 'outro', valor, linha });
    i += valor.length;
  }

  const literais = [];
  const emPartes = (ficha) => !!ficha && ['+', '+=', '<<'].includes(ficha.valor);
  for (let k = 0; k < fichas.length; k++) {
    if (fichas[k].tipo !== 'texto') continue;
    const primeiro = k;
    let texto = '';
    while (k < fichas.length && fichas[k].tipo === 'texto') texto += fichas[k++].valor;
    literais.push({ texto, linha: fichas[primeiro].linha, emPartes: emPartes(fichas[primeiro - 1]) || emPartes(fichas[k]) });
    k--;
  }
  return literais;
}

function percorrer(no, visitar, pai = null) {
  if (!no || typeof no.type !== 'string') return;
  visitar(no, pai);
  for (const chave of Object.keys(no)) {
    const valor = no[chave];
    if (Array.isArray(valor)) for (const filho of valor) percorrer(filho, visitar, no);
    else if (valor && typeof valor.type === 'string') percorrer(valor, visitar, no);
  }
}

export const analisarScript = (fonte) => acorn.parse(fonte, { ecmaVersion: 'latest', sourceType: 'script', locations: true });

// A template literal's text with {1}, {2}… in place of its expressions.
const textoDoModelo = (no) => no.quasis.map((q, k) => (k === 0 ? '' : `{${k}}`) + q.value.cooked).join('');
const textoLiteral = (no) => {
  if (no?.type === 'Literal' && typeof no.value === 'string') return no.value;
  if (no?.type === 'TemplateLiteral') return textoDoModelo(no);
  return null;
};

// The string literals of a script: plain and template literals (expressions numbered); a literal
// that is an operand of `+` is `emPartes`.
export function literaisJs(fonte) {
  const literais = [];
  percorrer(analisarScript(fonte), (no, pai) => {
    const texto = textoLiteral(no);
    if (texto === null || (pai?.type === 'Property' && pai.key === no)) return;
    const emPartes = (pai?.type === 'BinaryExpression' && pai.operator === '+') ||
      (pai?.type === 'AssignmentExpression' && pai.operator === '+=');
    literais.push({ texto, linha: no.loc.start.line, emPartes });
  });
  return literais;
}

// The literal first arguments of the calls of `nome` (or `window.nome`) in a script.
export function chamadasJs(fonte, nome) {
  const textos = [];
  percorrer(analisarScript(fonte), (no) => {
    if (no.type !== 'CallExpression') return;
    const f = no.callee;
    const chamado = f.type === 'Identifier' ? f.name
      : f.type === 'MemberExpression' && !f.computed && f.object.type === 'Identifier' && f.object.name === 'window' ? f.property.name : null;
    if (chamado !== nome) return;
    const texto = textoLiteral(no.arguments[0]);
    if (texto !== null) textos.push({ texto, linha: no.loc.start.line });
  });
  return textos;
}

const ATRIBUTOS_TRADUZIDOS = ['title', 'placeholder', 'aria-label'];
const SEM_TRADUCAO = new Set(['script', 'style', 'pre']);

// What the page's language step translates: every text node of the body outside script, style
// and pre, white space collapsed and trimmed, and every title, placeholder and aria-label, trimmed.
// The contents of template elements count too: scripts clone them into the page.
export function textosDaPagina(html) {
  const textos = [];
  const visitar = (no, livre) => {
    if (no.nodeName === '#text') {
      const texto = no.value.replace(/\s+/g, ' ').trim();
      if (livre && texto) textos.push(texto);
      return;
    }
    for (const a of no.attrs ?? []) {
      const valor = a.value.trim();
      if (ATRIBUTOS_TRADUZIDOS.includes(a.name) && valor) textos.push(valor);
    }
    const aindaLivre = livre && !SEM_TRADUCAO.has(no.nodeName);
    for (const filho of no.childNodes ?? []) visitar(filho, aindaLivre);
    if (no.content) visitar(no.content, aindaLivre);
  };
  const documento = parse(html);
  const raiz = documento.childNodes.find((x) => x.nodeName === 'html');
  const corpo = raiz?.childNodes.find((x) => x.nodeName === 'body');
  if (corpo) visitar(corpo, true);
  return textos;
}

// The classic scripts a page loads, in order, as paths relative to the page.
export function scriptsDaPagina(html) {
  const scripts = [];
  const visitar = (no) => {
    if (no.nodeName === 'script') {
      const src = no.attrs.find((a) => a.name === 'src')?.value;
      if (src) scripts.push(src);
    }
    for (const filho of no.childNodes ?? []) visitar(filho);
    if (no.content) visitar(no.content);
  };
  visitar(parse(html));
  return scripts;
}
