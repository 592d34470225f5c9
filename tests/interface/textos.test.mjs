// The translation table and its coverage: the rows themselves, every static text of the panel
// pages, every literal the page scripts translate, and every Portuguese sentence of the host.
// Each check runs on the real files and, on small samples, shows that it fails.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { carregarTabela, RAIZ } from './apoio/tabela.mjs';
import { conferirChamadas, conferirHost, conferirLinhas, conferirPaginas, criarCobertura } from './apoio/conferencia.mjs';
import { scriptsDaPagina } from './apoio/literais.mjs';
import { modelosDaTabela } from './apoio/modelos.mjs';

const AMOSTRAS = path.join(RAIZ, 'tests/interface/amostras');
const ler = (arquivo) => fs.readFileSync(arquivo, 'utf8');

// Keys whose translation may be the key itself: the game's labels and names, and words that
// Spanish or French write as Portuguese does.
const IGUAIS_PERMITIDOS = new Set([
  'Status', 'Survival', 'Rank', 'Drinks', 'V', 'D', 'total {1}',
  'Attack máx.', 'Endurance máx.', 'Luck máx.', 'Toughness máx.', 'Atacar Bully', 'Atacar Tactician', 'Atacar Rogue',
  'Idioma', 'Aplicar', 'Confirmar', 'Cancelar', 'Iniciar', 'Contadores', 'Duelos', 'Minimizar', 'Expandir',
  'Recompras', 'Duelos gratuitos', 'Duelos gratuitos automáticos', '10 minutos entre duelos.', 'Todas', 'de', 'a',
  'Requisitos para duelos', 'igual', 'ataque', 'resistencia', 'Contar', 'Consecutivas', 'Acumuladas', 'consecutivas',
  'acumuladas', 'seguidas ·', 'Atributo', 'Comprar', 'Comida', 'Café', 'Épico I · todos +12%', 'Épico I',
  'Equipadas:', 'Abrir', 'Desvincular', 'Desvincular {1}', 'próximo {1}', '{1} compras', 'derrota', '{1} de {2}',
  'Comida: {1} equipada.', 'Status: comprando +1 de {1} por 1.500.',
]);

// Page texts that are names, not sentences: the brand, the duel classes, the cities and the
// game's attribute labels (texts without letters, such as "×" or "100%", need no row either).
const NOMES = new Set([
  'Corvane Automation', 'Brask', 'Automation', 'Mini', 'i',
  'Bully', 'Tactician', 'Rogue', 'Miami', 'Hong Kong',
  'Attack power', 'Endurance', 'Luck', 'Toughness',
]);

