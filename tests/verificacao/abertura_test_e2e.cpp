// The built program run as a user runs it: "--teste-local --cenario=abertura" under the X server,
// nothing else set up. It must pass, write its result document into the verification root and
// the same document as one line on standard output.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio/pasta_temporaria.hpp"
#include "configuracao.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

struct Execucao {
  int status = -1;  // -1: still running at the limit (then killed)
  std::chrono::milliseconds duracao{};
  std::string saida;
  std::string erro;
};

// Runs the program with `argumentos` in a private home, standard output and error to files.
Execucao executar(const std::vector<std::string>& argumentos, std::chrono::milliseconds limite) {
  velk::teste::PastaTemporaria casa;
  fs::create_directories(casa.caminho() / "run");
  fs::permissions(casa.caminho() / "run", fs::perms::owner_all);
  std::vector<std::string> textos{"NO_AT_BRIDGE=1", "HOME=" + casa.caminho().string(),
                                  "XDG_RUNTIME_DIR=" + (casa.caminho() / "run").string(),
                                  "XDG_CONFIG_HOME=" + (casa.caminho() / "config").string(),
                                  "XDG_DATA_HOME=" + (casa.caminho() / "data").string()};
  for (const char* nome : {"DISPLAY", "XAUTHORITY"})
    if (const char* v = std::getenv(nome)) textos.push_back(std::string(nome) + "=" + v);
  std::vector<char*> env;
  for (auto& t : textos) env.push_back(t.data());
  env.push_back(nullptr);

  std::string programa = VELK_PROGRAMA;
  std::vector<std::string> args{programa};
  args.insert(args.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const fs::path saida = casa.caminho() / "saida.txt", erro = casa.caminho() / "erro.txt";
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&acoes, 2, erro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const auto inicio = std::chrono::steady_clock::now();
  Execucao e;
  if (posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), env.data()) != 0) return e;
  posix_spawn_file_actions_destroy(&acoes);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() - inicio > limite) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  e.duracao = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
  e.saida = ler(saida);
  e.erro = ler(erro);
  return e;
}

// The panel becomes usable, and saves the edit, only through the program's per-tab commands
// "preferencias", "estado" and "salvar-opcoes": without them the scenario cannot pass.
TEST(CenarioAbertura, DISABLED_ProgramaPassaEGravaOResultado) {
  const fs::path arquivo = fs::path(velk::config::raiz_verificacao) / "resultado-teste-velk-abertura.json";
  fs::remove(arquivo);
  Execucao e = executar({"--teste-local", "--cenario=abertura"}, 150s);
  std::cout << "abertura: " << e.duracao.count() << " ms" << std::endl;
  ASSERT_EQ(e.status, 0) << e.saida << e.erro;

  std::string texto = ler(arquivo);
  Json resultado = Json::parse(texto, nullptr, false);
  ASSERT_TRUE(resultado.is_object()) << texto;
  EXPECT_EQ(resultado["aprovado"], true) << texto;
  EXPECT_EQ(resultado["cenario"], "abertura");
  EXPECT_EQ(resultado["oculta"], true);
  ASSERT_TRUE(resultado["camposLiberadosMs"].is_number_unsigned());
  std::cout << "campos liberados em " << resultado["camposLiberadosMs"] << " ms" << std::endl;
  EXPECT_EQ(e.saida, resultado.dump() + "\n");
  EXPECT_NE(texto.back(), '\n');
}

}  // namespace
