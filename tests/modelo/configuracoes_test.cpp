/*
 * Tests saved configurations kept in one JSON file inside a folder. Names and options are
 * validated before any file is read or written. A name equal to an existing one ignoring case
 * replaces it. At most fifty entries are kept, a file that fails to parse is never overwritten,
 * and concurrent saves from several threads all survive.
 */
#include "modelo/configuracoes.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk {
namespace {

using teste::ler;
using teste::PastaTemporaria;
namespace fs = std::filesystem;

std::vector<std::string> nomes(const std::vector<ConfiguracaoSalva>& lista) {
  std::vector<std::string> n;
  for (const auto& c : lista) n.push_back(c.nome);
  return n;
}

std::string fmt_nome(int t, int i) { return "t" + std::to_string(t) + "-" + std::to_string(i); }

// Turns any result into "ok" or its error message, so each assertion compares a single string.
std::string mensagem(const auto& r) { return r ? "ok" : r.error().mensagem(); }

TEST(Configuracoes, SalvarListarExcluir) {
  PastaTemporaria tmp;
  auto pasta = tmp.caminho() / "dados";
  EXPECT_TRUE(carregar_configuracoes(pasta).value().empty());
  EXPECT_EQ(mensagem(excluir_configuracao(pasta, "x")), "Configuração não encontrada.");
  // Neither loading a missing folder nor a failed delete creates the folder.
  EXPECT_FALSE(fs::exists(pasta));

  EXPECT_EQ(mensagem(salvar_configuracao(pasta, "   ", {})), "Dê um nome de 1 a 40 letras para a configuração.");
  // 82 'a's cut down to 41, one more than the limit allows.
  EXPECT_EQ(mensagem(salvar_configuracao(pasta, std::string(41 * 2, 'a').substr(0, 41), {})),
            "Dê um nome de 1 a 40 letras para a configuração.");
  Opcoes ruim;
  ruim.cidade = "Miami";
  EXPECT_EQ(mensagem(salvar_configuracao(pasta, "x", ruim)), "Confira as opções e os requisitos informados.");
  EXPECT_FALSE(fs::exists(pasta));  // refused before the file is read or written

  std::string quarenta;
  // Forty copies of "é" are 80 bytes but 40 code points, and this name is accepted, so the limit
  // counts characters, not bytes.
  for (int i = 0; i < 40; ++i) quarenta += "é";
  ASSERT_TRUE(salvar_configuracao(pasta, quarenta, {}));
  // The no-break space and the ideographic space around it are trimmed, so this saves as "beta".
  ASSERT_TRUE(salvar_configuracao(pasta, " \u00a0beta\u3000", {}));
  ASSERT_TRUE(salvar_configuracao(pasta, "Ábaco", {}));
  ASSERT_TRUE(salvar_configuracao(pasta, "alfa", {}));
  Opcoes miami;
  miami.cidade = "miami";
  // "BETA" matches the saved "beta" ignoring case, so it replaces that entry instead of adding a
  // fifth.
  auto lista = salvar_configuracao(pasta, "BETA", miami);  // replaces, keeps the name as typed now
  ASSERT_TRUE(lista);
  // Ábaco sorts after BETA, so the listing order does not fold accented letters to their base
  // letters.
  EXPECT_EQ(nomes(*lista), (std::vector<std::string>{"alfa", "BETA", "Ábaco", quarenta}));
  EXPECT_EQ((*lista)[1].opcoes.cidade, "miami");
  EXPECT_EQ((*lista)[1].opcoes.statusMetas.size(), 4u);  // stored normalised
  EXPECT_EQ(nomes(carregar_configuracoes(pasta).value()), nomes(*lista));

  // Deletion matches the name exactly: "beta" does not find "BETA", even though saving matched it
  // ignoring case.
  EXPECT_EQ(mensagem(excluir_configuracao(pasta, "beta")), "Configuração não encontrada.");
  auto resto = excluir_configuracao(pasta, "BETA");
  ASSERT_TRUE(resto);
  EXPECT_EQ(nomes(*resto), (std::vector<std::string>{"alfa", "Ábaco", quarenta}));

  auto valor = configuracoes_para_valor(*resto);
  EXPECT_EQ(valor[0]["nome"], "alfa");
  EXPECT_EQ(valor[0]["opcoes"]["cidade"], "nova-york");
  // Within each entry, "nome" is written first.
  EXPECT_EQ(valor.dump().substr(0, 11), "[{\"nome\":\"a");
}

TEST(Configuracoes, LimiteDeCinquenta) {
  PastaTemporaria tmp;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(salvar_configuracao(tmp.caminho(), "c" + std::to_string(100 + i), {}));
  // A snapshot of the file, proving that the refused save leaves it byte for byte.
  std::string antes = ler(tmp.caminho() / "configuracoes.json");
  EXPECT_EQ(mensagem(salvar_configuracao(tmp.caminho(), "nova", {})),
            "Limite de 50 configurações salvas. Exclua uma antes.");
  EXPECT_EQ(ler(tmp.caminho() / "configuracoes.json"), antes);
  // "C120" equals the existing "c120" ignoring case, so it is a replacement and passes even at the
  // limit.
  EXPECT_TRUE(salvar_configuracao(tmp.caminho(), "C120", {}));
}

TEST(Configuracoes, ArquivoDanificadoNaoEhTocado) {
  // The first text has the wrong top-level type; the second is a list whose entry lacks its
  // options.
  for (std::string texto : {"{}", "[{\"nome\": \"a\"}]"}) {
    PastaTemporaria tmp;
    std::ofstream(tmp.caminho() / "configuracoes.json") << texto;
    EXPECT_NE(mensagem(carregar_configuracoes(tmp.caminho())), "ok");
    EXPECT_NE(mensagem(salvar_configuracao(tmp.caminho(), "b", {})), "ok");
    EXPECT_NE(mensagem(excluir_configuracao(tmp.caminho(), "a")), "ok");
    EXPECT_EQ(ler(tmp.caminho() / "configuracoes.json"), texto);
  }
  PastaTemporaria tmp;
  std::ofstream(tmp.caminho() / "configuracoes.json") << "{}";
  // The message names the file's path and adds the parser's reason with line and column.
  EXPECT_EQ(mensagem(carregar_configuracoes(tmp.caminho())),
            "Não foi possível ler o arquivo " + (tmp.caminho() / "configuracoes.json").string() +
                ": invalid type: map, expected a sequence at line 1 column 1");
}

TEST(Configuracoes, GravacoesSimultaneasNaoSePerdem) {
  PastaTemporaria tmp;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(salvar_configuracao(tmp.caminho(), fmt_nome(t, i), {}));
    });
  // Clearing the vector joins every jthread, so all 32 saves have finished before the count.
  threads.clear();
  EXPECT_EQ(carregar_configuracoes(tmp.caminho()).value().size(), 32u);
}

}  // namespace
}  // namespace velk
