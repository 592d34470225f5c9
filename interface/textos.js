// The panel pages' translation table: one row per Portuguese text (the key), then English,
// Spanish and French. {1}, {2}… stand for the variable parts, in every column alike.
const TEXTOS = [
  // 1. Barra de contas e janelas
  ["Contas", "Accounts", "Cuentas", "Comptes"],
  ["Abrir outra conta", "Open another account", "Abrir otra cuenta", "Ouvrir un autre compte"],
  ["Nova conta", "New account", "Nueva cuenta", "Nouveau compte"],
  ["Reabrir uma conta salva", "Reopen a saved account", "Reabrir una cuenta guardada", "Rouvrir un compte enregistré"],
  ["Contas salvas", "Saved accounts", "Cuentas guardadas", "Comptes enregistrés"],
  ["Separar o painel em uma janela própria", "Move the panel into a window of its own", "Separar el panel en una ventana propia", "Détacher le panneau dans sa propre fenêtre"],
  ["Devolver o painel para o lado do jogo", "Put the panel back beside the game", "Devolver el panel junto al juego", "Remettre le panneau à côté du jeu"],
  ["Destacar painel", "Detach panel", "Separar panel", "Détacher le panneau"],
  ["Recolher painel", "Dock panel", "Acoplar panel", "Ancrer le panneau"],
  ["Janela compacta sempre visível", "Compact window, always on top", "Ventana compacta siempre visible", "Fenêtre compacte toujours visible"],
  ["Mini painel", "Mini panel", "Minipanel", "Mini-panneau"],
  ["Fechar mini", "Close mini", "Cerrar mini", "Fermer le mini"],
  ["Idioma", "Language", "Idioma", "Langue"],
  ["Nenhuma conta aberta", "No account open", "Ninguna cuenta abierta", "Aucun compte ouvert"],
  ["Abra uma conta pelo botão Nova conta ou reabra uma conta salva. Fechar uma aba preserva os dados.", "Open an account with the New account button or reopen a saved one. Closing a tab keeps its data.", "Abre una cuenta con el botón Nueva cuenta o reabre una cuenta guardada. Cerrar una pestaña conserva los datos.", "Ouvrez un compte avec le bouton Nouveau compte ou rouvrez un compte enregistré. Fermer un onglet conserve ses données."],
  ["Largura do painel", "Panel width", "Ancho del panel", "Largeur du panneau"],
  ["Arraste para ajustar a largura. Clique duplo volta ao padrão.", "Drag to adjust the width. Double-click restores the default.", "Arrastra para ajustar el ancho. El doble clic vuelve al valor predeterminado.", "Faites glisser pour ajuster la largeur. Un double clic rétablit la valeur par défaut."],
  ["Fechar {1}", "Close {1}", "Cerrar {1}", "Fermer {1}"],
  ["Conta {1}", "Account {1}", "Cuenta {1}", "Compte {1}"],

  // 3. Configurações salvas
  ["Cancelar", "Cancel", "Cancelar", "Annuler"],

  // 4. Status (cartão do topo)
  ["Status", "Status", "Estado", "État"],
  ["Pronto. Faça login e clique em Iniciar.", "Ready. Log in and click Start.", "Listo. Inicia sesión y haz clic en Iniciar.", "Prêt. Connectez-vous et cliquez sur Démarrer."],
  ["Carregando esta conta…", "Loading this account…", "Cargando esta cuenta…", "Chargement de ce compte…"],

  // 10. Conta, contas salvas, ferramentas
  ["Conta e login automático", "Account and automatic login", "Cuenta e inicio de sesión automático", "Compte et connexion automatique"],
  ["Nome da aba", "Tab name", "Nombre de la pestaña", "Nom de l’onglet"],
  ["Renomear", "Rename", "Renombrar", "Renommer"],
  ["Nenhuma conta configurada. A senha será protegida pelo Windows.", "No account set up. The password will be protected by Windows.", "Ninguna cuenta configurada. Windows protegerá la contraseña.", "Aucun compte configuré. Le mot de passe sera protégé par Windows."],
  ["Contas fechadas ficam aqui com login, escolhas e contadores.", "Closed accounts stay here with their login, choices and counters.", "Las cuentas cerradas quedan aquí con su inicio de sesión, opciones y contadores.", "Les comptes fermés restent ici avec leur connexion, leurs choix et leurs compteurs."],
  ["Abrir", "Open", "Abrir", "Ouvrir"],
  ["volta com tudo.", "brings it all back.", "la recupera con todo.", "le rétablit avec tout."],
  ["Desvincular", "Unlink", "Desvincular", "Dissocier"],
  ["Desvincular {1}", "Unlink {1}", "Desvincular {1}", "Dissocier {1}"],
  ["tira da lista; marcando a opção, apaga também os dados dela deste computador (não mexe na conta do jogo).", "removes it from the list; with the option ticked, it also deletes its data from this computer (the game account is not touched).", "la quita de la lista; si marcas la opción, también borra sus datos de este equipo (no toca la cuenta del juego).", "le retire de la liste ; si l’option est cochée, efface aussi ses données de cet ordinateur (le compte du jeu n’est pas touché)."],
  ["Nenhuma conta fechada. Ao fechar uma aba (×), ela aparece aqui.", "No closed account. A tab you close (×) shows up here.", "Ninguna cuenta cerrada. Al cerrar una pestaña (×), aparece aquí.", "Aucun compte fermé. Un onglet fermé (×) apparaît ici."],
  ["A primeira conta guarda os dados junto com os do app: só sai da lista.", "The first account keeps its data with the app’s: it only leaves the list.", "La primera cuenta guarda sus datos junto con los de la app: solo sale de la lista.", "Le premier compte garde ses données avec celles de l’app : il quitte seulement la liste."],
  ["Apagar também os dados desta conta do computador (login salvo, escolhas, contadores e log).", "Also delete this account’s data from the computer (saved login, choices, counters and log).", "Borrar también los datos de esta cuenta del equipo (inicio de sesión guardado, opciones, contadores y registro).", "Effacer aussi les données de ce compte de l’ordinateur (connexion enregistrée, choix, compteurs et journal)."],
  ["Escolhas salvas automaticamente.", "Choices saved automatically.", "Opciones guardadas automáticamente.", "Choix enregistrés automatiquement."],
];
