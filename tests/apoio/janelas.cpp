#include "apoio/janelas.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace velk::teste {

bool iniciar_laco() {
  static std::once_flag uma_vez;
  static bool ok = false;
  static std::thread laco;
  std::call_once(uma_vez, [] {
    std::promise<bool> pronto;
    auto futuro = pronto.get_future();
    laco = std::thread([&pronto] {
      auto r = janelas::iniciar();
      if (!r) std::fprintf(stderr, "%s\n", r.error().cadeia().c_str());
      pronto.set_value(r.has_value());
      if (r) janelas::executar_laco();
    });
    ok = futuro.get();
    if (!ok) {
      laco.join();
      return;
    }
    std::atexit([] {
      janelas::encerrar_laco(0);
      laco.join();
    });
  });
  return ok;
}

void garantir_laco() { ASSERT_TRUE(iniciar_laco()) << "sem tela X11 (rode sob xvfb-run)"; }

janelas::ResultadoScript avaliar(std::string_view rotulo, std::string script) {
  auto f = janelas::avaliar_script(rotulo, std::move(script));
  if (f.wait_for(10s) != std::future_status::ready) return {janelas::TipoResultadoScript::falha, "tempo"};
  return f.get();
}

std::string texto_do_resultado(const janelas::ResultadoScript& r) {
  switch (r.tipo) {
    case janelas::TipoResultadoScript::valor: return r.texto;
    case janelas::TipoResultadoScript::indefinido: return "<indefinido>";
    case janelas::TipoResultadoScript::excecao: return "<excecao: " + r.texto + ">";
    case janelas::TipoResultadoScript::nulo: return "<nulo: " + r.texto + ">";
    case janelas::TipoResultadoScript::falha: return "<falha: " + r.texto + ">";
  }
  return "<?>";
}

std::string avaliar_json(std::string_view rotulo, std::string script) {
  return texto_do_resultado(avaliar(rotulo, std::move(script)));
}

bool esperar_verdadeiro(std::string_view rotulo, std::string expressao, std::chrono::milliseconds limite) {
  return esperar_que([&] { return avaliar_json(rotulo, expressao) == "true"; }, limite);
}

std::string nova_janela(std::string prefixo) {
  static std::atomic<int> n{0};
  std::string rotulo = fmt::format("{}-{}", prefixo, ++n);
  janelas::OpcoesJanela o;
  o.rotulo = rotulo;
  o.titulo = "Teste " + rotulo;
  o.largura = 800;
  o.altura = 600;
  auto r = janelas::criar_janela(o);
  EXPECT_TRUE(r) << (r ? "" : r.error().mensagem());
  return rotulo;
}

}  // namespace velk::teste
