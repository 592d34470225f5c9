/*
 * Runs the built program as a child process for end-to-end checks and prepares the data some
 * scenarios need. Casa gives each run its own home, runtime, config and data folders, and inherits
 * only DISPLAY and XAUTHORITY from the test's own environment. ProgramaEmExecucao spawns the
 * program in a new session with standard output and error going to files, polls for its end and,
 * in matar, kills its whole process group. rodar_cenario chains these and then reads and checks
 * the result document. preparar_login_legado writes a sealed login into a legacy folder under a
 * file lock.
 */
#include "apoio_execucao.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/legado.hpp"
#include "configuracao.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "verificacao/resultado.hpp"

namespace velk::teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Casa::Casa() {
  fs::create_directories(caminho() / "run");
  // Owner-only access, as the XDG base directory rules ask of a runtime folder.
  fs::permissions(caminho() / "run", fs::perms::owner_all);
}

Variaveis Casa::variaveis() const {
  // NO_AT_BRIDGE: no accessibility bus here, and GTK would say so on standard error.
  Variaveis v{{"NO_AT_BRIDGE", "1"},
              {"HOME", caminho().string()},
              {"XDG_RUNTIME_DIR", (caminho() / "run").string()},
              {"XDG_CONFIG_HOME", (caminho() / "config").string()},
              {"XDG_DATA_HOME", (caminho() / "data").string()}};
  // Without these the program could not reach the X server; a variable that is not set here stays
  // unset in the child.
  for (const char* nome : {"DISPLAY", "XAUTHORITY"})
    if (const char* valor = std::getenv(nome)) v[nome] = valor;
  return v;
}

