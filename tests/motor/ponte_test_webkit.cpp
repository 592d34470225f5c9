// The page bridge, typing and clearing on real game views of the window layer, against the mock
// game page served by the mock game server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "aplicacao/apoio_estado.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/acoes.hpp"
#include "motor/ponte.hpp"
#include "motor/vista_jogo.hpp"
#include "plataforma/apoio_gtk.hpp"
#include "verificacao/apoio_servidor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace j = janelas;

class PonteReal : public ::testing::Test {
 protected:
  void SetUp() override { teste::garantir_laco(); }

  // A tab whose game view shows `caminho` of the mock game, with browser data of its own.
  std::shared_ptr<ContextoAba> aba_no_jogo(const std::string& id, const std::string& caminho = "/game/godfather") {
    const std::string rotulo = "jogo-" + id + "-" + std::to_string(++contador_);
    j::OpcoesView view;
    view.rotulo = rotulo;
    view.janela = teste::nova_janela("motor");
    view.area = {0, 0, 800, 600};
    view.uri = servidor_->origem() + caminho;
    j::OpcoesJogo jogo;
    jogo.pasta_dados = teste::pasta_temporaria() / rotulo;
    EXPECT_TRUE(j::criar_view_jogo(view, jogo));
    EXPECT_TRUE(esperar_pagina(rotulo));
    auto aba = amb_.contexto(id);
    aba->jogo.definir(rotulo);
    aba->definir_ativo(true);
    return aba;
  }

  static bool esperar_pagina(const std::string& rotulo) {
    return teste::esperar_verdadeiro(rotulo, "document.readyState==='complete'&&typeof telaDuelos==='function'");
  }

  teste::ServidorEmTeste* servidor_ = &teste::jogo_de_teste();
  teste::Ambiente amb_;
  static inline int contador_ = 0;
};

TEST_F(PonteReal, ValoresEErrosDaPagina) {
  auto aba = aba_no_jogo("a");
  EXPECT_EQ(avaliar_script(*aba, "undefined"), Json(nullptr));
  EXPECT_EQ(avaliar_script(*aba, "({b:[1,'x'],a:location.pathname})"), (Json{{"a", "/game/godfather"}, {"b", {1, "x"}}}));
  auto r = avaliar_script(*aba, "(()=>{throw new Error('x')})()");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "x");
  EXPECT_TRUE(veio_da_pagina(r.error()));
  r = avaliar_script(*aba, "(()=>{throw 'simples'})()");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "undefined");
  // WebKit writes a lone surrogate as an escape no JSON reader takes; the bridge reads U+FFFD.
  EXPECT_EQ(avaliar_script(*aba, "'a\\uD83D b'"), Json("a\xEF\xBF\xBD b"));
  auto leitura = chamar_biblioteca(*aba, "lerPagina", Json::array());
  ASSERT_TRUE(leitura) << leitura.error().mensagem();
  EXPECT_EQ((*leitura)["caminho"], "/game/godfather");
  EXPECT_EQ(chamar_biblioteca(*aba, "acao", Json::array({"personagem", "ninguem"})), Json(false));
}

TEST_F(PonteReal, PaginaOcupadaPor11sNaoRespondeALeitura) {
  auto aba = aba_no_jogo("a");
  const std::string rotulo = *aba->jogo.obter();
  // Runs first in the page's process; the reading waits behind it.
  auto ocupada = j::avaliar_script(rotulo, "(()=>{const t=Date.now();while(Date.now()-t<11000);return 1})()");
  const auto inicio = std::chrono::steady_clock::now();
  auto r = chamar_biblioteca(*aba, "lerPagina", Json::array());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "O jogo não respondeu à leitura");
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 10s);
  // The late reply is dropped; the page answers again once it is free.
  ASSERT_EQ(ocupada.wait_for(30s), std::future_status::ready);
  auto depois = chamar_biblioteca(*aba, "lerPagina", Json::array());
  ASSERT_TRUE(depois) << depois.error().mensagem();
  EXPECT_EQ((*depois)["caminho"], "/game/godfather");
}

