// The program for real in its verification mode, against the mock game server: from the panel's
// host command a tab's login is saved (and used at once), the tab is started and stopped again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_app_real.hpp"
#include "aplicacao/contexto_app.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/partida.hpp"
#include "aplicacao/recursos.hpp"
#include "apoio/janelas.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "motor/ciclo.hpp"
#include "motor/comandos.hpp"
#include "motor/pagina.hpp"
#include "plataforma/janelas.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk {
namespace {

namespace j = janelas;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using teste::chamar_do_painel;

// The "estado" record of the default tab, as the panel gets it.
Json estado() { return Json::parse(chamar_do_painel(R"({nome:"estado",dados:null,abaId:"principal"})")); }

TEST(ComandosReais, SalvarContaIniciarEPararPeloPainel) {
  ASSERT_TRUE(teste::iniciar_laco()) << "sem tela X11 (rode sob xvfb-run)";
  teste::PastaTemporaria pasta;
  auto contexto = std::make_unique<ContextoApp>(montar_contexto_app(recursos_embutidos()));
  Ganchos ganchos;
  ganchos.tarefa_da_pagina = vigiar_pagina;
  ganchos.comandos = TabelaComandos(comandos_da_aba(PassosDoCiclo{}));
  auto criado = j::no_principal([&]() -> Resultado<std::shared_ptr<EstadoApp>> {
    return configurar_app(*contexto, {pasta.caminho() / "dados", pasta.caminho() / "legada",
                                      teste::jogo_de_teste().origem(), true, std::move(ganchos)});
  });
  ASSERT_TRUE(criado) << criado.error().mensagem();
  std::shared_ptr<EstadoApp> app = *criado;
  ASSERT_TRUE(teste::pagina_pronta("painel"));
  // The default tab is open and its page is ready.
  ASSERT_TRUE(teste::esperar_na_pagina([] { return estado()["carregando"] == false; }));

  // Every status the panel is told of, in order.
  ASSERT_EQ(teste::avaliar_json("painel", "window.__vistos=[];const r=window.__receber;window.__receber=(n,d)=>{"
                                          "if(n==='estado')window.__vistos.push(d.mensagem);return r(n,d)};1"),
            "1");

  const Json preferencias = Json::parse(chamar_do_painel(
      R"({nome:"salvar-conta",dados:{usuario:" conta-ficticia ",senha:"chave-simulada-prova",automatico:true},)"
      R"(abaId:"principal"})"));
  EXPECT_EQ(preferencias["conta"], Json({{"automatico", true}, {"senhaSalva", true}, {"usuario", "conta-ficticia"}}));
  EXPECT_EQ(estado()["mensagem"], "Login automático concluído.");

  // Status only, with too little cash for a point on the mock page: the run goes on with a waiting
  // text until it is stopped.
  EXPECT_EQ(chamar_do_painel(R"({nome:"iniciar",dados:{missoes:false,status:true},abaId:"principal"})"), "null");
  ASSERT_TRUE(teste::esperar_na_pagina(
      [] { return estado()["mensagem"] == "Aguardando a disponibilidade das automações selecionadas."; }))
      << estado().dump();
  const Json vistos = Json::parse(teste::avaliar_json("painel", "window.__vistos"));
  EXPECT_NE(std::ranges::find(vistos, Json("Automação retomada. Contadores e limites preservados.")), vistos.end())
      << vistos.dump();
  Json rodando = estado();
  EXPECT_EQ(rodando["executando"], true);
  EXPECT_EQ(rodando["ativo"], true);
  EXPECT_EQ(chamar_do_painel(R"({nome:"salvar-opcoes",dados:{},abaId:"principal"})"),
            "erro: Pare a automação desta aba antes de alterar as configurações.");

  EXPECT_EQ(chamar_do_painel(R"({nome:"parar",dados:null,abaId:"principal"})"), "null");
  // The loop closes the run, then reports it.
  ASSERT_TRUE(teste::esperar_na_pagina(
      [] { return estado()["mensagem"] == "Automação parada. Os contadores foram preservados."; }))
      << estado().dump();
  const Json parado = estado();
  EXPECT_EQ(parado["executando"], false);
  EXPECT_EQ(parado["ativo"], false);
  EXPECT_EQ(parado["carregando"], false);
  EXPECT_NE(parado["fimSessao"], 0);

  // The program's tasks end first, then its window.
  encerrar_tarefas(*app);
  EXPECT_TRUE(j::destruir_janela(JANELA_PRINCIPAL));
}

}  // namespace
}  // namespace velk
