// The survival scenario's case table and its row checks: what a right run of each row leaves
// behind passes, and each wrong outcome fails with its own sentence, naming the row where the
// sentence has a place for it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "verificacao/survival.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;

// A fixed start time in milliseconds, so the expected timer values below are exact.
constexpr std::uint64_t INICIO = 1'700'000'000'000;

// What a right run of `caso` leaves on the tab and the page.
LeituraDoCaso leitura_certa(const CasoSurvival& caso) {
  LeituraDoCaso l;
  l.inicio = INICIO;
  // Paid rows expect the next survival at INICIO + 123000 and the others at INICIO + 60000.
  l.estado = Json{{"survivalsRealizados", caso.esperado},
                  {"energiaGasta", caso.gastoFinal},
                  {"proximoSurvival", caso.pago ? INICIO + 123000 : INICIO + 60000}};
  // A right run records three skips for each round and no gold spent.
  l.controles = Json{{"ataques", caso.esperado}, {"resgates", caso.esperado}, {"skips", 3 * caso.esperado}, {"ouro", nullptr}};
  // The path is set only for rows whose path is checked: a lost run ends on the godfather page,
  // and any other ends on the survival page.
  if (confere_caminho(caso)) l.caminho = caso.perdeu ? "/game/godfather" : "/game/duel/survival";
  l.missoesAtivas = true;
  l.survivalAtivo = true;
  l.salvo.survivalsRealizados = static_cast<std::uint64_t>(caso.esperado);
  return l;
}

// Looks a row up by its name; a name not in the table throws out_of_range with that name, which
// fails the test.
const CasoSurvival& caso(std::string_view nome) {
  for (const CasoSurvival& c : CASOS_SURVIVAL)
    if (c.nome == nome) return c;
  throw std::out_of_range(std::string(nome));
}

TEST(CenarioSurvival, CadaLinhaCertaDaSeuRegistro) {
  for (const CasoSurvival& c : CASOS_SURVIVAL) {
    auto registro = conferir_caso(c, leitura_certa(c));
    ASSERT_TRUE(registro) << c.nome << ": " << registro.error().mensagem();
    // The record keeps the row's name, the controls as read, the final energy and the round count,
    // dumped with sorted keys.
    EXPECT_EQ(registro->dump(), Json({{"caso", c.nome},
                                      {"controles", leitura_certa(c).controles},
                                      {"energia", c.gastoFinal},
                                      {"rodadas", c.esperado}})
                                    .dump())
        << c.nome;
  }
  // A concrete row: one round, one attack and rescue, three skips, and energy 3.0 written as a
  // floating value.
  EXPECT_EQ(conferir_caso(caso("rodada gratuita"), leitura_certa(caso("rodada gratuita")))->dump(),
            R"({"caso":"rodada gratuita","controles":{"ataques":1,"ouro":null,"resgates":1,"skips":3},)"
            R"("energia":3.0,"rodadas":1})");
}

TEST(CenarioSurvival, LinhaComCliquesEsperadosMudadosFalhaComSeuNome) {
  // A test copy of the table whose first row expects two rounds, checked against what the right
  // run of the real row leaves behind.
  auto copia = CASOS_SURVIVAL;
  // The copy leaves the real table unchanged for the other tests.
  copia[0].esperado = 2;
  auto r = conferir_caso(copia[0], leitura_certa(CASOS_SURVIVAL[0]));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Contador Survival incorreto: \"rodada gratuita\"");
}

