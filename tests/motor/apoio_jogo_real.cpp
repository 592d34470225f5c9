#include "motor/apoio_jogo_real.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "aplicacao/abas.hpp"
#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/janelas_app.hpp"
#include "comum/arquivos.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/pagina.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk::teste {

ContaNoJogoReal::~ContaNoJogoReal() { encerrar_vista_real(app.get(), aba.get()); }

void ContaNoJogoReal::abrir(const std::string& senha) {
  Ganchos ganchos;
  ganchos.tarefa_da_pagina = vigiar_pagina;
  ParametrosDeInicio p{pasta.caminho() / "dados", pasta.caminho() / "legada", jogo_de_teste().origem(), true,
                       std::move(ganchos)};
  app = EstadoApp::criar(std::move(p), registro_com({"a"}, {"a"}, "a"), std::make_shared<EventosGravados>(),
                         operacoes_janela_gtk(), pasta.caminho() / "chave");
  ASSERT_TRUE(criar_principal_oculta());

  Dados dados;
  auto cifrada = proteger_senha(app->chave, senha);
  ASSERT_TRUE(cifrada);
  dados.conta = Conta{"conta-ficticia", *cifrada, true, std::string(formato_senha_atual)};
  const auto perfil = app->pastaDados / "perfis" / "a";
  ASSERT_TRUE(arquivo::criar_pastas_privadas(perfil));
  ASSERT_TRUE(salvar_preferencias(dados, perfil));

  auto preparada = preparar_aba(*app, "a");
  ASSERT_TRUE(preparada) << preparada.error().mensagem();
  aba = *preparada;
}

}  // namespace velk::teste