// Portuguese sentences of the host that never reach a page.
const FORA_DAS_PAGINAS = new Set([
  // Standard error: start-up failures and stops, and the platform's own diagnostics.
  'APPDATA indisponível',
  'Não foi possível montar o aplicativo.',
  'erro desconhecido',
  'Não foi possível importar configurações: ',
  'Não foi possível soltar o painel: ',
  'Falha ao preparar a conta: ',
  'Não foi possível gerar a chave dos painéis.',
  'Pasta de execução insegura: ',
  'Não foi possível garantir uma só cópia do programa.',
  'Não encontrei a pasta pessoal do usuário (HOME indisponível).',
  'Não foi possível abrir a trava {1}.',
  'Não foi possível travar {1}.',
  'Outra cópia do programa ainda está fechando; esperando que termine.',
  'Outra cópia do programa continua aberta e não respondeu ao pedido de mostrar a janela.',
  'Não foi possível criar a pasta de execução {1}.',
  'Não foi possível abrir a pasta de execução {1}.',
  'A pasta de execução {1} não é uma pasta.',
  'A pasta de execução {1} pertence a outro usuário.',
  'A pasta de execução {1} pode ser alterada por outros usuários.',
  'Não foi possível abrir a tela (X11).',
  'velk: tarefa da thread principal falhou: %s\n',
  'velk: tarefa da thread principal falhou\n',
  'velk: %s chamada antes de janelas::iniciar\n',
  'velk: %s chamada fora da thread principal\n',
  // The window layer without a display, which only the unit tests link, and a command table
  // built with one name twice (a fault of the program itself).
  'Este executável não abre janelas.',
  'velk: executar_laco chamada sem tela\n',
  'sub-comando repetido: {1}',
  'velk: o processo da página %s terminou (%d)\n',
  'velk-pulso: maior atraso %lld ms\n',
  'A biblioteca da página (/dom.js) não está embutida no programa.\n',
  // The mark the bridge puts under a page's own thrown text: a cause, never shown.
  'Erro lançado pelo script da página.',
  // The run profile's lines and row names (a benchmark's diagnostics on standard error).
  'perfil\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%s\n',
  'início do cenário', 'primeira rodada', 'conferências', 'zerar contadores', 'sem energia nem bebida',
  'luta final sem energia', 'compra sem confirmação', 'sem ouro', 'dinheiro {1} {2}', 'comida {1}',
  'teto de falhas', 'zerar falhas', 'survival sozinho',
  // Verification results and stops.
  'Falha no cenário local',
  'Painel solto não reabriu',
  'Teste nativo excedeu cem segundos.',
  'Primeira aba não existe',
  'O teste deveria manter a janela oculta.',
  'Cenário indisponível: {1}',
  'Os campos locais ficaram esperando o jogo carregar.',
  'O cenário deveria manter a página pendente durante a edição.',
  'A edição feita durante o carregamento não foi salva.',
  'Abrir a página apagou a escolha editada.',
  'A página remota ganhou acesso às contas locais.',
  'O painel local não conseguiu acionar Velk.',
  'O painel permaneceu bloqueado após carregar.',
  'Estilos do painel foram bloqueados pela política de conteúdo.',
  'Login nativo não concluiu.',
  'A página de teste não terminou de abrir.',
  'A automação excedeu o prazo: {1}',
  'Painel indisponível',
  'Missão/energia incorretas: {1}',
  'Recompra incorreta.',
  'Drink grátis/pago incorreto: {1} · ouro {2}',
  'O XP do balão do perfil não foi lido: {1} / {2}',
  'Ouro/rank do topo não foram lidos: {1} / {2}',
  'Progresso não persistiu.',
  'Retomar zerou ou repetiu a missão.',
  'A falha temporária não foi recarregada e retomada.',
  'Interrupções não foram resolvidas corretamente (bônus com Okay, roleta com Spin it e depois Close): {1}',
  'Reset falhou.',
  'o tempo de sessão não registrou início e fim',
  'Sem compra possível, o bot não pausou só as missões: {1}',
  'A luta final sem energia não comprou pelo Cookie e concluiu: {1}',
  'O trabalho no NPC não seguiu o fluxo esperado: começou {1}, npc {2}, saídas {3}, trabalhos {4}, concluídas {5}, '
    + 'registro {6}',
  'A compra sem confirmação não foi repetida e corrigida: {1} · drinks {2} · ouro {3}',
  'Sem ouro, o bot não desistiu da compra na hora: {1} · drinks {2} · ouro {3}',
  'Senha em texto no armazenamento.',
  'Cofre Electron não foi importado.',
  // The janelas scenario and its previews.
  '{1} Espaço atual: {2}.', 'Janela indisponível para captura', 'A captura não foi gravada.', 'channel closed',
  'A janela não trocou de idioma para a captura.', 'O painel acoplado não reservou espaço ao lado do jogo.',
  'O painel não começou com a largura padrão.', 'Arrastar a alça não alargou o painel.',
  'A largura do painel não foi salva.', 'O painel não acompanhou a nova largura.',
  'O clique duplo não voltou à largura padrão.', 'O zoom do jogo não foi aplicado ou salvo.', 'O painel solto não abriu.',
  'A janela principal manteve o painel acoplado.', 'O jogo não ocupou a janela inteira com o painel solto.',
  'A preferência pelo painel solto não foi salva.', 'O mini painel não listou a conta.',
  'O painel não soube que o mini abriu.', 'Os cards de classe não salvaram a escolha.',
  'Minimizar o card de missões não mostrou o resumo.', 'O botão i não mostrou as regras dos duelos.',
  'O botão i não fechou as regras.', 'Expandir o card de missões não voltou.',
  'Marcar as três classes não voltou para todas.', 'As três classes não foram salvas como todas.',
  'O mini painel aceitou um comando fora da sua lista.', 'O painel solto não ficou preso à frente da janela do jogo.',
  'O mini painel não ficou sempre por cima.', 'A energia do jogo não foi lida após o login.',
  'O painel não mostrou a energia do jogo.', 'O mini painel não mostrou a energia do jogo.',
  'O mini painel não liberou o Iniciar.', 'O painel não mostrou o tempo até o próximo duelo de graça.',
  'O mini painel não mostrou o tempo até o próximo duelo de graça.',
  'O mini painel ficou com a mensagem ou as missões desatualizadas.',
  'O Iniciar do mini painel não usou as escolhas salvas: {1}', 'O painel não soube que o mini fechou.',
  'O mini painel não fechou.', 'Recolher não devolveu o painel.', 'O painel acoplado não voltou.',
  'O painel acoplado voltou com escolhas desatualizadas.', 'O jogo não devolveu o espaço do painel.',
  'Fechar a janela solta não devolveu o painel.', 'A prévia não mostra o card {1}.',
  // The filtros scenario's failures.
  'A leitura não reconheceu o documento pendente.',
  'O login tentou ler um documento sem corpo.',
  'Uma ação foi enviada sem documento pronto.',
  'O duelo não retomou depois do carregamento.',
  '{1}: {2}',
  'Placar dos duelos incorreto: {1}',
  'O duelo recarregou a página.',
  '{1}: abriu a comparação de um adversário esgotado.',
  'O alvo exclusivo esgotado não aguardou a virada das 21h.',
  'Alvo exclusivo virou busca aleatória.',
  '{1}: adversário vencido incorreto.',
  '{1}: busca do vencido incorreta: {2}',
  'Matriz não leu os dados.',
  'Intervalo não persistiu.',
  'A luta do dia não foi contada para o adversário.',
  'O horário do próximo duelo de graça não foi guardado.',
  // Its case names, which its failures show.
  'alvo exato com matriz', 'classe diferente', 'uma das classes escolhidas', 'atributo acima do teto',
  'alvo inexistente', 'nível alto', 'acima liberado até 5 níveis', 'acima além do limite', 'abaixo além do máximo',
  'pontuação insuficiente', 'dados ausentes', 'duelo pago', 'busca sem refresh',
  'adversário não muda e busca é adiada', 'terceira luta do dia ainda permitida',
  'alvo exclusivo esgotado até as 21h', 'busca pula adversário esgotado',
  'vitória na busca aleatória marca o adversário', 'repete o adversário vencido',
  '3ª luta do vencido volta à busca aleatória', 'vencido sumiu da busca', 'vencido fora dos filtros',
  // Failures of the status scenario.
  'Compra de status incorreta (máximo {1}): {2} · {3}',
  'A contagem de status comprados não bate com o jogo.',
  'Pontos do Status no jogo não foram somados: {1} para {2} compras',
  'O bot não voltou às missões depois de comprar status.',
  'Zerar os contadores apagou a contagem da fila do Status.',
  'A fila do Status não respeitou a prioridade: {1} · {2}',
  'O painel não mostrou o dinheiro do jogo.',
  'Comida incorreta: {1} · {2}',
  'O bot não voltou às missões depois de conferir a comida.',
  // Pieces of the engine's messages that the integracao scenario looks for in a tab's log.
  'Falha temporária (1/5)', 'Missões aguardando a energia regenerar',
  'Missões aguardando a energia regenerar: sem compra de energia', 'Luta final da missão sem energia',
  'Trabalho encerrado: recebeu 1,350', 'Trabalhando no NPC até a virada', 'Compra de drink sem confirmação (1/2)',
  'Compra de drink sem confirmação', 'falta ouro para o drink',
  'o jogo avisou que falta ouro para o drink (Insufficient gold)',
  // The abas scenario's failures.
  'Segunda aba não abriu', 'Terceira aba não abriu', 'Quarta aba não abriu', 'localStorage vazou entre contas.',
  'Cookie vazou entre contas.', 'Automações em paralelo interferiram entre si.', 'Reabrir perdeu o progresso.',
  'Reabrir perdeu o perfil.', 'Conta nova com o mesmo usuário não recuperou a conta fechada.',
  'Desvincular aceitou uma conta aberta.', 'Desvincular não tirou a conta da lista ou não apagou a pasta: {1}',
  // The survival scenario's failures.
  'Custo desconhecido foi aceito.', 'Contador Survival incorreto: {1}', 'Energia Survival incorreta: {1}',
  'O Survival não pulou todas as lutas: {1}', 'Uma tentativa cobrou ouro.',
  'A rodada foi iniciada mais de uma vez ou apesar dos requisitos.', 'Survival saiu da sequência na hora errada ({1}): {2}',
  'Não respeitou o temporizador gratuito.', 'O Survival desativou as missões.', 'Contador não persistiu.',
  'A tentativa sem resultado na tela não foi liberada.', 'O teto não pausou somente o Survival.',
  'Derrotas não foram contabilizadas.', 'Reabrir permitiu gastar energia depois do teto.',
  'Vitória apagou o total ou não zerou a sequência.', 'O teto acumulado foi ignorado.',
  'O teto com nova tentativa não esperou o reset.', 'Depois do reset o Survival não zerou as falhas nem tentou de novo.',
  'Zerar falhas alterou energia, rodadas ou intervalo.', 'O clique final ignorou a cobrança de ouro.',
  'O clique final ignorou a mudança de custo.', 'Survival sozinho não respeitou o orçamento.',
  'O Survival saiu da tela antes de terminar a sequência.', 'Reset não preservou o intervalo Survival.',
  'Os personagens de Miami não foram reconhecidos.', 'Os personagens de Hong Kong não foram reconhecidos.',
  'Missões em outra cidade não foram pausadas.',
  // The survival scenario's case names, which its failures quote.
  'rodada gratuita', 'aguarda a entrada terminar de carregar', 'entrada indisponível adia sem parar outros modos',
  'ataca da tela já aberta sem voltar ao lobby pago', 'tela aberta sem ataque volta ao lobby e aguarda a gratuidade',
  'entrada sem ataque adia sem falhar', 'chefe e nova tentativa', 'derrota não para outros modos',
  'aguarda oportunidade gratuita', 'aguarda energia', 'respeita orçamento compartilhado', 'rejeita custo desconhecido',
  'retoma animação sem reservar outra vez', 'não repete tentativa ambígua',
  // The program's description in its application record.
  'Corvane Automation: missões, duelos, Survival, Status e Comida automáticos no Corvane',
  // Record names inside the JSON reader's English error texts.
  'struct Conta', 'struct Dados', 'struct Registro',
  // The food table's labels: pages and messages show their pieces, each a row of its own.
  'Macarrão · Ouro I · Ataque +5%', 'Macarrão · Ouro II · Ataque +13%',
  'Café · Ouro I · Resistência +5%', 'Café · Ouro II · Resistência +13%',
  'Suco multivitamínico · Ouro I · Dureza +5%', 'Suco multivitamínico · Ouro II · Dureza +13%',
  'Cenoura · Ouro I · Sorte +5%', 'Cenoura · Ouro II · Sorte +13%',
  'Energético · Ouro III · Resistência +25%', 'Barra energética · Épico I · todos +12%',
]);

