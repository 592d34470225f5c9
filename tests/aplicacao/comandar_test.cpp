#include "aplicacao/comandar.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "aplicacao/abas.hpp"
#include "aplicacao/estado_app.hpp"
#include "apoio/espera.hpp"
#include "apoio_estado.hpp"
#include "comum/arquivos.hpp"

namespace velk {
namespace {

using teste::Ambiente;
using teste::registro_com;
using Json = nlohmann::json;

const Chamador PAINEL{"painel", "velk://app/index.html", true};
const Chamador MINI{"mini", "velk://app/mini.html", true};

std::string resposta(const Resultado<Json>& r) { return r ? r->dump() : r.error().mensagem(); }

TEST(Comandar, PortaoERotaDaAba) {
  Ambiente amb;
  auto chamar = [&](const Chamador& c, std::string_view texto) { return resposta(comandar(*amb.app, c, texto)); };
  EXPECT_EQ(chamar({"jogo-a-x", "velk://app/index.html", true}, R"({"nome":"listar-abas"})"), "Origem inválida.");
  EXPECT_EQ(chamar({"painel", "https://corvane.game/game", true}, R"({"nome":"listar-abas"})"), "Origem inválida.");
  // A frame inside the panel page: the view's address is the page's own, the token is missing.
  // Its request is not even read.
  for (const char* texto : {R"({"nome":"listar-abas"})", "[]"})
    EXPECT_EQ(chamar({"painel", "velk://app/index.html", false}, texto), "Origem inválida.") << texto;
  EXPECT_EQ(chamar(MINI, R"({"nome":"idioma","dados":{"idioma":"pt"}})"), "Comando não disponível no mini painel.");
  EXPECT_EQ(chamar(PAINEL, R"({"nome":"estado","dados":null,"abaId":null})"), "Selecione uma conta.");
  EXPECT_EQ(chamar(PAINEL, "[]"), "Pedido inválido.");
  // Half an emoji, as WebKit writes a lone surrogate of a page's text: taken, it would reach the
  // files as bytes that no reader takes.
  EXPECT_EQ(chamar(PAINEL, R"({"nome":"renomear-aba","dados":{"nome":"Conta \ude00"},"abaId":"a"})"),
            "Pedido inválido.");
  EXPECT_EQ(chamar(PAINEL, R"({"nome":"fechar-aba","dados":{"id":3}})"), "Aba inválida");
  EXPECT_EQ(chamar(PAINEL, R"({"nome":"selecionar-aba","dados":null})"), "Aba inválida");
  EXPECT_EQ(chamar(PAINEL, R"({"nome":"desvincular-aba","dados":{}})"), "Conta inválida");
  EXPECT_EQ(chamar(PAINEL, R"({"nome":"zoom-jogo","dados":{"zoom":"1"}})"), "Zoom inválido.");
  EXPECT_EQ(chamar(PAINEL, R"({"nome":"zoom-jogo","dados":null})"), "Zoom inválido.");
  EXPECT_EQ(chamar(PAINEL, R"({"nome":"largura-painel","dados":{"largura":true}})"), "Largura inválida.");
  // Listings are numbered in the order they are taken, so a page can drop one that arrives late.
  auto lista = nlohmann::json::parse(chamar(PAINEL, R"({"nome":"listar-abas"})"));
  auto depois = listar_abas(*amb.app);
  EXPECT_LT(lista.at("versao"), depois.at("versao"));
  lista.erase("versao");
  depois.erase("versao");
  EXPECT_EQ(lista, depois);
}

// The request with its data nested `niveis` deep in arrays (or objects), the request itself counted.
std::string pedido_fundo(int niveis, bool objetos) {
  std::string abre = objetos ? R"({"a":)" : "[", fecha = objetos ? "}" : "]";
  std::string texto = R"({"nome":"layout","dados":)";
  for (int i = 1; i < niveis; ++i) texto += abre;
  texto += "0";
  for (int i = 1; i < niveis; ++i) texto += fecha;
  return texto + "}";
}

// A page can send data nested far deeper than any request needs; read as it comes, it would run
// the stack out.
TEST(Comandar, PedidoFundoDemaisRecusadoAntesDeSerCopiado) {
  Ambiente amb;
  auto chamar = [&](const std::string& texto) { return resposta(comandar(*amb.app, PAINEL, texto)); };
  for (bool objetos : {false, true}) {
    SCOPED_TRACE(objetos ? "objects" : "arrays");
    EXPECT_NE(chamar(pedido_fundo(127, objetos)), "Pedido inválido.");
    EXPECT_EQ(chamar(pedido_fundo(128, objetos)), "Pedido inválido.");
    EXPECT_EQ(chamar(pedido_fundo(100000, objetos)), "Pedido inválido.");
  }
}

TEST(Comandar, SubcomandosDaAbaVaoALinhaDaAba) {
  Ambiente sem_linha;
  ASSERT_TRUE(preparar_aba(*sem_linha.app, "a"));
  EXPECT_EQ(resposta(executar_comando(*sem_linha.app, PAINEL, "iniciar", nullptr, "a")), "Comando inválido.");

  std::string vistos;
  Ganchos ganchos;
  ganchos.comandos = TabelaComandos({{.nome = "iniciar", .alcance = Alcance::aba, .executar = [&](PedidoComando& p) {
                                        vistos += p.aba->id + " iniciar " + p.dados.dump();
                                        return Resultado<Json>(Json{{"ok", true}});
                                      }}});
  Ambiente com_linha(registro_com({"a", "b", "c"}, {"a", "b"}, "a"), teste::INSTANTE_PADRAO, false, std::move(ganchos));
  ASSERT_TRUE(preparar_aba(*com_linha.app, "a"));
  EXPECT_EQ(resposta(executar_comando(*com_linha.app, PAINEL, "iniciar", {{"x", 1}}, "a")), R"({"ok":true})");
  EXPECT_EQ(resposta(executar_comando(*com_linha.app, PAINEL, "iniciar", nullptr, "b")), "Selecione uma conta.");
  EXPECT_EQ(vistos, R"(a iniciar {"x":1})");
}

// A row added to the table is all a sub-command needs: the gate refuses it to a caller that is
// not the program's own page, the mini window may call it or not as the row says, and it is
// routed to its handler, global or of the open tab it names.
TEST(Comandar, UmaLinhaAcrescentadaValeNoPortaoNaRotaENoMini) {
  std::vector<std::string> vistos;
  auto anotar = [&vistos](PedidoComando& p) -> Resultado<Json> {
    vistos.push_back(std::string(p.janela) + "|" + (p.aba ? p.aba->id : "-") + "|" + p.dados.dump());
    return Json{{"ok", true}};
  };
  Ganchos ganchos;
  ganchos.comandos = TabelaComandos({
      {.nome = "eco", .do_mini = true, .executar = anotar},
      {.nome = "eco-painel", .executar = anotar},
      {.nome = "eco-aba", .do_mini = true, .alcance = Alcance::aba_exclusiva, .executar = anotar},
      {.nome = "eco-vista", .usa_vista = true, .alcance = Alcance::aba_exclusiva, .executar = anotar},
  });
  Ambiente amb(registro_com({"a", "b", "c"}, {"a", "b"}, "a"), teste::INSTANTE_PADRAO, false, std::move(ganchos));
  auto aba = preparar_aba(*amb.app, "a");
  ASSERT_TRUE(aba);
  const Chamador QUADRO{"painel", "velk://app/index.html", false};
  const Chamador JOGO{"jogo-a", "https://corvane.game/game", true};
  struct Caso {
    const Chamador& chamador;
    const char* pedido;
    const char* resposta;
    const char* visto;  // what the handler saw, or nullptr when it did not run
  } casos[] = {
      {MINI, R"({"nome":"eco","dados":1})", R"({"ok":true})", "mini|-|1"},
      {PAINEL, R"({"nome":"eco"})", R"({"ok":true})", "painel|-|null"},
      {QUADRO, R"({"nome":"eco"})", "Origem inválida.", nullptr},
      {JOGO, R"({"nome":"eco"})", "Origem inválida.", nullptr},
      {MINI, R"({"nome":"eco-painel"})", "Comando não disponível no mini painel.", nullptr},
      {PAINEL, R"({"nome":"eco-painel"})", R"({"ok":true})", "painel|-|null"},
      {MINI, R"({"nome":"eco-aba","dados":[2],"abaId":"a"})", R"({"ok":true})", "|a|[2]"},
      {MINI, R"({"nome":"eco-aba","abaId":"c"})", "Selecione uma conta.", nullptr},
      {QUADRO, R"({"nome":"eco-aba","abaId":"a"})", "Origem inválida.", nullptr},
      {PAINEL, R"({"nome":"eco-vista","abaId":"a"})", "Aguarde a preparação da página para usar esta ação.", nullptr},
      {MINI, R"({"nome":"eco-vista","abaId":"a"})", "Comando não disponível no mini painel.", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.chamador.rotulo) + " " + c.pedido);
    vistos.clear();
    EXPECT_EQ(resposta(comandar(*amb.app, c.chamador, c.pedido)), c.resposta);
    EXPECT_EQ(vistos, c.visto ? std::vector<std::string>{c.visto} : std::vector<std::string>{});
    EXPECT_FALSE((*aba)->ocupada.load());
  }
  // One name, one row.
  EXPECT_THROW(TabelaComandos({{.nome = "layout"}}), std::invalid_argument);
  EXPECT_THROW(TabelaComandos({{.nome = "eco"}, {.nome = "eco"}}), std::invalid_argument);
}

// The panel sends its width once per animation frame while its edge is dragged, saving now and
// then: whatever the threads do, the last width sent is the one kept and saved.
TEST(Comandar, LargurasDeUmaViewValemNaOrdemEmQueForamEnviadas) {
  Ambiente amb;
  constexpr int N = 300;
  int gravadas = 0;
  for (int i = 0; i < N; ++i) {
    const bool gravar = i % 10 == 9;
    gravadas += gravar;
    Json pedido = {{"nome", "largura-painel"}, {"dados", {{"largura", 320 + i}, {"gravar", gravar}}}};
    encaminhar_chamada(*amb.app, {PAINEL.rotulo, PAINEL.uri, pedido.dump(), true}, janelas::RespostaComando());
  }
  // Each saving call pushes "layout" when it is done.
  auto layouts = [&] {
    auto nomes = amb.eventos->nomes();
    return std::ranges::count(nomes, std::string("layout"));
  };
  ASSERT_TRUE(teste::esperar_que([&] { return layouts() == gravadas; })) << layouts();
  EXPECT_EQ(amb.app->registroAbas.travar()->largura_painel, 320 + N - 1);
  EXPECT_EQ(carregar_registro(amb.app->pastaDados).value().largura_painel, 320 + N - 1);
}

TEST(Comandar, RenomearENovaAba) {
  Ambiente amb(registro_com({"a", "b", "c"}, {"a", "b"}, "a"));
  auto renomear = [&](Json nome, std::optional<std::string> aba) {
    return resposta(executar_comando(*amb.app, PAINEL, "renomear-aba", {{"nome", nome}}, aba));
  };
  std::string oitenta;
  for (int i = 0; i < 80; ++i) oitenta += "é";
  EXPECT_EQ(renomear("   ", "a"), "Nome inválido.");
  EXPECT_EQ(renomear(oitenta + "x", "a"), "Nome inválido.");
  EXPECT_EQ(renomear(5, "a"), "Nome inválido.");
  EXPECT_EQ(renomear("x", std::nullopt), "Aba não encontrada");
  amb.eventos->limpar();
  EXPECT_EQ(renomear("  " + oitenta + " ", "a"), "null");
  EXPECT_EQ(amb.app->registroAbas.travar()->abas[0].nome, oitenta);
  EXPECT_EQ(carregar_registro(amb.app->pastaDados).value().abas[0].nome, oitenta);
  EXPECT_EQ(amb.eventos->nomes(), (std::vector<std::string>{"abas"}));

  auto nova = executar_comando(*amb.app, PAINEL, "nova-aba", nullptr, std::nullopt);
  ASSERT_TRUE(nova) << nova.error().mensagem();
  auto registro = amb.app->registroAbas.travar();
  ASSERT_EQ(registro->abas.size(), 4u);
  const Aba& aba = registro->abas.back();
  EXPECT_EQ(aba.nome, "Conta 4");
  EXPECT_TRUE(aba.aberta);
  EXPECT_FALSE(aba.legada);
  EXPECT_EQ(aba.id.size(), 36u);
  EXPECT_EQ(aba.id[14], '4');
  EXPECT_EQ(registro->ativa, aba.id);
  EXPECT_EQ((*nova)["ativa"], aba.id);
}

// A save of "abas.json" that fails changes nothing in memory: after the disk has room again, one
// click on "New account" makes one tab, not two, and a failed rename or selection shows nowhere.
TEST(Comandar, GravacaoQueFalhaNaoMudaORegistro) {
  Ambiente amb(registro_com({"a", "b"}, {"a", "b"}, "a"));
  const std::filesystem::path temporario = amb.app->pastaDados / "abas.json.tmp";
  std::filesystem::create_directories(temporario / "dentro");
  const Registro antes = *amb.app->registroAbas.travar();
  auto chamar = [&](std::string_view nome, Json dados, std::optional<std::string> aba = std::nullopt) {
    return resposta(executar_comando(*amb.app, PAINEL, nome, dados, aba));
  };
  const std::string falha =
      "Não foi possível gravar o arquivo " + temporario.string() + ": " + arquivo::texto_do_sistema(EISDIR);
  EXPECT_EQ(chamar("nova-aba", nullptr), falha);
  EXPECT_EQ(chamar("renomear-aba", {{"nome", "Outra"}}, "a"), falha);
  EXPECT_EQ(chamar("selecionar-aba", {{"id", "b"}}), falha);
  EXPECT_EQ(*amb.app->registroAbas.travar(), antes);

  std::filesystem::remove_all(temporario);
  auto nova = executar_comando(*amb.app, PAINEL, "nova-aba", nullptr, std::nullopt);
  ASSERT_TRUE(nova) << nova.error().mensagem();
  auto registro = amb.app->registroAbas.travar();
  ASSERT_EQ(registro->abas.size(), 3u);
  EXPECT_EQ(registro->abas.back().nome, "Conta 3");
}

TEST(Comandar, Configuracoes) {
  Ambiente amb;
  auto chamar = [&](std::string_view nome, Json dados) {
    return executar_comando(*amb.app, PAINEL, nome, dados, std::nullopt);
  };
  EXPECT_EQ(resposta(chamar("salvar-configuracao", {{"nome", "x"}})), "Configuração inválida.");
  EXPECT_EQ(resposta(chamar("salvar-configuracao", {{"nome", "x"}, {"opcoes", {{"maxRecompras", 1.5}}}})),
            "Configuração inválida.");
  EXPECT_EQ(resposta(chamar("salvar-configuracao", {{"opcoes", Json::object()}})),
            "Dê um nome de 1 a 40 letras para a configuração.");
  amb.eventos->limpar();
  auto lista = chamar("salvar-configuracao", {{"nome", "Rápida"}, {"opcoes", {{"cidade", "miami"}}}});
  ASSERT_TRUE(lista) << lista.error().mensagem();
  EXPECT_EQ((*lista)[0]["opcoes"]["cidade"], "miami");
  EXPECT_EQ(amb.eventos->nomes(), (std::vector<std::string>{"configuracoes"}));
  EXPECT_EQ(resposta(chamar("listar-configuracoes", nullptr)), lista->dump());
  EXPECT_EQ(resposta(chamar("excluir-configuracao", {{"nome", "rápida"}})), "Configuração não encontrada.");
  EXPECT_EQ(resposta(chamar("excluir-configuracao", {{"nome", "Rápida"}})), "[]");
}

}  // namespace
}  // namespace velk
