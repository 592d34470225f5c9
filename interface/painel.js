// The panel page, in the docked column of "principal" and in the detached window "controle":
// the account tabs, the closed accounts, the layout that one page follows in both windows, the
// width handle of the docked column, and the page's first requests. The host owns the windows
// and the tab register; the page asks with sub-commands and redraws from replies and events.

const LARGURA_PADRAO = 380;

let abaAtiva = null;
let abasAtuais = [];
let janela = "painel";
let quadro = null;
let larguraDoQuadro = LARGURA_PADRAO;
let carregado = false;
let emExecucao = false;
const estados = new Map();
let configuracoes = [];
let infoVersao = null;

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

const selecionar = (id) => comando("selecionar-aba", { id }).then(renderAbas, mostrarErro);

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
  const fechar = botao("fechar", "×", () => comando("fechar-aba", { id: aba.id }).then(renderAbas, mostrarErro));
  fechar.setAttribute("aria-label", t("Fechar {1}", nome));
  item.append(rotulo, fechar);
  return item;
}

function renderAbas(dados) {
  abasAtuais = Array.isArray(dados?.abas) ? dados.abas : [];
  const ativa = dados?.ativa ?? null;
  const mudou = ativa !== abaAtiva;
  abaAtiva = ativa;

  elemento("painel").hidden = !abaAtiva;
  elemento("sem-aba").hidden = Boolean(abaAtiva);
  elemento("abas").replaceChildren(...abasAtuais.filter((a) => a.aberta).map(desenharAba));

  const fechadas = abasAtuais.filter((a) => !a.aberta);
  const reabrir = elemento("reabrir-aba");
  reabrir.replaceChildren(
    new Option(t("Contas salvas"), ""),
    ...fechadas.map((a) => new Option(nomeAba(a.nome), a.id)),
  );
  reabrir.hidden = fechadas.length === 0;
  renderContasSalvas(fechadas);

  if (mudou && abaAtiva) {
    carregado = false;
    emExecucao = false;
    elemento("painel").dataset.pronto = "false";
    elemento("estado").textContent = t("Carregando esta conta…");
    const id = abaAtiva;
    comando("preferencias", null, id).then(carregar, mostrarErro);
    comando("estado", null, id).then(renderEstado, mostrarErro);
  }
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

function desenharContaSalva(aba) {
  const nome = nomeAba(aba.nome);
  const item = bloco("div", "conta-salva");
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
  lista.replaceChildren(...salvas.map(desenharContaSalva));
}

// ---------------------------------------------------------------------------------------------
// The active tab's options and state

function carregar(dados) {
  if (!dados || dados.abaId !== abaAtiva) return;
  const aba = abasAtuais.find((a) => a.id === abaAtiva);
  elemento("nome-aba").value = aba ? nomeAba(aba.nome) : "";
  carregado = true;
  elemento("painel").dataset.pronto = "true";
}

function renderEstado(estado) {
  if (!estado) return;
  estados.set(estado.abaId, estado);
  if (estado.abaId !== abaAtiva) return;
  elemento("estado").textContent = tr(estado.mensagem);
  emExecucao = Boolean(estado.executando);
}

function renderConfiguracoes(lista) {
  configuracoes = Array.isArray(lista) ? lista : [];
}

function renderVersao(v) {
  if (v) infoVersao = v;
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
  if (l.zoom && zoom) zoom.value = String(l.zoom);

  const mini = elemento("abrir-mini");
  mini.setAttribute("aria-pressed", String(Boolean(l.mini)));
  legenda(mini).textContent = t(l.mini ? "Fechar mini" : "Mini painel");
}

// ---------------------------------------------------------------------------------------------
// Width of the docked column

function definirPainel(px) {
  document.documentElement.style.setProperty("--painel", `${px}px`);
}

function larguraAtual() {
  const valor = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--painel"));
  return Number.isFinite(valor) ? valor : LARGURA_PADRAO;
}

// The column follows every call at once; the host lays the game views out at most once per
// displayed frame, with the width of that moment, and stores only the final width.
function largura(valor, gravar) {
  const w = Math.round(Math.min(900, Math.max(320, valor)));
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
  ligarBarra();
  const ignorar = () => {};
  comando("info-versao").then(renderVersao, ignorar);
  comando("listar-configuracoes").then(renderConfiguracoes, ignorar);
  const m = window.missoes;
  m.aoAlterarAbas(renderAbas);
  m.aoCarregarPreferencias(carregar);
  m.aoAtualizar(renderEstado);
  m.aoMudarLayout(aplicarLayout);
  m.aoMudarConfiguracoes(renderConfiguracoes);
  m.aoMudarVersao(renderVersao);
  comando("layout").then(aplicarLayout, mostrarErro);
  comando("listar-abas").then(renderAbas, mostrarErro);
}

iniciarPainel();
