// What the table makes of host messages in each language, where its rows decide: exact rows
// against loose templates, prefixes around inner messages, values inside templates, log lines.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { carregarTabela } from './apoio/tabela.mjs';
import { carregarTraducao } from './apoio/traducao.mjs';

const IDIOMAS = ['en', 'es', 'fr'];

// Rows whose four texts are fixed word for word.
const LINHAS_FIXAS = [
  ['Conta {1}', 'Account {1}', 'Cuenta {1}', 'Compte {1}'],
  ['PARADO', 'STOPPED', 'DETENIDO', 'ARRÊTÉ'],
  ['RODANDO', 'RUNNING', 'EN MARCHA', 'EN COURS'],
  ['CARREGANDO', 'LOADING', 'CARGANDO', 'CHARGEMENT'],
  ['V', 'W', 'V', 'V'],
  ['D', 'L', 'D', 'D'],
  ['liberado', 'ready', 'listo', 'prêt'],
  ['Nova York', 'New York', 'Nueva York', 'New York'],
  ['ataque', 'Attack', 'ataque', 'attaque'],
  ['Parado: {1}', 'Stopped: {1}', 'Detenido: {1}', 'Arrêté : {1}'],
  ['{1} Próxima tentativa às {2}.', '{1} Next try at {2}.', '{1} Próximo intento a las {2}.', '{1} Prochain essai à {2}.'],
  ['Falha temporária ({1}/{2}): {3} Recarregando e tentando de novo em {4} s.',
    'Temporary failure ({1}/{2}): {3} Reloading and trying again in {4} s.',
    'Fallo temporal ({1}/{2}): {3} Recargando e intentando de nuevo en {4} s.',
    'Échec temporaire ({1}/{2}) : {3} Rechargement et nouvel essai dans {4} s.'],
  ['Automação retomada. Contadores e limites preservados.', 'Automation resumed. Counters and limits kept.',
    'Automatización reanudada. Contadores y límites conservados.', 'Automatisation reprise. Compteurs et limites conservés.'],
  ['o servidor respondeu {1}', 'the server answered {1}', 'el servidor respondió {1}', 'le serveur a répondu {1}'],
];