const SECOES = [
  'Barra de contas e janelas', 'Atualização', 'Configurações salvas', 'Status (cartão do topo)', 'Missões', 'Duelos',
  'Survival', 'Status (atributos)', 'Comida', 'Conta, contas salvas, ferramentas', 'Prazos e tempo', 'Mini painel',
  'Mensagens do motor: status, registro e erros', 'Erros raros (dados inválidos, janelas)',
];

const tabela = carregarTabela();
const cobertura = criarCobertura(tabela.linhas);

function arquivosDoHost(pasta) {
  return fs.readdirSync(pasta, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile() && /\.(cpp|hpp)$/.test(e.name))
    .map((e) => path.join(e.parentPath ?? e.path, e.name))
    .sort();
}
const fonte = (arquivo) => ({ nome: path.relative(RAIZ, arquivo), fonte: ler(arquivo) });

describe('a tabela', () => {
  test('tem as 14 seções em ordem, uma linha por linha do arquivo', () => {
    assert.deepEqual(tabela.secoes.map((s) => `${s.numero}. ${s.titulo}`), SECOES.map((s, i) => `${i + 1}. ${s}`));
    assert.equal(tabela.linhasContadas, tabela.linhas.length);
    assert.ok(tabela.secoes.every((s, i) => i === 0 || s.primeira > tabela.secoes[i - 1].primeira), 'seção vazia');
  });

  test('(1) quatro textos, chaves únicas, mesmos placeholders e a tipografia', () => {
    assert.deepEqual(conferirLinhas(tabela.linhas, IGUAIS_PERMITIDOS), []);
  });

  test('cada modelo, preenchido com números, é reconhecido por ele mesmo e não por outro', () => {
    const modelos = modelosDaTabela(tabela.linhas, null);
    const tomados = tabela.linhas
      .filter(([pt]) => /\{\d+\}/.test(pt))
      .map(([pt]) => [pt, pt.replace(/\{(\d+)\}/g, (_, n) => String(10 + Number(n)))])
      .filter(([, exemplo]) => !cobertura.chaves.has(exemplo))
      .map(([pt, exemplo]) => [pt, modelos.find((m) => m.re.test(exemplo)).alvo])
      .filter(([pt, vencedor]) => vencedor !== pt);
    assert.deepEqual(tomados, []);
  });

  test('a coluna inglesa não guarda letras acentuadas do português', () => {
    const acentuadas = tabela.linhas.filter(([, en]) => /[À-ÖØ-öø-ÿ]/.test(en)).map(([pt]) => pt);
    assert.deepEqual(acentuadas, []);
  });

  test('(1) falha numa tabela com um defeito por linha', () => {
    const { linhas } = carregarTabela(path.join(AMOSTRAS, 'textos-falhos.js'));
    assert.deepEqual(conferirLinhas(linhas, new Set(['Status'])), [
      'linha 2 "Fechar {1}" [en] "Close": placeholders diferentes da chave',
      'linha 3 "Bom dia": chave repetida',
      'linha 4 "Salvar": precisa de quatro textos não vazios',
      'linha 5 "Aviso: {1}" [es] "Aviso : {1}": sem espaço antes de ":" e ";"',
      'linha 5 "Aviso: {1}" [fr] "Avis: {1}": espaço antes de ":" e ";"',
      'linha 6 "Procurando…" [en] "Searching...": reticências devem ser "…"',
      'linha 6 "Procurando…" [en] "Searching...": "…" como na chave',
      'linha 7 "Conta do jogador" [en] "Player\'s account": apóstrofo deve ser "’"',
      'linha 8 "Clique em \\"Okay\\"." [fr] "Cliquez sur \\"Okay\\".": « » no lugar das aspas da chave',
      'linha 9 "Volta às 21h." [en] "Back at 9 pm.": a virada do dia continua "21h"',
      'linha 10 "{2} e {3}": placeholders devem ser {1} a {n}, no máximo {8}',
      'linha 11 "Espaço  duplo" [pt] "Espaço  duplo": espaços nas pontas, duplos ou quebra de linha',
      'linha 12 "Sair" [en] "Sair": igual à chave',
    ]);
  });
});

