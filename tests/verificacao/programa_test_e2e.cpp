// The built program, started as a process: its stops at start-up and its single instance.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Processo {
  pid_t pid = -1;
  fs::path saida_erro;
};

// Starts the program with only the given variables, standard error to a file.
Processo iniciar(const std::map<std::string, std::string>& ambiente, const fs::path& saida_erro) {
  std::vector<std::string> textos;
  for (const auto& [k, v] : ambiente) textos.push_back(k + "=" + v);
  std::vector<char*> env;
  for (auto& t : textos) env.push_back(t.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 2, saida_erro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string programa = VELK_PROGRAMA;
  char* argv[] = {programa.data(), nullptr};
  Processo p{-1, saida_erro};
  EXPECT_EQ(posix_spawn(&p.pid, programa.c_str(), &acoes, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&acoes);
  return p;
}

// The exit status, or -1 when the process is still running after `limite`.
int esperar(const Processo& p, std::chrono::milliseconds limite) {
  for (auto fim = std::chrono::steady_clock::now() + limite;; std::this_thread::sleep_for(20ms)) {
    int status = 0;
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= fim) return -1;
  }
}

std::string ler(const fs::path& p) {
  std::ifstream f(p);
  return {std::istreambuf_iterator<char>(f), {}};
}

struct Ambiente {
  velk::teste::PastaTemporaria tmp;
  std::map<std::string, std::string> variaveis() {
    fs::create_directories(tmp.caminho() / "run");
    fs::permissions(tmp.caminho() / "run", fs::perms::owner_all);
    // NO_AT_BRIDGE: no accessibility bus here, and GTK would say so on standard error.
    std::map<std::string, std::string> v{{"NO_AT_BRIDGE", "1"},
                                         {"APPDATA", (tmp.caminho() / "appdata").string()},
                                         {"XDG_RUNTIME_DIR", (tmp.caminho() / "run").string()},
                                         {"XDG_CONFIG_HOME", (tmp.caminho() / "config").string()},
                                         {"XDG_DATA_HOME", (tmp.caminho() / "data").string()},
                                         {"HOME", tmp.caminho().string()},
                                         // The update check at start-up stays on the loopback, where nothing answers.
                                         {"BRASK_SERVIDOR", "http://127.0.0.1:9"}};
    for (const char* nome : {"DISPLAY", "XAUTHORITY"})
      if (const char* valor = std::getenv(nome)) v[nome] = valor;
    return v;
  }
};

// The names in a folder, sorted.
std::vector<std::string> nomes_em(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  std::ranges::sort(nomes);
  return nomes;
}

// A register that cannot be read stops the start at once, saying why, and nothing is written:
// a FIFO in its place would hold the start on the main thread, with no window and no message.
TEST(Programa, RegistroIlegivelParaAPartidaNaHora) {
  struct Caso {
    const char* descricao;
    std::function<void(const fs::path& abas)> preparar;
    std::string erro;  // what standard error holds; {} stands for the file's path
  };
  const Caso casos[] = {
      {"danificado", [](const fs::path& abas) { std::ofstream(abas) << "{\"abas\": [}"; },
       "expected value at line 1 column 11\n"},
      {"FIFO", [](const fs::path& abas) { ASSERT_EQ(::mkfifo(abas.c_str(), 0600), 0); },
       "É um FIFO, não um arquivo comum: {}\n"},
      {"pasta", [](const fs::path& abas) { fs::create_directory(abas); }, "É uma pasta, não um arquivo comum: {}\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.descricao);
    Ambiente amb;
    const fs::path dados = amb.tmp.caminho() / "appdata" / "Pellucar Velk";
    fs::create_directories(dados);
    c.preparar(dados / "abas.json");
    auto p = iniciar(amb.variaveis(), amb.tmp.caminho() / "erro.txt");
    const int status = esperar(p, 30s);
    if (status == -1) {
      kill(p.pid, SIGKILL);
      esperar(p, 10s);
    }
    EXPECT_EQ(status, 101);
    std::string erro = c.erro;
    if (auto i = erro.find("{}"); i != std::string::npos) erro.replace(i, 2, (dados / "abas.json").string());
    EXPECT_EQ(ler(p.saida_erro), erro);
    EXPECT_EQ(nomes_em(dados), std::vector<std::string>{"abas.json"});
  }
}

TEST(Programa, SemPastaDeDadosParaAPartida) {
  Ambiente amb;
  auto variaveis = amb.variaveis();
  variaveis.erase("APPDATA");
  variaveis.erase("XDG_DATA_HOME");
  variaveis.erase("HOME");
  auto p = iniciar(variaveis, amb.tmp.caminho() / "erro.txt");
  EXPECT_EQ(esperar(p, 30s), 101);
  EXPECT_EQ(ler(p.saida_erro), "APPDATA indisponível\n");
}

TEST(Programa, SemTelaParaAPartidaDizendoPorque) {
  Ambiente amb;
  auto variaveis = amb.variaveis();
  variaveis.erase("DISPLAY");
  auto p = iniciar(variaveis, amb.tmp.caminho() / "erro.txt");
  EXPECT_EQ(esperar(p, 30s), 101);
  EXPECT_EQ(ler(p.saida_erro), "Não foi possível abrir o aplicativo: Não foi possível abrir a tela (X11).\n");
}

// The process is running once its window exists and the start-up has written "abas.json" (or 30 s
// have passed): false when it ended before.
bool pronto(const Processo& p, const fs::path& appdata) {
  for (int i = 0; i < 600 && !fs::exists(appdata / "Pellucar Velk" / "abas.json"); ++i) {
    if (esperar(p, 50ms) != -1) return false;
  }
  return esperar(p, 0ms) == -1;
}

void encerrar(const Processo& p) {
  kill(p.pid, SIGTERM);
  esperar(p, 10s);
}

TEST(Programa, RuntimeAlheioNaoAbreEDizPorque) {
  Ambiente amb;
  auto variaveis = amb.variaveis();
  fs::permissions(amb.tmp.caminho() / "run", fs::perms::all);
  auto p = iniciar(variaveis, amb.tmp.caminho() / "erro.txt");
  EXPECT_EQ(esperar(p, 30s), 0);
  EXPECT_EQ(ler(p.saida_erro), "Não foi possível garantir uma só cópia do programa: A pasta de execução " +
                                   (amb.tmp.caminho() / "run").string() +
                                   " pode ser alterada por outros usuários.\n");
}

// The sealing key's folder is needed only to seal or open a password.
TEST(Programa, SemPastaDeConfiguracaoAbreMesmoAssim) {
  Ambiente amb;
  auto variaveis = amb.variaveis();
  variaveis.erase("HOME");
  variaveis.erase("XDG_CONFIG_HOME");
  variaveis["XDG_CACHE_HOME"] = (amb.tmp.caminho() / "cache").string();
  auto p = iniciar(variaveis, amb.tmp.caminho() / "erro.txt");
  EXPECT_TRUE(pronto(p, amb.tmp.caminho() / "appdata")) << ler(p.saida_erro);
  encerrar(p);
}

TEST(Programa, SegundaPartidaTerminaEAPrimeiraSegue) {
  Ambiente amb;
  auto primeira = iniciar(amb.variaveis(), amb.tmp.caminho() / "erro1.txt");
  ASSERT_TRUE(pronto(primeira, amb.tmp.caminho() / "appdata")) << ler(primeira.saida_erro);
  auto segunda = iniciar(amb.variaveis(), amb.tmp.caminho() / "erro2.txt");
  EXPECT_EQ(esperar(segunda, 10s), 0);
  EXPECT_EQ(ler(segunda.saida_erro), "");
  EXPECT_EQ(esperar(primeira, 500ms), -1);  // still running
  encerrar(primeira);
}

// A save of the register that fails at start is told on standard error and in the tab's log,
// and the remembered tab still opens.
TEST(Programa, GravacaoQueFalhaNaPartidaEDita) {
  Ambiente amb;
  const fs::path dados = amb.tmp.caminho() / "appdata" / "Pellucar Velk";
  fs::create_directories(dados / "abas.json.tmp" / "dentro");  // cannot be cleared, so no save succeeds
  auto p = iniciar(amb.variaveis(), amb.tmp.caminho() / "erro.txt");
  const std::string falha = "Falha ao abrir a conta: Não foi possível gravar o arquivo " + (dados / "abas.json").string() +
                            ": Is a directory (os error 21)";
  bool dito = false;
  for (auto fim = std::chrono::steady_clock::now() + 60s; !dito && std::chrono::steady_clock::now() < fim;) {
    dito = ler(p.saida_erro).find(falha) != std::string::npos && ler(dados / "missoes.log").find(falha) != std::string::npos;
    if (!dito && esperar(p, 100ms) != -1) break;
  }
  EXPECT_TRUE(dito) << ler(p.saida_erro);
  EXPECT_EQ(esperar(p, 0ms), -1);  // still running
  encerrar(p);
  EXPECT_FALSE(fs::exists(dados / "abas.json"));
}

}  // namespace