TEST(CenarioSurvival, CadaDesvioFalhaComSuaFrase) {
  struct Desvio {
    std::string_view linha;
    std::function<void(LeituraDoCaso&)> mudar;
    std::string frase;
  };
  // Several deviations share a row. The value's type counts: 1.0 for the counter and "0" for the
  // energy fail just as wrong values do. A next time of INICIO + 119999, or -1, breaks the free
  // timer.
  const Desvio desvios[] = {
      {"rodada gratuita", [](LeituraDoCaso& l) { l.estado["survivalsRealizados"] = 1.0; },
       "Contador Survival incorreto: \"rodada gratuita\""},
      {"chefe e nova tentativa", [](LeituraDoCaso& l) { l.estado["energiaGasta"] = 3; },
       "Energia Survival incorreta: \"chefe e nova tentativa\""},
      {"aguarda energia", [](LeituraDoCaso& l) { l.estado["energiaGasta"] = "0"; },
       "Energia Survival incorreta: \"aguarda energia\""},
      {"derrota não para outros modos", [](LeituraDoCaso& l) { l.controles["skips"] = 2; },
       "O Survival não pulou todas as lutas: \"derrota não para outros modos\""},
      {"aguarda oportunidade gratuita", [](LeituraDoCaso& l) { l.controles["ouro"] = "1"; }, "Uma tentativa cobrou ouro."},
      {"retoma animação sem reservar outra vez", [](LeituraDoCaso& l) { l.controles["ataques"] = 2; },
       "A rodada foi iniciada mais de uma vez ou apesar dos requisitos."},
      {"rodada gratuita", [](LeituraDoCaso& l) { l.caminho = "/game/godfather"; },
       "Survival saiu da sequência na hora errada (/game/godfather): \"rodada gratuita\""},
      {"derrota não para outros modos", [](LeituraDoCaso& l) { l.caminho = "/game/duel/survival"; },
       "Survival saiu da sequência na hora errada (/game/duel/survival): \"derrota não para outros modos\""},
      {"tela aberta sem ataque volta ao lobby e aguarda a gratuidade",
       [](LeituraDoCaso& l) { l.estado["proximoSurvival"] = INICIO + 119999; }, "Não respeitou o temporizador gratuito."},
      {"aguarda oportunidade gratuita", [](LeituraDoCaso& l) { l.estado["proximoSurvival"] = -1; },
       "Não respeitou o temporizador gratuito."},
      {"entrada indisponível adia sem parar outros modos", [](LeituraDoCaso& l) { l.missoesAtivas = false; },
       "O Survival desativou as missões."},
      {"aguarda a entrada terminar de carregar", [](LeituraDoCaso& l) { l.salvo.survivalsRealizados = 0; },
       "Contador não persistiu."},
      {"não repete tentativa ambígua", [](LeituraDoCaso& l) { l.salvo.survivalPendente = true; },
       "A tentativa sem resultado na tela não foi liberada."},
      {"não repete tentativa ambígua", [](LeituraDoCaso& l) { l.survivalAtivo = false; },
       "A tentativa sem resultado na tela não foi liberada."},
  };
  for (const Desvio& d : desvios) {
    // Each deviation starts from its row's right reading, so exactly one thing differs from a
    // pass.
    LeituraDoCaso l = leitura_certa(caso(d.linha));
    d.mudar(l);
    auto r = conferir_caso(caso(d.linha), l);
    ASSERT_FALSE(r) << d.frase;
    EXPECT_EQ(r.error().mensagem(), d.frase);
  }
}

TEST(CenarioSurvival, IsencoesDoCaminhoDoTemporizadorEDaTentativa) {
  // The boss round ends on the character page; an open screen that can attack needs no free
  // timer although its entry is paid; only a pending row checks that Survival stays on.
  LeituraDoCaso chefe = leitura_certa(caso("chefe e nova tentativa"));
  // confere_caminho excludes the boss row, so no path is set and the check passes without one.
  EXPECT_FALSE(chefe.caminho);
  EXPECT_TRUE(conferir_caso(caso("chefe e nova tentativa"), chefe));
  LeituraDoCaso aberto = leitura_certa(caso("ataca da tela já aberta sem voltar ao lobby pago"));
  aberto.estado["proximoSurvival"] = INICIO;
  // This row passes even with the next survival left at INICIO.
  EXPECT_TRUE(conferir_caso(caso("ataca da tela já aberta sem voltar ao lobby pago"), aberto));
  LeituraDoCaso parado = leitura_certa(caso("rodada gratuita"));
  parado.survivalAtivo = false;
  // This row passes with Survival switched off, since only a pending row checks that it stays on.
  EXPECT_TRUE(conferir_caso(caso("rodada gratuita"), parado));
}

TEST(CenarioSurvival, AjustesDaPaginaDeCadaLinha) {
  // The page's settings are all strings: a cost of "3" and every flag and counter at "0".
  const Json base{{"survivalCusto", "3"}, {"survivalBoss", "0"}, {"survivalNovo", "0"}, {"survivalPerdeu", "0"},
                  {"survivalPago", "0"}, {"survivalSemAtaque", "0"}, {"entradaAtrasada", "0"},
                  {"survivalAtaques", "0"}, {"survivalResgates", "0"}, {"survivalSkips", "0"}};
  // The base with the given keys overwritten, which keeps each expectation to its differences.
  const auto com = [&](Json mudancas) {
    Json a = base;
    a.update(mudancas);
    return a;
  };
  EXPECT_EQ(ajustes_da_pagina(caso("rodada gratuita")), base);
  EXPECT_EQ(ajustes_da_pagina(caso("aguarda a entrada terminar de carregar")), com({{"entradaAtrasada", "1"}}));
  CasoSurvival ambos = caso("entrada indisponível adia sem parar outros modos");
  ambos.entradaAtrasada = true;
  // Setting entradaAtrasada on the unavailable-entry row makes the page value "2" instead of "1".
  EXPECT_EQ(ajustes_da_pagina(ambos), com({{"entradaAtrasada", "2"}}));
  EXPECT_EQ(ajustes_da_pagina(caso("tela aberta sem ataque volta ao lobby e aguarda a gratuidade")),
            com({{"survivalPago", "1"}, {"survivalSemAtaque", "1"}}));
  EXPECT_EQ(ajustes_da_pagina(caso("chefe e nova tentativa")),
            com({{"survivalCusto", "5"}, {"survivalBoss", "1"}, {"survivalNovo", "1"}}));
  // The unknown-cost row sets the cost to "625" and leaves everything else at the base.
  EXPECT_EQ(ajustes_da_pagina(caso("rejeita custo desconhecido")), com({{"survivalCusto", "625"}}));
}

}  // namespace
}  // namespace velk
