/*
 * Checks that desvincular_aba refuses an unknown account, one open in the register or still in the
 * map of open contexts, and deleting the first account's data, with the register and events left
 * untouched. It then checks that unlinking removes the account from memory and from the saved
 * register, with or without deleting its profile folder, and that it reports a folder it could not
 * remove.
 */
#include "aplicacao/desvincular.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "aplicacao/abas.hpp"
#include "apoio_estado.hpp"

namespace velk {
namespace {

using teste::Ambiente;
using teste::registro_com;
namespace fs = std::filesystem;

// Folds a result into one string, either the value or the error's message, so each call is checked
// with a single comparison.
std::string texto(const Resultado<std::string>& r) { return r ? *r : r.error().mensagem(); }

TEST(Desvincular, RecusasNaoMudamNada) {
  Registro registro = registro_com({"a", "b"}, {"a"}, "a");
  // Put first in the list, so it is the first account that the last refusal protects.
  registro.abas.insert(registro.abas.begin(), Aba{"principal", "Conta 1", false, true});
  Ambiente amb(registro);
  EXPECT_EQ(texto(desvincular_aba(*amb.app, "nada", false)), "Conta não encontrada.");
  EXPECT_EQ(texto(desvincular_aba(*amb.app, "a", false)), "Feche a conta antes de desvincular.");
  // Closed in the register, but its context is still in the map.
  amb.app->abasAbertas.travar()->emplace("b", amb.contexto("b"));
  EXPECT_EQ(texto(desvincular_aba(*amb.app, "b", true)), "Feche a conta antes de desvincular.");
  amb.app->abasAbertas.travar()->erase("b");
  EXPECT_EQ(texto(desvincular_aba(*amb.app, "principal", true)),
            "Os dados da primeira conta ficam junto com os do aplicativo e não podem ser apagados por aqui. "
            "Desvincule sem apagar.");
  // a, b and principal all remain, and no event went out.
  EXPECT_EQ(amb.app->registroAbas.travar()->abas.size(), 3u);
  EXPECT_TRUE(amb.eventos->nomes().empty());

  fs::create_directories(amb.app->pastaDados);
  // A file in the application's own folder, which unlinking the first account without deleting
  // must leave in place.
  std::ofstream(amb.app->pastaDados / "preferencias.json") << "{}";
  EXPECT_EQ(texto(desvincular_aba(*amb.app, "principal", false)),
            "Conta 1 saiu das contas salvas. Os dados continuam no computador.");
  EXPECT_TRUE(fs::exists(amb.app->pastaDados / "preferencias.json"));
  EXPECT_EQ(amb.app->registroAbas.travar()->abas.size(), 2u);
  // Read back from disk: the removal is saved, not only held in memory.
  EXPECT_EQ(carregar_registro(amb.app->pastaDados).value().abas.size(), 2u);
  EXPECT_EQ(amb.eventos->nomes(), (std::vector<std::string>{"abas"}));
}

TEST(Desvincular, ApagarAPasta) {
  Ambiente amb(registro_com({"a", "b", "c"}, {}, std::nullopt));
  fs::create_directories(amb.perfil("a") / "webview2");
  std::ofstream(amb.perfil("a") / "preferencias.json") << "{}";
  EXPECT_EQ(texto(desvincular_aba(*amb.app, "a", true)),
            "Conta a saiu das contas salvas e os dados foram apagados do computador.");
  EXPECT_FALSE(fs::exists(amb.perfil("a")));
  // b has no profile folder, so its message has no deletion clause.
  EXPECT_EQ(texto(desvincular_aba(*amb.app, "b", true)), "Conta b saiu das contas salvas.");

  // A folder that cannot be deleted is tried ten times, then reported with its path.
  fs::create_directories(amb.perfil("c") / "trancada");
  std::ofstream(amb.perfil("c") / "trancada" / "x") << "x";
  ::chmod((amb.perfil("c") / "trancada").c_str(), 0500);
  bool root = ::geteuid() == 0;  // root deletes anyway
  auto r = texto(desvincular_aba(*amb.app, "c", true));
  ::chmod((amb.perfil("c") / "trancada").c_str(), 0700);
  if (!root) {
    EXPECT_NE(r.find("Conta c saiu das contas salvas, mas parte dos dados ainda está em uso ("), std::string::npos);
    EXPECT_NE(r.find(amb.perfil("c").string()), std::string::npos);
  }
  // c leaves the register even though part of its data stayed behind.
  EXPECT_TRUE(amb.app->registroAbas.travar()->abas.empty());
}

}  // namespace
}  // namespace velk
