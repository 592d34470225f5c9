/*
 * Installs vigiar_pagina as the page task, then, before opening tab "a", saves a profile whose
 * account "conta-ficticia" holds `senha` encrypted with the application's key in the current
 * format, so the tab logs in on its own.
 */
#include "motor/apoio_jogo_real.hpp"

#include <gtest/gtest.h>

#include "comum/arquivos.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "motor/pagina.hpp"

namespace velk::teste {

namespace {
Ganchos com_tarefa_da_pagina() {
  Ganchos ganchos;
  ganchos.tarefa_da_pagina = vigiar_pagina;
  return ganchos;
}
}  // namespace

ContaNoJogoReal::ContaNoJogoReal() : AbaReal(com_tarefa_da_pagina()) {}

void ContaNoJogoReal::abrir(const std::string& senha) {
  Dados dados;
  auto cifrada = proteger_senha(app->chave, senha);
  ASSERT_TRUE(cifrada);
  dados.conta = Conta{"conta-ficticia", *cifrada, true, std::string(formato_senha_atual)};
  ASSERT_TRUE(arquivo::criar_pastas_privadas(perfil()));
  ASSERT_TRUE(salvar_preferencias(dados, perfil()));
  ASSERT_TRUE(AbaReal::abrir());
}

}  // namespace velk::teste
