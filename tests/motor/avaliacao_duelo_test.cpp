/*
 * Tests for duel evaluation: player name normalisation, per-opponent daily duel counts, the level
 * range, the scoring of a comparison, and the order of the acceptance checks with their exact
 * refusal sentences. Most tests are tables of cases, and each case changes one thing on a
 * baseline. comparacao() gives a baseline that every check accepts under default options. Each
 * case then asserts the precise outcome.
 */
#include "motor/avaliacao_duelo.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velk {
namespace {

using Json = nlohmann::json;

// All four attributes take the same value, the single equipment string carries markup, and the
// class defaults to "bully".
Json cartao(Json valor, Json classe = "bully") {
  return {{"classe", std::move(classe)}, {"equipamentos", {"Faca <b>"}}, {"ataque", valor}, {"resistencia", valor},
          {"sorte", valor},              {"tenacidade", valor}};
}

// A comparison that passes every test with the default options: own level 16 against 5.
Json comparacao() {
  // Built, dumped and parsed again, so the values carry the types a parsed reply gives.
  return Json::parse(Json{{"meuNivel", 16},
                          {"nivelOponente", 5},
                          {"meuNome", "Eu"},
                          {"nomeOponente", "Rival"},
                          {"gratuito", true},
                          {"habilitado", true},
                          {"eu", cartao(100)},
                          {"oponente", cartao(10)}}
                         .dump());
}

// Names are lowercased and trimmed of any whitespace, including no-break, ideographic and tab.
// Everything from the first '<' is cut. "Straße" keeps its ß, and "İ" lowers to "i" plus a
// combining dot.
TEST(NomeJogador, Normalizacao) {
  struct Caso {
    const char* nome;
    const char* normal;
  } casos[] = {
      {"Zé Carioca", "zé carioca"},
      {"  ÁLVARO\u00a0<Família Silva>", "álvaro"},
      {"<só tag>", ""},
      {"Straße", "straße"},
      {"İstanbul", "i̇stanbul"},
      {"\u3000Ωmega\t", "ωmega"},
      {"a<b<c", "a"},
  };
  for (const auto& c : casos) EXPECT_EQ(normalizar_nome_jogador(c.nome), c.normal) << c.nome;
}

TEST(DuelosDoDia, ContagemViraAMeiaNoiteUtc) {
  const std::uint64_t dia = 20000;
  const std::uint64_t fim_do_dia = (dia + 1) * MS_POR_DIA - 1;  // 20:59:59.999 in Brasília
  Dados d;
  // Entries from an earlier and a later day are seeded; registering a duel drops both, leaving one
  // entry.
  d.duelos_alvo = {{"velho", {dia - 1, 3}}, {"futuro", {dia + 5, 1}}};
  registrar_duelo_contra(d, "Rival", dia * MS_POR_DIA);
  // Different case, padding and a tag normalise to the same key "rival".
  registrar_duelo_contra(d, " rival <Clã>", fim_do_dia);  // same player, same day
  EXPECT_EQ(d.duelos_alvo.size(), 1u);
  EXPECT_EQ(d.duelos_alvo.at("rival"), (DuelosDoDia{dia, 2}));
  EXPECT_EQ(duelos_hoje_contra(d, "RIVAL", fim_do_dia), 2u);
  // One millisecond later is day dia + 1, where the stored count no longer applies.
  EXPECT_EQ(duelos_hoje_contra(d, "rival", fim_do_dia + 1), 0u);  // the new day counts anew
  EXPECT_EQ(d.duelos_alvo.size(), 1u);                             // and reading drops nothing
  EXPECT_EQ(duelos_hoje_contra(d, "outro", fim_do_dia), 0u);

  // Registering on the new day restarts the count at 1 under the new day.
  registrar_duelo_contra(d, "rival", fim_do_dia + 1);
  EXPECT_EQ(d.duelos_alvo.at("rival"), (DuelosDoDia{dia + 1, 1}));

  d.duelos_alvo.at("rival").quantidade = UINT32_MAX;
  // The counter saturates at UINT32_MAX instead of wrapping.
  registrar_duelo_contra(d, "rival", fim_do_dia + 1);
  EXPECT_EQ(d.duelos_alvo.at("rival").quantidade, UINT32_MAX);
}

TEST(NivelNaFaixa, Faixas) {
  struct Caso {
    const char* nome;
    std::function<void(Opcoes&)> ajuste;
    std::uint64_t meu, outro;
    bool dentro;
  } casos[] = {
      {"igual sem a opção", nullptr, 10, 10, false},
      {"igual com a opção", [](Opcoes& o) { o.dueloIgual = true; }, 10, 10, true},
      {"acima desligado", [](Opcoes& o) { o.acimaMax = 0; }, 10, 12, false},
      {"2 acima com máximo 1", [](Opcoes& o) { o.dueloAcima = true; }, 10, 12, false},
      {"2 acima com máximo 2", [](Opcoes& o) { o.dueloAcima = true, o.acimaMax = 2; }, 10, 12, true},
      {"acima sem máximo", [](Opcoes& o) { o.dueloAcima = true, o.acimaMax = 0; }, 10, 10000000, true},
      {"a diferença mínima não vale acima", [](Opcoes& o) { o.dueloAcima = true, o.diferencaNivel = 5; }, 10, 11, true},
      {"1 abaixo com diferença 2", [](Opcoes& o) { o.diferencaNivel = 2; }, 10, 9, false},
      {"2 abaixo com diferença 2", [](Opcoes& o) { o.diferencaNivel = 2; }, 10, 8, true},
      {"2 abaixo com máximo 2", [](Opcoes& o) { o.diferencaNivel = 2, o.abaixoMax = 2; }, 10, 8, true},
      {"4 abaixo com máximo 3", [](Opcoes& o) { o.abaixoMax = 3; }, 10, 6, false},
      {"abaixo desligado", [](Opcoes& o) { o.dueloAbaixo = false; }, 10, 5, false},
      {"diferença 0 não abre o nível igual", [](Opcoes& o) { o.diferencaNivel = 0; }, 10, 10, false},
  };
  // With default options, an equal level is out and lower levels are in, up to a difference of 4.
  // Going above needs dueloAcima: one level by default, any number with acimaMax 0. diferencaNivel
  // is a minimum gap that applies only below.
  for (const auto& c : casos) {
    Opcoes o;
    // A null adjustment keeps the defaults.
    if (c.ajuste) c.ajuste(o);
    EXPECT_EQ(nivel_na_faixa(o, c.meu, c.outro), c.dentro) << c.nome;
  }
}

TEST(PontuarDuelo, IndiceEPontos) {
  struct Caso {
    const char* nome;
    std::function<void(Json&)> ajuste;
    Json indice, pontos;
    Json razao_ataque;
  } casos[] = {
      {"iguais", [](Json& d) { d["nivelOponente"] = 16, d["oponente"] = cartao(100); }, 1.0, 50.0, 1.0},
      {"duas vezes mais forte",
       [](Json& d) { d["meuNivel"] = 32, d["nivelOponente"] = 16, d["eu"] = cartao(200), d["oponente"] = cartao(100); },
       2.0, 67.0, 2.0},
      {"um atributo 0", [](Json& d) { d["oponente"]["sorte"] = 0; }, nullptr, nullptr, 10.0},
      {"um atributo ausente", [](Json& d) { d["eu"].erase("ataque"); }, nullptr, nullptr, nullptr},
      {"um atributo negativo", [](Json& d) { d["eu"]["ataque"] = -5; }, nullptr, nullptr, nullptr},
      {"um atributo em texto", [](Json& d) { d["eu"]["ataque"] = "100"; }, nullptr, nullptr, nullptr},
      {"sem cartões", [](Json& d) { d.erase("eu"), d.erase("oponente"); }, nullptr, nullptr, nullptr},
      {"razão infinita", [](Json& d) { d["eu"]["ataque"] = 1e308, d["oponente"]["ataque"] = 1e-308; }, nullptr, nullptr,
       nullptr},
  };
  // Equal cards and levels score index 1 and 50 points; doubling both gives index 2 and 67. A zero
  // attribute leaves the index null while the attack ratio stays 10. A missing, negative or text
  // attribute, or an infinite ratio, nulls the attack ratio.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Json d = comparacao();
    c.ajuste(d);
    const Json a = pontuar_duelo(d);
    if (c.indice.is_number()) {
      ASSERT_TRUE(a["indice"].is_number());
      EXPECT_NEAR(a["indice"].get<double>(), c.indice.get<double>(), 1e-12);
    } else {
      EXPECT_EQ(a["indice"], nullptr);
    }
    // Points are compared exactly, null included.
    EXPECT_EQ(a["pontos"], c.pontos);
    if (c.razao_ataque.is_number()) {
      // linhas[1] is the attack row; linhas[0] is the level.
      EXPECT_NEAR(a["linhas"][1]["razao"].get<double>(), c.razao_ataque.get<double>(), 1e-12);
    } else {
      EXPECT_EQ(a["linhas"][1]["razao"], nullptr);
    }
  }
}

