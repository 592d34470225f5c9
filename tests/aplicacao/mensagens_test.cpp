/*
 * Tests how a tab's messages are recorded and pushed to the panel, and how open tabs are
 * summarised, against an Ambiente fixture with a settable clock and an event sink. Each test gets
 * its tab context through preparar, which empties the sink so that only the calls under test are
 * counted. registrar_mensagem sets the status text and, when its flag is true, also adds the line
 * to the tab's in-memory register and to missoes.log. Events are pushed only for tabs still open,
 * and "estado" only for the active tab.
 */
#include "aplicacao/mensagens.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aplicacao/abas.hpp"
#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/registros_aba.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using teste::Ambiente;
using teste::INSTANTE_PADRAO;
using Nomes = std::vector<std::string>;

// A missing file gives an empty vector, since the first getline already fails.
std::vector<std::string> linhas_do_arquivo(const fs::path& arquivo) {
  std::ifstream f(arquivo);
  std::vector<std::string> linhas;
  for (std::string l; std::getline(f, l);) linhas.push_back(l);
  return linhas;
}

class Mensagens : public ::testing::Test {
 protected:
  // The sink is cleared after preparing, so events raised while the tab was set up never show up
  // in a test's checks.
  std::shared_ptr<ContextoAba> preparar(const std::string& id) {
    auto aba = preparar_aba(*amb.app, id);
    EXPECT_TRUE(aba) << aba.error().mensagem();
    amb.eventos->limpar();
    return *aba;
  }
  Ambiente amb;  // tabs a, b (open) and c; a active; local time 11:00:00
};

// 81 messages one second apart from 11:00:00 put the last one at 11:01:20. The register holds the
// newest first and drops Mensagem 1, while the file keeps all 81 in the order they were written.
TEST_F(Mensagens, RegistroGuardaAsOitentaMaisNovasEOArquivoTodas) {
  auto aba = preparar("a");
  for (int i = 1; i <= 81; ++i) {
    ASSERT_TRUE(registrar_mensagem(*aba, "Mensagem " + std::to_string(i), true));
    amb.relogio.avancar_ms(1000);
  }
  auto s = aba->situacao.travar();
  EXPECT_EQ(s->mensagem, "Mensagem 81");
  ASSERT_EQ(s->registro.size(), 80u);
  EXPECT_EQ(s->registro.front(), "11:01:20 Mensagem 81");
  EXPECT_EQ(s->registro.back(), "11:00:01 Mensagem 2");
  auto arquivo = linhas_do_arquivo(aba->pasta / "missoes.log");
  ASSERT_EQ(arquivo.size(), 81u);
  EXPECT_EQ(arquivo.front(), "11:00:00 Mensagem 1");
  EXPECT_EQ(arquivo.back(), "11:01:20 Mensagem 81");
}

// With the flag false, only the status text changes: there is no register entry and no file is
// created, yet "estado" and then "abas" are still pushed.
TEST_F(Mensagens, MensagemDeEsperaMudaSoOTextoDeStatus) {
  auto aba = preparar("a");
  ASSERT_TRUE(registrar_mensagem(*aba, "Survival em andamento: aguardando para seguir a sequência.", false));
  EXPECT_TRUE(aba->situacao.travar()->registro.empty());
  EXPECT_FALSE(fs::exists(aba->pasta / "missoes.log"));
  auto eventos = amb.eventos->eventos();
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_EQ(eventos[0].nome, "estado");
  EXPECT_EQ(eventos[0].dados["mensagem"], "Survival em andamento: aguardando para seguir a sequência.");
  EXPECT_EQ(eventos[1].nome, "abas");
  // "versao" is taken out of both lists because the list built again here carries a different
  // number from the pushed one.
  auto sem_versao = [](nlohmann::json lista) {
    lista.erase("versao");
    return lista;
  };
  EXPECT_EQ(sem_versao(eventos[1].dados), sem_versao(listar_abas(*amb.app)));
}

