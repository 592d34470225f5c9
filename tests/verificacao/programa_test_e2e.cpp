// The built program, started as a process: its stops at start-up and its single instance.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio_execucao.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using velk::teste::ler;
using velk::teste::ProgramaEmExecucao;
using velk::teste::Variaveis;

struct Ambiente {
  velk::teste::Casa casa;
  const fs::path& caminho() const { return casa.caminho(); }
  // The session's variables, with the data folder in APPDATA.
  Variaveis variaveis() const {
    Variaveis v = casa.variaveis();
    v["APPDATA"] = (caminho() / "appdata").string();
    // The update check at start-up stays on the loopback, where nothing answers.
    v["BRASK_SERVIDOR"] = "http://127.0.0.1:9";
    return v;
  }
  // Starts the program with only the given variables; its standard error goes to the file `erro`
  // in the home, its standard output beside it.
  ProgramaEmExecucao iniciar(const Variaveis& variaveis, const std::string& erro = "erro.txt") const {
    return {VELK_PROGRAMA, {}, variaveis, caminho() / ("saida-" + erro), caminho() / erro};
  }
};

// The names in a folder, sorted.
std::vector<std::string> nomes_em(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  std::ranges::sort(nomes);
  return nomes;
}

// A register that cannot be read stops the start at once, saying why and naming the file, and
// nothing is written: a FIFO in its place would hold the start on the main thread, with no window
// and no message.
TEST(Programa, RegistroIlegivelParaAPartidaNaHora) {
  struct Caso {
    const char* descricao;
    std::function<void(const fs::path& abas)> preparar;
    std::string erro;  // what standard error holds; {} stands for the file's path
  };
  auto com_texto = [](std::string texto) {
    return [texto = std::move(texto)](const fs::path& abas) { std::ofstream(abas, std::ios::binary) << texto; };
  };
  const Caso casos[] = {
      {"danificado", com_texto("{\"abas\": [}"), "Não foi possível ler o arquivo {}: expected value at line 1 column 11\n"},
      {"cortado", com_texto("{\"abas\": [{\"id\": \"a\""),
       "Não foi possível ler o arquivo {}: EOF while parsing an object at line 1 column 21\n"},
      {"UTF-8 inválido", com_texto("{\"abas\": [], \"idioma\": \"\xff\"}"),
       "Não foi possível ler o arquivo {}: invalid unicode code point at line 1 column 25\n"},
      {"tipo errado", com_texto("{\"abas\": 5}"),
       "Não foi possível ler o arquivo {}: invalid type: integer `5`, expected a sequence at line 1 column 10\n"},
      {"chave repetida", com_texto("{\"abas\": [], \"abas\": []}"),
       "Não foi possível ler o arquivo {}: duplicate field `abas` at line 1 column 14\n"},
      {"id inválido", com_texto("{\"abas\": [{\"id\": \"a_b\", \"nome\": \"A\", \"aberta\": true}]}"),
       "Não foi possível ler o arquivo {}: Registro de abas inválido.\n"},
      {"link em laço", [](const fs::path& abas) { fs::create_symlink(abas.filename(), abas); },
       "Não foi possível ler o arquivo {}: Too many levels of symbolic links (os error 40)\n"},
      {"FIFO", [](const fs::path& abas) { ASSERT_EQ(::mkfifo(abas.c_str(), 0600), 0); },
       "É um FIFO, não um arquivo comum: {}\n"},
      {"pasta", [](const fs::path& abas) { fs::create_directory(abas); }, "É uma pasta, não um arquivo comum: {}\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.descricao);
    Ambiente amb;
    const fs::path dados = amb.caminho() / "appdata" / "Pellucar Velk";
    fs::create_directories(dados);
    c.preparar(dados / "abas.json");
    auto p = amb.iniciar(amb.variaveis());
    EXPECT_EQ(p.esperar(30s), 101);
    std::string erro = c.erro;
    if (auto i = erro.find("{}"); i != std::string::npos) erro.replace(i, 2, (dados / "abas.json").string());
    EXPECT_EQ(p.erro(), erro);
    EXPECT_EQ(nomes_em(dados), std::vector<std::string>{"abas.json"});
  }
}

TEST(Programa, SemPastaDeDadosParaAPartida) {
  Ambiente amb;
  auto variaveis = amb.variaveis();
  variaveis.erase("APPDATA");
  variaveis.erase("XDG_DATA_HOME");
  variaveis.erase("HOME");
  auto p = amb.iniciar(variaveis);
  EXPECT_EQ(p.esperar(30s), 101);
  EXPECT_EQ(p.erro(), "APPDATA indisponível\n");
}

TEST(Programa, SemTelaParaAPartidaDizendoPorque) {
  Ambiente amb;
  auto variaveis = amb.variaveis();
  variaveis.erase("DISPLAY");
  auto p = amb.iniciar(variaveis);
  EXPECT_EQ(p.esperar(30s), 101);
  EXPECT_EQ(p.erro(), "Não foi possível abrir o aplicativo: Não foi possível abrir a tela (X11).\n");
}

// The process is running once its window exists and the start-up has written "abas.json" (or 30 s
// have passed): false when it ended before.
bool pronto(ProgramaEmExecucao& p, const fs::path& appdata) {
  for (int i = 0; i < 600 && !fs::exists(appdata / "Pellucar Velk" / "abas.json"); ++i) {
    if (p.esperar(50ms) != -1) return false;
  }
  return p.esperar(0ms) == -1;
}

TEST(Programa, RuntimeAlheioNaoAbreEDizPorque) {
  Ambiente amb;
  auto variaveis = amb.variaveis();
  fs::permissions(amb.caminho() / "run", fs::perms::all);
  auto p = amb.iniciar(variaveis);
  EXPECT_EQ(p.esperar(30s), 0);
  EXPECT_EQ(p.erro(), "Não foi possível garantir uma só cópia do programa: A pasta de execução " +
                         (amb.caminho() / "run").string() + " pode ser alterada por outros usuários.\n");
}

// The sealing key's folder is needed only to seal or open a password.
TEST(Programa, SemPastaDeConfiguracaoAbreMesmoAssim) {
  Ambiente amb;
  auto variaveis = amb.variaveis();
  variaveis.erase("HOME");
  variaveis.erase("XDG_CONFIG_HOME");
  variaveis["XDG_CACHE_HOME"] = (amb.caminho() / "cache").string();
  auto p = amb.iniciar(variaveis);
  EXPECT_TRUE(pronto(p, amb.caminho() / "appdata")) << p.erro();
  p.encerrar();
}

TEST(Programa, SegundaPartidaTerminaEAPrimeiraSegue) {
  Ambiente amb;
  auto primeira = amb.iniciar(amb.variaveis(), "erro1.txt");
  ASSERT_TRUE(pronto(primeira, amb.caminho() / "appdata")) << primeira.erro();
  auto segunda = amb.iniciar(amb.variaveis(), "erro2.txt");
  EXPECT_EQ(segunda.esperar(10s), 0);
  EXPECT_EQ(segunda.erro(), "");
  EXPECT_EQ(primeira.esperar(500ms), -1);  // still running
  primeira.encerrar();
}

// A save of the register that fails at start is told on standard error and in the tab's log,
// and the remembered tab still opens.
TEST(Programa, GravacaoQueFalhaNaPartidaEDita) {
  Ambiente amb;
  const fs::path dados = amb.caminho() / "appdata" / "Pellucar Velk";
  fs::create_directories(dados / "abas.json.tmp" / "dentro");  // cannot be cleared, so no save succeeds
  auto p = amb.iniciar(amb.variaveis());
  const std::string falha = "Falha ao abrir a conta: Não foi possível gravar o arquivo " +
                            (dados / "abas.json.tmp").string() + ": Is a directory (os error 21)";
  bool dito = false;
  for (auto fim = std::chrono::steady_clock::now() + 60s; !dito && std::chrono::steady_clock::now() < fim;) {
    dito = p.erro().find(falha) != std::string::npos && ler(dados / "missoes.log").find(falha) != std::string::npos;
    if (!dito && p.esperar(100ms) != -1) break;
  }
  EXPECT_TRUE(dito) << p.erro();
  EXPECT_EQ(p.esperar(0ms), -1);  // still running
  p.encerrar();
  EXPECT_FALSE(fs::exists(dados / "abas.json"));
}

}  // namespace
