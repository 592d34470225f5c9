// Page library: read the game page into one snapshot and make one guarded gesture per call.
// The whole text is a single expression; the host evaluates it anew at every call and calls one
// method of the object it yields, so nothing survives between calls except __zqQuadros,
// __arrastoComida and the data-login-enviado mark of the login button.
//
// Choices the game's markup leaves open, made once here (the mock game page follows them):
// - a click is HTMLElement.click(): one synthetic click event that bubbles;
// - "buttons" are <button> elements;
// - the text of an element, a modal's included, is its innerText (what is rendered, so CSS
//   upper-casing shows), trimmed;
// - the gold and rank cards are the elements of class mantine-Card-root right before and right
//   after the cash card in document order, cards nested in or around the cash card skipped.
(() => {
  'use strict';

  const COMIDAS = ['pasta_1', 'pasta_2', 'coffee_1', 'coffee_2', 'multivitamin_juice_1',
    'multivitamin_juice_2', 'carrot_1', 'carrot_2', 'energy_drink', 'power_bar'];
  const BOTOES_DISPENSA = ['Close', 'Fechar', 'Cancel', 'Cancelar'];
  const BOTOES_INFORMATIVOS = ['Okay', 'OK', 'Ok', 'Entendi', 'View', 'Ver', 'Details', 'Detalhes'];
  const BOTOES_CONFIRMAR_AVISO = ['Okay', 'OK', 'Ok', 'Entendi'];
  // Only the file name of a character image counts, so any absolute address of the site will do.
  const BASE_IMAGENS = 'https://corvane.game/';
  const ATRIBUTOS = [['attack', 'Attack power', 'attack power'], ['endurance', 'Endurance', 'endurance'],
    ['luck', 'Luck', 'luck'], ['toughness', 'Toughness', 'toughness']];
  const FICHA = { 'Attack power': 'ataque', Endurance: 'resistencia', Luck: 'sorte', Toughness: 'tenacidade' };
  const PEDIDO_DE_COMPROMISSO = /are you sure|do you want to|confirm (?:the )?(?:purchase|payment|sale|deletion)|spend|purchase|buy for|pay |post bail|terms of service|accept.*agreement/i;

  const todos = (seletor, raiz = document) => Array.from(raiz.querySelectorAll(seletor));
  const visivel = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const visivelOuNulo = (el) => (el ? visivel(el) : null);
  // Page texts are read well-formed: a lone UTF-16 surrogate (half of an emoji cut by the game)
  // becomes U+FFFD, as the host reads it, so labels compare equal on both sides.
  const bem = (t) => String(t).toWellFormed();
  const texto = (el) => (el && typeof el.innerText === 'string' ? bem(el.innerText.trim()) : '');
  const juntarEspacos = (t) => t.replace(/\s+/g, ' ');
  // Cut by characters, never inside a surrogate pair: half a pair makes the whole answer
  // unreadable as JSON on the host. n characters span at most 2n code units.
  const cortar = (t, n) => Array.from(t.slice(0, 2 * n)).slice(0, n).join('');
  const rotulo = (el) => texto(el) || bem(el.getAttribute('aria-label') || '');
  const mesmoNome = (el, nome) => {
    const alvo = bem(nome).toLowerCase();
    return texto(el).toLowerCase() === alvo || bem(el.getAttribute('aria-label') || '').toLowerCase() === alvo;
  };
  const habilitado = (el) => !el.disabled && el.getAttribute('aria-disabled') !== 'true';
  const normalizar = (p) => (p.endsWith('/') ? p.slice(0, -1) : p);
  const numeroTexto = (t) => /^[\d.,\s]+$/.test(t);
  const semSeparadores = (t) => {
    const s = t.replace(/[.,\s]/g, '');
    return /^\d+$/.test(s) ? Number(s) : null;
  };
  const arquivo = (caminho) => caminho.split('/').pop();
  const enderecoDe = (el) => el.src || el.getAttribute('src') || '';
  const temImagem = (raiz, parte) => todos('img', raiz).some((i) => enderecoDe(i).includes(parte));
  const blindado = (el) => !!el.closest('[aria-modal="true"], [role="dialog"], [role="tooltip"]');
  const urlDe = (a) => {
    try { return new URL(a.getAttribute('href'), location.href); } catch { return null; }
  };
  const caminhoDe = (a) => urlDe(a)?.pathname ?? '';
  const mesmaOrigem = (a) => urlDe(a)?.origin === location.origin;
  const links = () => todos('a[href]');
  const semCorpo = () => !document.body || document.readyState === 'loading';
  const caminhoAtual = () => location.pathname;

  function clicar(candidatos) {
    const prontos = candidatos.filter((el) => visivel(el) && habilitado(el));
    if (prontos.length !== 1) return false;
    const el = prontos[0];
    if (typeof el.click === 'function') el.click();
    else el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
    return true;
  }

  function evento(alvo, tipo) {
    const Classe = tipo.startsWith('pointer') ? PointerEvent : MouseEvent;
    const bolha = !/enter|leave/.test(tipo);
    alvo.dispatchEvent(new Classe(tipo, { bubbles: bolha, cancelable: true, composed: true, view: window }));
  }

  // The first visible modal or drawer, in document order.
  const modalAberto = () =>
    todos('[aria-modal="true"], .mantine-Modal-content, .mantine-Drawer-content').find(visivel) || null;
  const botoesDoModal = (m) =>
    todos('button', m).filter((b) => visivel(b) && !b.disabled).map(rotulo).filter((r) => r !== '');
  const camposVisiveis = (m) => todos('input, select, textarea', m).some(visivel);
  const avisoDoModal = (m) => ({ texto: juntarEspacos(texto(m)), botoes: botoesDoModal(m), temCampos: camposVisiveis(m) });

  // Quote rule: whether an element's attempt is free, and the price text beside it.
  function donoCotacao(el) {
    if (!el) return null;
    const candidatos = [el, ...todos('[aria-haspopup="dialog"]', el)];
    const pai = el.parentElement;
    for (const acima of [pai, pai?.parentElement]) if (acima && acima.hasAttribute('aria-controls')) candidatos.push(acima);
    return candidatos.find((c) => c.getAttribute('aria-haspopup') === 'dialog') || null;
  }
  function popoverDe(dono) {
    const id = dono?.getAttribute('aria-controls');
    return id ? document.getElementById(id) : null;
  }
  function cotacao(el) {
    const dono = donoCotacao(el);
    const pop = popoverDe(dono);
    const aberto = visivel(pop);
    return { gratuito: !!dono && dono.getAttribute('aria-expanded') === 'false' && !aberto, texto: aberto ? texto(pop) : '' };
  }

  function custoSurvival(botao) {
    let caixa = popoverDe(donoCotacao(botao));
    if (!caixa) {
      const b = botao.getBoundingClientRect();
      caixa = todos('[role="dialog"]').find((d) => {
        if (!visivel(d) || !temImagem(d, '/assets/energy-')) return false;
        const r = d.getBoundingClientRect();
        const distancia = Math.max(r.left - b.right, b.left - r.right, 0);
        return r.bottom > b.top && r.top < b.bottom && distancia < 60;
      }) || null;
    }
    if (!visivel(caixa) || !temImagem(caixa, '/assets/energy-')) return null;
    const t = texto(caixa);
    return /^\d+(?:[.,]\d+)?$/.test(t) ? Number(t.replace(',', '.')) : null;
  }

  function nivelDoCartao(cartao) {
    if (!cartao) return null;
    const p = todos('p', cartao).find((x) => /^Level\s+\d+$/i.test(texto(x)));
    return p ? Number(/\d+/.exec(texto(p))[0]) : null;
  }

  // The value paired with a label paragraph: its parent holds exactly two visible paragraphs.
  function valorDoPar(p) {
    const pares = todos('p', p.parentElement).filter(visivel);
    return pares.length === 2 && numeroTexto(texto(pares[1])) ? semSeparadores(texto(pares[1])) : null;
  }

  function ficha(cartao) {
    const f = { classe: null, equipamentos: [] };
    for (const img of todos('img', cartao).filter(visivel)) {
      const src = enderecoDe(img);
      if (/\/bully-[\w-]+\.svg/.test(src)) f.classe = 'bully';
      else if (src.startsWith('data:image/svg+xml')) {
        let svg = '';
        try { svg = decodeURIComponent(src); } catch { svg = ''; }
        if (svg.includes("viewBox='0 0 31.6 33.45'")) f.classe = 'tactician';
        else if (svg.includes("viewBox='0 0 33.75 37.4'")) f.classe = 'rogue';
      }
      const alt = (img.getAttribute('alt') || '').trim();
      if (alt && !/^(avatar|portrait|level|class)$/i.test(alt)) f.equipamentos.push(alt);
    }
    for (const p of todos('p', cartao).filter(visivel)) {
      const chave = Object.prototype.hasOwnProperty.call(FICHA, texto(p)) ? FICHA[texto(p)] : null;
      if (!chave) continue;
      const v = valorDoPar(p);
      if (v !== null) f[chave] = v;
    }
    return f;
  }

  function identificar(src) {
    let nome;
    try { nome = arquivo(new URL(src || '', BASE_IMAGENS).pathname); } catch { return null; }
    const m = /^([a-z]+(?:_[a-z]+)*)-[\w-]+\.\w+$/i.exec(nome);
    if (!m) return null;
    const id = m[1].toLowerCase();
    return id === 'velvet_kiss' ? 'velvet' : id;
  }

  // The mission offer: from its Start button up to the element that holds the timer and brain icons.
  function raizDaOferta(botoes) {
    const start = botoes.find((b) => texto(b) === 'Start');
    for (let el = start?.parentElement; el && el !== document.body && el !== document.documentElement; el = el.parentElement) {
      if (temImagem(el, '/assets/timer-') && temImagem(el, '/assets/brain-')) return el;
    }
    return null;
  }
  function valorDaOferta(raiz, icone) {
    const img = todos('img', raiz).find((i) => enderecoDe(i).includes('/assets/' + icone + '-'));
    if (!img) return null;
    const limite = raiz.parentElement;
    for (let el = img.parentElement, n = 0; el && el !== limite && n <= 4; el = el.parentElement, n++) {
      const ps = todos('p', el).filter(visivel);
      if (ps.length === 1) return texto(ps[0]);
    }
    return null;
  }

  function lerRecursos(imagens) {
    const recursos = {};
    for (const img of imagens) {
      let nome;
      try { nome = arquivo(new URL(enderecoDe(img), location.href).pathname); } catch { continue; }
      const m = /^([a-z]+(?:_[a-z]+)*)-/i.exec(nome);
      if (!m) continue;
      let valor = null;
      for (let el = img.parentElement, n = 0; el && n < 3; el = el.parentElement, n++) {
        const t = texto(el);
        if (t === '') continue;
        if (numeroTexto(t) && /\d/.test(t)) valor = t;
        break;
      }
      const chave = m[1].toLowerCase();
      if (valor !== null && !Object.prototype.hasOwnProperty.call(recursos, chave)) recursos[chave] = valor;
    }
    const cartao = imagens.find((i) => enderecoDe(i).includes('/assets/cash-'))?.closest('.mantine-Card-root');
    if (cartao) {
      const cartoes = todos('.mantine-Card-root').filter((c) => c === cartao || (!c.contains(cartao) && !cartao.contains(c)));
      const i = cartoes.indexOf(cartao);
      for (const [chave, vizinho] of [['gold', cartoes[i - 1]], ['rank', cartoes[i + 1]]]) {
        const m = visivel(vizinho) ? /^\D*(\d[\d.,]*)\D*$/.exec(texto(vizinho)) : null;
        if (m) recursos[chave] = m[1];
      }
    }
    return recursos;
  }

  function lerBebida(botoes, corpo) {
    const botao = botoes.find((b) => /^(drinks|free family drinks?)$/i.test(texto(b)));
    if (!botao) return null;
    const painel = botao.parentElement?.parentElement;
    const img = painel ? todos('img', painel).find((i) => enderecoDe(i).includes('/assets/energy-')) : null;
    const numero = /\d+(?:[.,]\d+)?/.exec(texto(img?.parentElement?.querySelector('p')));
    const pop = popoverDe(botao);
    const hoje = /Drinks today:\s*(\d+)\s*\/\s*(\d+)/i.exec(corpo);
    const familia = /Family drinks:\s*(\d+)/i.exec(corpo) || /\+\s*(\d+)\s*family drinks?/i.exec(corpo);
    return {
      energia: numero ? Number(numero[0].replace(',', '.')) : null,
      preco: visivel(pop) ? Number(texto(pop).replace(/\D/g, '')) : null,
      hoje: hoje ? Number(hoje[1]) : null,
      maximo: hoje ? Number(hoje[2]) : null,
      botao: texto(botao),
      familia: /family/i.test(texto(botao)),
      familiaRestantes: familia ? Number(familia[1]) : null,
      habilitado: habilitado(botao),
    };
  }

  function lerPolicia() {
    const encontro = document.querySelector('[aria-label="Police encounter"]');
    const resultado = document.querySelector('[aria-label="Police fight result"]');
    const tem = (raiz, nome) => !!raiz && todos('button', raiz).some((b) => visivel(b) && !b.disabled && texto(b) === nome);
    return {
      encontro: visivelOuNulo(encontro),
      resultado: visivelOuNulo(resultado),
      atacar: tem(encontro, 'Attack'),
      escapar: tem(encontro, 'Escape'),
      confirmar: tem(resultado, 'Okay'),
    };
  }

  function lerAtributos() {
    const cartoes = todos('[aria-label="Your fighter"], [aria-label="Opponent"]');
    const atributos = {};
    for (const [chave, nome, compra] of ATRIBUTOS) {
      const p = todos('p').find((x) => visivel(x) && texto(x) === nome && !cartoes.some((c) => c.contains(x)));
      const botao = todos('button').find((b) => visivel(b) && b.getAttribute('aria-label') === 'Upgrade ' + compra);
      atributos[chave] = { valor: p ? valorDoPar(p) : null, botao: !!botao && habilitado(botao) };
    }
    return atributos;
  }

  // Food slots and the drag from the inventory into an empty slot.
  const comidaDom = (() => {
    const REMOVER = '[aria-label="Remove active food"]';
    const idDaImagem = (img) => {
      const nome = arquivo((img.getAttribute('src') || '').split('?')[0])
        .replace(/\.(svg|png|webp)$/i, '').replace(/-[\w-]{6,}$/, '').toLowerCase();
      return COMIDAS.includes(nome) ? nome : null;
    };
    const primeiroId = (el) => {
      for (const img of todos('img', el)) {
        const id = idDaImagem(img);
        if (id) return id;
      }
      return null;
    };
    const celulas = (linha) => Array.from(linha.children).filter((c) => c.getAttribute('role') !== 'separator');
    function linha() {
      const remover = todos(REMOVER).find(visivel);
      if (remover) return remover.parentElement;
      const pai = todos('p').find((p) => visivel(p) && texto(p) === 'Equipment')?.parentElement;
      if (!pai) return null;
      return Array.from(pai.children).find((c) => c.tagName === 'DIV' && celulas(c).length === 3 &&
        c.getBoundingClientRect().height < 80) || null;
    }
    const itens = (l) => todos('[aria-roledescription="draggable"]').filter((i) => visivel(i) && !(l && l.contains(i)));
    function slotVazio(n) {
      const l = linha();
      if (!l || !Number.isInteger(n) || n < 0 || n > 2) return null;
      const c = celulas(l)[n];
      if (!c || primeiroId(c) || c.matches(REMOVER) || c.querySelector(REMOVER)) return null;
      return c;
    }
    const centro = (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    };
    const ponteiro = (alvo, tipo, p) => alvo.dispatchEvent(new PointerEvent(tipo, {
      bubbles: true, cancelable: true, composed: true, pointerId: 1, pointerType: 'mouse', isPrimary: true,
      button: 0, buttons: tipo === 'pointerup' ? 0 : 1, clientX: p.x, clientY: p.y,
    }));
    return {
      ler() {
        const l = linha();
        if (!l || celulas(l).length !== 3) return null;
        const inventario = [];
        for (const item of itens(l)) {
          const id = primeiroId(item);
          if (id && !inventario.includes(id)) inventario.push(id);
        }
        return { slots: celulas(l).map(primeiroId), inventario };
      },
      pegar(valor) {
        const slot = valor?.slot;
        const alvo = slotVazio(slot);
        if (!alvo || window.__arrastoComida) return false;
        const item = itens(linha()).find((i) => primeiroId(i) === valor.comida);
        if (!item) return false;
        const de = centro(item);
        window.__arrastoComida = { de, para: centro(alvo), slot };
        ponteiro(item, 'pointerdown', de);
        for (let i = 1; i <= 3; i++) ponteiro(document, 'pointermove', { x: de.x + 4 * i, y: de.y + 3 * i });
        return true;
      },
      mover() {
        const a = window.__arrastoComida;
        if (!a || !slotVazio(a.slot)) return false;
        for (let i = 1; i <= 10; i++) {
          ponteiro(document, 'pointermove', { x: a.de.x + (a.para.x - a.de.x) * i / 10, y: a.de.y + (a.para.y - a.de.y) * i / 10 });
        }
        return true;
      },
      soltar() {
        const a = window.__arrastoComida;
        const alvo = a ? slotVazio(a.slot) : null;
        if (!alvo) return false;
        const p = centro(alvo);
        ponteiro(document, 'pointermove', p);
        ponteiro(document, 'pointerup', p);
        delete window.__arrastoComida;
        return true;
      },
      cancelar() {
        const a = window.__arrastoComida;
        if (!a) return true;
        ponteiro(document, 'pointermove', a.de);
        ponteiro(document, 'pointerup', a.de);
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true }));
        delete window.__arrastoComida;
        return true;
      },
    };
  })();

  function iniciarQuadros() {
    if (typeof window.__zqQuadros === 'number') return;
    window.__zqQuadros = 1;
    const passo = () => {
      window.__zqQuadros += 1;
      requestAnimationFrame(passo);
    };
    requestAnimationFrame(passo);
  }

  function lerPagina() {
    const caminho = caminhoAtual();
    if (semCorpo()) return { caminho, carregando: true };
    iniciarQuadros();
    const normal = normalizar(caminho);
    const corpo = document.body.innerText || '';
    const botoes = todos('button').filter(visivel);
    const raizOferta = raizDaOferta(botoes);
    const foraDaOferta = (el) => !raizOferta || !raizOferta.contains(el);
    const imagensTopo = todos('img').filter((i) => visivel(i) && !blindado(i) && foraDaOferta(i) &&
      enderecoDe(i).includes('/assets/'));
    const botaoComNome = (nome) => botoes.some((b) => mesmoNome(b, nome));
    const botaoAtivo = (nome) => botoes.some((b) => habilitado(b) && mesmoNome(b, nome));

    const linkSurvival = links().find((a) => visivel(a) && mesmaOrigem(a) &&
      normalizar(caminhoDe(a)) === '/game/duel/survival' && a.querySelector('button'));
    let entradaSurvival = null;
    if (linkSurvival) {
      const q = cotacao(linkSurvival);
      entradaSurvival = { habilitado: habilitado(linkSurvival.querySelector('button')), gratuito: q.gratuito, cotacao: q.texto };
    }

    let survival = null;
    if (normal === '/game/duel/survival') {
      const b = botoes.find((x) => texto(x) === 'Attack' || texto(x) === 'A new attempt');
      if (b) survival = { botao: texto(b), energia: custoSurvival(b), habilitado: habilitado(b) };
    }

    const meuCartao = document.querySelector('[aria-label="Your fighter"]');
    const cartaoOponente = document.querySelector('[aria-label="Opponent"]');
    let meuNivel = nivelDoCartao(meuCartao);
    if (meuNivel === null) {
      const t = texto(document.querySelector('a[href="/game/character"]'));
      meuNivel = /^\d+$/.test(t) ? Number(t) : null;
    }

    let duelo = null;
    const botaoLuta = todos('button[aria-label="Start the fight"]').find(visivel);
    if (botaoLuta && meuCartao && cartaoOponente) {
      const q = cotacao(botaoLuta);
      duelo = {
        meuNivel: nivelDoCartao(meuCartao),
        nivelOponente: nivelDoCartao(cartaoOponente),
        eu: ficha(meuCartao),
        oponente: ficha(cartaoOponente),
        meuNome: texto(meuCartao.querySelector('p')),
        nomeOponente: texto(cartaoOponente.querySelector('p')),
        gratuito: q.gratuito && !/Loading\.\.\./.test(corpo),
        habilitado: habilitado(botaoLuta),
        cotacao: q.texto,
      };
    }

    const linkCandidato = links().find((a) => visivel(a) && /^\/game\/duel\/compare\/\d+$/.test(caminhoDe(a)) &&
      !todos('button', a).some((b) => b.disabled));
    let sugestaoDuelo = null;
    if (linkCandidato && linkCandidato.querySelector('button')) {
      let painel = linkCandidato.parentElement;
      for (let n = 0; painel && n < 8 && nivelDoCartao(painel) === null && painel.parentElement; n++) painel = painel.parentElement;
      const q = cotacao(linkCandidato);
      sugestaoDuelo = {
        nome: texto(painel?.querySelector('p')),
        href: caminhoDe(linkCandidato),
        nivel: nivelDoCartao(painel),
        gratuito: q.gratuito,
        cotacao: q.texto,
      };
    }

    let dinheiro = null;
    for (const img of imagensTopo) {
      if (!enderecoDe(img).includes('/assets/cash-')) continue;
      const numeros = Array.from(img.parentElement?.children ?? [])
        .filter((e) => e !== img && visivel(e) && numeroTexto(texto(e)));
      if (numeros.length === 1) {
        dinheiro = texto(numeros[0]);
        break;
      }
    }

    const modal = modalAberto();
    const aviso = modal ? avisoDoModal(modal) : null;
    const botoesOkay = botoes.filter((b) => mesmoNome(b, 'Okay'));
    const falarCom = botoes.find((b) => habilitado(b) && /^Talk to /i.test(texto(b)));
    const energia = /Energy:\s*([\d.,]+)/i.exec(corpo);
    const energiaMaxima = /Energy:\s*[\d.,]+\s*\/\s*([\d.,]+)/i.exec(corpo);
    const total = /work you receive/i.test(corpo) ? /Total\s+([\d.,]+)/i.exec(corpo) : null;
    const perfil = /Level\s+(\d+)[\s\S]{0,60}?XP:\s*([\d.,]+)[\s\S]{0,60}?XP until next level:\s*([\d.,]+)/i.exec(corpo);

    let trabalho = null;
    if (/Your hourly rate/i.test(corpo) && botaoAtivo('Work')) trabalho = 'livre';
    else if (/currently getting a job done/i.test(corpo) && botaoAtivo('Quit')) trabalho = 'trabalhando';
    else if (/work you receive/i.test(corpo) && botaoAtivo('Okay')) trabalho = 'resumo';

    return {
      caminho,
      entradaSurvival,
      survival,
      meuNivel,
      login: caminho === '/onboard/login',
      carregando: /Join The Discord\s+Loading\.\.\./.test(corpo),
      duelo,
      candidatoDuelo: linkCandidato ? caminhoDe(linkCandidato) : null,
      sugestaoDuelo,
      outroOponente: botoes.some((b) => texto(b) === 'Other opponent' && !b.disabled),
      energia: energia ? energia[1] : null,
      dinheiro,
      atributos: normal === '/game/character' ? lerAtributos() : null,
      recursos: lerRecursos(imagensTopo),
      energiaMaxima: energiaMaxima ? energiaMaxima[1] : null,
      bebida: lerBebida(botoes, corpo),
      modal: aviso ? aviso.texto : null,
      aviso,
      policia: /^\/game\/police(?:\/|$)/.test(caminho) ? lerPolicia() : null,
      modalOkay: !!modal && todos('button', modal).some((b) => visivel(b) && !b.disabled && texto(b) === 'Okay'),
      erro: corpo.includes('Something went wrong!') || corpo.includes('Cannot read properties of undefined'),
      captcha: todos('iframe').some((f) => visivel(f) && /captcha|challenge/i.test(enderecoDe(f))),
      personagens: caminho === '/game/godfather'
        ? todos('img.clickable[aria-haspopup="dialog"]').filter(visivel).map((i) => identificar(i.getAttribute('src'))).filter((id) => id !== null)
        : [],
      comida: normal === '/game/character' ? comidaDom.ler() : null,
      botoesVisiveis: botoes.map(rotulo).filter((r) => r !== '').slice(0, 15),
      start: botaoComNome('Start'),
      back: botaoComNome('Back'),
      esperando: botaoComNome('Complete Now'),
      skip: botaoAtivo('Skip'),
      okay: botaoAtivo('Okay'),
      ganhou: /\bWon\b/.test(corpo),
      perdeu: /\bLost\b/.test(corpo) || /\bDefeat\b/.test(corpo),
      final: links().some((a) => visivel(a) && caminhoDe(a) === '/game/godfather/duel'),
      falarNpc: falarCom ? texto(falarCom) : null,
      finalBloqueado: botoesOkay.length > 0 && !botoesOkay.some(habilitado) && botoes.some((b) => /^Talk to /i.test(texto(b))),
      trabalho,
      quadros: window.__zqQuadros,
      trabalhoTotal: total ? total[1] : null,
      perfil: perfil ? { nivel: Number(perfil[1]), xp: perfil[2], falta: perfil[3] } : null,
      oferta: raizOferta ? {
        energia: valorDaOferta(raizOferta, 'energy'),
        xp: valorDaOferta(raizOferta, 'brain'),
        cash: valorDaOferta(raizOferta, 'cash'),
        tempo: valorDaOferta(raizOferta, 'timer'),
      } : null,
    };
  }

  // The safe button of a notice, or null. The host decides by the same rules; the page decides
  // again when the click arrives, so a notice that changed in between is left alone.
  function classificarAviso(aviso) {
    const t = typeof aviso?.texto === 'string' ? aviso.texto : '';
    const rotulos = (Array.isArray(aviso?.botoes) ? aviso.botoes : []).map((b) => String(b).trim());
    if (/spin the wheel/i.test(t)) {
      const girar = rotulos.find((r) => /^spin/i.test(r));
      if (girar !== undefined) return girar;
    }
    if (/claim today's bonus|daily roulette|ticket every day/i.test(t) && rotulos.includes('Okay')) return 'Okay';
    const dispensa = BOTOES_DISPENSA.find((r) => rotulos.includes(r));
    if (dispensa) return dispensa;
    if (aviso?.temCampos === true) return null;
    if (PEDIDO_DE_COMPROMISSO.test(t)) return null;
    if (rotulos.some((r) => !BOTOES_INFORMATIVOS.includes(r))) return null;
    return BOTOES_CONFIRMAR_AVISO.find((r) => rotulos.includes(r)) || null;
  }

  const nivelNoTexto = (cartao) => {
    const m = /\bLevel\s+(\d+)/.exec(texto(cartao));
    return m ? Number(m[1]) : null;
  };
  const mesmosEquipamentos = (a, b) => {
    const x = Array.isArray(a) ? a : [];
    const y = Array.isArray(b) ? b : [];
    return x.length === y.length && x.every((v, i) => v === y[i]);
  };
  const mesmaFicha = (a, b) => !!a && !!b &&
    ['classe', 'ataque', 'resistencia', 'sorte', 'tenacidade'].every((k) => (a[k] ?? null) === (b[k] ?? null)) &&
    mesmosEquipamentos(a.equipamentos, b.equipamentos);

  function iniciarDuelo(v) {
    if (!caminhoAtual().startsWith('/game/duel/compare/') || !v || typeof v !== 'object') return false;
    const botao = todos('button[aria-label="Start the fight"]').find(visivel);
    if (!botao || !habilitado(botao)) return false;
    const duelo = lerPagina().duelo;
    if (!duelo || duelo.gratuito !== true) return false;
    const eu = document.querySelector('[aria-label="Your fighter"]');
    const oponente = document.querySelector('[aria-label="Opponent"]');
    const meu = nivelNoTexto(eu);
    const outro = nivelNoTexto(oponente);
    if (!Number.isInteger(meu) || meu < 1 || !Number.isInteger(outro) || outro < 1) return false;
    if (meu !== v.meuNivel || outro !== v.nivelOponente) return false;
    if (texto(eu.querySelector('p')) !== v.meuNome || texto(oponente.querySelector('p')) !== v.nomeOponente) return false;
    if (!mesmaFicha(duelo.eu, v.eu) || !mesmaFicha(duelo.oponente, v.oponente)) return false;
    return clicar([botao]);
  }

  function acao(tipo, valor) {
    if (semCorpo()) return 'interrompida';
    if (tipo === 'comida-cancelar') return comidaDom.cancelar();
    const modal = modalAberto();
    if (modal && tipo !== 'modal') return 'interrompida';
    const caminho = caminhoAtual();
    const normal = normalizar(caminho);
    if (typeof tipo === 'string' && tipo.startsWith('comida-')) {
      if (normal !== '/game/character') return false;
      if (tipo === 'comida-pegar') return comidaDom.pegar(valor);
      if (tipo === 'comida-mover') return comidaDom.mover();
      if (tipo === 'comida-soltar') return comidaDom.soltar();
      return false;
    }
    if (/^\/game\/police(?:\/|$)/.test(caminho) && !(typeof tipo === 'string' && tipo.startsWith('policia-')) &&
        tipo !== 'modal' && !(tipo === 'botao' && valor === 'Skip')) return 'interrompida';
    if (tipo === 'personagem' && caminho !== '/game/godfather') return 'interrompida';
    const comNome = (raiz, nome) => (raiz && typeof nome === 'string' ? todos('button', raiz).filter((b) => mesmoNome(b, nome)) : []);

    switch (tipo) {
      case 'personagem':
        return clicar(todos('img.clickable[aria-haspopup="dialog"]').filter((i) => identificar(i.getAttribute('src')) === valor));
      case 'cotacao': {
        const b = todos('button').find((x) => visivel(x) && /^(drinks|free family drinks?)$/i.test(texto(x)));
        if (!b) return false;
        evento(b, 'mouseover');
        evento(b, 'pointerover');
        return true;
      }
      case 'perfil':
      case 'perfil-sair': {
        const link = todos('a[href="/game/character"]').find(visivel);
        if (!link) return false;
        const pai = link.parentElement;
        const alvos = [link, pai, pai?.previousElementSibling,
          ...(pai?.parentElement ? todos('img', pai.parentElement).filter(visivel) : [])].filter(Boolean);
        const tipos = tipo === 'perfil' ? ['pointerover', 'mouseover', 'pointerenter', 'mouseenter']
          : ['pointerout', 'mouseout', 'pointerleave', 'mouseleave'];
        for (const alvo of alvos) for (const t of tipos) evento(alvo, t);
        return true;
      }
      case 'topo-html': {
        const img = todos('img').find((i) => visivel(i) && enderecoDe(i).includes('/assets/cash-') &&
          !i.closest('[role="dialog"], [role="tooltip"]'));
        let el = img;
        for (let n = 0; n < 4 && el; n++) el = el.parentElement;
        return el ? cortar(juntarEspacos(el.outerHTML), 3000) : 'sem dinheiro no topo';
      }
      case 'perfil-html': {
        const avo = todos('a[href="/game/character"]').find(visivel)?.parentElement?.parentElement;
        return avo ? cortar(juntarEspacos(avo.outerHTML), 1500) : 'sem link do personagem';
      }
      case 'final':
        return clicar(links().filter((a) => caminhoDe(a) === '/game/godfather/duel'));
      case 'comparar-duelo':
        return clicar(links().filter((a) => caminhoDe(a) === valor && !todos('button', a).some((b) => b.disabled)));
      case 'abrir-survival': {
        if (normal !== '/game/duel') return false;
        const e = lerPagina().entradaSurvival;
        if (!e || e.habilitado !== true || e.gratuito !== true) return false;
        return clicar(links().filter((a) => mesmaOrigem(a) && normalizar(caminhoDe(a)) === '/game/duel/survival' && a.querySelector('button')));
      }
      case 'atacar-survival': {
        if (normal !== '/game/duel/survival' || !valor || typeof valor !== 'object') return false;
        const s = lerPagina().survival;
        if (!s || s.habilitado !== true || (s.energia !== 3 && s.energia !== 5)) return false;
        if (s.energia !== valor.energia || s.botao !== valor.botao) return false;
        return clicar(todos('button').filter((b) => texto(b) === valor.botao));
      }
      case 'subir-status': {
        if (normal !== '/game/character' || !valor || typeof valor !== 'object') return false;
        const atributos = lerPagina().atributos;
        const e = atributos && Object.prototype.hasOwnProperty.call(atributos, valor.stat) ? atributos[valor.stat] : null;
        if (!e || e.botao !== true || e.valor !== valor.antes) return false;
        const nome = 'Upgrade ' + (valor.stat === 'attack' ? 'attack power' : valor.stat);
        return clicar(todos('button').filter((b) => b.getAttribute('aria-label') === nome));
      }
      case 'survival-resultado':
        if (caminho !== '/game/duel/survival/fight') return false;
        return clicar(comNome(document, valor));
      case 'iniciar-duelo':
        return iniciarDuelo(valor);
      case 'sem-consumiveis': {
        const caixa = todos('input[type="checkbox"]').find((c) =>
          /Deactivate consumables items for this fight/i.test(c.getAttribute('aria-label') || texto(c.labels?.[0])));
        if (!caixa) return false;
        if (!caixa.checked) caixa.click();
        return true;
      }
      case 'policia-encontro':
        return clicar(comNome(document.querySelector('[aria-label="Police encounter"]'), valor));
      case 'policia-resultado':
        return clicar(comNome(document.querySelector('[aria-label="Police fight result"]'), valor));
      case 'modal': {
        if (!modal || classificarAviso(avisoDoModal(modal)) !== valor) return 'interrompida';
        return clicar(comNome(modal, valor));
      }
      default:
        return clicar(comNome(document, valor));
    }
  }

  function camposLogin() {
    const candidatos = todos('input').filter((i) => visivel(i) &&
      !['hidden', 'checkbox', 'radio', 'submit', 'button'].includes(String(i.type).toLowerCase()));
    const senha = candidatos.find((i) => i.type === 'password') || null;
    const outros = candidatos.filter((i) => i.type !== 'password');
    const usuario = outros.find((i) => /username|email|login/i.test(i.name || i.getAttribute('autocomplete') || '')) ||
      outros[0] || null;
    const botao = todos('button').find((b) => visivel(b) && /^LOGIN$/i.test(texto(b)) && !b.disabled) || null;
    return { usuario, senha, botao };
  }

  function inspecionarLogin() {
    if (semCorpo()) return { pronto: false, erro: null };
    const c = camposLogin();
    const corpo = document.body.innerText || '';
    let erro = null;
    if (/invalid credentials|invalid username or password|incorrect username or password/i.test(corpo)) {
      erro = 'O jogo recusou os dados de login. Confira usuário e senha da conta configurada.';
    } else if (/invalid password|incorrect password|wrong password|password is (?:incorrect|invalid|not correct)|senha inv[aá]lid[ao]|senha incorreta/i.test(corpo)) {
      erro = 'O jogo recusou a senha. Confira a senha salva na conta configurada.';
    } else if (/user(?:name)? (?:not found|does not exist)|invalid username|usu[aá]rio n[aã]o encontrado/i.test(corpo)) {
      erro = 'O jogo não encontrou o usuário configurado.';
    }
    return { pronto: !!(c.usuario && c.senha && c.botao), erro };
  }

  const paginaDeLogin = (origem) => location.origin === origem && caminhoAtual() === '/onboard/login';

  function prepararCampoLogin(tipo, origem) {
    if (!paginaDeLogin(origem)) return false;
    const c = camposLogin();
    const campo = tipo === 'usuario' ? c.usuario : tipo === 'senha' ? c.senha : null;
    if (!campo || !c.botao) return false;
    campo.focus();
    campo.select();
    return true;
  }

  function enviarLogin(dados, origem) {
    if (!paginaDeLogin(origem) || !dados || typeof dados !== 'object') return false;
    const c = camposLogin();
    if (!c.usuario || !c.senha || !c.botao) return false;
    if (c.usuario.value !== dados.usuario || c.senha.value !== dados.senha) return false;
    if (document.querySelector('[data-login-enviado]')) return false;
    if (todos('iframe, frame').some((f) => /captcha|challenge/i.test(enderecoDe(f)))) return false;
    c.botao.setAttribute('data-login-enviado', 'true');
    // The click waits behind the page's own timers that are already due: a form that takes a
    // typed value a moment after its input event, on a page a busy machine held up, would
    // otherwise be sent with the value it had before.
    setTimeout(() => c.botao.click(), 0);
    return true;
  }

  // Every text returned is well-formed too (body text, addresses, diagnostics): the host could
  // not read a lone surrogate as JSON.
  const bemFormado = (v) => {
    if (typeof v === 'string') return bem(v);
    if (Array.isArray(v)) return v.map(bemFormado);
    if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, bemFormado(x)]));
    return v;
  };
  const respostas = (f) => (...args) => bemFormado(f(...args));

  return {
    lerPagina: respostas(lerPagina),
    acao: respostas(acao),
    login: respostas(inspecionarLogin),
    preparar: respostas(prepararCampoLogin),
    entrar: respostas(enviarLogin),
  };
})()