// Tab b is open but not active, so it gets the "abas" push and not "estado".
TEST_F(Mensagens, AbaQueNaoEstaAtivaEmpurraSoAbas) {
  auto aba = preparar("b");
  ASSERT_TRUE(registrar_mensagem(*aba, "Duelo: vitória.", true));
  EXPECT_EQ(amb.eventos->nomes(), Nomes{"abas"});
}

// Closing the tab stops all pushes, but the state and the file still change; both lines read
// 11:00:00 because the clock is never advanced.
TEST_F(Mensagens, AbaFechadaAindaGravaMasNaoEmpurraNada) {
  auto aba = preparar("a");
  ASSERT_TRUE(fechar_aba(*amb.app, "a"));
  amb.eventos->limpar();
  ASSERT_TRUE(registrar_mensagem(*aba, "Automação parada.", true));
  ASSERT_TRUE(anotar_no_registro(*aba, "Topo do jogo: {}"));
  EXPECT_TRUE(amb.eventos->scripts().empty());
  EXPECT_EQ(aba->situacao.travar()->mensagem, "Automação parada.");
  EXPECT_EQ(linhas_do_arquivo(aba->pasta / "missoes.log"),
            (Nomes{"11:00:00 Automação parada.", "11:00:00 Topo do jogo: {}"}));
}

// Removing the tab's folder makes the file write fail. The status and the register are still
// updated before the error comes back, and nothing is pushed. The later annotation fails too and
// leaves the message as it was.
TEST_F(Mensagens, ArquivoQueNaoPodeSerGravadoVoltaComoErro) {
  auto aba = preparar("a");
  fs::remove_all(aba->pasta);
  auto r = registrar_mensagem(*aba, "Missão iniciada.", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Não foi possível gravar o arquivo " + (aba->pasta / "missoes.log").string() +
                                      ": No such file or directory (os error 2)");
  {
    auto s = aba->situacao.travar();
    EXPECT_EQ(s->mensagem, "Missão iniciada.");
    EXPECT_EQ(s->registro, Nomes{"11:00:00 Missão iniciada."});
  }
  EXPECT_TRUE(amb.eventos->scripts().empty());

  auto anotado = anotar_no_registro(*aba, "Topo do jogo: {}");
  ASSERT_FALSE(anotado);
  EXPECT_EQ(aba->situacao.travar()->mensagem, "Missão iniciada.");
}

// The payload is written with its keys sorted and wrapped in a window.__receber call. The invalid
// byte 0xFF becomes U+FFFD, and "</script>" is passed through unchanged.
TEST_F(Mensagens, EventoViraUmScriptQueOPainelRecebe) {
  // Page text with a broken UTF-8 byte is replaced, never thrown on.
  emitir_evento(*amb.app, "estado", json{{"texto", "a\xff</script>"}, {"n", 1.0}});
  EXPECT_EQ(amb.eventos->scripts(),
            Nomes{"window.__receber?.(\"estado\", {\"n\":1.0,\"texto\":\"a\xef\xbf\xbd</script>\"})"});
}

TEST_F(Mensagens, EnviarEstadoDaAba) {
  auto a = preparar("a");
  enviar_estado_da_aba(*amb.app, "a");
  auto eventos = amb.eventos->eventos();
  ASSERT_EQ(eventos.size(), 3u);
  EXPECT_EQ(eventos[0].nome, "preferencias");
  EXPECT_EQ(eventos[0].dados, preferencias_da_aba(*a));
  EXPECT_EQ(eventos[1].nome, "estado");
  // The record built now is the same but for its number, one above the pushed one's.
  json agora = estado_da_aba(*a);
  EXPECT_EQ(agora.at("versao"), eventos[1].dados.at("versao").get<std::uint64_t>() + 1);
  agora["versao"] = eventos[1].dados.at("versao");
  EXPECT_EQ(eventos[1].dados, agora);
  EXPECT_EQ(eventos[2].nome, "abas");

  amb.eventos->limpar();
  enviar_estado_da_aba(*amb.app, "b");  // not the active tab
  EXPECT_EQ(amb.eventos->nomes(), Nomes{"abas"});

  amb.eventos->limpar();
  // Once tab a is closed, b has no context, so neither "preferencias" nor "estado" can be sent for
  // it.
  ASSERT_TRUE(fechar_aba(*amb.app, "a"));  // b becomes active, without a context
  amb.eventos->limpar();
  enviar_estado_da_aba(*amb.app, "b");
  EXPECT_EQ(amb.eventos->nomes(), Nomes{"abas"});
}

