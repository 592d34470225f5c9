// The panel page, in the docked column of "principal" and in the detached window "controle":
// the account tabs, the closed accounts, the active tab's options cards with their saving, its
// run state, counters and log, the saved configurations, the account and its login, the tools
// and the update card, the layout that one page follows in both windows, the width handle of
// the docked column, and the page's first requests. The host owns the windows, the
// tab register and the options; the page asks with sub-commands and redraws from replies and
// events.

const LARGURA_PADRAO = 380;

let abaAtiva = null;
let abasAtuais = [];
let janela = "painel";
let quadro = null;
let larguraDoQuadro = LARGURA_PADRAO;
let carregado = false;
let emExecucao = false;
let filaSalvar = Promise.resolve();
let recolhidos = {};
const estados = new Map();
// The tab whose state record the run state shows; null when it shows none.
let abaDoEstado = null;
let prazos = null;
let sessao = { inicio: 0, fim: 0 };
let configuracoes = [];
// Why the host could not list the saved presets, translated; null once a list came.
let falhaDaLista = null;
let contaSalva = false;
// The timer that disarms the delete button of the saved configurations.
let desarme = null;
// The tabs and the duel comparison as last drawn (as text): the host pushes them again with
// every message of any tab, and what did not change is not drawn again.
let abasDesenhadas = null;
let versaoAbas = 0;
let comparacaoDesenhada = null;

function elemento(id) {
  return document.getElementById(id);
}

function comando(nome, dados = null, id = abaAtiva) {
  return window.missoes.comandar(nome, dados, id);
}

function mostrarErro(erro) {
  elemento("estado").textContent = tr(erro?.message ?? String(erro));
}

function botao(classe, texto, aoClicar) {
  const b = document.createElement("button");
  b.type = "button";
  if (classe) b.className = classe;
  b.textContent = texto;
  b.addEventListener("click", aoClicar);
  return b;
}

function bloco(tag, classe, texto) {
  const el = document.createElement(tag);
  el.className = classe;
  if (texto !== undefined) el.textContent = texto;
  return el;
}

// A tab that cannot be opened is still the register's active one: the page follows the register,
// so that it shows why and offers nothing that acts on another tab.
const selecionar = (id) =>
  comando("selecionar-aba", { id }).then(renderAbas, (erro) => {
    comando("listar-abas").then(renderAbas, () => {});
    mostrarErro(erro);
  });

// ---------------------------------------------------------------------------------------------
// Tabs

function desenharAba(aba) {
  const nome = nomeAba(aba.nome);
  const ativa = aba.id === abaAtiva;
  const item = bloco("div", "aba");
  item.classList.toggle("ativa", ativa);
  item.classList.toggle("rodando", Boolean(aba.executando));
  const rotulo = botao("rotulo", nome, () => selecionar(aba.id));
  rotulo.setAttribute("role", "tab");
  rotulo.setAttribute("aria-selected", String(ativa));
  // A long name is cut with an ellipsis; the whole of it shows on hover.
  rotulo.title = nome;
  // A close button glimpsed under a fade or past the strip's edge reads as the edge of a tab, not
  // as a button: a click there brings its tab into view, and only one in full view closes it.
  const fechar = botao("fechar", "×", () => {
    if (!aVista(fechar) && trazerAba(item)) return bordasDasAbas();
    comando("fechar-aba", { id: aba.id }).then(renderAbas, mostrarErro);
  });
  fechar.setAttribute("aria-label", t("Fechar {1}", nome));
  item.append(rotulo, fechar);
  return item;
}

// The strip scrolls sideways without a bar, so it says itself where it goes on: an edge beyond
// which tabs lie fades out (estilo.css), and the active tab is brought into sight, clear of the
// fades, whenever the tabs are drawn or the strip or a tab changes size (a narrower window, the
// fonts arriving).
const ESMAECER_ABAS = 24;  // the width of the fades, in pixels

function bordasDasAbas() {
  const faixa = elemento("abas");
  faixa.classList.toggle("mais-antes", faixa.scrollLeft > 0.5);
  faixa.classList.toggle("mais-depois", faixa.scrollLeft + faixa.clientWidth < faixa.scrollWidth - 0.5);
}

// Scrolls the strip until the tab lies clear of the fades, or as near as the strip goes; whether
// the strip moved.
function trazerAba(item) {
  const faixa = elemento("abas");
  const antes = faixa.scrollLeft;
  const f = faixa.getBoundingClientRect();
  const a = item.getBoundingClientRect();
  const folga = Math.max(0, Math.min(ESMAECER_ABAS, (f.width - a.width) / 2));
  if (a.left < f.left + folga) faixa.scrollLeft -= f.left + folga - a.left;
  else if (a.right > f.right - folga) faixa.scrollLeft += a.right - (f.right - folga);
  return Math.abs(faixa.scrollLeft - antes) > 0.5;
}

// Whether the element lies whole inside the strip and clear of the edges that fade.
function aVista(el) {
  const faixa = elemento("abas");
  const f = faixa.getBoundingClientRect();
  const e = el.getBoundingClientRect();
  const antes = faixa.classList.contains("mais-antes") ? ESMAECER_ABAS : 0;
  const depois = faixa.classList.contains("mais-depois") ? ESMAECER_ABAS : 0;
  return e.left >= f.left + antes - 0.5 && e.right <= f.right - depois + 0.5;
}

function mostrarAbaAtiva() {
  const ativa = elemento("abas").querySelector(".aba.ativa");
  if (ativa) trazerAba(ativa);
  bordasDasAbas();
}

// A plain mouse has only the vertical wheel: over a strip that runs on, it moves the tabs sideways.
function rolarAbas(e) {
  const faixa = elemento("abas");
  if (e.ctrlKey || Math.abs(e.deltaY) <= Math.abs(e.deltaX) || faixa.scrollWidth <= faixa.clientWidth) return;
  e.preventDefault();
  faixa.scrollLeft += e.deltaY;
}

const medidasDasAbas = typeof ResizeObserver === "function" ? new ResizeObserver(mostrarAbaAtiva) : null;

// The tab strip, the reopen list and the closed accounts, all at once: the running tabs' dots
// start their pulse together.
function desenharAbas() {
  const faixa = elemento("abas");
  faixa.replaceChildren(...abasAtuais.filter((a) => a.aberta).map(desenharAba));
  if (medidasDasAbas) {
    medidasDasAbas.disconnect();
    for (const el of [faixa, ...faixa.children]) medidasDasAbas.observe(el);
  }
  mostrarAbaAtiva();
  const fechadas = abasAtuais.filter((a) => !a.aberta);
  const reabrir = elemento("reabrir-aba");
  reabrir.replaceChildren(
    new Option(t("Contas salvas"), ""),
    ...fechadas.map((a) => new Option(nomeAba(a.nome), a.id)),
  );
  reabrir.hidden = fechadas.length === 0;
  renderContasSalvas(fechadas);
}

