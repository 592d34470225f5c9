// The coverage check of the translation table. Each check returns the list of its findings, one
// readable line each; an empty list is a pass.
import { chamadasJs, literaisCpp, literaisJs, numerarFormato, textosDaPagina } from './literais.mjs';
import { modelosDaTabela, PLACEHOLDER } from './modelos.mjs';

const IDIOMAS = ['pt', 'en', 'es', 'fr'];
const placeholders = (s) => [...new Set([...s.matchAll(PLACEHOLDER)].map((m) => Number(m[1])))].sort((a, b) => a - b);
const contar = (s, trecho) => s.split(trecho).length - 1;
const letras = (s) => /\p{L}/u.test(s);

// (1) The rows themselves: four non-empty texts, unique keys, the same placeholders in every
// column, the table's typography, and a translation equal to its key only for the keys in
// `iguaisPermitidos` (names and words the languages share).
export function conferirLinhas(linhas, iguaisPermitidos = new Set()) {
  const achados = [];
  const vistas = new Set();
  linhas.forEach((linha, i) => {
    const onde = `linha ${i + 1} ${JSON.stringify(Array.isArray(linha) ? linha[0] : linha)}`;
    if (!Array.isArray(linha) || linha.length !== 4 || !linha.every((s) => typeof s === 'string' && s !== '')) {
      achados.push(`${onde}: precisa de quatro textos não vazios`);
      return;
    }
    const [pt] = linha;
    if (vistas.has(pt)) achados.push(`${onde}: chave repetida`);
    vistas.add(pt);
    const numeros = placeholders(pt);
    if (numeros.some((n, k) => n !== k + 1) || numeros.length > 8)
      achados.push(`${onde}: placeholders devem ser {1} a {n}, no máximo {8}`);
    linha.forEach((s, c) => {
      const col = `${onde} [${IDIOMAS[c]}] ${JSON.stringify(s)}`;
      if (placeholders(s).join() !== numeros.join()) achados.push(`${col}: placeholders diferentes da chave`);
      if (/[{}]/.test(s.replace(PLACEHOLDER, ''))) achados.push(`${col}: chave solta fora de um placeholder`);
      if (s !== s.trim() || /\s\s|[\n\t]/.test(s)) achados.push(`${col}: espaços nas pontas, duplos ou quebra de linha`);
      if (s.includes('...')) achados.push(`${col}: reticências devem ser "…"`);
      if (s.includes("'")) achados.push(`${col}: apóstrofo deve ser "’"`);
      for (const sinal of ['…', '·', '—', '×']) {
        if (contar(s, sinal) !== contar(pt, sinal)) achados.push(`${col}: "${sinal}" como na chave`);
      }
      if (pt.includes('21h') && !s.includes('21h')) achados.push(`${col}: a virada do dia continua "21h"`);
      if (c === 0) return;
      if (s === pt && !iguaisPermitidos.has(pt)) achados.push(`${col}: igual à chave`);
      if (c === 3) {
        if (/[^ ][:;]/.test(s.replace(/\d[:;]\d/g, ''))) achados.push(`${col}: espaço antes de ":" e ";"`);
        if (s.includes('"') || contar(s, '«') !== contar(pt, '"') / 2 || contar(s, '»') !== contar(pt, '"') / 2)
          achados.push(`${col}: « » no lugar das aspas da chave`);
      } else {
        if (/ [:;]/.test(s)) achados.push(`${col}: sem espaço antes de ":" e ";"`);
        if (contar(s, '"') !== contar(pt, '"')) achados.push(`${col}: aspas como na chave`);
      }
    });
  });
  return achados;
}

// Whether a text is a row, or fills the template that the pages would match it with using only
// placeholders, values without letters, rows, or texts that themselves fill a template so.
export function criarCobertura(linhas) {
  const chaves = new Set(linhas.map((l) => l[0]));
  const modelos = modelosDaTabela(linhas, null);
  const cobre = (texto, nivel = 0) => {
    if (chaves.has(texto) || /^\{\d+\}$/.test(texto) || !letras(texto)) return true;
    if (nivel > 4 || texto.length < 2) return false;
    const m = modelos.find((x) => x.re.test(texto));
    return !!m && m.re.exec(texto).slice(1).every((parte) => cobre(parte, nivel + 1));
  };
  // A piece of a text assembled at run time: a row, or a piece of a row's fixed text.
  const pedaco = (texto) => chaves.has(texto) || linhas.some(([pt]) => pt.split(PLACEHOLDER).some((p) => p.includes(texto)));
  return { chaves, cobre, pedaco };
}