// A host message and its translation in English, Spanish and French.
const MENSAGENS = [
  {
    caso: 'a linha exata vence o modelo solto "Conta {1}"',
    pt: 'Conta inválida',
    en: 'Invalid account', es: 'Cuenta no válida', fr: 'Compte non valide',
  },
  {
    caso: 'o nome padrão de uma aba preenche "Conta {1}" dentro de outra mensagem',
    pt: 'Conta 3 saiu das contas salvas.',
    en: 'Account 3 left the saved accounts.', es: 'Cuenta 3 salió de las cuentas guardadas.',
    fr: 'Compte 3 a quitté les comptes enregistrés.',
  },
  {
    caso: '"Parado: " em volta de uma mensagem interna',
    pt: 'Parado: Resolva a verificação no jogo.',
    en: 'Stopped: Complete the verification in the game.', es: 'Detenido: Resuelve la verificación en el juego.',
    fr: 'Arrêté : Effectuez la vérification dans le jeu.',
  },
  {
    caso: 'a abertura do Status com quantidade',
    pt: 'Status: abrindo o personagem para comprar +1 de Attack power (3 de 10).',
    en: 'Status: opening the character to buy +1 Attack power (3 of 10).',
    es: 'Status: abriendo el personaje para comprar +1 de Attack power (3 de 10).',
    fr: 'Status : ouverture du personnage pour acheter +1 en Attack power (3 sur 10).',
  },
  {
    caso: 'a abertura do Status sem quantidade',
    pt: 'Status: abrindo o personagem para comprar +1 de Luck (7 comprados, sem limite).',
    en: 'Status: opening the character to buy +1 Luck (7 bought, no limit).',
    es: 'Status: abriendo el personaje para comprar +1 de Luck (7 comprados, sin límite).',
    fr: 'Status : ouverture du personnage pour acheter +1 en Luck (7 achetés, sans limite).',
  },
  {
    caso: 'o texto do Survival com "vitória" e os botões em JSON',
    pt: 'Survival: o jogo não saiu da luta depois do Okay (vitória). Resultado registrado; nova tentativa em 10 minutos. Botões na tela: ["Okay","Skip"]',
    en: 'Survival: the game did not leave the fight after Okay (win). Result recorded; trying again in 10 minutes. Buttons on screen: ["Okay","Skip"]',
    es: 'Survival: el juego no salió de la pelea después del Okay (victoria). Resultado registrado; nuevo intento en 10 minutos. Botones en pantalla: ["Okay","Skip"]',
    fr: 'Survival : le jeu n’a pas quitté le combat après le Okay (victoire). Résultat enregistré ; nouvel essai dans 10 minutes. Boutons à l’écran : ["Okay","Skip"]',
  },
  {
    caso: 'a linha de registro mantém a hora e traduz a mensagem',
    pt: '12:04:09 Parado: O jogo apresentou um erro. Recarregue a página.',
    en: '12:04:09 Stopped: The game showed an error. Reload the page.',
    es: '12:04:09 Detenido: El juego mostró un error. Recarga la página.',
    fr: '12:04:09 Arrêté : Le jeu a affiché une erreur. Rechargez la page.',
  },
  {
    caso: 'a falha temporária com o prazo da etapa, que nomeia a tela carregando',
    pt: 'Falha temporária (2/5): O jogo não confirmou a etapa em 15 s. Tela: carregando; entrada Survival: false; custo Survival: null; candidato: false; comparação: false; Skip: false; Okay: false. Recarregando e tentando de novo em 15 s.',
    en: 'Temporary failure (2/5): The game did not confirm the step within 15 s. Screen: loading; Survival entry: false; Survival cost: null; candidate: false; comparison: false; Skip: false; Okay: false. Reloading and trying again in 15 s.',
    es: 'Fallo temporal (2/5): El juego no confirmó el paso en 15 s. Pantalla: cargando; entrada Survival: false; coste Survival: null; candidato: false; comparación: false; Skip: false; Okay: false. Recargando e intentando de nuevo en 15 s.',
    fr: 'Échec temporaire (2/5) : Le jeu n’a pas confirmé l’étape en 15 s. Écran : chargement ; entrée Survival : false ; coût Survival : null ; candidat : false ; comparaison : false ; Skip : false ; Okay : false. Rechargement et nouvel essai dans 15 s.',
  },
  {
    caso: 'a página do jogo que não carregou, com o motivo do navegador como veio',
    pt: 'Não foi possível carregar a página do jogo: Could not connect to 127.0.0.1: Connection refused. Nova tentativa em 120 s.',
    en: 'Could not load the game page: Could not connect to 127.0.0.1: Connection refused. Trying again in 120 s.',
    es: 'No se pudo cargar la página del juego: Could not connect to 127.0.0.1: Connection refused. Nuevo intento en 120 s.',
    fr: 'Impossible de charger la page du jeu : Could not connect to 127.0.0.1: Connection refused. Nouvel essai dans 120 s.',
  },
  {
    caso: 'uma espera antes da próxima tentativa',
    pt: 'Aguardando o duelo gratuito. Próxima tentativa às 14:05:09.',
    en: 'Waiting for the free duel. Next try at 14:05:09.', es: 'Esperando el duelo gratuito. Próximo intento a las 14:05:09.',
    fr: 'En attente du duel gratuit. Prochain essai à 14:05:09.',
  },
  {
    caso: 'o nome de uma comida dentro da mensagem da comida',
    pt: 'Comida: equipando Suco multivitamínico no slot vazio.',
    en: 'Food: equipping Multivitamin juice in the empty slot.', es: 'Comida: equipando Zumo multivitamínico en la ranura vacía.',
    fr: 'Nourriture : équipement de Jus multivitaminé dans l’emplacement vide.',
  },
  {
    caso: 'um diagnóstico cuja resposta em JSON é um texto conhecido',
    pt: 'Ouro/rank não reconhecidos no topo: "sem dinheiro no topo"',
    en: 'Gold/rank not recognised in the top bar: "no cash in the top bar"',
    es: 'Oro/rango no reconocidos en la barra superior: "sin dinero en la barra superior"',
    fr: 'Or/rang non reconnus dans la barre du haut : « pas d’argent dans la barre du haut »',
  },
  {
    caso: 'um diagnóstico cuja resposta em JSON é null',
    pt: 'Ouro/rank não reconhecidos no topo: null',
    en: 'Gold/rank not recognised in the top bar: null', es: 'Oro/rango no reconocidos en la barra superior: null',
    fr: 'Or/rang non reconnus dans la barre du haut : null',
  },
  {
    caso: 'um erro do arquivo da chave com a etapa, e o erro do sistema como veio',
    pt: 'Não foi possível criar a chave do usuário em /home/ana/.config/velk (criação): Permission denied (os error 13)',
    en: 'Could not create the user key in /home/ana/.config/velk (creation): Permission denied (os error 13)',
    es: 'No se pudo crear la clave del usuario en /home/ana/.config/velk (creación): Permission denied (os error 13)',
    fr: 'Impossible de créer la clé de l’utilisateur dans /home/ana/.config/velk (création) : Permission denied (os error 13)',
  },
  {
    caso: 'uma linha de registro antiga, de quando a senha era do Windows, ainda se traduz',
    pt: '12:00:01 Conta salva com senha protegida pelo Windows. Configurações de Conta 2 recuperadas.',
    en: '12:00:01 Account saved with the password protected by Windows. Settings of Account 2 recovered.',
    es: '12:00:01 Cuenta guardada con la contraseña protegida por Windows. Configuración de Cuenta 2 recuperada.',
    fr: '12:00:01 Compte enregistré avec le mot de passe protégé par Windows. Configuration de Compte 2 récupérée.',
  },
  {
    caso: 'a conta que não abre: o nome da aba traduzido, o caminho e o texto do leitor como vieram',
    pt: 'Não foi possível abrir a conta Conta 2: o arquivo "/home/ana/.local/share/Pellucar Velk/perfis/b/preferencias.json" está danificado ou ilegível e não foi alterado. Motivo: invalid type: integer `5`, expected a string at line 1 column 23',
    en: 'Could not open the account Account 2: the file "/home/ana/.local/share/Pellucar Velk/perfis/b/preferencias.json" is damaged or unreadable and was not changed. Reason: invalid type: integer `5`, expected a string at line 1 column 23',
    es: 'No se pudo abrir la cuenta Cuenta 2: el archivo "/home/ana/.local/share/Pellucar Velk/perfis/b/preferencias.json" está dañado o es ilegible y no se modificó. Motivo: invalid type: integer `5`, expected a string at line 1 column 23',
    fr: 'Impossible d’ouvrir le compte Compte 2 : le fichier « /home/ana/.local/share/Pellucar Velk/perfis/b/preferencias.json » est endommagé ou illisible et n’a pas été modifié. Motif : invalid type: integer `5`, expected a string at line 1 column 23',
  },
];

describe('a tabela de tradução', () => {
  test('guarda as linhas fixas palavra por palavra', () => {
    const porChave = new Map(carregarTabela().linhas.map((l) => [l[0], l]));
    for (const linha of LINHAS_FIXAS) assert.deepEqual(porChave.get(linha[0]), linha);
  });

  for (const idioma of IDIOMAS) {
    test(`traduz as mensagens do host em ${idioma}`, () => {
      const { tr } = carregarTraducao(idioma);
      for (const m of MENSAGENS) assert.equal(tr(m.pt), m[idioma], m.caso);
    });
  }

  test('em português devolve as mensagens como vieram', () => {
    const { tr } = carregarTraducao('pt');
    for (const m of MENSAGENS) assert.equal(tr(m.pt), m.pt, m.caso);
  });
});