function renderAbas(dados) {
  const versao = Number(dados?.versao) || 0;
  if (versao && versao < versaoAbas) return;
  versaoAbas = versao;
  abasAtuais = Array.isArray(dados?.abas) ? dados.abas : [];
  const ativa = dados?.ativa ?? null;
  const mudou = ativa !== abaAtiva;
  abaAtiva = ativa;

  elemento("painel").hidden = !abaAtiva;
  elemento("alca-painel").hidden = !abaAtiva;
  elemento("sem-aba").hidden = Boolean(abaAtiva);
  // What is drawn of the tabs, in a fixed form: a record may list its keys in any order.
  const desenho = JSON.stringify([abaAtiva, abasAtuais.map((a) => [a.id, a.nome, a.aberta, a.legada, a.executando])]);
  if (desenho !== abasDesenhadas) {
    abasDesenhadas = desenho;
    desenharAbas();
  }

  if (mudou && abaAtiva) {
    carregado = false;
    elemento("painel").dataset.pronto = "false";
    travarCampos();
    emExecucao = false;
    elemento("estado").textContent = t("Carregando esta conta…");
    // The name field names the tab that "Renomear" renames; the preset note spoke of the other tab,
    // unless it says that there is no list at all.
    const aba = abasAtuais.find((a) => a.id === abaAtiva);
    elemento("nome-aba").value = aba ? nomeAba(aba.nome) : "";
    avisarConfig(falhaDaLista ?? "");
    const id = abaAtiva;
    comando("preferencias", null, id).then(carregar, (erro) => semPreferencias(id, erro));
    comando("estado", null, id).then(renderEstado, (erro) => semEstado(id, erro));
  }
}

// A tab whose options or state the host cannot give (its saved choices cannot be read) shows none
// of the tab shown before it: the reason in the status line, its fields blank and locked, its
// counters without a reading. A refusal that lands after the tab's own records changes nothing.
function semPreferencias(id, erro) {
  mostrarErro(erro);
  if (id === abaAtiva && !carregado) esvaziarOpcoes();
}

function semEstado(id, erro) {
  mostrarErro(erro);
  if (id === abaAtiva && abaDoEstado !== id) esvaziarEstado();
}

// ---------------------------------------------------------------------------------------------
// Closed accounts

function confirmarDesvinculo(item, aba, nome) {
  if (item.querySelector(".confirmar")) return;
  const caixa = bloco("div", "confirmar");
  const marca = document.createElement("input");
  marca.type = "checkbox";
  marca.disabled = Boolean(aba.legada);
  const rotulo = bloco("label", "alternancia");
  rotulo.append(
    marca,
    t(
      aba.legada
        ? "A primeira conta guarda os dados junto com os do app: só sai da lista."
        : "Apagar também os dados desta conta do computador (login salvo, escolhas, contadores e log).",
    ),
  );
  const cancelar = botao("fantasma", t("Cancelar"), () => caixa.remove());
  const confirmar = botao("perigo", t("Desvincular {1}", nome), () => {
    cancelar.disabled = confirmar.disabled = true;
    comando("desvincular-aba", { id: aba.id, apagar: marca.checked }, null).then(
      (r) => {
        const mensagem = tr(r?.mensagem);
        elemento("conta-estado").textContent = mensagem;
        elemento("salvo").textContent = mensagem;
        renderAbas(r?.lista);
      },
      (erro) => {
        mostrarErro(erro);
        cancelar.disabled = confirmar.disabled = false;
      },
    );
  });
  const botoes = bloco("div", "linha-conta");
  botoes.append(cancelar, confirmar);
  caixa.append(rotulo, botoes);
  item.append(caixa);
}

const chaveConta = (aba) => JSON.stringify([aba.id, aba.nome, Boolean(aba.legada)]);

function desenharContaSalva(aba) {
  const nome = nomeAba(aba.nome);
  const item = bloco("div", "conta-salva");
  item.dataset.chave = chaveConta(aba);
  const linha = bloco("div", "linha-conta");
  const rotulo = bloco("span", "nome-conta", nome);
  rotulo.title = nome;
  linha.append(
    rotulo,
    botao("", t("Abrir"), () => selecionar(aba.id)),
    botao("perigo", t("Desvincular"), () => confirmarDesvinculo(item, aba, nome)),
  );
  item.append(linha);
  return item;
}

function renderContasSalvas(salvas) {
  elemento("qtd-contas-salvas").textContent = salvas.length ? salvas.length.toLocaleString(loc()) : "";
  const lista = elemento("lista-contas-salvas");
  if (salvas.length === 0) {
    lista.replaceChildren(bloco("p", "vazia", t("Nenhuma conta fechada. Ao fechar uma aba (×), ela aparece aqui.")));
    return;
  }
  // An account drawn the same keeps its element, so a confirmation the user opened stays open.
  const anteriores = new Map([...lista.children].map((e) => [e.dataset.chave, e]));
  lista.replaceChildren(...salvas.map((aba) => anteriores.get(chaveConta(aba)) ?? desenharContaSalva(aba)));
}

// ---------------------------------------------------------------------------------------------
// Options cards

const requisitosDuelo = [
  "alvoDuelo",
  "classeDuelo",
  "diferencaNivel",
  "abaixoMax",
  "acimaMax",
  "nivelMaximo",
  "vantagemMinima",
  "max_ataque",
  "max_resistencia",
  "max_sorte",
  "max_tenacidade",
];
const faixasDuelo = ["dueloAbaixo", "dueloIgual", "dueloAcima"];
const classes = ["bully", "tactician", "rogue"];
const camposClasses = ["classe-todas", ...classes.map((c) => `classe-${c}`)];
const atributosStatus = ["attack", "endurance", "luck", "toughness"];
// The game's own labels: shown as they are in every language.
const nomesAtributos = { attack: "Attack power", endurance: "Endurance", luck: "Luck", toughness: "Toughness" };
const camposStatus = [
  "status",
  "max-status",
  ...atributosStatus.flatMap((a) => [`prioridade-${a}`, `quantidade-${a}`]),
];
const caixasComida = [...document.querySelectorAll("[data-comida]")];
// The account card's fields: locked with the options, saved by the card's own buttons.
const camposConta = ["usuario", "senha", "login-auto"];
const camposLocais = [
  ...camposClasses,
  ...faixasDuelo,
  ...camposStatus,
  "max-falhas-survival",
  "tipo-falhas-survival",
  "retomar-survival",
  ...requisitosDuelo,
  "cidade",
  "modo",
  "limite-energia",
  "recomprar",
  "trabalhar",
  "fazer-missoes",
  "duelos",
  "survival",
  ...camposConta,
];
const cartoesModo = {
  missoes: "cartao-missoes",
  duelos: "cartao-duelos",
  survival: "cartao-survival",
  status: "cartao-status",
  comida: "cartao-comida",
};
// Fields whose change saves the options; the class tiles and the foods save through handlers of
// their own.
const camposSalvos = [
  ...camposLocais.filter((id) => !camposClasses.includes(id) && !camposConta.includes(id)),
  "max-recompras",
];

const ligado = (id) => elemento(id).checked;
// An empty number field counts as 0.
const numeroDe = (id) => Number(elemento(id).value) || 0;
const formatar = (n) => (Number(n) || 0).toLocaleString(loc());

