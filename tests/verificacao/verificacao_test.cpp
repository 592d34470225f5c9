// The driver's own rules: which scenario the command line names, the result document's three
// forms byte for byte with the exit status, and the limit that turns a waiting run into the
// time-out result.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "apoio/pasta_temporaria.hpp"
#include "verificacao/prazo.hpp"
#include "verificacao/resultado.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Each row shows that only the "--cenario=NAME" form with the equals sign selects a scenario, that
// the first such argument wins, and that the first element is skipped as the program path. With no
// argument the name is "integracao". An empty, unknown or differently cased name is returned as
// written but maps to Cenario::integracao.
TEST(Verificacao, ArgumentoCenarioEscolheNomeECenario) {
  struct Caso {
    const char* quando;
    std::vector<std::string> argumentos;
    std::string nome;
    Cenario cenario;
    // Whether CENARIO_ABERTURA appears anywhere in the list, checked apart from the chosen name:
    // after "--cenario=filtros" it is still true while the name stays "filtros".
    bool abertura;
  };
  const Caso casos[] = {
      {"sem argumento", {"prog", "--teste-local"}, "integracao", Cenario::integracao, false},
      {"nome vazio", {"prog", "--cenario="}, "", Cenario::integracao, false},
      {"nome desconhecido", {"prog", "--cenario=outro"}, "outro", Cenario::integracao, false},
      {"outra caixa", {"prog", "--cenario=ABAS"}, "ABAS", Cenario::integracao, false},
      {"nome exato", {"prog", "--teste-local", "--cenario=survival"}, "survival", Cenario::survival, false},
      {"o primeiro vale", {"prog", "--cenario=abas", "--cenario=status"}, "abas", Cenario::abas, false},
      {"abertura depois de outro", {"prog", "--cenario=filtros", "--cenario=abertura"}, "filtros", Cenario::filtros, true},
      {"abertura", {"prog", "--cenario=abertura"}, "abertura", Cenario::integracao, true},
      {"sem o sinal de igual", {"prog", "--cenario", "abas"}, "integracao", Cenario::integracao, false},
      {"o caminho do programa não conta", {"--cenario=abas"}, "integracao", Cenario::integracao, false},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(nome_do_cenario(c.argumentos), c.nome) << c.quando;
    // Chaining the two calls shows the lookup is exact: "ABAS", "outro" and "" all fall back to
    // integracao.
    EXPECT_EQ(cenario_do_nome(nome_do_cenario(c.argumentos)), c.cenario) << c.quando;
    EXPECT_EQ(tem_argumento(c.argumentos, CENARIO_ABERTURA), c.abertura) << c.quando;
  }
  // Each of the five known lowercase names must reach its own scenario, not the fallback.
  for (const char* nome : {"abas", "status", "filtros", "janelas", "survival"})
    EXPECT_NE(cenario_do_nome(nome), Cenario::integracao) << nome;
}

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string ler(const std::filesystem::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Each row pins three outputs of concluir_verificacao. The file holds the document indented by two
// spaces with keys sorted. The stream gets the compact form plus a newline. The status is 0 when
// approved and 1 when failed. In the failed row only the outer message survives, and the cause
// "causa" drops out. Non-ASCII text such as "ação" is kept as raw UTF-8, not escaped.
TEST(Verificacao, DocumentoDeResultadoNasTresFormas) {
  struct Caso {
    const char* quando;
    std::string cenario;
    Json documento;
    std::string arquivo;
    std::string linha;
    int status;
  };
  const Caso casos[] = {
      {"cenário aprovado",
       "status",
       resultado_aprovado("status", Json{{"z", 1}, {"compras", Json{{"b", "ação"}, {"a", nullptr}}}}, true),
       "{\n  \"aprovado\": true,\n  \"cenario\": \"status\",\n  \"detalhes\": {\n    \"compras\": {\n"
       "      \"a\": null,\n      \"b\": \"ação\"\n    },\n    \"z\": 1\n  },\n  \"oculta\": true,\n"
       "  \"origensVerificadas\": true\n}",
       "{\"aprovado\":true,\"cenario\":\"status\",\"detalhes\":{\"compras\":{\"a\":null,\"b\":\"ação\"},\"z\":1},"
       "\"oculta\":true,\"origensVerificadas\":true}\n",
       0},
      {"abertura aprovada",
       "abertura",
       resultado_abertura(412, false),
       "{\n  \"aprovado\": true,\n  \"camposLiberadosMs\": 412,\n  \"cenario\": \"abertura\",\n"
       "  \"editouAntesDaPagina\": true,\n  \"escolhaPreservada\": true,\n  \"oculta\": false\n}",
       "{\"aprovado\":true,\"camposLiberadosMs\":412,\"cenario\":\"abertura\",\"editouAntesDaPagina\":true,"
       "\"escolhaPreservada\":true,\"oculta\":false}\n",
       0},
      {"reprovado, só a frase de fora",
       "",
       resultado_reprovado(Erro("Primeira aba não existe", Erro("causa"))),
       "{\n  \"aprovado\": false,\n  \"erro\": \"Primeira aba não existe\"\n}",
       "{\"aprovado\":false,\"erro\":\"Primeira aba não existe\"}\n",
       1},
  };
  for (const Caso& c : casos) {
    teste::PastaTemporaria pasta;
    std::ostringstream saida;
    EXPECT_EQ(concluir_verificacao(pasta.caminho(), c.cenario, c.documento, saida), c.status) << c.quando;
    // The file name is built from the scenario name, so the failed row's empty name gives
    // "resultado-teste-velk-.json".
    EXPECT_EQ(ler(pasta.caminho() / ("resultado-teste-velk-" + c.cenario + ".json")), c.arquivo) << c.quando;
    EXPECT_EQ(saida.str(), c.linha) << c.quando;
  }
  // A text from a page or the command line that is not UTF-8 is replaced, never thrown on.
  EXPECT_EQ(texto_json(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
}

// The target folder does not exist, so the file cannot be written. The status is still 0 and the
// printed line still ends in a newline.
TEST(Verificacao, ArquivoQueNaoPodeSerGravadoNaoMudaSaidaNemStatus) {
  teste::PastaTemporaria pasta;
  std::ostringstream saida;
  EXPECT_EQ(concluir_verificacao(pasta.caminho() / "nao-existe", "abas", resultado_abertura(1, true), saida), 0);
  EXPECT_EQ(saida.str().back(), '\n');
}

// The time-out error carries the same fixed message whatever the limit, here 150ms. Prazo::dormir
// must return an error once the run is abandoned, or the VELK_TENTAR loop would never leave.
TEST(Verificacao, LimiteAbandonaARodadaOndeElaEspera) {
  Tarefas tarefas;
  // Sleeping through its limit: abandoned at the limit, and its thread ends at once.
  auto inicio = std::chrono::steady_clock::now();
  auto dormindo = executar_sob_limite(tarefas, 150ms, [](Prazo& prazo) -> Resultado<Json> {
    for (;;) VELK_TENTAR(prazo.dormir(10s));
  });
  ASSERT_FALSE(dormindo);
  EXPECT_EQ(dormindo.error().mensagem(), "Teste nativo excedeu cem segundos.");
  // juntar waits for the abandoned thread. Finishing under 5s shows the 10s sleep was cut short
  // rather than waited out.
  tarefas.juntar();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);

  // Waiting on something else: the outcome is the time-out all the same.
  std::promise<void> solta;
  // This body never touches its Prazo, so nothing can interrupt it. The caller still gets the
  // time-out at 150ms. The thread only returns once solta is set, which is why set_value comes
  // before juntar.
  auto preso = executar_sob_limite(tarefas, 150ms, [espera = solta.get_future().share()](Prazo&) -> Resultado<Json> {
    espera.wait();
    return Json(true);
  });
  ASSERT_FALSE(preso);
  EXPECT_EQ(preso.error().mensagem(), "Teste nativo excedeu cem segundos.");
  solta.set_value();
  tarefas.juntar();
}

// Within the limit, the body's own value or its own error message passes through unchanged.
TEST(Verificacao, RodadaDentroDoLimiteDaSeuValorOuSeuErro) {
  Tarefas tarefas;
  auto valor = executar_sob_limite(tarefas, 10s, [](Prazo& prazo) -> Resultado<Json> {
    VELK_TENTAR(prazo.dormir(20ms));
    return Json{{"ok", 1}};
  });
  ASSERT_TRUE(valor);
  EXPECT_EQ(*valor, (Json{{"ok", 1}}));
  auto erro = executar_sob_limite(tarefas, 10s, [](Prazo&) -> Resultado<Json> { return falha("Reset falhou."); });
  ASSERT_FALSE(erro);
  EXPECT_EQ(erro.error().mensagem(), "Reset falhou.");
}

// pedir_parada wakes a 60s dormir early with an error, long before the limit. Waiting on entrou
// first makes sure the stop is asked only after the body has started; the sono future then shows
// what dormir returned.
TEST(Verificacao, ParadaDoDonoAbandonaARodada) {
  Tarefas tarefas;
  std::promise<void> entrou;
  std::promise<Resultado<void>> sono;
  auto futuro = sono.get_future();
  std::thread espera([&] {
    (void)executar_sob_limite(tarefas, 60s, [&](Prazo& prazo) -> Resultado<Json> {
      entrou.set_value();
      sono.set_value(prazo.dormir(60s));
      return Json(nullptr);
    });
  });
  entrou.get_future().wait();
  tarefas.pedir_parada();
  ASSERT_EQ(futuro.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(futuro.get());
  espera.join();
  tarefas.juntar();
}

}  // namespace
}  // namespace velk