// (2) Every static text and title, placeholder and aria-label of the pages is a row (the pages
// translate them by exact row only), bar texts without letters and the names in `nomes`.
export function conferirPaginas(paginas, cobertura, nomes = new Set()) {
  const achados = [];
  for (const { nome, html } of paginas) {
    for (const texto of new Set(textosDaPagina(html))) {
      if (!letras(texto) || nomes.has(texto) || cobertura.chaves.has(texto)) continue;
      achados.push(`${nome}: ${JSON.stringify(texto)} sem linha na tabela`);
    }
  }
  return achados;
}

// (3) Every literal that a page script gives to `t` is a row; every one it gives to `tr` is a row
// or fills a template.
export function conferirChamadas(scripts, cobertura) {
  const achados = [];
  for (const { nome, fonte } of scripts) {
    for (const { texto, linha } of chamadasJs(fonte, 't')) {
      if (!cobertura.chaves.has(texto)) achados.push(`${nome}:${linha}: t(${JSON.stringify(texto)}) sem linha na tabela`);
    }
    for (const { texto, linha } of chamadasJs(fonte, 'tr')) {
      if (!cobertura.cobre(texto)) achados.push(`${nome}:${linha}: tr(${JSON.stringify(texto)}) sem linha na tabela`);
    }
  }
  return achados;
}

// Portuguese words that mark a literal as a sentence of the host: common short words, and every
// word of four letters or more of the table's Portuguese column that its English column lacks
// (so the game's English labels and shared names do not count).
const PALAVRAS_CURTAS = ['de', 'da', 'das', 'dos', 'em', 'na', 'nas', 'nos', 'ao', 'aos', 'para', 'pela', 'pelo',
  'com', 'sem', 'um', 'uma', 'que', 'ou', 'foi', 'por', 'se', 'mais'];
const palavras = (s) => s.toLowerCase().match(/\p{L}+/gu) ?? [];

export function criarDetector(linhas) {
  const ingles = new Set(linhas.flatMap((l) => palavras(l[1])));
  const vocabulario = new Set(PALAVRAS_CURTAS);
  for (const [pt] of linhas) for (const p of palavras(pt)) if (p.length >= 4 && !ingles.has(p)) vocabulario.add(p);
  // A Portuguese sentence: not code (script, selectors); an accented letter, or a Portuguese word in
  // a text of several words or one ending like a sentence ("Parando…"), so identifiers and keys do
  // not count.
  return (texto) => {
    if (/=>|\(\(|\bwindow\.|\bdocument\.|[{}[\]]/.test(texto.replace(PLACEHOLDER, ''))) return false;
    if (/[À-ÖØ-öø-ÿ]/.test(texto)) return true;
    const frase = /\S\s+\S/.test(texto) || /[.…]$/.test(texto.trim());
    return frase && palavras(texto).some((x) => vocabulario.has(x));
  };
}

// (4) Every Portuguese sentence literal of the host's sources (C++ and the page library) is a row
// or fills a template; a literal that is only a piece of a text assembled at run time is a row or
// a piece of one. `foraDasPaginas` lists the texts that never reach a page.
export function conferirHost(fontes, linhas, cobertura, foraDasPaginas = new Set()) {
  const portugues = criarDetector(linhas);
  const achados = [];
  for (const { nome, fonte } of fontes) {
    const literais = nome.endsWith('.js')
      ? literaisJs(fonte)
      : literaisCpp(fonte).map((l) => ({ ...l, texto: numerarFormato(l.texto) }));
    for (const { texto, linha, emPartes } of literais) {
      if (!portugues(texto) || foraDasPaginas.has(texto)) continue;
      // Beside a `+` or `<<`, or with white space at an end, a literal is a piece of a longer text.
      const pedaco = emPartes || /^\s|\s$/.test(texto);
      if (pedaco ? cobertura.pedaco(texto) : cobertura.cobre(texto)) continue;
      achados.push(`${nome}:${linha}: ${JSON.stringify(texto)} sem linha na tabela`);
    }
  }
  return achados;
}
