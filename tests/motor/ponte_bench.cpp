// Benchmark, not a test (scripts/bench.sh): what the page bridge costs over the window layer.
// A reading of the mock game page through chamar_biblioteca against a bare call of the window
// layer with the same body and parameters in the same view, taken in turns, 300 of each; prints
// the median and the 95th percentile of each and their ratios. The bridge sends the whole library
// with every call, as the bare call does; its goal is at most 1.1 times the bare cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/inicio.hpp"
#include "motor/ponte.hpp"
#include "plataforma/apoio_gtk.hpp"
#include "verificacao/apoio_servidor.hpp"
#include "verificacao/pagina_teste.hpp"

namespace {

using namespace velk;
using namespace std::chrono_literals;
using Cronometro = std::chrono::steady_clock;
namespace j = janelas;

constexpr int CHAMADAS = 300;

double ms_desde(Cronometro::time_point inicio) {
  return std::chrono::duration<double, std::milli>(Cronometro::now() - inicio).count();
}

struct Resumo {
  double mediana;
  double p95;
};

Resumo resumir(std::vector<double> tempos) {
  std::sort(tempos.begin(), tempos.end());
  auto em = [&](double q) { return tempos[static_cast<std::size_t>(q * static_cast<double>(tempos.size() - 1))]; };
  return {em(0.5), em(0.95)};
}

int falhar(const char* o_que) {
  std::fprintf(stderr, "ponte_bench: %s\n", o_que);
  return 1;
}

}  // namespace

int main() {
  teste::garantir_laco();
  ServidorPaginaTeste jogo;
  jogo.pagina = pagina_de_teste_servida(pagina_teste(), Chaves{});
  teste::ServidorEmTeste servidor(std::move(jogo));

  const std::string rotulo = "jogo-bench";
  j::OpcoesView view;
  view.rotulo = rotulo;
  view.janela = teste::nova_janela("bench");
  view.area = {0, 0, 800, 600};
  view.uri = servidor.origem() + "/game/godfather";
  j::OpcoesJogo dados;
  dados.pasta_dados = teste::pasta_temporaria() / rotulo;
  if (!j::criar_view_jogo(view, dados)) return falhar("the game view could not be created");
  if (!teste::esperar_verdadeiro(rotulo, "document.readyState==='complete'&&typeof telaDuelos==='function'"))
    return falhar("the mock game page did not load");

  // The test state's fixed clock stamps nothing here; the bridge waits in real time.
  teste::Ambiente ambiente;
  auto aba = ambiente.contexto("bench");
  aba->jogo.definir(rotulo);

  std::vector<double> ponte, nua;
  for (int i = 0; i < CHAMADAS; ++i) {
    auto inicio = Cronometro::now();
    auto leitura = chamar_biblioteca(*aba, "lerPagina", nlohmann::json::array());
    ponte.push_back(ms_desde(inicio));
    if (!leitura || !leitura->is_object()) return falhar("a reading through the bridge failed");

    inicio = Cronometro::now();
    auto promessa = std::make_shared<std::promise<j::ResultadoScript>>();
    auto resultado = promessa->get_future();
    j::chamar_funcao(rotulo, std::string(corpo_da_biblioteca()), {{PARAMETRO_METODO, "lerPagina"}, {PARAMETRO_ARGUMENTOS, "[]"}},
                     [promessa](j::ResultadoScript r) { promessa->set_value(std::move(r)); });
    if (resultado.wait_for(10s) != std::future_status::ready) return falhar("a bare call did not answer");
    auto r = resultado.get();
    nua.push_back(ms_desde(inicio));
    if (r.tipo != j::TipoResultadoScript::valor) return falhar("a bare call failed");
  }

  const Resumo p = resumir(ponte), n = resumir(nua);
  std::printf("lerPagina, %d calls each, library of %zu bytes\n", CHAMADAS, texto_da_biblioteca().size());
  std::printf("%-24s median %7.3f ms   p95 %7.3f ms\n", "bare call", n.mediana, n.p95);
  std::printf("%-24s median %7.3f ms   p95 %7.3f ms\n", "chamar_biblioteca", p.mediana, p.p95);
  std::printf("%-24s median %7.3fx     p95 %7.3fx   (goal: at most 1.10x)\n", "bridge / bare", p.mediana / n.mediana,
              p.p95 / n.p95);
  return 0;
}