function travar(ids, sim) {
  for (const id of ids) elemento(id).disabled = sim;
}

// The fields as the options record the host stores; the host decides what is acceptable.
function opcoes() {
  const numeros = (ids) => Object.fromEntries(ids.map((id) => [id, numeroDe(id)]));
  const chaves = (ids) => Object.fromEntries(ids.map((id) => [id, ligado(id)]));
  return {
    cidade: elemento("cidade").value,
    modo: elemento("modo").value,
    limiteEnergia: numeroDe("limite-energia"),
    recomprar: ligado("recomprar"),
    maxRecompras: numeroDe("max-recompras"),
    trabalhar: ligado("trabalhar"),
    missoes: ligado("fazer-missoes"),
    duelos: ligado("duelos"),
    survival: ligado("survival"),
    maxFalhasSurvival: numeroDe("max-falhas-survival"),
    tipoFalhasSurvival: elemento("tipo-falhas-survival").value,
    retomarSurvival: ligado("retomar-survival"),
    status: ligado("status"),
    statusMetas: metasStatus(),
    comida: ligado("comida"),
    comidas: comidasMarcadas(),
    maxStatus: numeroDe("max-status"),
    alvoDuelo: elemento("alvoDuelo").value.trim(),
    classeDuelo: elemento("classeDuelo").value.trim(),
    diferencaNivel: numeroDe("diferencaNivel"),
    ...chaves(faixasDuelo),
    ...numeros(["abaixoMax", "acimaMax", "nivelMaximo", "vantagemMinima"]),
    ...numeros(["max_ataque", "max_resistencia", "max_sorte", "max_tenacidade"]),
  };
}

function metasStatus() {
  return atributosStatus.map((atributo) => ({
    atributo,
    prioridade: numeroDe(`prioridade-${atributo}`),
    quantidade: numeroDe(`quantidade-${atributo}`),
  }));
}

// A field value from a record: a missing value leaves the field empty, never "undefined".
function definir(id, valor) {
  elemento(id).value = valor === undefined || valor === null ? "" : String(valor);
}

function marcar(id, valor) {
  elemento(id).checked = Boolean(valor);
}

function carregar(dados) {
  if (!dados || dados.abaId !== abaAtiva) return;
  const o = dados.opcoes ?? {};
  definir("max-falhas-survival", o.maxFalhasSurvival ?? 3);
  definir("tipo-falhas-survival", o.tipoFalhasSurvival ?? "consecutivas");
  marcar("retomar-survival", o.retomarSurvival);
  for (const id of requisitosDuelo) definir(id, o[id]);
  for (const id of faixasDuelo) marcar(id, o[id] ?? id === "dueloAbaixo");
  marcar("comida", o.comida);
  const comidas = Array.isArray(o.comidas) ? o.comidas : [];
  for (const caixa of caixasComida) caixa.checked = comidas.includes(caixa.dataset.comida);
  marcar("status", o.status);
  definir("max-status", o.maxStatus ?? 0);
  const metas = Array.isArray(o.statusMetas) ? o.statusMetas : [];
  for (const atributo of atributosStatus) {
    const meta = metas.find((m) => m?.atributo === atributo);
    const prioridade = elemento(`prioridade-${atributo}`);
    prioridade.value = String(meta?.prioridade ?? 0);
    prioridade.dataset.antes = prioridade.value || "0";
    definir(`quantidade-${atributo}`, meta?.quantidade ?? 0);
  }
  marcarClasses();
  definir("cidade", o.cidade || "nova-york");
  definir("modo", o.modo);
  definir("limite-energia", o.limiteEnergia);
  marcar("recomprar", o.recomprar);
  definir("max-recompras", o.maxRecompras);
  marcar("fazer-missoes", o.missoes);
  marcar("duelos", o.duelos);
  marcar("trabalhar", o.trabalhar);
  marcar("survival", o.survival);

  const aba = abasAtuais.find((a) => a.id === abaAtiva);
  elemento("nome-aba").value = aba ? nomeAba(aba.nome) : "";
  carregarConta(dados.conta);

  carregado = true;
  elemento("painel").dataset.pronto = "true";
  resumirModos();
  // The fields unlock when a state record of this tab is drawn with the options loaded.
  const estado = estados.get(abaAtiva);
  if (estado) renderEstado(estado);
  else custo();
  travarConfig();
}

// Every option and account field blank (a select with no option chosen), and no summary, cost
// note or save note: nothing that `carregar` would write for a tab stays from another one.
function esvaziarOpcoes() {
  for (const campo of [...camposLocais.map(elemento), elemento("max-recompras"), elemento("comida"), ...caixasComida]) {
    if (campo.type === "checkbox") campo.checked = false;
    else if (campo.localName === "select") campo.selectedIndex = -1;
    else campo.value = "";
  }
  for (const resumo of document.querySelectorAll(".resumo-modo")) resumo.textContent = "";
  contaSalva = false;
  elemento("senha").placeholder = "";
  for (const id of ["custo", "conta-estado", "salvo"]) texto(id, "");
}

function mostrarSalvo(id, mensagem) {
  if (id === abaAtiva) elemento("salvo").textContent = mensagem;
}

// Every change is one step of one queue: the steps reach the host in the order of the edits,
// each with the values and the tab of its own moment, whatever became of the one before.
function salvarOpcoes() {
  custo();
  resumirModos();
  if (!carregado || emExecucao) return;
  const id = abaAtiva;
  const registro = opcoes();
  naFila(() =>
    comando("salvar-opcoes", registro, id).then(
      () => mostrarSalvo(id, t("Escolhas desta conta salvas automaticamente.")),
      (erro) => mostrarSalvo(id, falhaAoGravar(erro) ?? t("Confira os valores para salvar as escolhas.")),
    ),
  );
}

// A refusal of the values asks the user to check them; a file the host could not write is no
// fault of the values, and its own message (which names the file) says what happened.
function falhaAoGravar(erro) {
  const mensagem = erro?.message ?? "";
  return mensagem.startsWith("Não foi possível gravar o arquivo ") ? tr(mensagem) : null;
}

// A step runs once every earlier one has settled, whatever their outcome.
function naFila(passo) {
  filaSalvar = filaSalvar.then(passo, passo);
}

// Picking a priority that another attribute holds gives that attribute this one's previous
// priority: the two trade places.
function trocarPrioridade(escolhido) {
  const nova = escolhido.value;
  if (nova !== "0") {
    for (const atributo of atributosStatus) {
      const outro = elemento(`prioridade-${atributo}`);
      if (outro !== escolhido && outro.value === nova) outro.value = escolhido.dataset.antes ?? "0";
    }
  }
  for (const atributo of atributosStatus) {
    const select = elemento(`prioridade-${atributo}`);
    select.dataset.antes = select.value;
  }
}

function marcarClasses() {
  const escolhidas = elemento("classeDuelo").value.split(",").filter(Boolean);
  for (const c of classes) elemento(`classe-${c}`).checked = escolhidas.includes(c);
  elemento("classe-todas").checked = escolhidas.length === 0;
}

