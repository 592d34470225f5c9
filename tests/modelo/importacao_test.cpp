#include "modelo/importacao.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/legado.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "modelo/registro.hpp"

namespace velk {
namespace {

using teste::escrever;
using teste::selar_senha_antiga;
using teste::ler;
using teste::PastaTemporaria;
namespace fs = std::filesystem;

struct Cenario {
  PastaTemporaria tmp;
  fs::path dados = tmp.caminho() / "Pellucar Velk";
  fs::path legada = tmp.caminho() / "Pellucar";
  std::ostringstream erros;
  void importar() { importar_dados_antigos(dados, legada, erros); }
};

TEST(Importacao, RegistroComTresAbas) {
  Cenario c;
  escrever(c.legada / "abas.json",
           R"({"ativa":"zz","abas":[{"id":"principal","nome":"P","aberta":true,"legada":true},)"
           R"({"id":"a","nome":"A","aberta":true},{"id":"b","nome":"B","aberta":false}]})");
  escrever(c.legada / "preferencias.json", "{\"p\": 1}");
  escrever(c.legada / "perfis/a/preferencias.json", "{\"a\": 1}");
  escrever(c.legada / "perfis/a/missoes.log", "x");
  escrever(c.legada / "configuracoes.json", "[]");
  c.importar();
  EXPECT_EQ(c.erros.str(), "");
  auto r = carregar_registro(c.dados);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->abas.size(), 3u);
  EXPECT_EQ(ler(c.dados / "abas.json").find("\"ativa\": \"principal\""), 4u);  // repaired
  EXPECT_EQ(ler(c.dados / "preferencias.json"), "{\"p\": 1}");
  EXPECT_EQ(ler(c.dados / "perfis/a/preferencias.json"), "{\"a\": 1}");
  EXPECT_TRUE(fs::is_directory(c.dados / "perfis/b"));
  EXPECT_TRUE(fs::is_empty(c.dados / "perfis/b"));
  EXPECT_FALSE(fs::exists(c.dados / "perfis/a/missoes.log"));
  EXPECT_FALSE(fs::exists(c.dados / "configuracoes.json"));

  // Once "abas.json" is there, the older folder is not looked at again.
  escrever(c.legada / "perfis/a/preferencias.json", "{\"a\": 2}");
  c.importar();
  EXPECT_EQ(ler(c.dados / "perfis/a/preferencias.json"), "{\"a\": 1}");
}

TEST(Importacao, CasosSemRegistro) {
  {
    Cenario c;  // no older folder: nothing created
    c.importar();
    EXPECT_FALSE(fs::exists(c.dados));
  }
  {
    Cenario c;  // only the single profile
    escrever(c.legada / "preferencias.json", "{\"s\": 1}");
    c.importar();
    EXPECT_EQ(ler(c.dados / "preferencias.json"), "{\"s\": 1}");
    EXPECT_EQ(carregar_registro(c.dados).value(), registro_padrao());
    EXPECT_TRUE(fs::exists(c.dados / "abas.json"));
  }
  {
    Cenario c;  // neither file: the data folder is created and stays empty
    fs::create_directories(c.legada);
    c.importar();
    EXPECT_TRUE(fs::is_directory(c.dados));
    EXPECT_TRUE(fs::is_empty(c.dados));
  }
  {
    Cenario c;  // a bad id: the line on standard error, no file copied
    escrever(c.legada / "abas.json", R"({"abas":[{"id":"a_b","nome":"A","aberta":true}]})");
    c.importar();
    EXPECT_EQ(c.erros.str(), "Não foi possível importar configurações: Registro de abas inválido.\n");
    EXPECT_TRUE(fs::is_directory(c.dados));
    EXPECT_TRUE(fs::is_empty(c.dados));
  }
  {
    Cenario c;  // "abas.json" is a link that leads nowhere: it is there, so nothing is imported
    escrever(c.legada / "abas.json", R"({"abas":[]})");
    fs::create_directories(c.dados);
    fs::create_symlink("outro.json", c.dados / "abas.json");
    c.importar();
    EXPECT_EQ(c.erros.str(), "");
    EXPECT_TRUE(fs::is_symlink(c.dados / "abas.json"));
    EXPECT_FALSE(carregar_registro(c.dados));
  }
  {
    Cenario c;  // the older register is a link that leads nowhere: an error, not "no register"
    escrever(c.legada / "preferencias.json", "{}");
    fs::create_symlink("outro.json", c.legada / "abas.json");
    c.importar();
    EXPECT_TRUE(c.erros.str().starts_with("Não foi possível importar configurações: O link simbólico")) << c.erros.str();
    EXPECT_FALSE(fs::exists(c.dados / "abas.json"));
  }
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// Lays out the older edition's folder with one tab whose saved login was sealed the old way.
void preparar_pasta_antiga(const ChaveUsuario& chave, const fs::path& legada, std::string_view usuario,
                           std::string_view senha) {
  auto cifrada = selar_senha_antiga(chave, legada, senha);
  ASSERT_TRUE(cifrada) << cifrada.error().mensagem();
  Dados dados;
  dados.conta = Conta{std::string(usuario), *cifrada, true, ""};
  ASSERT_TRUE(salvar_preferencias(dados, legada));
  ASSERT_TRUE(salvar_registro(registro_padrao(), legada));
}

TEST(Importacao, SenhaAntigaAbreDepoisDaImportacao) {
  Cenario c;
  ChaveUsuario chave(c.tmp.caminho() / "chave");
  preparar_pasta_antiga(chave, c.legada, "jogador", "sëgredo");
  c.importar();
  ASSERT_EQ(c.erros.str(), "");
  auto dados = carregar_preferencias(c.dados);
  ASSERT_TRUE(dados);
  ASSERT_TRUE(dados->conta);
  EXPECT_EQ(dados->conta->formato, "");
  auto senha = abrir_senha(chave, dados->conta->cifrada, dados->conta->formato, c.legada);
  ASSERT_TRUE(senha) << senha.error().mensagem();
  EXPECT_EQ(senha->texto(), "sëgredo");
}

}  // namespace
}  // namespace velk
