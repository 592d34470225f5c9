// TEST HELPER: a stand-in for the translation functions of the panel pages (`t`, `tr`,
// `traduzir`, `nomeAba`), written to their contract so the table can be tested before the pages'
// own script exists. The tests reach them only through `carregarTraducao`; once the pages' script
// is in place, that function loads it instead and this copy goes.
import { carregarTabela } from './tabela.mjs';
import { modelosDaTabela } from './modelos.mjs';

const COLUNAS = { pt: null, en: 1, es: 2, fr: 3 };
const LIMITE_MEMORIA = 4000;
const LINHA_DE_REGISTRO = /^(\d{1,2}:\d{2}(?::\d{2})?) ([\s\S]*)$/;

export function preencher(s, valores) {
  return s.replace(/\{(\d+)\}/g, (_, n) => valores[Number(n) - 1] ?? '');
}

export function criarTraducao(linhas, idioma) {
  const coluna = COLUNAS[idioma];
  const exatos = new Map(linhas.map((l) => [l[0], coluna === null ? l[0] : l[coluna]]));
  const modelos = modelosDaTabela(linhas, coluna);
  const memoria = new Map();

  const t = (pt, ...valores) => preencher(exatos.get(pt) ?? pt, valores);

  function traduzir(msg, nivel) {
    if (exatos.has(msg)) return exatos.get(msg);
    if (nivel > 4 || msg.length < 2) return msg;
    for (const m of modelos) {
      const achado = m.re.exec(msg);
      if (!achado) continue;
      const valores = [];
      m.ordem.forEach((n, i) => { valores[n - 1] = traduzir(achado[i + 1], nivel + 1); });
      return preencher(m.alvo, valores);
    }
    return msg;
  }

  function tr(msg) {
    if (coluna === null || msg === null || msg === undefined || msg === '') return msg;
    const texto = String(msg);
    if (memoria.has(texto)) return memoria.get(texto);
    const registro = LINHA_DE_REGISTRO.exec(texto);
    const traducao = registro ? `${registro[1]} ${traduzir(registro[2], 0)}` : traduzir(texto, 0);
    if (memoria.size > LIMITE_MEMORIA) memoria.clear();
    memoria.set(texto, traducao);
    return traducao;
  }

  const nomeAba = (n) => (/^Conta \d+$/.test(n) ? t('Conta {1}', n.slice(6)) : n);

  return { t, tr, traduzir, nomeAba, memoria };
}

export const carregarTraducao = (idioma) => criarTraducao(carregarTabela().linhas, idioma);
