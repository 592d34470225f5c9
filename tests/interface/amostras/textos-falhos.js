// A small table with one fault per row (the first and the last rows are sound).
const TEXTOS = [
  ['Bom dia', 'Good morning', 'Buenos días', 'Bonjour'],
  ['Fechar {1}', 'Close', 'Cerrar {1}', 'Fermer {1}'],
  ['Bom dia', 'Hello', 'Hola', 'Salut'],
  ['Salvar', 'Save', 'Guardar'],
  ['Aviso: {1}', 'Notice: {1}', 'Aviso : {1}', 'Avis: {1}'],
  ['Procurando…', 'Searching...', 'Buscando…', 'Recherche…'],
  ['Conta do jogador', "Player's account", 'Cuenta del jugador', 'Compte du joueur'],
  ['Clique em "Okay".', 'Click "Okay".', 'Haz clic en "Okay".', 'Cliquez sur "Okay".'],
  ['Volta às 21h.', 'Back at 9 pm.', 'Vuelve a las 21h.', 'Reprend à 21h.'],
  ['{2} e {3}', '{2} and {3}', '{2} y {3}', '{2} et {3}'],
  ['Espaço  duplo', 'Double space', 'Doble espacio', 'Double espace'],
  ['Sair', 'Sair', 'Salir', 'Quitter'],
  ['Status', 'Status', 'Status', 'Status'],
];
