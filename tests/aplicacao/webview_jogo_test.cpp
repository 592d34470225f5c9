// The game view of a tab without a display: its navigation filter, its start address, and the
// task's order and failures against a window side that only records.
#include "aplicacao/webview_jogo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "aplicacao/apoio_estado.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using teste::Ambiente;
using Nomes = std::vector<std::string>;

TEST(WebviewJogo, OrigemEFiltroDeNavegacao) {
  struct Caso {
    const char* endereco;
    const char* origem;
  };
  const Caso casos[] = {
      {"https://corvane.game/game/godfather", "https://corvane.game"},
      {"https://corvane.game:443/x", "https://corvane.game"},  // the default port written out
      {"HTTPS://Corvane.GAME/", "https://corvane.game"},
      {"https://corvane.game:8443/", "https://corvane.game:8443"},
      {"https://corvane.game:0443/", "https://corvane.game"},
      {"http://127.0.0.1:41234/game/duel?x=1#y", "http://127.0.0.1:41234"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"https://jogador:senha@corvane.game/", "https://corvane.game"},
      {"https://evil.test/@corvane.game", "https://evil.test"},
      {"https://evil.test\\@corvane.game/", "https://evil.test"},
      {"https://corvane.game.evil.test/", "https://corvane.game.evil.test"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"blob:https://corvane.game/1f2e", "https://corvane.game"},
      {"about:blank", "null"},
      {"about:srcdoc", "null"},
      {"data:text/html,<p>x</p>", "null"},
      {"javascript:alert(1)", "null"},
      {"velk://app/index.html", "null"},
      {"file:///etc/passwd", "null"},
      {"https://corvane.game:99999/", "null"},
      {"https://corvane.game:12a/", "null"},
      {"https:///", "null"},
      {"https://", "null"},
      {"https://c%6Frvane.game/", "null"},
      {"https://córvane.game/", "null"},
      {"corvane.game/game", "null"},
      {"", "null"},
  };
  for (const auto& c : casos) EXPECT_EQ(origem_de(c.endereco), c.origem) << c.endereco;

  // The filter compares with the base address as it stands.
  const std::string local = "http://127.0.0.1:41234";
  EXPECT_TRUE(mesma_origem_do_jogo(local, "http://127.0.0.1:41234/game/godfather"));
  EXPECT_FALSE(mesma_origem_do_jogo(local, "http://127.0.0.1:41235/game/godfather"));
  EXPECT_FALSE(mesma_origem_do_jogo(local, "https://127.0.0.1:41234/"));
  EXPECT_TRUE(mesma_origem_do_jogo("https://corvane.game", "https://corvane.game:443/onboard/login"));
  EXPECT_FALSE(mesma_origem_do_jogo("https://corvane.game", "about:blank"));
  EXPECT_FALSE(mesma_origem_do_jogo("null", "about:blank"));  // no origin never matches
}

Conta conta(bool automatico) { return Conta{"jogador", "c2VsYWRv", automatico, "dpapi-velk-v1"}; }

TEST(WebviewJogo, CaminhoInicial) {
  Ambiente amb;
  struct Caso {
    bool pasta_existe;
    std::optional<Conta> conta;
    const char* caminho;
  };
  const Caso casos[] = {
      {false, std::nullopt, "/game/godfather"},
      {false, conta(false), "/game/godfather"},
      {false, conta(true), "/onboard/login"},
      {true, conta(true), "/game/godfather"},
      {true, std::nullopt, "/game/godfather"},
  };
  int n = 0;
  for (const auto& c : casos) {
    Dados dados;
    dados.conta = c.conta;
    auto aba = amb.contexto("t" + std::to_string(++n), dados);
    if (c.pasta_existe) std::filesystem::create_directories(aba->pasta / "webview2");
    EXPECT_EQ(caminho_inicial(*aba), c.caminho) << n;
  }
}

// Records every call in order; each step can be made to fail or to do something on the way.
class CriadorGravado final : public CriadorViewJogo {
 public:
  Nomes passos;
  janelas::OpcoesView view;
  janelas::OpcoesJogo jogo;
  std::optional<std::string> falha_ao_criar;
  std::optional<std::string> falha_no_zoom;
  std::function<void()> durante_criar;