// The whole record: copies of the page's texts and values as they stand, markup included.
TEST(PontuarDuelo, RegistroCompleto) {
  // Markup stays as it is. A non-list equipment becomes an empty list. Differing classes give a
  // null class. A missing tenacidade nulls its row, and with it the index and the points; the
  // level ratio is 16 / 5 = 3.2.
  Json d = comparacao();
  d["nomeOponente"] = "<img src=x onerror=alert(1)> Rival";
  d["eu"]["equipamentos"] = "não é lista";
  d["oponente"]["classe"] = "mago";
  d["oponente"].erase("tenacidade");
  const Json a = pontuar_duelo(d);
  EXPECT_EQ(a.dump(),
            Json::parse(R"({"classe":null,"equipamentos":{"meu":[],"outro":["Faca <b>"]},"indice":null,)"
                        R"("linhas":[{"criterio":"Nível","meu":16,"outro":5,"razao":3.2},)"
                        R"({"criterio":"ataque","meu":100,"outro":10,"razao":10.0},)"
                        R"({"criterio":"resistencia","meu":100,"outro":10,"razao":10.0},)"
                        R"({"criterio":"sorte","meu":100,"outro":10,"razao":10.0},)"
                        R"({"criterio":"tenacidade","meu":100,"outro":null,"razao":null}],)"
                        R"("nome":"<img src=x onerror=alert(1)> Rival",)"
                        R"("observacao":"Pontuação heurística de 0 a 100, não probabilidade de vitória. Nível: 20%; )"
                        R"(atributos: 80%. Equipamentos entram pelos atributos finais; itens sem detalhes não são )"
                        R"(pontuados separadamente.","pontos":null})")
                .dump());
  // Even a null comparison yields a record with a null name and all five rows.
  EXPECT_EQ(pontuar_duelo(Json(nullptr))["nome"], nullptr);
  EXPECT_EQ(pontuar_duelo(Json(nullptr))["linhas"].size(), 5u);
}

