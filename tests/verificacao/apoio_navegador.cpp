/*
 * Drives one game view of the window layer for the tests. The constructor starts the layer's loop
 * and opens a window, without taking focus, holding one game view whose browser data lives inside
 * the object's private folder; if any step fails, view_ stays empty and every method refuses with
 * "a view de teste não foi criada". abrir marks the current document, starts the load and polls
 * avaliar until an unmarked document reports complete. avaliar wraps the expression in a try/catch
 * envelope and unpacks it, and digitar uses avaliar as a barrier. Each call on the layer is
 * bounded to 10 s, and each load to 15 s.
 */
#include "verificacao/apoio_navegador.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "apoio/janelas.hpp"
#include "plataforma/janelas.hpp"

namespace velk::teste {

namespace {

using namespace std::chrono_literals;
namespace j = janelas;

// Numbers the instances so window and view labels stay distinct within the process; for example,
// the second object uses "teste-dom-2" and "jogo-teste-2".
std::atomic<int> contador{0};

}  // namespace

NavegadorTeste::NavegadorTeste() {
  // Without the loop nothing is created: both labels stay empty, so the destructor has nothing to
  // destroy.
  if (!iniciar_laco()) return;
  const int n = ++contador;
  janela_ = "teste-dom-" + std::to_string(n);
  view_ = "jogo-teste-" + std::to_string(n);
  j::OpcoesJanela janela;
  janela.rotulo = janela_;
  janela.titulo = "Corvane";
  janela.largura = 1280;
  janela.altura = 1000;
  janela.focar = false;
  if (!j::criar_janela(janela)) return;
  j::OpcoesView view;
  view.rotulo = view_;
  view.janela = janela_;
  view.area = {0, 0, 1280, 1000};
  j::OpcoesJogo jogo;
  jogo.pasta_dados = pasta_.caminho() / "webview2";
  // Clearing view_ is what marks the object unusable; the window itself is still destroyed by the
  // destructor.
  if (!j::criar_view_jogo(view, jogo)) view_.clear();
}

NavegadorTeste::~NavegadorTeste() {
  if (!janela_.empty()) (void)j::destruir_janela(janela_);
}

Resultado<> NavegadorTeste::abrir(const std::string& endereco) {
  if (view_.empty()) return falha("a view de teste não foi criada");
  // The old document is marked, so that its readiness is not taken for the new one's.
  (void)avaliar("window.__documentoAntigo=true");
  if (auto r = j::carregar_uri(view_, endereco); !r) return r;
  const auto fim = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < fim) {
    // The marker only disappears in a new document, so the old page being complete cannot satisfy
    // this. An evaluation that fails mid-navigation just counts as not ready yet.
    auto pronto = avaliar("!window.__documentoAntigo&&document.readyState==='complete'");
    if (pronto && *pronto == true) return {};
    std::this_thread::sleep_for(20ms);
  }
  return falha("a página não carregou: " + endereco);
}

Resultado<nlohmann::json> NavegadorTeste::avaliar(const std::string& expressao) {
  if (view_.empty()) return falha("a view de teste não foi criada");
  // The parentheses keep a comma expression or an object literal whole. A throw comes back as an
  // {ok:false} value rather than as a script exception.
  auto futuro = j::avaliar_script(view_, "(()=>{try{return {ok:true,valor:(" + expressao +
                                              ")};}catch(e){return {ok:false,erro:String(e.message)};}})()");
  // Each evaluation waits up to 10 s, so abrir's 15 s polling loop can run past its limit by up to
  // one evaluation.
  if (futuro.wait_for(10s) != std::future_status::ready) return falha("O jogo não respondeu à leitura");
  const j::ResultadoScript resultado = futuro.get();
  switch (resultado.tipo) {
    case j::TipoResultadoScript::valor:
      break;
    case j::TipoResultadoScript::nulo:
    case j::TipoResultadoScript::indefinido:
      return falha("A página mudou durante a leitura.");
    case j::TipoResultadoScript::excecao:
    case j::TipoResultadoScript::falha:
      return falha(resultado.texto);
  }
  auto envelope = nlohmann::json::parse(resultado.texto, nullptr, false);
  if (!envelope.is_object()) return falha("Leitura da página não reconhecida");
  // With ok:true but no valor (the expression gave undefined, which JSON drops), the result is
  // JSON null.
  if (envelope.value("ok", false) == true) return envelope.value("valor", nlohmann::json());
  const auto& erro = envelope["erro"];
  return falha(erro.is_string() ? erro.get<std::string>() : "Erro de leitura");
}

Resultado<> NavegadorTeste::digitar(const std::string& texto) {
  if (view_.empty()) return falha("a view de teste não foi criada");
  auto futuro = j::inserir_texto(view_, texto);
  if (futuro.wait_for(10s) != std::future_status::ready) return falha("deadline has elapsed");
  if (!futuro.get()) return falha("O campo não recebeu o texto. Tente novamente.");
  // A trivial evaluation orders the insertion before whatever the caller does next.
  auto barreira = avaliar("true");
  if (!barreira) return std::unexpected(barreira.error());
  return {};
}

void NavegadorTeste::esperar(std::chrono::milliseconds tempo) { std::this_thread::sleep_for(tempo); }

}  // namespace velk::teste