  Resultado<void> criar(const janelas::OpcoesView& v, const janelas::OpcoesJogo& g) override {
    passos.push_back("criar");
    view = v;
    jogo = g;
    if (durante_criar) durante_criar();
    if (falha_ao_criar) return falha(*falha_ao_criar);
    return {};
  }
  Resultado<void> definir_zoom(const std::string& rotulo, double zoom) override {
    passos.push_back("zoom " + std::to_string(zoom).substr(0, 3) + " " + (rotulo == view.rotulo ? "nova" : rotulo));
    if (falha_no_zoom) return falha(*falha_no_zoom);
    return {};
  }
  void fechar(const std::string& rotulo) override {
    passos.push_back(std::string("fechar ") + (rotulo == view.rotulo ? "nova" : rotulo));
  }
};

struct Abertura : ::testing::Test {
  std::promise<ContextoAba*> pagina;
  Ambiente amb{teste::registro_com({"a", "b", "c"}, {"a", "b"}, "a"), teste::INSTANTE_PADRAO, false,
               Ganchos{.tarefa_da_pagina = [this](ContextoAba& a, std::stop_token) {
                         pagina.set_value(&a);
                       }}};
  CriadorGravado criador;
  std::shared_ptr<ContextoAba> aba;

  void SetUp() override {
    aba = amb.contexto("a");
    std::filesystem::create_directories(aba->pasta);
    amb.janelas->ao_dispor = [this](EstadoApp&) { criador.passos.push_back("dispor"); };
  }
  // The page task answers through this fixture: it must have ended before the fixture goes.
  void TearDown() override { aba->tarefas.juntar(); }

  bool pagina_iniciada() { return pagina.get_future().wait_for(2s) == std::future_status::ready; }
  SituacaoAba situacao() { return *aba->situacao.travar(); }
};

TEST_F(Abertura, CriaAViewGuardaORotuloDispoeEIniciaATarefaDaPagina) {
  amb.app->registroAbas.travar()->zoom_jogo = 0.9;
  executar_abertura_do_jogo(*aba, criador);

  EXPECT_EQ(criador.passos, (Nomes{"criar", "zoom 0.9 nova", "dispor"}));
  const auto& v = criador.view;
  EXPECT_TRUE(v.rotulo.starts_with("jogo-a-")) << v.rotulo;
  EXPECT_EQ(v.rotulo.size(), std::string("jogo-a-").size() + 36);
  EXPECT_EQ(v.janela, "principal");
  EXPECT_EQ(v.uri, "http://127.0.0.1:1/game/godfather");
  EXPECT_EQ(v.area.y, 48);
  EXPECT_EQ(v.area.largura, 1100);
  EXPECT_EQ(criador.jogo.pasta_dados, aba->pasta / "webview2");
  EXPECT_EQ(criador.jogo.origem, "http://127.0.0.1:1");
  ASSERT_TRUE(criador.jogo.filtro);
  EXPECT_TRUE(criador.jogo.filtro("http://127.0.0.1:1/onboard/login"));
  EXPECT_FALSE(criador.jogo.filtro("http://127.0.0.1:2/onboard/login"));
  EXPECT_EQ(aba->jogo.obter(), v.rotulo);
  ASSERT_TRUE(pagina_iniciada());
  EXPECT_TRUE(situacao().carregando);  // the page task clears it when the page shows

  // A second context of the same tab gets a label of its own.
  Ambiente sem_pagina;
  auto outra = sem_pagina.contexto("a");
  CriadorGravado segundo;
  executar_abertura_do_jogo(*outra, segundo);
  EXPECT_NE(segundo.view.rotulo, v.rotulo);
}

