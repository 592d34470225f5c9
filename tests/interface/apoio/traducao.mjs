// The panel pages' own translation functions over the real table, one context per language.
import { carregar } from '../apoio.mjs';

export function carregarTraducao(idioma) {
  const { avaliar } = carregar(['textos.js', 'i18n.js'], { hash: `#idioma=${idioma}` });
  return { t: avaliar('t'), tr: avaliar('tr'), traduzir: avaliar('traduzir'), nomeAba: avaliar('nomeAba') };
}
