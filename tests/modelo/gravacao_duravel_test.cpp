// A save survives a power cut once it is reported done: the folders it made and the rename that
// put the file in place are flushed to the disk. This program replaces the system's fsync with
// one that records what it flushed and what the folder held at that moment.
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "modelo/json.hpp"

namespace {

struct Descarga {
  std::filesystem::path caminho;
  bool temporario_ainda_la = false;  // "abas.json.tmp" beside the target, for a folder
};

std::mutex trava_descargas;
std::vector<Descarga> descargas;

}  // namespace

extern "C" int fsync(int fd) {
  char destino[PATH_MAX] = {};
  std::string ligacao = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(ligacao.c_str(), destino, sizeof destino - 1);
  std::filesystem::path caminho = n > 0 ? std::string(destino, static_cast<std::size_t>(n)) : std::string();
  {
    std::lock_guard t(trava_descargas);
    descargas.push_back({caminho, std::filesystem::exists(caminho / "abas.json.tmp")});
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace velk {
namespace {

std::vector<Descarga> descargas_de(const std::filesystem::path& pasta) {
  std::lock_guard t(trava_descargas);
  std::vector<Descarga> r;
  for (const auto& d : descargas)
    if (d.caminho == pasta) r.push_back(d);
  return r;
}

TEST(GravacaoDuravel, PastasNovasEORenomeadoChegamAoDisco) {
  teste::PastaTemporaria tmp;
  const auto raiz = std::filesystem::canonical(tmp.caminho());
  const auto pasta = raiz / "dados" / "perfis";
  {
    std::lock_guard t(trava_descargas);
    descargas.clear();
  }
  ASSERT_TRUE(json::gravar_arquivo(pasta / "abas.json", "{}"));
  EXPECT_EQ(teste::ler(pasta / "abas.json"), "{}");

  // Each new folder's name, in the folder above it.
  EXPECT_EQ(descargas_de(raiz).size(), 1u);
  EXPECT_EQ(descargas_de(raiz / "dados").size(), 1u);
  // The file's own folder after the rename, when the temporary name is gone.
  auto na_pasta = descargas_de(pasta);
  ASSERT_EQ(na_pasta.size(), 1u);
  EXPECT_FALSE(na_pasta[0].temporario_ainda_la);

  // A save into a folder that exists flushes that folder alone.
  {
    std::lock_guard t(trava_descargas);
    descargas.clear();
  }
  ASSERT_TRUE(json::gravar_arquivo(pasta / "abas.json", "[]"));
  EXPECT_TRUE(descargas_de(raiz).empty());
  EXPECT_TRUE(descargas_de(raiz / "dados").empty());
  EXPECT_EQ(descargas_de(pasta).size(), 1u);
}

}  // namespace
}  // namespace velk
