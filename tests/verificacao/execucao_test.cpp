// The launcher of the built program, on small shell programs: the exit and the output of a
// program that ends by itself, and a program given up on killed with the processes it started.
#include <signal.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/espera.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio_execucao.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velk::teste::ProgramaEmExecucao;

// Whether the process is gone (a zombie waiting for its new parent counts as gone).
bool acabou(const std::string& pid) {
  const std::string stat = velk::teste::ler(fs::path("/proc") / pid / "stat");
  const auto fim_do_nome = stat.rfind(')');
  return fim_do_nome == std::string::npos || stat.compare(fim_do_nome + 2, 1, "Z") == 0;
}

TEST(ProgramaEmExecucao, TerminaSozinhoComOStatusEASaida) {
  velk::teste::PastaTemporaria tmp;
  struct Caso {
    const char* script;
    int status;
  };
  for (const Caso& c : {Caso{"echo fora; echo dentro >&2; exit 3", 3}, Caso{"echo fora; echo dentro >&2; kill -9 $$", 137}}) {
    SCOPED_TRACE(c.script);
    ProgramaEmExecucao p("/bin/sh", {"-c", c.script}, {}, tmp.caminho() / "saida", tmp.caminho() / "erro");
    EXPECT_EQ(p.esperar(30s), c.status);
    EXPECT_EQ(p.esperar(0ms), c.status);  // still known once reaped
    EXPECT_EQ(p.saida(), "fora\n");
    EXPECT_EQ(p.erro(), "dentro\n");
  }
}

// What the program started goes with it, but a session bus launcher, which belongs to the display.
TEST(ProgramaEmExecucao, DesistirMataOsProcessosQueEleIniciou) {
  velk::teste::PastaTemporaria tmp;
  const fs::path lancador = tmp.caminho() / "dbus-launch";
  fs::copy_file("/bin/sleep", lancador);
  const std::string script = "sleep 60 & echo $!; '" + lancador.string() + "' 60 & echo $!; wait";
  std::string filho, barramento;
  {
    ProgramaEmExecucao p("/bin/sh", {"-c", script}, {}, tmp.caminho() / "saida", tmp.caminho() / "erro");
    ASSERT_TRUE(velk::teste::esperar_que([&] {
      const std::string saida = p.saida();
      const auto quebra = saida.find('\n');
      if (quebra == std::string::npos || saida.back() != '\n' || quebra + 1 == saida.size()) return false;
      filho = saida.substr(0, quebra);
      barramento = saida.substr(quebra + 1, saida.size() - quebra - 2);
      return true;
    }));
    EXPECT_EQ(p.esperar(100ms), -1);
  }
  EXPECT_TRUE(velk::teste::esperar_que([&] { return acabou(filho); })) << filho;
  EXPECT_FALSE(acabou(barramento));
  kill(std::stoi(barramento), SIGKILL);
}

}  // namespace