// The twelve tests in their order, each with its exact sentence.
TEST(AvaliarAdversario, TestesNaOrdem) {
  const std::uint64_t agora = 1715349600000;
  // Each case may change the comparison, the options, the time of the last duel and today's duel
  // count against this opponent.
  struct Caso {
    const char* nome;
    std::function<void(Json&, Opcoes&, std::uint64_t& ultimo, std::uint32_t& lutas)> ajuste;
    const char* recusa;  // nullptr: accepted
  };
  using D = Json&;
  using O = Opcoes&;
  using U = std::uint64_t&;
  using L = std::uint32_t&;
  const char* SEU = "Seu nível não foi reconhecido.";
  const char* ATAQUE = "Atributo ataque acima do limite ou indisponível.";
  const char* SORTE = "Atributo sorte acima do limite ou indisponível.";
  const char* INTERVALO = "Aguarde o intervalo gratuito.";
  const char* PONTOS = "Pontuação insuficiente ou dados incompletos.";
  const char* CLASSE = "Classe fora das escolhidas ou não reconhecida.";
  // The level must be a positive integer: 16.0 parsed as a float is refused. A null level is
  // refused before the count of 9 is reached. The free interval is 600000 ms, so 599999 is too
  // soon and a future last duel is refused. A third duel in a day is refused. classeDuelo is split
  // on commas without trimming, and empty pieces are ignored. Both nivelMaximo and max_sorte are
  // inclusive. A missing sorte is refused only under a limit, and attack is checked before sorte.
  const Caso casos[] = {
      {"aceito", [](D, O, U, L) {}, nullptr},
      {"nível 12.5", [](D d, O, U, L) { d["meuNivel"] = 12.5; }, SEU},
      {"nível 16.0", [](D d, O, U, L) { d["meuNivel"] = Json::parse("16.0"); }, SEU},
      {"nível -3", [](D d, O, U, L) { d["meuNivel"] = -3; }, SEU},
      {"nível 0", [](D d, O, U, L) { d["meuNivel"] = 0; }, SEU},
      {"nível nulo antes de tudo", [](D d, O, U, L l) { d["meuNivel"] = nullptr, d["nivelOponente"] = nullptr, l = 9; },
       SEU},
      {"nível em texto", [](D d, O, U, L) { d["meuNivel"] = "16"; }, SEU},
      {"nível do adversário 0", [](D d, O, U, L) { d["nivelOponente"] = 0; }, "Nível do adversário não reconhecido."},
      {"meu nome vazio", [](D d, O, U, L) { d["meuNome"] = ""; }, "Nome não reconhecido."},
      {"nome do adversário ausente", [](D d, O, U, L) { d.erase("nomeOponente"); }, "Nome não reconhecido."},
      {"fora da faixa", [](D d, O, U, L) { d["nivelOponente"] = 16; },
       "O nível do adversário está fora da faixa escolhida."},
      {"1 ms antes do intervalo", [agora](D, O, U u, L) { u = agora - 599999; }, INTERVALO},
      {"exatamente o intervalo", [agora](D, O, U u, L) { u = agora - 600000; }, nullptr},
      {"último duelo no futuro", [agora](D, O, U u, L) { u = agora + 1; }, INTERVALO},
      {"pago", [](D d, O, U, L) { d["gratuito"] = false; }, "O jogo não confirmou duelo gratuito."},
      {"desabilitado", [](D d, O, U, L) { d.erase("habilitado"); }, "O jogo não confirmou duelo gratuito."},
      {"2 duelos hoje", [](D, O, U, L l) { l = 2; }, nullptr},
      {"3 duelos hoje", [](D, O, U, L l) { l = 3; }, "Este adversário já recebeu 3 duelos hoje; o dia do jogo vira às 21h."},
      {"7 duelos hoje", [](D, O, U, L l) { l = 7; }, "Este adversário já recebeu 3 duelos hoje; o dia do jogo vira às 21h."},
      {"alvo em outra caixa e com marca", [](D d, O o, U, L) { d["nomeOponente"] = "Rival <Clã>", o.alvoDuelo = "  RIVAL "; },
       nullptr},
      {"outro alvo", [](D, O o, U, L) { o.alvoDuelo = "Outro"; }, "O jogador não é o alvo exclusivo."},
      {"uma das classes", [](D, O o, U, L) { o.classeDuelo = "rogue,bully"; }, nullptr},
      {"classe não escolhida", [](D d, O o, U, L) { o.classeDuelo = "rogue,bully", d["oponente"]["classe"] = "tactician"; },
       CLASSE},
      {"classe ausente", [](D d, O o, U, L) { o.classeDuelo = "rogue,bully", d["oponente"].erase("classe"); }, CLASSE},
      {"peças não aparadas", [](D, O o, U, L) { o.classeDuelo = "rogue, bully"; }, CLASSE},
      {"peças vazias", [](D, O o, U, L) { o.classeDuelo = ",bully,"; }, nullptr},
      {"nível máximo", [](D, O o, U, L) { o.nivelMaximo = 5; }, nullptr},
      {"acima do nível máximo", [](D, O o, U, L) { o.nivelMaximo = 4; }, "Nível acima do limite."},
      {"sorte no teto", [](D d, O o, U, L) { o.max_sorte = 500, d["oponente"]["sorte"] = 500; }, nullptr},
      {"sorte acima do teto", [](D d, O o, U, L) { o.max_sorte = 500, d["oponente"]["sorte"] = 501; }, SORTE},
      {"sorte ausente com teto", [](D d, O o, U, L) { o.max_sorte = 500, d["oponente"].erase("sorte"); }, SORTE},
      {"sorte ausente sem teto", [](D d, O, U, L) { d["oponente"].erase("sorte"); }, nullptr},
      {"ataque vem antes da sorte", [](D, O o, U, L) { o.max_sorte = 1, o.max_ataque = 1; }, ATAQUE},
      {"pontos 50 com mínimo 50",
       [](D d, O o, U, L) { o.vantagemMinima = 50, o.dueloIgual = true, d["nivelOponente"] = 16, d["oponente"] = cartao(100); },
       nullptr},
      {"pontos 49 com mínimo 50",
       [](D d, O o, U, L) {
         // Equal levels and cards score exactly 50, and dueloIgual keeps the equal level inside
         // the range.
         o.vantagemMinima = 50, o.dueloIgual = true, d["nivelOponente"] = 16, d["oponente"] = cartao(100);
         // Lowering own attack to 80 brings the points to 49, below the minimum.
         d["eu"]["ataque"] = 80;
       },
       PONTOS},
      {"dados incompletos com mínimo", [](D d, O o, U, L) { o.vantagemMinima = 1, d["eu"].erase("tenacidade"); }, PONTOS},
      {"dados incompletos sem mínimo", [](D d, O, U, L) { d["eu"].erase("tenacidade"); }, nullptr},
  };
  for (const auto& c : casos) {
    Json d = comparacao();
    Opcoes o;
    // By default there is no earlier duel and none today against this opponent.
    std::uint64_t ultimo = 0;
    std::uint32_t lutas = 0;
    c.ajuste(d, o, ultimo, lutas);
    auto r = avaliar_adversario(d, o, ultimo, agora, lutas);
    if (c.recusa) {
      // An unexpected acceptance is compared as "(aceito)", so the failure shows it next to the
      // expected sentence.
      EXPECT_EQ(r ? "(aceito)" : r.error().mensagem(), c.recusa) << c.nome;
    } else {
      EXPECT_TRUE(r) << c.nome << ": " << (r ? "" : r.error().mensagem());
    }
  }
}

}  // namespace
}  // namespace velk
