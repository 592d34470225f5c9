#include "plataforma/apoio_gtk.hpp"

#include "apoio/resultado_script.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velk::teste {

namespace {

std::thread* thread_do_laco = nullptr;

void parar_laco() {
  if (!thread_do_laco) return;
  janelas::encerrar_laco(0);
  thread_do_laco->join();
  delete thread_do_laco;
  thread_do_laco = nullptr;
}

std::vector<std::filesystem::path>& pastas() {
  static std::vector<std::filesystem::path> lista;
  return lista;
}

void apagar_pastas() {
  std::error_code e;
  for (auto& p : pastas()) std::filesystem::remove_all(p, e);
}

std::string tipo_de(std::string_view caminho) {
  if (caminho.ends_with(".html")) return "text/html; charset=utf-8";
  if (caminho.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (caminho.ends_with(".css")) return "text/css; charset=utf-8";
  return "text/plain; charset=utf-8";
}

}  // namespace

void garantir_laco() {
  static std::once_flag uma_vez;
  static bool ok = false;
  std::call_once(uma_vez, [] {
    std::promise<bool> pronto;
    auto futuro = pronto.get_future();
    thread_do_laco = new std::thread([&pronto] {
      auto r = janelas::iniciar();
      if (!r) {
        std::fprintf(stderr, "%s\n", r.error().cadeia().c_str());
        pronto.set_value(false);
        return;
      }
      pronto.set_value(true);
      janelas::executar_laco();
    });
    ok = futuro.get();
    if (!ok) {
      thread_do_laco->join();
      delete thread_do_laco;
      thread_do_laco = nullptr;
    }
    std::atexit([] {
      parar_laco();
      apagar_pastas();
    });
  });
  ASSERT_TRUE(ok) << "sem tela X11 (rode sob xvfb-run)";
}

std::filesystem::path pasta_temporaria() {
  static std::mutex m;
  std::string modelo = (std::filesystem::temp_directory_path() / "velk-teste-XXXXXX").string();
  char* p = mkdtemp(modelo.data());
  if (!p) throw std::runtime_error("mkdtemp");
  std::lock_guard trava(m);
  pastas().emplace_back(p);
  return p;
}

std::map<std::string, std::string>& recursos_de_teste() {
  static std::map<std::string, std::string> mapa;
  return mapa;
}

janelas::TratadorComando& tratador_de_teste() {
  static janelas::TratadorComando t;
  return t;
}

void garantir_paineis() {
  garantir_laco();
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    janelas::ConfiguracaoPaineis c;
    c.pasta_dados = pasta_temporaria() / "interface-webview2";
    c.politica_conteudo = politica_de_teste;
    // Called on the main thread: the map is filled by the test before pages load.
    c.servidor = [](std::string_view caminho) -> std::optional<janelas::RecursoServido> {
      auto& mapa = recursos_de_teste();
      auto it = mapa.find(std::string(caminho));
      if (it == mapa.end()) return std::nullopt;
      return janelas::RecursoServido{it->second, tipo_de(caminho)};
    };
    c.tratador = [](janelas::ChamadaComando chamada, janelas::RespostaComando resposta) {
      auto t = tratador_de_teste();
      if (!t) {
        resposta.recusar("sem tratador");
        return;
      }
      t(std::move(chamada), std::move(resposta));
    };
    auto r = janelas::configurar_paineis(std::move(c));
    ASSERT_TRUE(r) << r.error().mensagem();
  });
}

janelas::ResultadoScript avaliar(std::string_view rotulo, std::string script) {
  auto f = janelas::avaliar_script(rotulo, std::move(script));
  if (f.wait_for(10s) != std::future_status::ready) {
    return {janelas::TipoResultadoScript::falha, "tempo"};
  }
  return f.get();
}

std::string avaliar_json(std::string_view rotulo, std::string script) {
  return texto_do_resultado(avaliar(rotulo, std::move(script)));
}

bool esperar_verdadeiro(std::string_view rotulo, std::string expressao,
                        std::chrono::milliseconds limite) {
  auto prazo = std::chrono::steady_clock::now() + limite;
  do {
    auto r = avaliar(rotulo, expressao);
    if (r.tipo == janelas::TipoResultadoScript::valor && r.texto == "true") return true;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < prazo);
  return false;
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