// Views are made one at a time, so each tab's wait covers its own view only; a tab closed while
// it waits for its turn makes none.
TEST(AberturaEmFila, UmaViewDeCadaVezEAbaFechadaNaFilaNaoCria) {
  Ambiente amb;
  std::atomic<int> juntas{0}, maximo{0};
  std::vector<CriadorGravado> criadores(4);
  std::vector<std::shared_ptr<ContextoAba>> abas;
  for (int i = 0; i < 4; ++i) {
    abas.push_back(amb.contexto("t" + std::to_string(i)));
    std::filesystem::create_directories(abas.back()->pasta);
    criadores[i].durante_criar = [&] {
      maximo = std::max(maximo.load(), ++juntas);
      std::this_thread::sleep_for(30ms);
      --juntas;
    };
  }
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { executar_abertura_do_jogo(*abas[i], criadores[i]); });
  }
  EXPECT_EQ(maximo.load(), 1);
  for (const auto& c : criadores) EXPECT_EQ(c.passos.front(), "criar");

  // The turn is held while a tab waits; it is closed meanwhile.
  std::promise<void> liberar;
  auto primeira = amb.contexto("p"), fila = amb.contexto("f");
  std::filesystem::create_directories(primeira->pasta);
  std::filesystem::create_directories(fila->pasta);
  CriadorGravado segurando, esperando;
  std::promise<void> dentro;
  segurando.durante_criar = [&] {
    dentro.set_value();
    liberar.get_future().wait();
  };
  std::jthread a([&] { executar_abertura_do_jogo(*primeira, segurando); });
  dentro.get_future().wait();
  std::jthread b([&] { executar_abertura_do_jogo(*fila, esperando); });
  std::this_thread::sleep_for(150ms);
  fila->fechar();
  b.join();
  EXPECT_TRUE(esperando.passos.empty());
  liberar.set_value();
  a.join();
  EXPECT_EQ(segurando.passos.front(), "criar");
  for (const auto& t : abas) t->tarefas.juntar();
  primeira->tarefas.juntar();
}

TEST_F(Abertura, ZoomUmNaoTocaNaView) {
  executar_abertura_do_jogo(*aba, criador);
  EXPECT_EQ(criador.passos, (Nomes{"criar", "dispor"}));
}

TEST_F(Abertura, FalhasFicamNoStatusENaoIniciamAPagina) {
  struct Caso {
    const char* nome;
    std::function<void(Abertura&)> preparar;
    Nomes passos;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"sem janela", [](Abertura& t) { t.criador.falha_ao_criar = "Janela fechada"; }, {"criar"},
       "Não foi possível abrir o jogo: Janela fechada"},
      {"zoom",
       [](Abertura& t) {
         t.amb.app->registroAbas.travar()->zoom_jogo = 1.2;
         t.criador.falha_no_zoom = "Zoom inválido.";
       },
       {"criar", "zoom 1.2 nova", "fechar nova"}, "Não foi possível abrir o jogo: Zoom inválido."},
      {"vaga cheia", [](Abertura& t) { t.aba->jogo.definir("jogo-a-antiga"); }, {"criar", "fechar nova"},
       "Não foi possível abrir o jogo: A página já existe."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    aba = amb.contexto("a");
    criador = CriadorGravado{};
    amb.app->registroAbas.travar()->zoom_jogo = 1.0;
    c.preparar(*this);
    executar_abertura_do_jogo(*aba, criador);
    EXPECT_EQ(criador.passos, c.passos);
    auto s = situacao();
    EXPECT_FALSE(s.carregando);
    EXPECT_EQ(s.mensagem, c.mensagem);
    ASSERT_EQ(s.registro.size(), 1u);
    EXPECT_TRUE(s.registro[0].ends_with(c.mensagem)) << s.registro[0];
  }
  EXPECT_EQ(pagina.get_future().wait_for(100ms), std::future_status::timeout);
}

TEST_F(Abertura, AbaFechadaDuranteACriacaoFechaAViewSemMensagem) {
  criador.durante_criar = [this] { aba->fechada.store(true); };
  executar_abertura_do_jogo(*aba, criador);
  EXPECT_EQ(criador.passos, (Nomes{"criar", "fechar nova"}));
  EXPECT_FALSE(aba->jogo.obter());
  EXPECT_EQ(situacao().mensagem, "Pronto. Configure a conta e clique em Iniciar.");
  EXPECT_TRUE(situacao().registro.empty());

  // Closed before the task ran: nothing at all.
  auto fechada = amb.contexto("b");
  fechada->fechada.store(true);
  CriadorGravado nada;
  executar_abertura_do_jogo(*fechada, nada);
  EXPECT_TRUE(nada.passos.empty());
  EXPECT_EQ(pagina.get_future().wait_for(100ms), std::future_status::timeout);
}

}  // namespace
}  // namespace velk