describe('(2) os textos das páginas', () => {
  test('index.html e mini.html têm linha para cada texto estático, title, placeholder e aria-label', () => {
    const paginas = ['index.html', 'mini.html'].map((nome) => ({ nome, html: ler(path.join(RAIZ, 'interface', nome)) }));
    assert.deepEqual(conferirPaginas(paginas, cobertura, NOMES), []);
  });

  test('falha num texto, numa dica e num atributo sem linha', () => {
    const paginas = [{ nome: 'pagina.html', html: ler(path.join(AMOSTRAS, 'pagina.html')) }];
    assert.deepEqual(conferirPaginas(paginas, cobertura, NOMES), [
      'pagina.html: "Botão sem linha" sem linha na tabela',
      'pagina.html: "Texto estático sem linha" sem linha na tabela',
      'pagina.html: "Dica sem linha" sem linha na tabela',
      'pagina.html: "Modelo sem linha" sem linha na tabela',
    ]);
  });
});

describe('(3) os textos dos scripts das páginas', () => {
  test('todo literal dado a t é uma linha', () => {
    const scripts = [...new Set(['index.html', 'mini.html']
      .flatMap((pagina) => scriptsDaPagina(ler(path.join(RAIZ, 'interface', pagina)))))]
      .filter((src) => src !== 'textos.js')
      .map((src) => fonte(path.join(RAIZ, 'interface', src)));
    assert.deepEqual(conferirChamadas(scripts, cobertura), []);
  });

  test('falha em t e tr com literais sem linha', () => {
    const scripts = [{ nome: 'pagina.js', fonte: ler(path.join(AMOSTRAS, 'pagina.js')) }];
    assert.deepEqual(conferirChamadas(scripts, cobertura), [
      'pagina.js:5: t("Dica do script sem linha") sem linha na tabela',
      'pagina.js:7: t("{1} itens") sem linha na tabela',
      'pagina.js:9: tr("Parado: motivo sem linha") sem linha na tabela',
    ]);
  });
});

