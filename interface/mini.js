// The mini window: one card per open tab with its state, its last message, the run's gains, the
// game readings, today's drinks and the automation counters, and a button that starts or stops
// the tab. The host allows this page a few sub-commands only: the summary ("resumo"), the
// layout, the start and stop, and bringing the main window back.

const PONTO = " · ";
// The smallest size a value shrinks to before it is cut.
const MENOR_FONTE = 9;

// The pending summary request: bursts of events and clicks cost one.
let pedido = null;
// The cards drawn last, by tab id: the summary each shows (as text) and its element. A card
// whose summary did not change stays as it is, so a refresh that brings nothing new costs no
// layout and no paint.
let desenhados = new Map();

function elemento(id) {
  return document.getElementById(id);
}

function bloco(tag, classe, texto) {
  const el = document.createElement(tag);
  if (classe) el.className = classe;
  if (texto !== undefined) el.textContent = texto;
  return el;
}

const conhecido = (v) => v !== null && v !== undefined;
const doisDigitos = (n) => String(n).padStart(2, "0");

function formatar(n) {
  return (Number(n) || 0).toLocaleString(loc(), { maximumFractionDigits: 2 });
}

const leitura = (v) => (conhecido(v) ? formatar(v) : "—");

// The time left to a deadline, never below zero: "1h05", or "4:07" under an hour.
function contagem(prazo) {
  const s = Math.max(0, Math.round((prazo - Date.now()) / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}h${doisDigitos(m)}` : `${m}:${doisDigitos(s % 60)}`;
}

function duracao(ms) {
  const m = Math.max(0, Math.floor(ms / 60000));
  const h = Math.floor(m / 60);
  return h > 0 ? `${h}h${doisDigitos(m % 60)}` : `${m} min`;
}

// A value cell: the label in an `em`, the value in a `b`, nothing between them.
function numero(rotulo, valor) {
  const celula = document.createElement("span");
  celula.append(bloco("em", "", rotulo), valor instanceof Element ? valor : bloco("b", "", valor));
  return celula;
}

function grupo(titulo, ...celulas) {
  const secao = bloco("section", "grupo");
  const corpo = bloco("div", "celulas");
  corpo.append(...celulas.filter(Boolean));
  secao.append(bloco("h3", "", titulo), corpo);
  return secao;
}

function largo(celula) {
  celula.classList.add("largo");
  return celula;
}

// Writes a text only when it differs: an unchanged text is not laid out or painted again.
function escrever(el, texto) {
  if (el.textContent !== texto) el.textContent = texto;
}

function prazoGratis(b, prazo) {
  const livre = prazo <= Date.now();
  escrever(b, livre ? t("liberado") : contagem(prazo));
  b.classList.toggle("liberado", livre);
}

// "12 (8V 3D · 73%)"; fights without a known result count in the total only.
function placar(total, v, d, taxa) {
  if (!Number(total)) return formatar(0);
  const vitorias = Number(v) || 0;
  const derrotas = Number(d) || 0;
  let texto = `${formatar(total)} (${formatar(vitorias)}${t("V")} ${formatar(derrotas)}${t("D")}`;
  if (taxa && vitorias + derrotas !== 0) {
    texto += `${PONTO}${formatar(Math.round((vitorias * 100) / (vitorias + derrotas)))}%`;
  }
  return `${texto})`;
}

const FASES = { rodando: () => t("RODANDO"), carregando: () => t("CARREGANDO"), parado: () => t("PARADO") };

function grupoSessao(e) {
  if (!e.inicioSessao) return null;
  const tempo = bloco("b");
  let rotulo = t("Sessão durou");
  if (e.fimSessao) {
    tempo.textContent = duracao(e.fimSessao - e.inicioSessao);
  } else {
    rotulo = t("Tempo da sessão");
    tempo.dataset.desde = e.inicioSessao;
    tempo.textContent = duracao(Date.now() - e.inicioSessao);
  }
  const subiu = conhecido(e.nivel) && conhecido(e.nivelInicio) && e.nivel > e.nivelInicio;
  return grupo(
    t("Sessão"),
    numero(rotulo, tempo),
    numero(t("Níveis subidos"), subiu ? `+${formatar(e.nivel - e.nivelInicio)}` : formatar(0)),
    conhecido(e.xpGanho)
      ? numero(t("XP ganho"), formatar(e.xpGanho))
      : numero(t("XP ganho (missões)"), formatar(e.xpSessao)),
    numero(t("Dinheiro ganho"), conhecido(e.dinheiroGanho) ? formatar(Math.round(e.dinheiroGanho)) : "—"),
  );
}

function grupoAgora(e) {
  const energia = conhecido(e.energiaJogo)
    ? formatar(e.energiaJogo) + (conhecido(e.energiaMaxima) ? `/${formatar(e.energiaMaxima)}` : "")
    : "—";
  // Food names come from the game page: they go in as text.
  const comidas = Array.isArray(e.comidasAtivas)
    ? largo(
        numero(
          t("Comidas ativas ({1}/3)", formatar(e.comidasAtivas.length)),
          e.comidasAtivas.length ? e.comidasAtivas.map((c) => tr(c)).join(", ") : t("nenhuma"),
        ),
      )
    : null;
  return grupo(
    t("Agora"),
    numero(t("Nível"), leitura(e.nivel)),
    numero(t("Dinheiro"), leitura(e.dinheiro)),
    numero(t("Ouro"), leitura(e.ouroAtual)),
    numero(t("Rank"), leitura(e.rank)),
    numero(t("Energia"), energia),
    comidas,
  );
}

function grupoHoje(e) {
  if (!e.missoes || !e.recomprar) return null;
  return grupo(
    t("Hoje"),
    numero(t("Drinks"), `${formatar(e.recompras)}/${formatar(e.maxRecompras)}`),
    numero(t("Ouro gasto"), formatar(e.ouroGasto)),
  );
}

function valorStatus(e) {
  let valor = `${e.statusNome ?? ""} ${t("{1} compras", formatar(e.statusSessao))}`;
  if (Number(e.statusPontosSessao)) valor += ` ${t("(+{1} no jogo)", formatar(e.statusPontosSessao))}`;
  valor += PONTO + t("total {1}", formatar(e.statusComprados));
  if (Number(e.statusPontos)) valor += ` (+${formatar(e.statusPontos)})`;
  return valor.trim();
}

// A tab whose saved choices cannot be read (`semDados`) has no counters to show.
function grupoAutomacoes(e, semDados) {
  const contador = (valor) => (semDados ? "—" : valor());
  let gratis = null;
  const prazo = Number(e.dueloGratisEm) || 0;
  if (e.duelos || prazo > Date.now()) {
    const b = bloco("b");
    b.dataset.prazo = prazo;
    prazoGratis(b, prazo);
    gratis = numero(t("Duelo grátis em"), b);
  }
  return grupo(
    t("Automações"),
    numero(t("Missões"), contador(() => formatar(e.concluidas))),
    numero(t("Duelos"), contador(() => placar(e.duelosRealizados, e.vitoriasDuelo, e.derrotasDuelo, true))),
    gratis,
    numero(t("Survival"), contador(() => placar(e.survivalsRealizados, e.vitoriasSurvival, e.derrotasSurvival, false))),
    e.status ? largo(numero(t("Status: compras na sessão · total"), valorStatus(e))) : null,
  );
}

// Start while stopped, stop while a run is requested; a stop can always be asked.
function botaoAcao(item, e, mensagem) {
  const ativo = Boolean(e.ativo);
  const acao = ativo ? "parar" : "iniciar";
  const botao = bloco("button", `acao ${ativo ? "perigo" : "primario"}`, ativo ? t("Parar") : t("Iniciar"));
  botao.type = "button";
  botao.dataset.acao = acao;
  botao.disabled = !ativo && (Boolean(e.executando) || Boolean(e.carregando) || !item.estado);
  botao.addEventListener("click", () => {
    botao.disabled = true;
    // Drawn again by the next summary even when it brings nothing new: the button unlocks.
    desenhados.delete(item.id);
    // With no options, "iniciar" starts the tab with those saved in its panel.
    window.missoes
      .comandar(acao, null, item.id)
      .catch((erro) => {
        mensagem.textContent = tr(erro.message);
        mensagem.title = mensagem.textContent;
      })
      .finally(atualizar);
  });
  return botao;
}

function cartao(item) {
  const e = item.estado ?? {};
  const fase = e.executando ? "rodando" : e.carregando ? "carregando" : "parado";
  const artigo = bloco("article", "conta");
  artigo.dataset.estado = fase;
  artigo.dataset.id = item.id;

  const topo = bloco("div", "topo-cartao");
  // A running chip's pulse (style sheet) starts with the card, out of phase with the others:
  // pulses put in phase by script (their start times or delays set) stayed in the page after their
  // cards were replaced, hundreds of MB an hour with ten accounts playing.
  const chip = bloco("span", "chip", FASES[fase]());
  chip.dataset.estado = fase;
  topo.append(bloco("strong", "", nomeAba(item.nome)), chip);

  // A tab the host could not prepare (its saved choices unreadable) says why in place of a status,
  // whole: the reason is at the end of it.
  const falhou = !item.estado && Boolean(item.erro);
  const mensagem = bloco("div", falhou ? "mensagem erro" : "mensagem", tr(falhou ? item.erro : mensagemDaAba(e)) ?? "");
  mensagem.title = mensagem.textContent;

  const numeros = bloco("div", "numeros");
  numeros.append(...[grupoSessao(e), grupoAgora(e), grupoHoje(e), grupoAutomacoes(e, falhou)].filter(Boolean));

  artigo.append(topo, mensagem, numeros, botaoAcao(item, e, mensagem));
  return artigo;
}

// The summary as text with its keys in sorted order: the host's replies reach the page with
// their keys in no fixed order, so plain JSON text would differ on every refresh and redraw every
// card.
function textoEstavel(v) {
  if (Array.isArray(v)) return `[${v.map(textoEstavel).join(",")}]`;
  if (v !== null && typeof v === "object") {
    return `{${Object.keys(v)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${textoEstavel(v[k])}`)
      .join(",")}}`;
  }
  return JSON.stringify(v) ?? "null";
}

function renderizar(contas) {
  const lista = elemento("contas");
  const itens = Array.isArray(contas) ? contas : [];
  if (itens.length === 0) {
    desenhados = new Map();
    const vazio = lista.children.length === 1 && lista.firstElementChild.classList.contains("mini-vazio");
    if (!vazio || lista.textContent !== t("Nenhuma conta aberta.")) {
      lista.replaceChildren(bloco("p", "mini-vazio", t("Nenhuma conta aberta.")));
    }
    return;
  }
  const antes = desenhados;
  desenhados = new Map();
  const novos = [];
  const cartoes = itens.map((item) => {
    const resumo = textoEstavel(item);
    const velho = antes.get(item.id);
    if (velho && velho.resumo === resumo) {
      desenhados.set(item.id, velho);
      return velho.cartao;
    }
    const novo = cartao(item);
    desenhados.set(item.id, { resumo, cartao: novo });
    novos.push(novo);
    return novo;
  });
  // A card that stays is never taken out and put back (that would restart its pulse and lay the
  // list out again): a new card takes its old one's place, and only a change of tabs or of their
  // order rebuilds the list.
  const filhos = [...lista.children];
  const mesmoLugar =
    filhos.length === cartoes.length &&
    cartoes.every((c, i) => c === filhos[i] || (novos.includes(c) && !cartoes.includes(filhos[i])));
  if (mesmoLugar) {
    cartoes.forEach((c, i) => {
      if (c !== filhos[i]) filhos[i].replaceWith(c);
    });
  } else {
    lista.replaceChildren(...cartoes);
  }
  for (const c of novos) caber(c);
}

// Values that do not fit shrink in half-pixel steps instead of being cut, down to 9 pixels. All
// sizes are reset before any is measured, so the page lays out once for the lot.
function caber(raiz) {
  const valores = [...raiz.querySelectorAll(".grupo .celulas b")];
  for (const b of valores) b.style.fontSize = "";
  for (const b of valores) {
    let tamanho = parseFloat(getComputedStyle(b).fontSize);
    while (b.scrollWidth > b.clientWidth && tamanho > MENOR_FONTE) {
      tamanho = Math.max(MENOR_FONTE, tamanho - 0.5);
      b.style.fontSize = `${tamanho}px`;
    }
  }
}

function atualizar() {
  if (pedido !== null) return;
  pedido = setTimeout(() => {
    pedido = null;
    // A failed summary keeps the last list until the next refresh.
    window.missoes.comandar("resumo").then(renderizar, () => {});
  }, 150);
}

// Countdowns and run times move here every second, without asking the host; only those in view:
// every changed text makes WebKit repaint the window, even one scrolled out of it. Scrolling and
// resizing bring the others up to date at once. All are measured before any is written, so the
// page lays out once.
function tique() {
  const emVista = [...document.querySelectorAll("[data-prazo], [data-desde]")].filter((b) => {
    const r = b.getBoundingClientRect();
    return r.bottom >= 0 && r.top <= innerHeight && r.right >= 0 && r.left <= innerWidth;
  });
  for (const b of emVista) {
    if (b.dataset.prazo !== undefined) prazoGratis(b, Number(b.dataset.prazo));
    else escrever(b, duracao(Date.now() - Number(b.dataset.desde)));
  }
}

function iniciarMini() {
  const m = window.missoes;
  const seguir = (l) => seguirIdioma(l?.idioma);
  m.aoAlterarAbas(atualizar);
  m.aoMudarLayout(seguir);
  m.comandar("layout").then(seguir, () => {});
  elemento("mostrar-principal").addEventListener("click", () => m.comandar("mostrar-principal").catch(() => {}));
  addEventListener("resize", () => {
    caber(elemento("contas"));
    tique();
  });
  document.addEventListener("scroll", tique, { capture: true, passive: true });
  atualizar();
  // Also covers changes that push no "abas" event, such as saved options.
  setInterval(atualizar, 2000);
  setInterval(tique, 1000);
}

iniciarMini();
