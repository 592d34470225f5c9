#include "atividades/status.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace velk {
namespace {

constexpr std::uint64_t agora = 1'700'000'000'000;

TEST(DeveComprarStatus, TodasAsCondicoes) {
  Opcoes base;
  base.status = true;
  base.statusMetas = {{"attack", 0, 0}, {"endurance", 1, 2}, {"luck", 0, 0}, {"toughness", 0, 0}};
  struct Caso {
    const char* nome;
    void (*mudar)(Opcoes&, Progresso&);
    std::optional<double> dinheiro;
    bool esperado;
  } casos[] = {
      {"devido", [](Opcoes&, Progresso&) {}, 1500, true},
      {"dinheiro 1499", [](Opcoes&, Progresso&) {}, 1499, false},
      {"dinheiro ilegivel", [](Opcoes&, Progresso&) {}, std::nullopt, false},
      {"dinheiro NaN", [](Opcoes&, Progresso&) {}, std::nan(""), false},
      {"modo desligado", [](Opcoes& o, Progresso&) { o.status = false; }, 5000, false},
      {"ainda nao chegou a hora", [](Opcoes&, Progresso& p) { p.proximoStatus = agora + 1; }, 5000, false},
      {"exatamente na hora", [](Opcoes&, Progresso& p) { p.proximoStatus = agora; }, 5000, true},
      {"maximo atingido",
       [](Opcoes& o, Progresso& p) {
         o.maxStatus = 1;
         p.statusComprados = 1;
       },
       5000, false},
      {"abaixo do maximo",
       [](Opcoes& o, Progresso& p) {
         o.maxStatus = 2;
         p.statusComprados = 1;
       },
       5000, true},
      {"maximo 0 sem limite", [](Opcoes&, Progresso& p) { p.statusComprados = 1'000'000; }, 5000, true},
      {"fila cumprida", [](Opcoes&, Progresso& p) { p.statusPorAtributo["endurance"] = 2; }, 5000, false},
      {"fila vazia", [](Opcoes& o, Progresso&) { o.statusMetas[1].prioridade = 0; }, 5000, false},
  };
  for (const auto& c : casos) {
    Opcoes o = base;
    Progresso p;
    c.mudar(o, p);
    EXPECT_EQ(deve_comprar_status(o, p, c.dinheiro, agora), c.esperado) << c.nome;
  }
}

TEST(ValorAtributo, SoNumerosInteirosNaoNegativos) {
  auto atributos = nlohmann::json::parse(R"({
    "attack": {"valor": 42, "botao": true},
    "endurance": {"valor": 3.0, "botao": true},
    "luck": {"valor": -1, "botao": true},
    "toughness": {"valor": null, "botao": false},
    "texto": {"valor": "7"},
    "zero": {"valor": 0},
    "sem_valor": {"botao": true},
    "solto": 5
  })");
  struct Caso {
    const char* chave;
    std::optional<std::uint64_t> esperado;
  } casos[] = {{"attack", 42},       {"zero", 0},          {"endurance", std::nullopt}, {"luck", std::nullopt},
               {"toughness", std::nullopt}, {"texto", std::nullopt}, {"sem_valor", std::nullopt},
               {"solto", std::nullopt},     {"Attack", std::nullopt}};
  for (const auto& c : casos) EXPECT_EQ(valor_atributo(atributos, c.chave), c.esperado) << c.chave;
  // Outside the character page the reading has no attributes object.
  EXPECT_EQ(valor_atributo(nlohmann::json(), "attack"), std::nullopt);
  EXPECT_EQ(valor_atributo(nlohmann::json::array({1}), "attack"), std::nullopt);
}

TEST(DesfazerCompraStatus, UmAMenosSemPassarDeZero) {
  Progresso p;
  p.statusPorAtributo = {{"attack", 2}, {"luck", 0}};
  desfazer_compra_status(p, "attack");
  desfazer_compra_status(p, "luck");
  desfazer_compra_status(p, "toughness");
  EXPECT_EQ(p.statusPorAtributo, (std::map<std::string, std::uint64_t>{{"attack", 1}, {"luck", 0}}));
}

}  // namespace
}  // namespace velk
