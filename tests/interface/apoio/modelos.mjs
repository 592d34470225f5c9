// The template of a table row with placeholders, built as the pages' translation script builds it:
// the fixed text escaped, each {n} a lazy capture of anything, line breaks included, the whole
// anchored; templates sorted by their fixed text, longest first, ties in table order.
const ESPECIAIS = /[.*+?^$()|[\]\\]/g;
export const PLACEHOLDER = /\{(\d+)\}/g;

export function modelo(pt, alvo) {
  const ordem = [];
  const fonte = pt.split(PLACEHOLDER).map((parte, i) => {
    if (i % 2 === 0) return parte.replace(ESPECIAIS, '\\$&');
    ordem.push(Number(parte));
    return '([\\s\\S]+?)';
  }).join('');
  return { re: new RegExp('^' + fonte + '$'), ordem, alvo, fixo: pt.replace(PLACEHOLDER, '').length };
}

export function modelosDaTabela(linhas, coluna) {
  return linhas
    .filter(([pt]) => /\{\d+\}/.test(pt))
    .map((linha) => modelo(linha[0], coluna === null ? linha[0] : linha[coluna]))
    .sort((a, b) => b.fixo - a.fixo);
}
