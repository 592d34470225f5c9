#include "aplicacao/abas.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/comandar.hpp"
#include "aplicacao/mensagens.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/espera.hpp"
#include "modelo/registro.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using teste::Ambiente;
using teste::registro_com;
using Nomes = std::vector<std::string>;

Registro registro_salvo(Ambiente& amb) {
  auto r = carregar_registro(amb.app->pastaDados);
  EXPECT_TRUE(r) << r.error().mensagem();
  return r ? *r : Registro{};
}

bool no_mapa(Ambiente& amb, const std::string& id) { return amb.app->abasAbertas.travar()->contains(id); }

void escrever(const fs::path& arquivo, const std::string& texto) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream(arquivo) << texto;
}

TEST(Abas, PrepararCriaOContextoUmaVezSo) {
  Ambiente amb;  // a and b open, a active
  auto primeiro = preparar_aba(*amb.app, "a");
  ASSERT_TRUE(primeiro) << primeiro.error().mensagem();
  auto& aba = **primeiro;
  EXPECT_EQ(aba.pasta, amb.perfil("a"));
  struct stat st {};
  ASSERT_EQ(::stat(aba.pasta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(aba.situacao.travar()->mensagem, "Pronto. Configure a conta e clique em Iniciar.");
  EXPECT_TRUE(aba.situacao.travar()->carregando);
  EXPECT_EQ(amb.eventos->nomes(), (Nomes{"preferencias", "estado", "abas"}));
  EXPECT_EQ(amb.janelas->abertas(), Nomes{"a"});

  // The second call neither reads the file again nor pushes nor opens a second view.
  escrever(aba.pasta / "preferencias.json", "{");
  amb.eventos->limpar();
  auto segundo = preparar_aba(*amb.app, "a");
  ASSERT_TRUE(segundo);
  EXPECT_EQ(segundo->get(), primeiro->get());
  EXPECT_TRUE(amb.eventos->scripts().empty());
  EXPECT_EQ(amb.janelas->abertas(), Nomes{"a"});

  // A tab that is not the active one pushes only "abas".
  amb.eventos->limpar();
  ASSERT_TRUE(preparar_aba(*amb.app, "b"));
  EXPECT_EQ(amb.eventos->nomes(), Nomes{"abas"});

  auto ausente = preparar_aba(*amb.app, "z");
  ASSERT_FALSE(ausente);
  EXPECT_EQ(ausente.error().mensagem(), "Aba não encontrada");
}

TEST(Abas, SelecionarAbreSalvaDispoeEEmpurra) {
  Ambiente amb;
  ASSERT_TRUE(selecionar_aba(*amb.app, "c"));
  Registro salvo = registro_salvo(amb);
  EXPECT_EQ(salvo.ativa, "c");
  EXPECT_TRUE(salvo.abas[2].aberta);
  EXPECT_TRUE(no_mapa(amb, "c"));
  EXPECT_EQ(amb.janelas->disposicoes, 1);
  EXPECT_EQ(amb.eventos->nomes(), (Nomes{"preferencias", "estado", "abas", "preferencias", "estado", "abas"}));

  // Selecting the active tab again saves, lays out and pushes its state again.
  fs::remove(amb.app->pastaDados / "abas.json");
  amb.eventos->limpar();
  ASSERT_TRUE(selecionar_aba(*amb.app, "c"));
  EXPECT_TRUE(fs::exists(amb.app->pastaDados / "abas.json"));
  EXPECT_EQ(amb.janelas->disposicoes, 2);
  EXPECT_EQ(amb.eventos->nomes(), (Nomes{"preferencias", "estado", "abas"}));

  auto ausente = selecionar_aba(*amb.app, "z");
  ASSERT_FALSE(ausente);
  EXPECT_EQ(ausente.error().mensagem(), "Aba não encontrada");
}

// The failure names the account and the file, with the reader's own text last; every command of
// the tab and its summary say the same while the register keeps it open; the file is never
// written over.
TEST(Abas, PreferenciasDanificadasDeixamAAbaAbertaSemContexto) {
  Ambiente amb;
  const fs::path arquivo = amb.perfil("c") / "preferencias.json";
  const std::string danificado = "{\"opcoes\": [}";
  escrever(arquivo, danificado);
  auto r = selecionar_aba(*amb.app, "c");
  ASSERT_FALSE(r);
  const std::string mensagem = r.error().mensagem();
  const std::string inicio = "Não foi possível abrir a conta Conta c: o arquivo \"" + arquivo.string() +
                             "\" está danificado ou ilegível e não foi alterado. Motivo: ";
  EXPECT_TRUE(mensagem.starts_with(inicio)) << mensagem;
  EXPECT_NE(mensagem.find("line 1 column"), std::string::npos) << mensagem;
  Registro salvo = registro_salvo(amb);
  EXPECT_EQ(salvo.ativa, "c");
  EXPECT_TRUE(salvo.abas[2].aberta);
  EXPECT_FALSE(no_mapa(amb, "c"));
  // It is the active tab all the same: the views are laid out for it (no game shows) and every
  // window learns it.
  EXPECT_EQ(amb.janelas->disposicoes, 1);
  EXPECT_EQ(amb.eventos->nomes(), Nomes{"abas"});
  EXPECT_EQ(amb.eventos->eventos().back().dados["ativa"], "c");
  EXPECT_TRUE(amb.janelas->abertas().empty());
  // The mini window's card says why too; a tab merely not prepared yet has no such word.
  const json resumo = resumir_abas(*amb.app);
  EXPECT_EQ(resumo.back(), (json{{"id", "c"}, {"nome", "Conta c"}, {"estado", nullptr}, {"erro", mensagem}}));
  EXPECT_EQ(resumo.front(), (json{{"id", "a"}, {"nome", "Conta a"}, {"estado", nullptr}}));

  const Chamador painel{"painel", "velk://app/index.html", true};
  for (const char* nome : {"preferencias", "estado", "iniciar"}) {
    auto c = executar_comando(*amb.app, painel, nome, nullptr, std::string("c"));
    ASSERT_FALSE(c) << nome;
    EXPECT_EQ(c.error().mensagem(), mensagem) << nome;
  }
  // A tab that is not open, or has no such trouble, keeps the usual answer.
  for (const char* id : {"b", "nenhuma"}) {
    auto c = executar_comando(*amb.app, painel, "estado", nullptr, std::string(id));
    ASSERT_FALSE(c) << id;
    EXPECT_EQ(c.error().mensagem(), "Selecione uma conta.") << id;
  }
  EXPECT_EQ(teste::ler(arquivo), danificado);
}

// A selection whose save fails changes nothing in memory either: the register keeps what its file
// holds, and no context is made for the tab.
TEST(Abas, RegistroQueNaoPodeSerSalvoNaoMudaNaMemoria) {
  Ambiente amb;
  escrever(amb.app->pastaDados, "um arquivo no lugar da pasta");
  const Registro antes = *amb.app->registroAbas.travar();
  auto r = selecionar_aba(*amb.app, "c");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Não foi possível gravar o arquivo " + (amb.app->pastaDados / "abas.json").string() +
                                      ": Not a directory (os error 20)");
  EXPECT_EQ(*amb.app->registroAbas.travar(), antes);
  EXPECT_FALSE(no_mapa(amb, "c"));
}

TEST(Abas, FecharAAbaAtivaPassaParaAPrimeiraAberta) {
  Ambiente amb(registro_com({"a", "b", "c"}, {"a", "b", "c"}, "b"));
  auto b = *preparar_aba(*amb.app, "b");
  ASSERT_TRUE(preparar_aba(*amb.app, "c"));
  b->jogo.definir("jogo-b-1");
  b->ativo = true;
  amb.eventos->limpar();

  ASSERT_TRUE(fechar_aba(*amb.app, "b"));
  EXPECT_FALSE(b->ativo);
  EXPECT_TRUE(b->fechada);
  EXPECT_FALSE(no_mapa(amb, "b"));
  EXPECT_EQ(amb.janelas->fechadas(), Nomes{"jogo-b-1"});
  EXPECT_EQ(amb.janelas->disposicoes, 1);
  Registro salvo = registro_salvo(amb);
  EXPECT_EQ(salvo.ativa, "a");  // a has no context yet, but it is open in the register
  EXPECT_FALSE(salvo.abas[1].aberta);
  EXPECT_EQ(amb.eventos->nomes(), (Nomes{"abas", "abas"}));

  // Closing the active tab with a context next in line pushes its state.
  ASSERT_TRUE(preparar_aba(*amb.app, "a"));
  amb.eventos->limpar();
  ASSERT_TRUE(fechar_aba(*amb.app, "a"));
  EXPECT_EQ(registro_salvo(amb).ativa, "c");
  auto eventos = amb.eventos->eventos();
  ASSERT_EQ(amb.eventos->nomes(), (Nomes{"abas", "preferencias", "estado", "abas"}));
  EXPECT_EQ(eventos[2].dados["abaId"], "c");
}

TEST(Abas, FecharAUltimaAbaDeixaNenhumaAtiva) {
  Ambiente amb(registro_com({"a", "b"}, {"a"}, "a"));
  ASSERT_TRUE(preparar_aba(*amb.app, "a"));
  amb.eventos->limpar();
  ASSERT_TRUE(fechar_aba(*amb.app, "a"));
  EXPECT_EQ(registro_salvo(amb).ativa, std::nullopt);
  EXPECT_EQ(amb.eventos->nomes(), Nomes{"abas"});
  EXPECT_TRUE(amb.janelas->fechadas().empty());  // its game view never existed
}

TEST(Abas, FecharAbaSemContextoSoMudaORegistro) {
  Ambiente amb;  // b open in the register, never prepared
  ASSERT_TRUE(fechar_aba(*amb.app, "b"));
  Registro salvo = registro_salvo(amb);
  EXPECT_FALSE(salvo.abas[1].aberta);
  EXPECT_EQ(salvo.ativa, "a");
  EXPECT_EQ(amb.janelas->disposicoes, 1);

  auto ausente = fechar_aba(*amb.app, "z");
  ASSERT_FALSE(ausente);
  EXPECT_EQ(ausente.error().mensagem(), "Aba não encontrada");
}

TEST(Abas, ListarSegueAOrdemDoRegistro) {
  Ambiente amb(registro_com({"a", "b", "c"}, {"a", "b", "c"}, "a"));
  for (const char* id : {"c", "a"}) ASSERT_TRUE(preparar_aba(*amb.app, id));
  amb.app->abasAbertas.travar()->at("c")->situacao.travar()->executando = true;
  auto lista = listar_abas(*amb.app);
  EXPECT_EQ(lista.value("versao", 0), listar_abas(*amb.app).value("versao", 0) - 1);
  lista.erase("versao");
  EXPECT_EQ(lista,
            json::parse(R"({"ativa":"a","abas":[
              {"id":"a","nome":"Conta a","aberta":true,"legada":false,"executando":false},
              {"id":"b","nome":"Conta b","aberta":true,"legada":false,"executando":false},
              {"id":"c","nome":"Conta c","aberta":true,"legada":false,"executando":true}]})"));
}

