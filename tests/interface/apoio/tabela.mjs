// Loads a translation table file the way a page does: a classic script that declares `TEXTOS`.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

export const RAIZ = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const ARQUIVO_TEXTOS = path.join(RAIZ, 'interface/textos.js');

// The rows, and the section comments ("// 1. Título") with the index of the first row of each.
export function carregarTabela(arquivo = ARQUIVO_TEXTOS) {
  const fonte = fs.readFileSync(arquivo, 'utf8');
  const lidas = vm.runInNewContext(`${fonte}\n;TEXTOS`, {}, { filename: arquivo });
  // Arrays of this realm, so that deep comparisons see plain arrays.
  const linhas = Array.from(lidas, (l) => (Array.isArray(l) ? Array.from(l) : l));
  const secoes = [];
  let linhasVistas = 0;
  for (const linha of fonte.split('\n')) {
    const secao = /^\s*\/\/\s*(\d+)\.\s+(.+?)\s*$/.exec(linha);
    if (secao) secoes.push({ numero: Number(secao[1]), titulo: secao[2], primeira: linhasVistas });
    else if (/^\s*\[/.test(linha)) linhasVistas++;
  }
  return { linhas, secoes, linhasContadas: linhasVistas };
}
