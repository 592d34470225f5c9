// The two Survival messages that carry the game's button labels reach the panel translated, with
// the labels as plain text: a label that looks like markup is shown, never parsed.
import assert from "node:assert/strict";
import { test } from "node:test";

import { painelCarregado } from "./pagina.mjs";

test("Survival messages with the page's button labels stay text in the status line and the log", async (t) => {
  const presa =
    'Survival: o jogo não saiu da luta depois do Okay (vitória). Resultado registrado; nova tentativa em 10 minutos. Botões na tela: ["<img src=x onerror=alert(1)>","Okay"]';
  const semAtaque =
    "12:00:00 Survival aberto sem botão de ataque com custo visível (botões: Overview, <b>Back</b>). Nenhuma energia foi gasta; nova verificação em um minuto.";
  const p = await painelCarregado({ idioma: "en", estado: { mensagem: presa, registro: [semAtaque] } });
  t.after(p.fechar);

  const doc = p.janela.document;
  assert.equal(doc.querySelectorAll("#estado *, #registro *").length, 0);
  assert.equal(
    p.texto("estado"),
    'Survival: the game did not leave the fight after Okay (win). Result recorded; trying again in 10 minutes. Buttons on screen: ["<img src=x onerror=alert(1)>","Okay"]',
  );
  assert.equal(
    p.texto("registro"),
    "12:00:00 Survival open without an attack button with a visible cost (buttons: Overview, <b>Back</b>). No energy was spent; checking again in one minute.",
  );
});
