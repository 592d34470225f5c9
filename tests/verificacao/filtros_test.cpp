// The duel-filter scenario's table and its checks, without a page: every row reads as valid
// options, and a case whose outcome differs from its row fails with a sentence that names it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modelo/opcoes.hpp"
#include "modelo/validacao.hpp"
#include "verificacao/filtros.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;

// Walks the table in order and gives the first row whose "nome" equals the name. A name no row has
// throws std::out_of_range carrying that name, which ends the calling test with an error instead
// of a failed check.
const Json& caso_chamado(const Json& casos, std::string_view nome) {
  for (const Json& caso : casos)
    if (caso["nome"] == nome) return caso;
  throw std::out_of_range(std::string(nome));
}

TEST(Filtros, TabelaTem22CasosQueSaoOpcoesValidas) {
  const Json& casos = casos_filtros();
  // The row count is fixed at 22, the same number of rows the end-to-end scenario test expects in
  // order.
  ASSERT_EQ(casos.size(), 22u);
  EXPECT_EQ(casos.front()["nome"], "alvo exato com matriz");
  EXPECT_EQ(casos.back()["nome"], "vencido fora dos filtros");
  // Names go into a set, so two rows with the same name would leave fewer than 22 entries and fail
  // the check after the loop.
  std::set<std::string> nomes;
  for (const Json& caso : casos) {
    SCOPED_TRACE(caso.dump());
    nomes.insert(caso["nome"].get<std::string>());
    auto opcoes = opcoes_de_valor(caso);
    ASSERT_TRUE(opcoes) << opcoes.error().mensagem();
    // The check runs with missions off and duels on, whatever the row itself holds, so each row is
    // validated as a duel-only configuration.
    opcoes->missoes = false;
    opcoes->duelos = true;
    auto valido = validar_opcoes(*opcoes);
    EXPECT_TRUE(valido) << valido.error().mensagem();
    // A row without "alvoDuelo" or "dueloAcima" must parse to the empty string and false.
    EXPECT_EQ(opcoes->alvoDuelo, caso.value("alvoDuelo", ""));
    EXPECT_EQ(opcoes->dueloAcima, caso.value("dueloAcima", false));
  }
  EXPECT_EQ(nomes.size(), 22u);
}

// A fought random duel as the page leaves it: one switch, no search, a score above 60, the
// duel counted and the next free one stored.
DesfechoDoCaso vitoria_na_busca(std::uint64_t inicio) {
  // The free duel is stored 600500 ms after the start and the next duel 3000 ms later, at 603500.
  // Setting the free duel to 599999 is one of the wrong outcomes checked below.
  DesfechoDoCaso d;
  d.estado = {{"duelosRealizados", 1}, {"vitoriasDuelo", 1}, {"derrotasDuelo", 0},
              {"mensagem", "Duelo concluído: vitória. Repito Adversario-1 no próximo duelo grátis (1/3 hoje)."},
              {"avaliacaoDuelo", {{"pontos", 96.5}}}, {"dueloGratisEm", inicio + 600500},
              {"proximoDuelo", inicio + 603500}};
  // One switch and no search means the page pressed "Other opponent" once, with 3 page loads both
  // before and after, so nothing was reloaded.
  d.contagens = {{"buscas", 0}, {"trocas", 1}, {"carregamentos", 3}};
  d.carregamentosAntes = 3;
  d.comparacoesAntes = 4;
  d.inicio = inicio;
  d.alvoVitoria = "Adversario-1";
  d.duelosVazio = false;
  d.lutasDoAdversario = 1;
  return d;
}

TEST(Filtros, CasoQueFalhaDizSeuNome) {
  // A test copy of the table whose row expects no duel where the page gives one.
  Json casos = casos_filtros();
  // Row 12 is expected to be "busca sem refresh". The assert stops the test if the table's order
  // changes.
  Json& caso = casos[12];
  ASSERT_EQ(caso["nome"], "busca sem refresh");
  const DesfechoDoCaso d = vitoria_na_busca(1'700'000'000'000);
  // Both checks must pass on the unchanged row before any change, so each later failure comes only
  // from the edit that follows.
  ASSERT_TRUE(conferir_placar(caso, d.estado));
  ASSERT_TRUE(conferir_desfecho(caso, d));

  // With no duel expected, the score check fails with the case name quoted and followed by the
  // page's own message.
  caso["esperado"] = 0;
  auto placar = conferir_placar(caso, d.estado);
  ASSERT_FALSE(placar);
  EXPECT_EQ(placar.error().mensagem(),
            "\"busca sem refresh\": \"Duelo concluído: vitória. Repito Adversario-1 no próximo duelo grátis (1/3 "
            "hoje).\"");

  // A loss counted while one win is expected gives the generic score sentence, still naming the
  // case.
  Json derrota = d.estado;
  derrota["derrotasDuelo"] = 1;
  caso["esperado"] = 1;
  EXPECT_EQ(conferir_placar(caso, derrota).error().mensagem(), "Placar dos duelos incorreto: \"busca sem refresh\"");
}