// "Todas" cannot be unticked: it stands for no class chosen, as do the three classes together.
function escolherClasse(tile) {
  let valor = "";
  if (tile.id !== "classe-todas") {
    const marcadas = classes.filter((c) => ligado(`classe-${c}`));
    valor = marcadas.length === classes.length ? "" : marcadas.join(",");
  }
  elemento("classeDuelo").value = valor;
  marcarClasses();
  salvarOpcoes();
}

function comidasMarcadas() {
  return caixasComida.filter((c) => c.checked).map((c) => c.dataset.comida);
}

function limitarComidas() {
  const travado = !carregado || emExecucao;
  const cheia = comidasMarcadas().length >= 3;
  elemento("comida").disabled = travado;
  for (const caixa of caixasComida) caixa.disabled = travado || (cheia && !caixa.checked);
}

function custo() {
  const recomprar = ligado("recomprar");
  elemento("max-recompras").disabled = !carregado || emExecucao || !recomprar;
  const drinks = numeroDe("max-recompras");
  texto(
    "custo",
    recomprar
      ? t(
          "Até {1} drinks de +20 por dia do jogo (renova às 21h), grátis da família ou pagos. Só os pagos gastam ouro: no máximo {2} por dia.",
          formatar(drinks),
          formatar(drinks * 125),
        )
      : t("Desligado. Cada drink dá +20 de energia: grátis da família ou 125 de ouro."),
  );
}

const PONTO = " · ";

function resumoMissoes() {
  const partes = [elemento("cidade").selectedOptions[0]?.text ?? t("Nova York")];
  const modo = elemento("modo").value;
  partes.push(
    modo === "cash" ? t("Dinheiro por energia") : modo === "rapida" ? t("Mais rápidas") : t("EXP por energia"),
  );
  const limite = numeroDe("limite-energia");
  partes.push(limite !== 0 ? t("até {1} de energia por dia", formatar(limite)) : t("energia sem limite"));
  if (ligado("recomprar")) partes.push(t("até {1} recompra(s) por dia", formatar(numeroDe("max-recompras"))));
  if (ligado("trabalhar")) partes.push(t("trabalha esperando energia"));
  return partes.join(PONTO);
}

function resumoDuelos() {
  const escolhidas = elemento("classeDuelo").value.split(",").filter(Boolean);
  const nomes = escolhidas.map((c) => c.charAt(0).toUpperCase() + c.slice(1));
  const faixas = { dueloAbaixo: t("abaixo"), dueloIgual: t("igual"), dueloAcima: t("acima") };
  const ativas = faixasDuelo.filter(ligado).map((id) => faixas[id]);
  const partes = [
    nomes.length ? nomes.join(", ") : t("Todas as classes"),
    t("nível {1}", ativas.length ? ativas.join(", ") : t("nenhum")),
  ];
  const alvo = elemento("alvoDuelo").value.trim();
  if (alvo) partes.push(t("só {1}", alvo));
  return partes.join(PONTO);
}

function resumoSurvival() {
  const teto = numeroDe("max-falhas-survival");
  if (teto === 0) return t("Sem teto de derrotas");
  const tipo = elemento("tipo-falhas-survival").value === "acumuladas" ? t("acumuladas") : t("consecutivas");
  const resumo = t("Teto de {1} derrotas {2}", formatar(teto), tipo);
  return ligado("retomar-survival") ? resumo + PONTO + t("tenta de novo no reset") : resumo;
}

function resumoStatus() {
  const fila = metasStatus()
    .filter((m) => m.prioridade !== 0)
    .sort((a, b) => a.prioridade - b.prioridade)
    .map((m) => {
      const pontos = m.quantidade ? t("{1} pontos", formatar(m.quantidade)) : t("sem limite");
      return `${nomesAtributos[m.atributo]} ${pontos}`;
    });
  const maximo = numeroDe("max-status");
  return (
    (fila.length ? fila.join(" → ") : t("Nenhum atributo na fila")) +
    PONTO +
    (maximo ? t("até {1} pontos comprados", formatar(maximo)) : t("compras sem limite"))
  );
}

// Each food as its name and its grade ("Macarrão Ouro I"), as the page shows them.
function resumoComida() {
  const nomes = caixasComida
    .filter((c) => c.checked)
    .map((c) => {
      const linha = c.parentElement;
      const grau = linha.querySelector("small").textContent.split(PONTO)[0];
      return `${linha.querySelector("span").textContent.trim()} ${grau.trim()}`;
    });
  return nomes.length ? nomes.join(", ") : t("Nenhuma comida marcada");
}

function resumirModos() {
  elemento("resumo-fazer-missoes").textContent = resumoMissoes();
  elemento("resumo-duelos").textContent = resumoDuelos();
  elemento("resumo-survival").textContent = resumoSurvival();
  elemento("resumo-status").textContent = resumoStatus();
  elemento("resumo-comida").textContent = resumoComida();
}

// Collapsed cards are this computer's choice, kept for every tab and both panel windows.
function lerRecolhidos() {
  try {
    const valor = JSON.parse(localStorage.getItem("modos-recolhidos"));
    return valor !== null && typeof valor === "object" && !Array.isArray(valor) ? valor : {};
  } catch {
    return {};
  }
}

function aplicarRecolhidos() {
  for (const [modo, id] of Object.entries(cartoesModo)) {
    const cartao = elemento(id);
    const recolhido = recolhidos[modo] === true;
    cartao.classList.toggle("recolhido", recolhido);
    const b = cartao.querySelector(".recolher");
    b.setAttribute("aria-expanded", String(!recolhido));
    b.title = recolhido ? t("Expandir") : t("Minimizar");
  }
}

function alternarRecolhido(modo) {
  recolhidos = { ...recolhidos, [modo]: recolhidos[modo] !== true };
  try {
    localStorage.setItem("modos-recolhidos", JSON.stringify(recolhidos));
  } catch {
    // the choice still holds on this page until it reloads
  }
  aplicarRecolhidos();
}

// Fields and buttons locked at page load and at a tab switch, until the tab's options and state
// arrive: a tab that cannot be opened offers nothing that looks usable.
function travarCampos() {
  travar([...camposLocais, ...BOTOES_DE_EXECUCAO, ...BOTOES_DE_CONTA, "max-recompras", "comida"], true);
  for (const caixa of caixasComida) caixa.disabled = true;
  travarConfig();
}

// The locks that follow a drawn state record of the active tab. A tab whose page is still being
// prepared keeps its options editable: only the commands that use the page wait. A page that
// failed to load is no load under way: it can be reloaded by hand while it waits for its next try.
function aplicarTravas(estado) {
  const travado = !carregado || Boolean(estado.executando);
  const ocupado = travado || Boolean(estado.carregando);
  travar([...camposLocais, "zerar-falhas-survival", "recomecar-fila", "zerar-contadores"], travado);
  limitarComidas();
  custo();
  travar([...BOTOES_DE_CONTA, "zerar-contadores", "iniciar"], ocupado);
  travar(["recarregar"], travado || (Boolean(estado.carregando) && !estado.cargaFalhou));
  elemento("parar").disabled = !estado.ativo;
  travarConfig();
}

