#include "apoio_execucao.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "apoio/legado.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"

namespace velk::teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ler_texto(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

Execucao executar_programa(const std::string& programa, const std::vector<std::string>& argumentos,
                           std::chrono::milliseconds limite, const std::vector<std::string>& ambiente) {
  PastaTemporaria casa;
  fs::create_directories(casa.caminho() / "run");
  fs::permissions(casa.caminho() / "run", fs::perms::owner_all);
  std::vector<std::string> textos{"NO_AT_BRIDGE=1", "HOME=" + casa.caminho().string(),
                                  "XDG_RUNTIME_DIR=" + (casa.caminho() / "run").string(),
                                  "XDG_CONFIG_HOME=" + (casa.caminho() / "config").string(),
                                  "XDG_DATA_HOME=" + (casa.caminho() / "data").string()};
  for (const char* nome : {"DISPLAY", "XAUTHORITY"})
    if (const char* v = std::getenv(nome)) textos.push_back(std::string(nome) + "=" + v);
  textos.insert(textos.end(), ambiente.begin(), ambiente.end());
  std::vector<char*> env;
  for (auto& t : textos) env.push_back(t.data());
  env.push_back(nullptr);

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
  const int criado = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&acoes);
  if (criado != 0) return e;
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
  e.saida = ler_texto(saida);
  e.erro = ler_texto(erro);
  return e;
}

namespace {

// Whether the folder already holds a saved login that opens to `senha`.
bool login_legado_abre(const ChaveUsuario& chave, const fs::path& legada, std::string_view senha) {
  auto dados = carregar_preferencias(legada);
  if (!dados || !dados->conta) return false;
  auto aberta = abrir_senha(chave, dados->conta->cifrada, dados->conta->formato, legada);
  return aberta && aberta->texto() == senha;
}

}  // namespace

Resultado<void> preparar_login_legado(const fs::path& raiz, std::string_view senha) {
  const fs::path legada = raiz / "dados-teste";
  const ChaveUsuario chave(raiz / "chave-teste");
  std::error_code ec;
  fs::create_directories(legada, ec);
  if (ec) return falha(ec.message());
  const fs::path trava = legada / "preparacao.trava";
  const int fd = ::open(trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    if (fd >= 0) ::close(fd);
    return falha("Não consegui travar " + trava.string());
  }
  Resultado<void> resultado;
  if (!login_legado_abre(chave, legada, senha)) {
    // A key file from an unreadable earlier preparation would keep the new seal from opening.
    fs::remove(legada / std::string(nome_local_state), ec);
    if (auto cifrada = selar_senha_antiga(chave, legada, senha)) {
      Dados dados;
      dados.conta = Conta{"conta-ficticia", *cifrada, true, ""};
      resultado = salvar_preferencias(dados, legada);
    } else {
      resultado = std::unexpected(cifrada.error());
    }
  }
  ::close(fd);
  return resultado;
}

}  // namespace velk::teste