describe('(4) as frases do host', () => {
  test('toda frase em português de src/ e de dom.js tem linha ou preenche um modelo', () => {
    const fontes = [...arquivosDoHost(path.join(RAIZ, 'src')), path.join(RAIZ, 'interface/dom.js')].map(fonte);
    assert.deepEqual(conferirHost(fontes, tabela.linhas, cobertura, FORA_DAS_PAGINAS), []);
  });

  test('falha em frases do host sem linha, juntando literais e numerando {}', () => {
    const fontes = ['host.cpp', 'biblioteca.js'].map((nome) => ({ nome, fonte: ler(path.join(AMOSTRAS, nome)) }));
    assert.deepEqual(conferirHost(fontes, tabela.linhas, cobertura, new Set(['Não foi possível montar o aplicativo.'])), [
      'host.cpp:5: "Uma frase nova do host sem linha." sem linha na tabela',
      'host.cpp:12: "Prefixo não previsto: " sem linha na tabela',
      'host.cpp:14: "Texto cru \\"com aspas\\" sem linha." sem linha na tabela',
      'host.cpp:15: "Conta bloqueada" sem linha na tabela',
      'biblioteca.js:3: "O jogo recusou tudo, sem linha." sem linha na tabela',
      'biblioteca.js:7: "diagnóstico sem linha " sem linha na tabela',
    ]);
  });
});