ProgramaEmExecucao::ProgramaEmExecucao(const std::string& programa, const std::vector<std::string>& argumentos,
                                       const Variaveis& ambiente, fs::path saida, fs::path erro)
    : saida_(std::move(saida)), erro_(std::move(erro)) {
  std::vector<std::string> textos;
  // The texts must outlive posix_spawn, since env and argv only point into them.
  for (const auto& [nome, valor] : ambiente) textos.push_back(nome + "=" + valor);
  std::vector<char*> env;
  for (auto& t : textos) env.push_back(t.data());
  env.push_back(nullptr);
  std::vector<std::string> args{programa};
  args.insert(args.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // Opened in the child: descriptors 1 and 2 go to the files, truncated, each created with mode
  // 0600.
  posix_spawn_file_actions_addopen(&acoes, 1, saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&acoes, 2, erro_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  // The child leads a new session, so its process group id equals pid_, which
  // membros_do_grupo(pid_) relies on.
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  // posix_spawn returns an error number rather than setting errno, and it does not search PATH, so
  // programa must be a path.
  const int criado = posix_spawn(&pid, programa.c_str(), &acoes, &atributos, argv.data(), env.data());
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acoes);
  if (criado == 0) {
    pid_ = pid;
  } else {
    ADD_FAILURE() << "Não consegui iniciar " << programa << ": " << std::strerror(criado);
  }
}

std::string ProgramaEmExecucao::saida() const { return ler(saida_); }
std::string ProgramaEmExecucao::erro() const { return ler(erro_); }

ProgramaEmExecucao::~ProgramaEmExecucao() { matar(); }

int ProgramaEmExecucao::esperar(std::chrono::milliseconds limite) {
  if (!iniciado()) return -1;
  // Polls every 20 ms until status_ is set; on timeout it returns -1 and leaves the program
  // running.
  for (auto fim = std::chrono::steady_clock::now() + limite; !status_;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A signal death maps to 128 plus the signal, so SIGTERM (15) gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (std::chrono::steady_clock::now() >= fim) {
      return -1;
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  return *status_;
}

void ProgramaEmExecucao::encerrar() {
  // Once the program has ended this does nothing; otherwise it gets 10 s to stop on SIGTERM before
  // matar.
  if (!iniciado() || status_) return;
  kill(pid_, SIGTERM);
  esperar(10s);
  matar();
}

namespace {

// The members of process group `grupo` but the session bus launcher: GLib starts one for a
// display without a bus, and it belongs to the display; it ends with it and takes its bus along,
// which killing it would leave behind for good.
std::vector<pid_t> membros_do_grupo(pid_t grupo) {
  std::vector<pid_t> membros;
  std::error_code ec;
  // With the error_code, an unreadable /proc gives an empty list instead of throwing.
  for (const auto& entrada : fs::directory_iterator("/proc", ec)) {
    const std::string nome = entrada.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid pgrp ...": the name may hold spaces and parentheses.
    const std::string stat = ler(entrada.path() / "stat");
    // The last ')' ends the name: for "12 (a) b) S 1 12", the rest is " S 1 12".
    const auto fim_do_nome = stat.rfind(')');
    if (fim_do_nome == std::string::npos) continue;
    std::istringstream resto(stat.substr(fim_do_nome + 1));
    char estado = 0;
    pid_t pai = 0, grupo_do_processo = 0;
    if (!(resto >> estado >> pai >> grupo_do_processo) || grupo_do_processo != grupo) continue;
    const auto inicio_do_nome = stat.find('(');
    if (stat.substr(inicio_do_nome + 1, fim_do_nome - inicio_do_nome - 1) == "dbus-launch") continue;
    membros.push_back(static_cast<pid_t>(std::stol(nome)));
  }
  return membros;
}

}  // namespace

void ProgramaEmExecucao::matar() {
  if (!iniciado() || status_) return;
  // The browser processes go with the program, which can no longer end them.
  for (pid_t membro : membros_do_grupo(pid_)) kill(membro, SIGKILL);
  int status = 0;
  // Blocks until the child is reaped; status_ is then recorded as 137 whatever the real end was.
  waitpid(pid_, &status, 0);
  status_ = 128 + SIGKILL;
}

bool CenarioRodado::aprovado() const {
  return resultado.is_object() && resultado.contains("aprovado") && resultado["aprovado"] == true;
}

CenarioRodado rodar_cenario(const std::string& programa, std::string_view nome, const std::vector<std::string>& chaves,
                            const Variaveis& ambiente) {
  const fs::path arquivo = fs::path(config::raiz_verificacao) / arquivo_do_resultado(nome);
  // A leftover result file from an earlier run must not pass for this one.
  fs::remove(arquivo);
  Casa casa;
  Variaveis variaveis = casa.variaveis();
  // The caller's variables override the Casa ones.
  for (const auto& [k, v] : ambiente) variaveis[k] = v;
  std::vector<std::string> argumentos{"--teste-local", std::string(PREFIXO_CENARIO) + std::string(nome)};
  argumentos.insert(argumentos.end(), chaves.begin(), chaves.end());

  CenarioRodado c;
  Execucao& e = c.execucao;
  const auto inicio = std::chrono::steady_clock::now();
  {
    // The scope ends the process before the output files are read; after a timeout esperar gives
    // -1 and matar ends the program.
    ProgramaEmExecucao p(programa, argumentos, variaveis, casa.caminho() / "saida.txt", casa.caminho() / "erro.txt");
    e.status = p.esperar(150s);
    e.duracao = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    p.matar();
    e.saida = p.saida();
    e.erro = p.erro();
  }
  std::cout << nome;
  for (const auto& chave : chaves) std::cout << " " << chave;
  std::cout << ": " << e.duracao.count() << " ms" << std::endl;

  c.texto = ler(arquivo);
  // Parsing without exceptions: a missing or broken document gives a discarded value, which is not
  // an object, so aprovado() is false.
  c.resultado = nlohmann::json::parse(c.texto, nullptr, false);
  EXPECT_EQ(e.status, 0) << c.texto << "\n" << e.erro;
  EXPECT_TRUE(c.aprovado()) << c.texto << "\n" << e.erro;
  if (c.resultado.is_object()) {
    EXPECT_EQ(c.resultado["cenario"], std::string(nome));
    EXPECT_EQ(c.resultado["oculta"], true);
  }
  return c;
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
  // flock serializes preparations in separate processes that share raiz; closing fd at the end
  // releases it.
  const int fd = ::open(trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    if (fd >= 0) ::close(fd);
    return falha("Não consegui travar " + trava.string());
  }
  Resultado<void> resultado;
  // When a login that opens to senha is already saved, nothing is written and resultado stays a
  // success.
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
