#include "motor/apoio_aba_real.hpp"

#include <gtest/gtest.h>

#include "aplicacao/abas.hpp"
#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/janelas_app.hpp"
#include "apoio/janelas.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk::teste {

namespace j = janelas;

AbaReal::AbaReal(Ganchos ganchos) {
  garantir_laco();
  ParametrosDeInicio p{pasta.caminho() / "dados", pasta.caminho() / "legada", jogo_de_teste().origem(), true,
                       std::move(ganchos)};
  app = EstadoApp::criar(std::move(p), registro_com({"a"}, {"a"}, "a"), std::make_shared<EventosGravados>(),
                         operacoes_janela_gtk(), pasta.caminho() / "chave");
  j::OpcoesJanela w;
  w.rotulo = JANELA_PRINCIPAL;
  w.titulo = TITULO_PRINCIPAL;
  w.largura = 1460;
  w.altura = 1000;
  w.visivel = false;
  EXPECT_TRUE(j::criar_janela(w));
}

AbaReal::~AbaReal() {
  app->fechando.store(true);
  if (aba) {
    aba->fechar();
    aba->tarefas.pedir_parada();
    aba->tarefas.juntar();
  }
  if (j::existe_janela(JANELA_PRINCIPAL)) (void)j::destruir_janela(JANELA_PRINCIPAL);
}

std::filesystem::path AbaReal::perfil() const { return app->pastaDados / "perfis" / "a"; }

bool AbaReal::abrir() {
  auto preparada = preparar_aba(*app, "a");
  if (!preparada) {
    ADD_FAILURE() << preparada.error().mensagem();
    return false;
  }
  aba = *preparada;
  return true;
}

}  // namespace velk::teste
