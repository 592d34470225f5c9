// A save that fails names its file: with ten accounts the system's text alone ("Permission denied
// (os error 13)") does not say which file could not be written. The obstacles below stop root
// too, where permission bits would not.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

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
};

void escrever(const fs::path& caminho, const std::string& texto) { std::ofstream(caminho) << texto; }

TEST(FalhasDeGravacao, CadaArquivoDeRegistroNomeiaOArquivoNaFalha) {
  const Gravador gravadores[] = {
      {"abas.json", [](const fs::path& p) { return salvar_registro(Registro{}, p); }},
      {"preferencias.json", [](const fs::path& p) { return salvar_preferencias(Dados{}, p); }},
      {"configuracoes.json", [](const fs::path& p) { return gravar_configuracoes(p / "configuracoes.json", {}); }},
  };
  const Obstaculo obstaculos[] = {
      // The temporary file's name is taken by a folder.
      {"pasta no lugar do temporário",
       [](const fs::path&, const fs::path& alvo) {
         fs::path tmp = alvo;
         fs::create_directories(tmp.replace_extension(".json.tmp") / "dentro");
       },
       EISDIR},
      // The folder of the file is a file.
      {"arquivo no lugar da pasta", [](const fs::path& pasta, const fs::path&) { escrever(pasta, "x"); }, ENOTDIR},
      // The move over the target fails: the target is a folder that is not empty.
      {"pasta no lugar do arquivo",
       [](const fs::path&, const fs::path& alvo) { fs::create_directories(alvo / "dentro"); }, EISDIR},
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
      EXPECT_EQ(r.error().mensagem(),
                "Não foi possível gravar o arquivo " + alvo.string() + ": " + arquivo::texto_do_sistema(o.erro));
    }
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