TEST_F(PonteReal, TextoDigitadoChegaComoEntradaConfiavel) {
  auto aba = aba_no_jogo("a");
  const std::string rotulo = *aba->jogo.obter();
  ASSERT_TRUE(avaliar_script(*aba, "(()=>{const i=document.createElement('input');i.id='campo';i.value='antigo';"
                                   "window.entradas=[];i.addEventListener('input',e=>entradas.push([e.inputType,e.isTrusted]));"
                                   "document.body.prepend(i);return true})()"));
  ASSERT_TRUE(j::focar_view(rotulo));
  ASSERT_EQ(avaliar_script(*aba, "(()=>{const i=document.getElementById('campo');i.focus();i.select();"
                                 "return document.activeElement===i})()"),
            Json(true));
  ASSERT_TRUE(digitar_texto(*aba, "senha çá 123"));
  EXPECT_EQ(avaliar_script(*aba, "[document.getElementById('campo').value,entradas]"),
            Json::parse(R"(["senha çá 123",[["insertText",true]]])"));

  ASSERT_EQ(avaliar_script(*aba, "(()=>{document.activeElement.blur();return document.activeElement===document.body})()"),
            Json(true));
  auto r = digitar_texto(*aba, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "O campo não recebeu o texto. Tente novamente.");
}

TEST_F(PonteReal, LimparApagaCookieEArmazenamentoSoDaquelaAba) {
  auto a = aba_no_jogo("a");
  auto b = aba_no_jogo("b");
  // The page hands what it stores to the browser's store on its own time. Reading the cookie back
  // asks that store, behind the page's writes: both are stored before the clearing is asked for.
  const char* guardar =
      "(()=>{document.cookie='conta=1; max-age=3600; path=/';localStorage.setItem('conta','1');"
      "return [document.cookie,localStorage.getItem('conta')]})()";
  const char* ler = "[document.cookie,localStorage.getItem('conta')]";
  ASSERT_EQ(avaliar_script(*a, guardar).value_or("<falha>"), (Json{"conta=1", "1"}));
  ASSERT_EQ(avaliar_script(*b, guardar).value_or("<falha>"), (Json{"conta=1", "1"}));
  EXPECT_EQ(limpar_dados_navegador(*a, 10s, "tempo"), true);
  for (const auto& aba : {a, b}) {
    const std::string rotulo = *aba->jogo.obter();
    ASSERT_TRUE(avaliar_script(*aba, "window.__antiga=true"));
    ASSERT_TRUE(j::recarregar(rotulo));
    ASSERT_TRUE(teste::esperar_verdadeiro(rotulo, "!window.__antiga&&document.readyState==='complete'"));
  }
  EXPECT_EQ(avaliar_script(*a, ler).value_or("<falha>"), (Json{"", nullptr}));
  EXPECT_EQ(avaliar_script(*b, ler).value_or("<falha>"), (Json{"conta=1", "1"}));
}

// The window layer's game views, telling when an evaluation has been posted.
class VistaQueAvisa final : public teste::VistaReal {
 public:
  void chamar(const std::string& rotulo, std::string corpo, j::ArgumentosDeFuncao argumentos,
              std::function<void(j::ResultadoScript)> ao_concluir) override {
    VistaReal::chamar(rotulo, std::move(corpo), std::move(argumentos), std::move(ao_concluir));
    if (!avisou_.exchange(true)) postada.set_value();
  }
  std::promise<void> postada;

 private:
  std::atomic<bool> avisou_{false};
};

TEST_F(PonteReal, NavegacaoDuranteALeituraDaOCarregamento) {
  auto aba = aba_no_jogo("a");
  const std::string rotulo = *aba->jogo.obter();
  // The page is busy while the reading waits for it, and the view is sent to another page
  // meanwhile: the reading's answer belongs to a page that is gone.
  auto ocupada = j::avaliar_script(rotulo, "(()=>{const t=Date.now();while(Date.now()-t<5000);return 1})()");
  VistaQueAvisa vista;
  Troca<VistaJogo> troca(aba->app.entorno.vista, vista);
  auto leitura = std::async(std::launch::async, [&] { return chamar_biblioteca(*aba, "lerPagina", Json::array()); });
  vista.postada.get_future().wait();
  ASSERT_TRUE(j::carregar_uri(rotulo, servidor_->origem() + "/game/duel"));
  ASSERT_EQ(leitura.wait_for(20s), std::future_status::ready);
  auto r = leitura.get();
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(*r, (Json{{"caminho", "/game/duel"}, {"carregando", true}}));
  ASSERT_EQ(ocupada.wait_for(20s), std::future_status::ready);
}

}  // namespace
}  // namespace velk
