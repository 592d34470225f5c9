// Profile adoption at login: which closed tab of the register hands its profile over, and what
// moves with it.
#include "motor/adocao.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "aplicacao/abas.hpp"
#include "aplicacao/apoio_estado.hpp"
#include "modelo/dados.hpp"
#include "modelo/registro.hpp"

namespace velk {
namespace {

using Nomes = std::vector<std::string>;
const std::string DANIFICADO = "<danificado>";

struct Caso {
  const char* nome;
  Nomes abertas;                            // of the register "a", "b", "c", "d"; "a" logs in
  std::map<std::string, std::string> contas;  // profile id -> saved user name (or DANIFICADO)
  std::string usuario;
  std::optional<std::string> adotada;       // the tab whose profile moves into "a"
};

TEST(Adocao, QualAbaFechadaEAdotada) {
  const std::vector<Caso> casos = {
      {"mesmo usuário, outra caixa", {"a"}, {{"c", "segunda-conta-ficticia"}}, "Segunda-Conta-Ficticia", "c"},
      {"aba aberta nunca", {"a", "b"}, {{"b", "conta"}}, "conta", {}},
      {"nem a própria aba", {}, {{"a", "conta"}}, "conta", {}},
      {"a primeira em ordem de registro", {"a"}, {{"c", "conta"}, {"d", "Conta"}}, "CONTA", "c"},
      {"acento em outra caixa não casa", {"a"}, {{"c", "Conta-É"}}, "Conta-é", {}},
      {"perfil danificado fica de fora", {"a"}, {{"c", DANIFICADO}, {"d", "conta"}}, "conta", "d"},
      {"sem login salvo", {"a"}, {{"c", ""}}, "conta", {}},
      {"outro tamanho", {"a"}, {{"c", "conta"}}, "conta ", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::Ambiente amb(teste::registro_com({"a", "b", "c", "d"}, {"a", "b"}, "a"));
    {
      auto registro = amb.app->registroAbas.travar();
      for (Aba& aba : registro->abas) {
        aba.aberta = std::ranges::find(c.abertas, aba.id) != c.abertas.end();
        aba.nome = "Nome " + aba.id;
      }
    }
    for (const auto& [id, usuario] : c.contas) {
      std::filesystem::create_directories(amb.perfil(id));
      if (usuario == DANIFICADO) {
        std::ofstream(amb.perfil(id) / "preferencias.json") << "{";
        continue;
      }
      Dados d;
      if (!usuario.empty()) d.conta = Conta{usuario, "selada-" + id, true, "dpapi-velk-v1"};
      d.progresso.concluidas = id[0];
      d.opcoes.duelos = true;
      d.npc_trabalho = {{"miami", "npc-" + id}};
      ASSERT_TRUE(salvar_preferencias(d, amb.perfil(id)));
    }
    std::filesystem::create_directories(amb.perfil("a"));
    auto aba = amb.contexto("a");
    const Conta propria{"propria", "s", false, "dpapi-velk-v1"};
    aba->dados.travar()->conta = propria;
    amb.eventos->limpar();
    const Registro antes = *amb.app->registroAbas.travar();

    auto r = adotar_perfil_da_conta(*aba, c.usuario);
    ASSERT_TRUE(r) << r.error().mensagem();
    if (!c.adotada) {
      EXPECT_FALSE(*r);
      EXPECT_EQ(*amb.app->registroAbas.travar(), antes);
      EXPECT_TRUE(amb.eventos->nomes().empty());
      EXPECT_EQ(aba->dados.travar()->progresso.concluidas, 0u);
      continue;
    }
    const std::string& id = *c.adotada;
    EXPECT_EQ(*r, "Nome " + id);
    {
      // Its data now live in "a", whose own login stays.
      auto d = aba->dados.travar();
      EXPECT_EQ(d->progresso.concluidas, static_cast<std::uint64_t>(id[0]));
      EXPECT_TRUE(d->opcoes.duelos);
      EXPECT_EQ(d->npc_trabalho.at("miami"), "npc-" + id);
      EXPECT_EQ(d->conta, propria);
    }
    const Dados salvos = carregar_preferencias(amb.perfil("a")).value();
    EXPECT_EQ(salvos.progresso.concluidas, static_cast<std::uint64_t>(id[0]));
    EXPECT_EQ(salvos.conta, propria);
    // The adopted tab left the register; "a" took its name; its folder stays on the disk.
    for (const Registro& registro : {*amb.app->registroAbas.travar(), carregar_registro(amb.app->pastaDados).value()}) {
      EXPECT_EQ(std::ranges::count(registro.abas, id, &Aba::id), 0);
      EXPECT_EQ(registro.abas.size(), 3u);
      EXPECT_EQ(registro.abas.front().nome, "Nome " + id);
    }
    EXPECT_TRUE(std::filesystem::exists(amb.perfil(id) / "preferencias.json"));
    EXPECT_EQ(amb.eventos->nomes(), Nomes{"abas"});
  }
}

TEST(Adocao, SalvarQueFalhaDevolveOErroEMantemORegistro) {
  teste::Ambiente amb(teste::registro_com({"a", "c"}, {"a"}, "a"));
  Dados d;
  d.conta = Conta{"conta", "x", true, "dpapi-velk-v1"};
  d.progresso.concluidas = 5;
  std::filesystem::create_directories(amb.perfil("c"));
  ASSERT_TRUE(salvar_preferencias(d, amb.perfil("c")));
  // A regular file where the profile folder of "a" should be: its save cannot happen.
  std::filesystem::create_directories(amb.perfil("a").parent_path());
  std::ofstream(amb.perfil("a")) << "x";
  auto aba = amb.contexto("a");
  const Registro antes = *amb.app->registroAbas.travar();
  EXPECT_FALSE(adotar_perfil_da_conta(*aba, "conta"));
  EXPECT_EQ(*amb.app->registroAbas.travar(), antes);
  // The data in memory keep what was adopted.
  EXPECT_EQ(aba->dados.travar()->progresso.concluidas, 5u);
}

TEST(Adocao, MesmoUsuarioSoDobraAsLetrasAscii) {
  EXPECT_TRUE(mesmo_usuario("Conta-Z_9", "conta-z_9"));
  EXPECT_FALSE(mesmo_usuario("Ção", "ção"));
  EXPECT_TRUE(mesmo_usuario("ção", "ção"));
  EXPECT_FALSE(mesmo_usuario("conta", "contas"));
  EXPECT_FALSE(mesmo_usuario("[", "{"));  // only A to Z fold
}

}  // namespace
}  // namespace velk
