/*
 * Builds and tears down the real-shell tab: the constructor starts the loop, creates the
 * application over a one-tab register inside a temporary folder and realizes the hidden main
 * window; abrir prepares tab "a" and keeps it in `aba`; the destructor ends the real view of that
 * tab.
 */
#include "motor/apoio_aba_real.hpp"

#include <gtest/gtest.h>

#include "aplicacao/abas.hpp"
#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/janelas_app.hpp"
#include "apoio/janelas.hpp"
#include "motor/apoio_motor.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk::teste {

AbaReal::AbaReal(Ganchos ganchos) {
  garantir_laco();
  ParametrosDeInicio p{pasta.caminho() / "dados", pasta.caminho() / "legada", jogo_de_teste().origem(), true,
                       std::move(ganchos)};
  app = EstadoApp::criar(std::move(p), registro_com({"a"}, {"a"}, "a"), std::make_shared<EventosGravados>(),
                         operacoes_janela_gtk(), pasta.caminho() / "chave");
  EXPECT_TRUE(criar_principal_oculta());
}

AbaReal::~AbaReal() { encerrar_vista_real(app.get(), aba.get()); }

std::filesystem::path AbaReal::perfil() const { return app->pastaDados / "perfis" / "a"; }

bool AbaReal::abrir() {
  auto preparada = preparar_aba(*app, "a");
  // Reports the failure through gtest and leaves `aba` unset.
  if (!preparada) {
    ADD_FAILURE() << preparada.error().mensagem();
    return false;
  }
  aba = *preparada;
  return true;
}

}  // namespace velk::teste