TEST_F(Mensagens, ResumoDasAbasAbertas) {
  auto a = preparar("a");
  const std::uint64_t hoje = dia_do_jogo(INSTANTE_PADRAO);
  {
    auto d = a->dados.travar();
    d->progresso.diaOrcamento = hoje;
    d->progresso.recompras = 2;
    d->progresso.energiaGasta = 10.5;
    d->progresso.ouroGasto = 40;
    d->progresso.statusComprados = 2;
  }
  {
    auto s = a->situacao.travar();
    s->statusInicio = 1;
    s->dinheiro = 2000;
    s->xp = 100;
    s->xpInicio = 150;
    s->nivel = 12;
  }

  // b is open without a context; c is closed and left out.
  amb.relogio.definir_ms((hoje + 1) * MS_POR_DIA - 1);
  auto resumo = resumir_abas(*amb.app);
  ASSERT_EQ(resumo.size(), 2u);
  EXPECT_EQ(resumo[1], (json{{"id", "b"}, {"nome", "Conta b"}, {"estado", nullptr}}));
  const json& e = resumo[0]["estado"];
  EXPECT_EQ(resumo[0]["id"], "a");
  EXPECT_EQ(e.size(), 44u);
  EXPECT_EQ(e["recompras"], 2);
  EXPECT_EQ(e["energiaGasta"], 10.5);
  EXPECT_EQ(e["ouroGasto"], 40);
  EXPECT_TRUE(e["dinheiroGanho"].is_null());  // the cash at the run's start is not known
  // xp dropped from 150 to 100, yet the gain reads 0.0 and not -50.
  EXPECT_EQ(e["xpGanho"].dump(), "0.0");
  EXPECT_EQ(e["nivel"], 12);
  EXPECT_TRUE(e["nivelInicio"].is_null());
  // statusSessao is 1 here, with statusComprados 2 and statusInicio 1.
  EXPECT_EQ(e["statusSessao"], 1);
  // With no attribute being bought the name is "Attack power"; setting "luck" below gives "Luck".
  EXPECT_EQ(e["statusNome"], "Attack power");
  EXPECT_TRUE(e["carregando"]);
  EXPECT_TRUE(e["comidasAtivas"].is_null());

  // 00:00 UTC: the day's values read 0 before the engine resets the record.
  amb.relogio.avancar_ms(1);
  {
    auto s = a->situacao.travar();
    s->dinheiroInicio = 500;
    s->atributoEmCompra = "luck";
    s->comidasAtivas = Nomes{"Café (Ouro I)"};
  }
  const json e2 = resumir_abas(*amb.app)[0]["estado"];
  EXPECT_EQ(e2["recompras"], 0);
  EXPECT_EQ(e2["energiaGasta"].dump(), "0.0");
  EXPECT_EQ(e2["ouroGasto"], 0);
  EXPECT_EQ(e2["dinheiroGanho"].dump(), "3000.0");  // 2000 - 500 + 1500 per Status point
  EXPECT_EQ(e2["statusNome"], "Luck");
  EXPECT_EQ(e2["comidasAtivas"], json::array({"Café (Ouro I)"}));
}

}  // namespace
}  // namespace velk
