// A save that fails names its file (the temporary one when that is what could not be written):
// with ten accounts the system's text alone ("Permission denied (os error 13)") does not say which
// file it was; and it leaves nothing of its own behind. The obstacles below stop root too, where
// permission bits would not.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "comum/arquivos.hpp"
#include "modelo/configuracoes.hpp"
#include "modelo/dados.hpp"
#include "modelo/registro.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

struct Gravador {
  const char* arquivo;
  std::function<Resultado<void>(const fs::path& pasta)> gravar;
};

struct Obstaculo {
  const char* nome;
  std::function<void(const fs::path& pasta, const fs::path& alvo)> preparar;
  int erro;
  bool no_temporario;  // the failure is the temporary file's, and names it
};

const Gravador gravadores[] = {
    {"abas.json", [](const fs::path& p) { return salvar_registro(Registro{}, p); }},
    {"preferencias.json", [](const fs::path& p) { return salvar_preferencias(Dados{}, p); }},
    {"configuracoes.json", [](const fs::path& p) { return gravar_configuracoes(p / "configuracoes.json", {}); }},
};

fs::path temporario_de(fs::path alvo) { return alvo.replace_extension(".json.tmp"); }

void escrever(const fs::path& caminho, const std::string& texto) { std::ofstream(caminho) << texto; }

// Files of this process cannot grow beyond `bytes` for the scope: a write past it fails (EFBIG)
// instead of ending the process.
class LimiteDeTamanho {
 public:
  explicit LimiteDeTamanho(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &antes_);
    sinal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = antes_;
    limite.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limite);
  }
  ~LimiteDeTamanho() {
    ::setrlimit(RLIMIT_FSIZE, &antes_);
    std::signal(SIGXFSZ, sinal_);
  }
  LimiteDeTamanho(const LimiteDeTamanho&) = delete;
  LimiteDeTamanho& operator=(const LimiteDeTamanho&) = delete;

 private:
  rlimit antes_{};
  void (*sinal_)(int) = nullptr;
};

TEST(FalhasDeGravacao, CadaArquivoDeRegistroNomeiaOArquivoNaFalha) {
  const Obstaculo obstaculos[] = {
      // The temporary file's name is taken by a folder.
      {"pasta no lugar do temporário",
       [](const fs::path&, const fs::path& alvo) { fs::create_directories(temporario_de(alvo) / "dentro"); }, EISDIR,
       true},
      // The folder of the file is a file.
      {"arquivo no lugar da pasta", [](const fs::path& pasta, const fs::path&) { escrever(pasta, "x"); }, ENOTDIR,
       false},
      // The move over the target fails: the target is a folder that is not empty.
      {"pasta no lugar do arquivo",
       [](const fs::path&, const fs::path& alvo) { fs::create_directories(alvo / "dentro"); }, EISDIR, false},
  };
  for (const auto& g : gravadores) {
    for (const auto& o : obstaculos) {
      SCOPED_TRACE(std::string(g.arquivo) + ": " + o.nome);
      teste::PastaTemporaria tmp;
      const fs::path pasta = tmp.caminho() / "dados";
      if (o.erro != ENOTDIR) fs::create_directories(pasta);
      const fs::path alvo = pasta / g.arquivo;
      o.preparar(pasta, alvo);
      auto r = g.gravar(pasta);
      ASSERT_FALSE(r);
      const fs::path nomeado = o.no_temporario ? temporario_de(alvo) : alvo;
      EXPECT_EQ(r.error().mensagem(),
                "Não foi possível gravar o arquivo " + nomeado.string() + ": " + arquivo::texto_do_sistema(o.erro));
      // The temporary file this save made is gone; the folder someone else put at its name stays.
      EXPECT_EQ(fs::exists(temporario_de(alvo)), o.no_temporario);
      if (o.no_temporario) {
        EXPECT_TRUE(fs::is_directory(temporario_de(alvo) / "dentro"));
      }
    }
  }
}

// A write that stops halfway, as on a full disk (here the process's file size limit, which holds
// for root too), names the temporary file, removes what it wrote of it, and leaves the target as
// it was.
TEST(FalhasDeGravacao, GravacaoInterrompidaNaoDeixaOTemporario) {
  for (const auto& g : gravadores) {
    SCOPED_TRACE(g.arquivo);
    teste::PastaTemporaria tmp;
    const fs::path alvo = tmp.caminho() / g.arquivo;
    escrever(alvo, "antigo");
    Resultado<void> r;
    {
      LimiteDeTamanho limite(1);
      r = g.gravar(tmp.caminho());
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), "Não foi possível gravar o arquivo " + temporario_de(alvo).string() + ": " +
                                        arquivo::texto_do_sistema(EFBIG));
    EXPECT_FALSE(fs::exists(temporario_de(alvo)));
    EXPECT_EQ(teste::ler(alvo), "antigo");
  }
}

TEST(FalhasDeGravacao, AcrescentarNomeiaOArquivo) {
  teste::PastaTemporaria tmp;
  const fs::path registro = tmp.caminho() / "missoes.log";
  fs::create_directories(registro);
  auto r = arquivo::acrescentar(registro, "linha\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(),
            "Não foi possível gravar o arquivo " + registro.string() + ": " + arquivo::texto_do_sistema(EISDIR));
  // The folder that cannot be made is named too.
  const fs::path bloqueio = tmp.caminho() / "bloqueio";
  escrever(bloqueio, "x");
  auto p = arquivo::criar_pastas_nomeando(bloqueio / "perfil");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().mensagem(), "Não foi possível criar a pasta " + (bloqueio / "perfil").string() + ": " +
                                      arquivo::texto_do_sistema(ENOTDIR));
}

}  // namespace
}  // namespace velk