TEST(Filtros, DesfechoErradoDaSuaFrase) {
  const std::uint64_t inicio = 1'700'000'000'000;
  // Start of the next day in milliseconds: 1'700'000'000'000 / 86400000 = 19675, and (19675 + 1) *
  // 86400000 = 1'700'006'400'000, 6'400'000 ms after `inicio`.
  const std::uint64_t virada = (inicio / 86400000 + 1) * 86400000;
  struct Situacao {
    const char* caso;
    void (*mudar)(DesfechoDoCaso&);
    const char* frase;
  };
  const Situacao situacoes[] = {
      {"busca sem refresh", [](DesfechoDoCaso& d) { d.contagens["carregamentos"] = 4; }, "O duelo recarregou a página."},
      {"busca sem refresh", [](DesfechoDoCaso& d) { d.contagens.erase("carregamentos"); },
       "O duelo recarregou a página."},
      {"busca pula adversário esgotado", [](DesfechoDoCaso& d) { d.comparacoesDepois = 5; },
       "\"busca pula adversário esgotado\": abriu a comparação de um adversário esgotado."},
      {"alvo exclusivo esgotado até as 21h",
       [](DesfechoDoCaso& d) { d.estado["proximoDuelo"] = d.inicio + 60000; },
       "O alvo exclusivo esgotado não aguardou a virada das 21h."},
      {"alvo exato com matriz", [](DesfechoDoCaso& d) { d.contagens["buscas"] = 0; },
       "Alvo exclusivo virou busca aleatória."},
      {"vitória na busca aleatória marca o adversário", [](DesfechoDoCaso& d) { d.alvoVitoria = "adversario-1"; },
       "\"vitória na busca aleatória marca o adversário\": adversário vencido incorreto."},
      {"repete o adversário vencido", [](DesfechoDoCaso& d) { d.contagens["buscas"] = 1; },
       "\"repete o adversário vencido\": busca do vencido incorreta: {\"buscas\":1,\"carregamentos\":3,\"trocas\":1}"},
      {"busca sem refresh", [](DesfechoDoCaso& d) { d.estado["avaliacaoDuelo"] = {{"pontos", nullptr}}; },
       "Matriz não leu os dados."},
      {"busca sem refresh", [](DesfechoDoCaso& d) { d.duelosVazio = true; }, "Intervalo não persistiu."},
      {"terceira luta do dia ainda permitida", [](DesfechoDoCaso& d) { d.lutasDoAdversario = 2; },
       "A luta do dia não foi contada para o adversário."},
      {"busca sem refresh", [](DesfechoDoCaso& d) { d.estado["dueloGratisEm"] = d.inicio + 599999; },
       "O horário do próximo duelo de graça não foi guardado."},
  };
  // Each situation starts from a passing outcome fitted to its row, applies exactly one change,
  // and must fail with exactly its sentence.
  for (const Situacao& s : situacoes) {
    const Json& caso = caso_chamado(casos_filtros(), s.caso);
    SCOPED_TRACE(s.frase);
    DesfechoDoCaso d = vitoria_na_busca(inicio);
    // A row with an exclusive target expects one search, no switch and the target as the validated
    // one.
    if (caso.contains("alvoDuelo")) {
      d.alvoValidado = caso["alvoDuelo"];
      d.contagens["buscas"] = 1;
      d.contagens["trocas"] = 0;
    }
    // A row with fights already counted today expects one more fight, no new comparison opened,
    // and the next duel 3000 ms after the day's turn.
    if (caso.contains("lutasHoje")) {
      d.lutasDoAdversario = caso["lutasHoje"].get<std::uint32_t>() + 1;
      d.comparacoesDepois = d.comparacoesAntes;
      d.estado["proximoDuelo"] = virada + 3000;
    }
    s.mudar(d);
    auto conferido = conferir_desfecho(caso, d);
    ASSERT_FALSE(conferido);
    EXPECT_EQ(conferido.error().mensagem(), s.frase);
  }
}

}  // namespace
}  // namespace velk