// Busy as the last drawn record of the active tab says: not loaded, running or being prepared.
function abaOcupada() {
  const estado = estados.get(abaAtiva);
  return !carregado || !estado || Boolean(estado.executando) || Boolean(estado.carregando);
}

function ligarCartoes() {
  const salvar = () => salvarOpcoes();
  for (const id of camposSalvos) {
    const campo = elemento(id);
    if (id.startsWith("prioridade-")) {
      campo.addEventListener("change", () => {
        trocarPrioridade(campo);
        salvarOpcoes();
      });
      continue;
    }
    campo.addEventListener("change", salvar);
    if (campo.type === "number") campo.addEventListener("input", salvar);
  }
  for (const id of camposClasses) {
    const tile = elemento(id);
    tile.addEventListener("change", () => escolherClasse(tile));
  }
  for (const caixa of [elemento("comida"), ...caixasComida]) {
    caixa.addEventListener("change", () => {
      limitarComidas();
      salvarOpcoes();
    });
  }
  for (const [modo, id] of Object.entries(cartoesModo)) {
    elemento(id).querySelector(".recolher").addEventListener("click", () => alternarRecolhido(modo));
  }
  for (const info of document.querySelectorAll("button.info")) {
    info.addEventListener("click", () => {
      const caixa = elemento(info.getAttribute("aria-controls"));
      caixa.hidden = !caixa.hidden;
      info.setAttribute("aria-expanded", String(!caixa.hidden));
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Run state, counters and log

// The buttons that send a run command bear its name; each sends the current options, which the
// host reads only to start.
const BOTOES_DE_EXECUCAO = [
  "iniciar",
  "parar",
  "recarregar",
  "zerar-contadores",
  "zerar-falhas-survival",
  "recomecar-fila",
];

const FASES = { rodando: () => t("RODANDO"), carregando: () => t("CARREGANDO"), parado: () => t("PARADO") };

// Writes a text only when it differs: an unchanged text is not laid out or painted again.
function escrever(el, valor, titulo) {
  if (el.textContent !== valor) el.textContent = valor;
  if (titulo !== undefined && el.title !== titulo) el.title = titulo;
}

function texto(id, valor) {
  escrever(elemento(id), valor);
}

// A game reading: "—" until the page was read.
const leitura = (v) => (v === null || v === undefined ? "—" : formatar(v));

function compras(quantas, pontos) {
  return pontos ? `${formatar(quantas)} ${t("(+{1} no jogo)", formatar(pontos))}` : formatar(quantas);
}

function placar(id, feitos, vitorias, derrotas) {
  escrever(
    elemento(id),
    feitos ? `${formatar(vitorias)}${t("V")}${PONTO}${formatar(derrotas)}${t("D")}` : "",
    t("{1} vitória(s), {2} derrota(s)", formatar(vitorias), formatar(derrotas)),
  );
}

function energia(gasta, limite) {
  texto(
    "energia-gasta",
    gasta.toLocaleString(loc(), { minimumFractionDigits: 2, maximumFractionDigits: 2 }),
  );
  texto("energia-limite", limite > 0 ? formatar(limite) : t("sem limite"));
  const barra = elemento("barra-energia");
  const largura = `${limite > 0 ? Math.min(100, (gasta / limite) * 100) : 0}%`;
  if (barra.firstElementChild.style.width !== largura) barra.firstElementChild.style.width = largura;
  barra.classList.toggle("cheia", limite > 0 && gasta >= limite);
}

function avisoSurvival(e) {
  if (e.survivalPendente) return t("aguardando confirmação");
  if (e.survivalAguardaEnergia) return t("aguardando 20 de energia");
  if (e.survivalTetoAtingido && !e.survivalRetomarEm) return t("teto de falhas atingido");
  return "";
}

function dicaSurvival(e) {
  if (e.survivalPendente) return t("Tentativa aguardando confirmação. Confira a luta antes de repetir.");
  if (e.survivalRetomarEm) return t("Teto de falhas atingido: tenta de novo quando o Survival resetar.");
  if (e.survivalTetoAtingido) return t("Teto de falhas atingido. Zere as falhas ou aumente o limite para retomar.");
  return "";
}

// Names, classes and equipment come from the game page: they go in as text.
function renderComparacao(a) {
  const desenho = JSON.stringify(a ?? null);
  if (desenho === comparacaoDesenhada) return;
  comparacaoDesenhada = desenho;
  const corpo = elemento("matriz-duelo");
  if (!a) {
    texto("avaliacao-nome", t("Nenhum adversário avaliado nesta abertura."));
    corpo.replaceChildren();
    texto("avaliacao-nota", "");
    return;
  }
  const partes = [
    a.nome ?? "—",
    a.classe || t("Classe indisponível"),
    t("Pontuação: {1}", a.pontos === null || a.pontos === undefined ? t("dados insuficientes") : formatar(a.pontos)),
  ];
  if (a.lutasHoje !== null && a.lutasHoje !== undefined) {
    partes.push(t("hoje {1}", `${formatar(a.lutasHoje)}/${formatar(a.maxLutas)}`));
  }
  texto("avaliacao-nome", partes.join(PONTO));

  const valor = (v) => (v === null || v === undefined ? "—" : typeof v === "number" ? formatar(v) : tr(String(v)));
  // Equipment names are the game's own: joined, never translated.
  const lista = (nomes) => (Array.isArray(nomes) && nomes.length ? nomes.join(", ") : t("Sem detalhes"));
  const linha = (...textos) => {
    const el = document.createElement("tr");
    for (const conteudo of textos) {
      const celula = document.createElement("td");
      celula.textContent = conteudo;
      el.append(celula);
    }
    return el;
  };
  const linhas = Array.isArray(a.linhas) ? a.linhas : [];
  corpo.replaceChildren(
    ...linhas.map((l) => linha(valor(l?.criterio), valor(l?.meu), valor(l?.outro))),
    linha(t("Equipamentos"), lista(a.equipamentos?.meu), lista(a.equipamentos?.outro)),
  );
  texto("avaliacao-nota", tr(a.observacao) ?? "");
}

// The counters and readings that a state record fills, shown as "—" while there is none.
const CONTADORES = [
  "concluidas",
  "energia-jogo",
  "dinheiro-jogo",
  "energia-gasta",
  "energia-limite",
  "recompras-usadas",
  "ouro-gasto",
  "duelos-feitos",
  "survivals-feitos",
  "falhas-survival",
  "falhas-survival-consecutivas",
  "status-comprados",
  "status-sessao",
  ...atributosStatus.map((a) => `comprados-${a}`),
  "comidas-equipadas",
];

// The run state as for a tab never read: no counts, scores, countdowns, run time, log or
// comparison, and the clock has nothing to count.
function esvaziarEstado() {
  abaDoEstado = null;
  prazos = null;
  sessao = { inicio: 0, fim: 0 };
  for (const id of CONTADORES) texto(id, "—");
  const vazios = ["energia-maxima", "placar-duelos", "placar-survival", "proximo-duelo", "proximo-survival", "tempo-sessao", "registro"];
  for (const id of vazios) escrever(elemento(id), "", "");
  elemento("proximo-duelo").classList.remove("destaque");
  const barra = elemento("barra-energia");
  barra.firstElementChild.style.width = "0%";
  barra.classList.remove("cheia");
  const chip = elemento("chip-estado");
  chip.dataset.estado = "parado";
  escrever(chip, FASES.parado());
  renderComparacao(null);
}

// Records are numbered as the host builds them: a reply built before a pushed record can arrive
// after it, and the newer one it already holds for that tab stays (and is what gets drawn).
const versaoDoEstado = (e) => Number(e?.versao) || 0;

function renderEstado(recebido) {
  if (!recebido) return;
  const guardado = estados.get(recebido.abaId);
  const estado = guardado && versaoDoEstado(recebido) < versaoDoEstado(guardado) ? guardado : recebido;
  estados.set(estado.abaId, estado);
  if (estado.abaId !== abaAtiva) return;
  abaDoEstado = estado.abaId;
  const e = estado;
  const configuracao = e.configuracao ?? {};

  texto("estado", tr(mensagemDaAba(e)) ?? "");
  texto("concluidas", formatar(e.concluidas));
  const fase = e.executando ? "rodando" : e.carregando ? "carregando" : "parado";
  const chip = elemento("chip-estado");
  chip.dataset.estado = fase;
  escrever(chip, FASES[fase]());

  texto("status-comprados", compras(e.statusComprados, e.statusPontos));
  texto("status-sessao", compras(e.statusSessao, e.statusPontosSessao));
  for (const atributo of atributosStatus) texto(`comprados-${atributo}`, formatar(e.statusPorAtributo?.[atributo]));
  texto("comidas-equipadas", formatar(e.comidasEquipadas));
  texto("dinheiro-jogo", leitura(e.dinheiro));
  texto("energia-jogo", leitura(e.energiaJogo));
  const maxima = e.energiaMaxima;
  texto("energia-maxima", maxima === null || maxima === undefined ? "" : `/ ${formatar(maxima)}`);

  energia(Number(e.energiaGasta) || 0, Number(configuracao.limiteEnergia) || 0);
  texto("recompras-usadas", formatar(e.recompras));
  texto("ouro-gasto", formatar(e.ouroGasto));
  texto("duelos-feitos", formatar(e.duelosRealizados));
  placar("placar-duelos", e.duelosRealizados, e.vitoriasDuelo, e.derrotasDuelo);

  prazos = {
    duelos: Boolean(configuracao.duelos),
    duelo: Number(e.proximoDuelo) || 0,
    gratis: Number(e.dueloGratisEm) || 0,
    survival: Boolean(configuracao.survival),
    proximoSurvival: Number(e.proximoSurvival) || 0,
    avisoSurvival: avisoSurvival(e),
  };
  elemento("proximo-survival").title = dicaSurvival(e);
  sessao = { inicio: Number(e.inicioSessao) || 0, fim: Number(e.fimSessao) || 0 };
  relogio();

  texto("falhas-survival", formatar(e.falhasSurvival));
  texto("falhas-survival-consecutivas", formatar(e.falhasSurvivalConsecutivas));
  texto("survivals-feitos", formatar(e.survivalsRealizados));
  placar("placar-survival", e.survivalsRealizados, e.vitoriasSurvival, e.derrotasSurvival);

  renderComparacao(e.avaliacaoDuelo);
  texto("registro", (Array.isArray(e.registro) ? e.registro : []).map((linha) => tr(linha)).join("\n"));

  emExecucao = Boolean(e.executando);
  aplicarTravas(e);
}

// ---------------------------------------------------------------------------------------------
// Clock and time texts

const doisDigitos = (n) => String(n).padStart(2, "0");

function contagem(prazo) {
  const s = Math.max(0, Math.round((prazo - Date.now()) / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return t("em {1}", h > 0 ? `${h}h${doisDigitos(m)}` : `${m}:${doisDigitos(s % 60)}`);
}

// A tile's detail line. A countdown at its end ("próxima busca em 4:07") stays whole: the words
// before it give way, cut with an ellipsis, when the tile is too narrow for both.
// The countdown is contagem's text: one word and a time ("em 4:07", "dans 1h05").
function detalhe(el, textoDetalhe) {
  // The clock calls this every second: an unchanged text costs nothing.
  if (el.textContent === textoDetalhe) return;
  const partes = /^(.*\s)(\S+ \d+(?::\d\d|h\d\d))$/s.exec(textoDetalhe);
  if (!partes) return el.replaceChildren(bloco("span", "palavras", textoDetalhe));
  el.replaceChildren(bloco("span", "palavras", partes[1]), bloco("span", "valor-detalhe", partes[2]));
}

function proximo(ativo, prazo) {
  if (!ativo) return t("desligado");
  return prazo > Date.now() ? t("próximo {1}", contagem(prazo)) : t("disponível");
}

function textoDuelo() {
  const agora = Date.now();
  if (prazos.gratis > agora) return t("de graça {1}", contagem(prazos.gratis));
  if (prazos.duelos && prazos.duelo > agora) return t("próxima busca {1}", contagem(prazos.duelo));
  if (!prazos.duelos) return t("desligado");
  return prazos.gratis ? t("de graça agora") : t("disponível");
}

function duracao(ms) {
  const m = Math.max(0, Math.floor(ms / 60000));
  const h = Math.floor(m / 60);
  return h > 0 ? `${h}h${doisDigitos(m % 60)}` : `${m} min`;
}

// Redraws the run time and the two countdowns from the last drawn record; nothing before one.
function relogio() {
  const tempo = elemento("tempo-sessao");
  if (sessao.inicio) {
    const hora = new Date(sessao.inicio).toLocaleTimeString(loc(), { hour: "2-digit", minute: "2-digit" });
    escrever(
      tempo,
      sessao.fim ? t("durou {1}", duracao(sessao.fim - sessao.inicio)) : t("há {1}", duracao(Date.now() - sessao.inicio)),
      t("Sessão iniciada às {1}", hora),
    );
  } else {
    escrever(tempo, "", "");
  }
  if (!prazos) return;
  const duelo = elemento("proximo-duelo");
  detalhe(duelo, textoDuelo());
  duelo.classList.toggle("destaque", prazos.gratis > Date.now());
  detalhe(elemento("proximo-survival"), prazos.avisoSurvival || proximo(prazos.survival, prazos.proximoSurvival));
}

function ligarExecucao() {
  for (const nome of BOTOES_DE_EXECUCAO) {
    elemento(nome).addEventListener("click", () => {
      const id = abaAtiva;
      comando(nome, opcoes(), id).catch((erro) => {
        if (id === abaAtiva) mostrarErro(erro);
      });
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Saved configurations

function renderConfiguracoes(lista) {
  falhaDaLista = null;
  configuracoes = Array.isArray(lista) ? lista : [];
  const select = elemento("config-salva");
  const escolhida = select.value;
  // Names typed by users go in as text.
  select.replaceChildren(
    new Option(t(configuracoes.length ? "Configurações salvas" : "Nenhuma configuração salva"), ""),
    ...configuracoes.map((c) => new Option(c.nome, c.nome)),
  );
  select.value = configuracoes.some((c) => c.nome === escolhida) ? escolhida : "";
  travarConfig();
}

function travarConfig() {
  const escolhida = elemento("config-salva").value !== "";
  elemento("aplicar-config").disabled = !(escolhida && carregado && !emExecucao);
  elemento("excluir-config").disabled = !escolhida;
  elemento("nova-config").disabled = !carregado;
}

function avisarConfig(texto) {
  const nota = elemento("config-estado");
  nota.textContent = texto ?? "";
  nota.hidden = nota.textContent === "";
}

function abrirNomeConfig() {
  elemento("caixa-nova-config").hidden = false;
  const campo = elemento("nome-config");
  campo.value = elemento("config-salva").value;
  campo.focus();
}

function fecharNomeConfig() {
  elemento("caixa-nova-config").hidden = true;
}

// The host keeps one set per name whatever its letter case, under the name as last typed.
function salvarConfig() {
  const nome = elemento("nome-config").value.trim();
  if (!nome) {
    avisarConfig(t("Digite um nome para a configuração."));
    return;
  }
  comando("salvar-configuracao", { nome, opcoes: opcoes() }).then(
    (lista) => {
      renderConfiguracoes(lista);
      const chave = nome.toLowerCase();
      elemento("config-salva").value = configuracoes.find((c) => c.nome.toLowerCase() === chave)?.nome ?? "";
      fecharNomeConfig();
      travarConfig();
      avisarConfig(t('Configuração "{1}" salva. Escolha-a em qualquer conta e clique em Aplicar.', nome));
    },
    (erro) => avisarConfig(tr(erro.message)),
  );
}

// The chosen set's options join the save queue, so that edits queued before the click cannot
// land after it and overwrite the applied set.
function aplicarConfig() {
  const nome = elemento("config-salva").value;
  const escolhida = configuracoes.find((c) => c.nome === nome);
  if (!escolhida || emExecucao) return;
  const id = abaAtiva;
  naFila(() =>
    comando("salvar-opcoes", escolhida.opcoes, id).then(
      (preferencias) => {
        carregar(preferencias);
        if (id === abaAtiva) avisarConfig(t('"{1}" aplicada nesta conta.', nome));
      },
      (erro) => {
        if (id === abaAtiva) avisarConfig(tr(erro.message));
      },
    ),
  );
}

function desarmarExclusao() {
  clearTimeout(desarme);
  desarme = null;
  const botao = elemento("excluir-config");
  botao.dataset.confirmar = "";
  botao.textContent = t("Excluir");
}

// A first click arms the button for the chosen name for four seconds; a click while armed for
// that name deletes it.
function excluirConfig() {
  const nome = elemento("config-salva").value;
  if (!nome) return;
  const botao = elemento("excluir-config");
  if (botao.dataset.confirmar !== nome) {
    clearTimeout(desarme);
    botao.dataset.confirmar = nome;
    botao.textContent = t("Confirmar");
    desarme = setTimeout(desarmarExclusao, 4000);
    return;
  }
  desarmarExclusao();
  comando("excluir-configuracao", { nome }).then(
    (lista) => {
      renderConfiguracoes(lista);
      avisarConfig(t('Configuração "{1}" excluída.', nome));
    },
    (erro) => avisarConfig(tr(erro.message)),
  );
}

function ligarConfiguracoes() {
  elemento("config-salva").addEventListener("change", () => {
    avisarConfig("");
    travarConfig();
  });
  elemento("aplicar-config").addEventListener("click", aplicarConfig);
  elemento("nova-config").addEventListener("click", abrirNomeConfig);
  elemento("confirmar-config").addEventListener("click", salvarConfig);
  elemento("cancelar-config").addEventListener("click", fecharNomeConfig);
  elemento("nome-config").addEventListener("keydown", (e) => {
    if (e.key === "Enter") salvarConfig();
    else if (e.key === "Escape") fecharNomeConfig();
    else return;
    e.preventDefault();
  });
  elemento("excluir-config").addEventListener("click", excluirConfig);
}

// ---------------------------------------------------------------------------------------------
// Account and automatic login

const BOTOES_DE_CONTA = ["salvar-conta", "entrar", "esquecer-conta"];

function carregarConta(conta) {
  contaSalva = Boolean(conta);
  elemento("usuario").value = conta?.usuario ?? "";
  marcar("login-auto", conta ? conta.automatico : true);
  const senha = elemento("senha");
  senha.value = "";
  senha.placeholder = conta?.senhaSalva ? t("Senha salva; deixe vazio para manter") : t("Digite para salvar");
  texto(
    "conta-estado",
    conta ? t("Conta salva. Senha cifrada com a chave pessoal guardada neste computador.") : t("Nenhuma conta configurada nesta aba."),
  );
  elemento("conta").open = !conta;
}

// Each button acts for the tab active at the click; the new account state comes back with the
// host's "preferencias" event.
function ligarConta() {
  for (const nome of BOTOES_DE_CONTA) {
    elemento(nome).addEventListener("click", () => {
      const id = abaAtiva;
      const dados = { usuario: elemento("usuario").value, senha: elemento("senha").value, automatico: ligado("login-auto") };
      travar(BOTOES_DE_CONTA, true);
      comando(nome, dados, id)
        .then(
          () => {
            if (id === abaAtiva) elemento("senha").value = "";
          },
          (erro) => {
            if (id === abaAtiva) texto("conta-estado", tr(erro.message));
          },
        )
        .finally(() => travar(BOTOES_DE_CONTA, abaOcupada()));
    });
  }
  // Without a saved account the switch only goes out with the next "salvar-conta".
  elemento("login-auto").addEventListener("change", () => {
    if (!contaSalva) return;
    const id = abaAtiva;
    comando("configurar-login", { automatico: ligado("login-auto") }, id).catch((erro) => {
      if (id === abaAtiva) texto("conta-estado", tr(erro.message));
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Tools, version and update

function renderVersao(v) {
  if (!v) return;
  // A check that failed says so and why: it never reads as "up to date".
  const linha = [t("Versão {1}", v.versao)];
  if (v.erroProcura) linha.push(t("não foi possível procurar atualização: {1}", tr(v.erroProcura)));
  texto("versao-resumo", linha.join(PONTO));
  const oferta = v.atualizacao ?? null;
  elemento("atualizacao").hidden = oferta === null;
  if (oferta === null) return;
  texto("atualizacao-titulo", t("Nova versão {1} disponível", oferta.versao));
  // The server's notes go in as text.
  texto("atualizacao-notas", oferta.notas ?? "");
  const instalar = elemento("instalar-atualizacao");
  const instalando = v.instalando ?? null;
  instalar.disabled = instalando !== null;
  instalar.textContent = instalando !== null ? tr(instalando) : t("Baixar e instalar");
}

function ligarFerramentas() {
  const zoom = elemento("zoom-jogo");
  zoom.addEventListener("change", () =>
    comando("zoom-jogo", { zoom: Number(zoom.value) }).then(aplicarLayout, mostrarErro),
  );

  const procurar = elemento("procurar-atualizacao");
  procurar.addEventListener("click", () => {
    procurar.disabled = true;
    procurar.textContent = t("Procurando…");
    comando("procurar-atualizacao")
      .then((v) => {
        renderVersao(v);
        if (v && !v.atualizacao && !v.erroProcura) {
          elemento("versao-resumo").textContent += PONTO + t("você está na versão mais recente");
        }
      }, mostrarErro)
      .finally(() => {
        procurar.disabled = false;
        procurar.textContent = t("Procurar atualização");
      });
  });

  const instalar = elemento("instalar-atualizacao");
  instalar.addEventListener("click", () => {
    instalar.disabled = true;
    // A successful installation ends the program; its progress arrives as "info-versao" events.
    comando("instalar-atualizacao").then(renderVersao, (erro) => {
      texto("atualizacao-notas", tr(erro.message));
      instalar.disabled = false;
      instalar.textContent = t("Tentar de novo");
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Layout

const legenda = (b) => b.lastElementChild;

function aplicarLayout(l) {
  if (!l) return;
  seguirIdioma(l.idioma);
  if (l.janela) janela = l.janela;
  const corpo = document.body;
  // The detached window may have changed the options while the docked column was hidden.
  if (janela === "painel" && corpo.classList.contains("solto") && !l.solto && abaAtiva) {
    comando("preferencias", null, abaAtiva).then(carregar, mostrarErro);
  }
  corpo.classList.toggle("janela-controle", janela === "controle");
  corpo.classList.toggle("solto", janela === "painel" && Boolean(l.solto));

  const alternar = elemento("alternar-painel");
  alternar.dataset.acao = l.solto ? "recolher-painel" : "destacar-painel";
  legenda(alternar).textContent = t(l.solto ? "Recolher painel" : "Destacar painel");
  alternar.title = t(l.solto ? "Devolver o painel para o lado do jogo" : "Separar o painel em uma janela própria");

  if (l.largura && !elemento("alca-painel").classList.contains("arrastando")) definirPainel(l.largura);
  const zoom = elemento("zoom-jogo");
  if (l.zoom) zoom.value = String(l.zoom);

  const mini = elemento("abrir-mini");
  mini.setAttribute("aria-pressed", String(Boolean(l.mini)));
  legenda(mini).textContent = t(l.mini ? "Fechar mini" : "Mini painel");
}

// ---------------------------------------------------------------------------------------------
// Width of the docked column

function definirPainel(px) {
  document.documentElement.style.setProperty("--painel", `${px}px`);
}

// The widest column this window can draw: the host leaves the game 300 pixels (never less than
// 320 for the column), as the style sheet's --painel-aplicado does.
const larguraPossivel = () => Math.max(innerWidth - 300, 320);

// The width the column is drawn at: the stored one, capped by the window.
function larguraAtual() {
  const valor = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--painel"));
  return Math.min(Number.isFinite(valor) ? valor : LARGURA_PADRAO, larguraPossivel());
}

// The column follows every call at once; the host lays the game views out at most once per
// displayed frame, with the width of that moment, and stores only the final width. A drag or a
// key stores what the window can draw; a width stored on a wider window stays until the user
// changes it.
function largura(valor, gravar) {
  const w = Math.round(Math.min(900, larguraPossivel(), Math.max(320, valor)));
  definirPainel(w);
  larguraDoQuadro = w;
  if (gravar) {
    if (quadro !== null) cancelAnimationFrame(quadro);
    quadro = null;
    comando("largura-painel", { largura: w, gravar: true }).catch(mostrarErro);
  } else if (quadro === null) {
    quadro = requestAnimationFrame(() => {
      quadro = null;
      comando("largura-painel", { largura: larguraDoQuadro, gravar: false }).catch(() => {});
    });
  }
}

function ligarAlca() {
  const alca = elemento("alca-painel");
  const daDireita = (e) => innerWidth - e.clientX;
  const arrastando = () => alca.classList.contains("arrastando");
  alca.addEventListener("pointerdown", (e) => {
    alca.classList.add("arrastando");
    try {
      alca.setPointerCapture(e.pointerId);
    } catch {
      // a pointer that is not active (a synthetic one) cannot be captured; the drag still works
    }
    e.preventDefault();
  });
  alca.addEventListener("pointermove", (e) => {
    if (arrastando()) largura(daDireita(e), false);
  });
  alca.addEventListener("pointerup", (e) => {
    if (!arrastando()) return;
    alca.classList.remove("arrastando");
    largura(daDireita(e), true);
  });
  alca.addEventListener("dblclick", () => largura(LARGURA_PADRAO, true));
  alca.addEventListener("keydown", (e) => {
    const passo = { ArrowLeft: 20, ArrowRight: -20 }[e.key];
    if (passo === undefined) return;
    e.preventDefault();
    largura(larguraAtual() + passo, true);
  });
}

// ---------------------------------------------------------------------------------------------
// Start

function ligarBarra() {
  elemento("abas").addEventListener("scroll", bordasDasAbas, { passive: true });
  elemento("abas").addEventListener("wheel", rolarAbas, { passive: false });
  elemento("nova-aba").addEventListener("click", () => comando("nova-aba").then(renderAbas, mostrarErro));
  const reabrir = elemento("reabrir-aba");
  reabrir.addEventListener("change", () => {
    if (reabrir.value) selecionar(reabrir.value);
  });
  const alternar = elemento("alternar-painel");
  alternar.addEventListener("click", () =>
    comando(alternar.dataset.acao || "destacar-painel").then(aplicarLayout, mostrarErro),
  );
  const mini = elemento("abrir-mini");
  mini.addEventListener("click", () => {
    const aberto = mini.getAttribute("aria-pressed") === "true";
    comando(aberto ? "fechar-mini" : "abrir-mini").catch(mostrarErro);
  });
  elemento("renomear-aba").addEventListener("click", () =>
    comando("renomear-aba", { nome: elemento("nome-aba").value }).catch(mostrarErro),
  );
  seletorIdioma(elemento("idioma"), (codigo) => comando("idioma", { idioma: codigo }).then(aplicarLayout, mostrarErro));
  ligarAlca();
}

function iniciarPainel() {
  travarCampos();
  ligarCartoes();
  ligarExecucao();
  ligarConfiguracoes();
  ligarConta();
  ligarFerramentas();
  recolhidos = lerRecolhidos();
  aplicarRecolhidos();
  ligarBarra();
  comando("info-versao").then(renderVersao, () => {});
  // A list that cannot be read says so where the list is, rather than looking empty.
  comando("listar-configuracoes").then(renderConfiguracoes, (erro) => {
    falhaDaLista = tr(erro.message);
    avisarConfig(falhaDaLista);
  });
  const m = window.missoes;
  m.aoAlterarAbas(renderAbas);
  m.aoCarregarPreferencias(carregar);
  m.aoAtualizar(renderEstado);
  m.aoMudarLayout(aplicarLayout);
  m.aoMudarConfiguracoes(renderConfiguracoes);
  m.aoMudarVersao(renderVersao);
  comando("layout").then(aplicarLayout, mostrarErro);
  comando("listar-abas").then(renderAbas, mostrarErro);
  setInterval(relogio, 1000);
}

iniciarPainel();
