#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "aplicacao/abas.hpp"
#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/mensagens.hpp"
#include "aplicacao/registros_aba.hpp"

namespace velk {
namespace {

using teste::Ambiente;
using teste::registro_com;

const std::vector<std::string> IDS{"a", "b", "c", "d"};

// The window side as the real one behaves: the layout reads the register, then visits the map;
// the game view task reads the login choice and the zoom before it fills the slot.
void imitar_janelas(Ambiente& amb) {
  amb.janelas->ao_dispor = [](EstadoApp& app) {
    { auto registro = app.registroAbas.travar(); }
    auto abertas = app.abasAbertas.travar();
    for (const auto& [id, aba] : *abertas) (void)aba->jogo.obter();
  };
  amb.janelas->ao_abrir = [janelas = amb.janelas.get()](ContextoAba& aba) {
    { auto dados = aba.dados.travar(); }
    { auto registro = aba.app.registroAbas.travar(); }
    if (aba.fechada) return;
    aba.jogo.definir("jogo-" + aba.id);
    janelas->dispor_webviews(aba.app);
  };
}

TEST(Concorrencia, MensagensGravacoesEOperacoesDeAbasAoMesmoTempoTerminam) {
  Ambiente amb(registro_com(IDS, {"a", "b", "c", "d"}, "a"));
  imitar_janelas(amb);
  constexpr int VOLTAS = 150;
  std::atomic<int> erros_inesperados{0};

  auto trabalho = [&](int t) {
    for (int i = 0; i < VOLTAS; ++i) {
      const std::string& id = IDS[static_cast<std::size_t>(i + t) % IDS.size()];
      switch (t % 4) {
        case 0: {  // the engine and the page task of a tab
          if (auto aba = preparar_aba(*amb.app, id)) {
            if (!registrar_mensagem(**aba, "Ciclo " + std::to_string(i), i % 3 != 0)) ++erros_inesperados;
            (void)anotar_no_registro(**aba, "Topo do jogo: {}");
            (*aba)->situacao.travar()->executando = i % 2 == 0;
          }
          break;
        }
        case 1: {  // per-tab commands
          if (auto aba = preparar_aba(*amb.app, id)) {
            {
              auto dados = (*aba)->dados.travar();
              ++dados->progresso.concluidas;
            }
            // A closed context of the same tab may still be saving beside the reopened one:
            // both write the one file of the profile, and neither may fail for it.
            if (!salvar_dados_da_aba(**aba)) ++erros_inesperados;
            (void)estado_da_aba(**aba);
            (void)preferencias_da_aba(**aba);
            (void)aba_executando(**aba);
          }
          break;
        }
        case 2: {  // tab commands of the panel
          if (i % 2 == 0) (void)selecionar_aba(*amb.app, id);
          else (void)fechar_aba(*amb.app, id);
          break;
        }
        default: {  // the panel and the mini window asking
          (void)listar_abas(*amb.app);
          (void)resumir_abas(*amb.app);
          enviar_estado_da_aba(*amb.app, id);
          amb.app->infoVersao.travar()->instalando = std::nullopt;
          break;
        }
      }
    }
  };

  auto tudo = std::async(std::launch::async, [&] {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 12; ++t) threads.emplace_back(trabalho, t);
  });
  if (tudo.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "the threads did not finish: a deadlock\n");
    std::abort();
  }
  EXPECT_EQ(erros_inesperados, 0);
  // A context leaves the map in the same step that closes it.
  auto abertas = amb.app->abasAbertas.travar();
  for (const auto& [id, aba] : *abertas) EXPECT_FALSE(aba->fechada) << id;
}

TEST(Concorrencia, TravaForaDeOrdemParaOPrograma) {
#if defined(NDEBUG) && !defined(VELK_VERIFICAR_TRAVAS)
  GTEST_SKIP() << "the lock order is checked in debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Ambiente amb;
  auto aba = amb.contexto("a");
  EXPECT_DEATH(
      {
        auto situacao = aba->situacao.travar();
        auto dados = aba->dados.travar();
      },
      "lock order violated");
  EXPECT_DEATH(
      {
        auto abertas = amb.app->abasAbertas.travar();
        auto registro = amb.app->registroAbas.travar();
      },
      "lock order violated");
  // The order itself passes, and so does a release out of the order of taking.
  auto registro = amb.app->registroAbas.travar();
  auto abertas = amb.app->abasAbertas.travar();
  auto dados = aba->dados.travar();
  registro.liberar();
  auto situacao = aba->situacao.travar();
#endif
}

}  // namespace
}  // namespace velk