TEST(Abas, VagaDoJogoSeEncheUmaVezEPodeSerEsperada) {
  using namespace std::chrono_literals;
  VagaUnica<std::string> jogo;
  EXPECT_EQ(jogo.esperar(1ms), std::nullopt);
  std::jthread criador([&] {
    std::this_thread::sleep_for(20ms);
    jogo.definir("jogo-a-1");
  });
  EXPECT_EQ(jogo.esperar(10s), "jogo-a-1");
  EXPECT_FALSE(jogo.definir("jogo-a-2"));
  EXPECT_EQ(jogo.obter(), "jogo-a-1");
}

// The tab map is the one owner of a tab, and a tab's tasks hold it by reference: when the state
// ends, it closes each open tab and joins its tasks before anything of theirs goes.
TEST(Abas, OFimDoEstadoFechaAsAbasEJuntaSuasTarefas) {
  Ambiente amb;
  auto aba = preparar_aba(*amb.app, "a").value();
  std::atomic<bool> comecou{false};
  std::atomic<bool> terminou{false};
  ASSERT_TRUE(aba->tarefas.iniciar([&dona = *aba, &comecou, &terminou](std::stop_token) {
    std::unique_lock trava(dona.trava_despertador);
    comecou = true;
    dona.despertador.wait(trava, [&] { return dona.fechada.load(); });
    terminou = true;
  }));
  ASSERT_TRUE(teste::esperar_que([&] { return comecou.load(); }));
  std::weak_ptr<ContextoAba> fraca = aba;
  aba.reset();
  EXPECT_FALSE(fraca.expired());  // the map still holds it
  amb.app.reset();
  EXPECT_TRUE(terminou.load());
  EXPECT_TRUE(fraca.expired());
}

}  // namespace
}  // namespace velk
