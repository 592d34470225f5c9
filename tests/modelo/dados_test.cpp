/*
 * Tests loading and saving the preferences file. A missing file loads as defaults without writing
 * anything. Saved text must match golden files byte for byte, and a full record must survive both
 * the file round trip and the value round trip. Each malformed input must give an exact parser or
 * validation message while the file stays as it was.
 */
#include "modelo/dados.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk {
namespace {

using teste::escrever;
using teste::ler;
using teste::PastaTemporaria;
namespace fs = std::filesystem;

// Golden files are read from the tree rooted at VELK_FONTES, not from the test's temporary folder.
fs::path golden(std::string_view nome) { return fs::path(VELK_FONTES) / "tests/modelo/golden" / nome; }

// Every field away from its default.
Dados dados_completos() {
  Dados d;
  d.opcoes.cidade = "miami";
  d.opcoes.modo = "cash";
  d.opcoes.limiteEnergia = 250.5;
  d.opcoes.recomprar = true;
  d.opcoes.maxRecompras = 3;
  d.opcoes.trabalhar = true;
  d.opcoes.duelos = true;
  d.opcoes.survival = true;
  d.opcoes.maxFalhasSurvival = 5;
  d.opcoes.tipoFalhasSurvival = "acumuladas";
  d.opcoes.retomarSurvival = true;
  d.opcoes.status = true;
  d.opcoes.statusAtributo = "luck";
  // One goal for each of the four attributes, the same count that validation produces for
  // defaults.
  d.opcoes.statusMetas = {{"attack", 2, 10}, {"endurance", 0, 0}, {"luck", 1, 0}, {"toughness", 3, 7}};
  d.opcoes.comida = true;
  d.opcoes.comidas = {"pasta_1", "power_bar"};
  d.opcoes.maxStatus = 40;
  d.opcoes.alvoDuelo = "Zé <Família>";
  d.opcoes.classeDuelo = "bully,rogue";
  d.opcoes.diferencaNivel = 2;
  d.opcoes.dueloIgual = true;
  d.opcoes.dueloAcima = true;
  d.opcoes.abaixoMax = 4;
  d.opcoes.acimaMax = 2;
  d.opcoes.nivelMaximo = 90;
  d.opcoes.vantagemMinima = 55;
  d.opcoes.max_ataque = 100;
  d.opcoes.max_resistencia = 200;
  d.opcoes.max_sorte = 300;
  d.opcoes.max_tenacidade = 400;
  auto& p = d.progresso;
  // A positional aggregate: each value lands on whichever field sits at that place in the progress
  // type, so reordering its fields silently moves them.
  p = {1, 12.25, 2, 30, 4, 3, 1, 1700000000000, 1700000600000, 5, 2, 3, 1700000900000, true, 6, 2,
       1700086400000, 9, 18, {{"attack", 5}, {"luck", 4}}, 1700001000000, 7, 1700002000000,
       1700003000000, 19675, "rival", true, 19675, 42.5, 1700004000000, 1700005000000};
  // Carries the current format tag, so the saved account keeps its format field.
  d.conta = Conta{"jogador", "c2VsYWRv", true, "dpapi-velk-v1"};
  d.duelos = {{"eu", 1700000000000}};
  d.duelos_alvo = {{"rival", {19675, 2}}};
  d.npc_trabalho = {{"miami", "dwayne"}};
  return d;
}

TEST(Preferencias, GoldensIdaEVolta) {
  PastaTemporaria tmp;
  // The profile folder does not exist yet, and the result is the default preferences.
  auto padrao = carregar_preferencias(tmp.caminho() / "perfil");
  ASSERT_TRUE(padrao);
  EXPECT_FALSE(fs::exists(tmp.caminho() / "perfil"));  // a load never writes
  EXPECT_FALSE(padrao->conta);
  EXPECT_EQ(padrao->opcoes.statusMetas.size(), 4u);  // normalised by the validation
  ASSERT_TRUE(salvar_preferencias(*padrao, tmp.caminho() / "perfil"));
  // Saving into the missing folder creates it, and the defaults must match their golden text
  // exactly.
  EXPECT_EQ(ler(tmp.caminho() / "perfil" / "preferencias.json"), ler(golden("preferencias-padrao.json")));

  ASSERT_TRUE(salvar_preferencias(dados_completos(), tmp.caminho()));
  EXPECT_EQ(ler(tmp.caminho() / "preferencias.json"), ler(golden("preferencias-completo.json")));
  auto volta = carregar_preferencias(tmp.caminho());
  ASSERT_TRUE(volta) << volta.error().mensagem();
  // Equality here needs every field, maps and nested lists included, to come back unchanged.
  EXPECT_EQ(*volta, dados_completos());
  EXPECT_EQ(json::de_valor<Dados>(json::para_valor(*volta)).value(), *volta);
}

TEST(Preferencias, CasosDeCarga) {
  struct Caso {
    std::string texto;
    std::string resultado;  // "ok" or the error
  } casos[] = {
      {"{}", "ok"},
      {"{\"desconhecida\": [1, 2], \"progresso\": {\"x\": null}}", "ok"},
      {"{\"progresso\": {\"energiaGasta\": -0.5}}", "Contadores salvos inválidos."},
      {"{\"progresso\": {\"energiaGasta\": -0.0}}", "ok"},
      {"{\"progresso\": {\"energiaGasta\": 0}}", "ok"},
      {"{\"conta\": null}", "ok"},
      {"{\"conta\": {\"usuario\": \"u\", \"cifrada\": \"c\", \"automatico\": false}}", "ok"},
      {"{\"conta\": {\"usuario\": \"u\", \"automatico\": false}}", "missing field `cifrada` at line 1 column 47"},
      {"{\"conta\": {\"cifrada\": \"c\", \"automatico\": false}}", "missing field `usuario` at line 1 column 47"},
      {"{\"conta\": {\"usuario\": \"u\", \"cifrada\": \"c\"}}", "missing field `automatico` at line 1 column 42"},
      {"{\"duelos_alvo\": {\"a\": [1]}}",
       "invalid length 1, expected tuple struct DuelosDoDia with 2 elements at line 1 column 25"},
      {"{\"duelos_alvo\": {\"a\": [1, 2, 3]}}", "trailing characters at line 1 column 30"},
      {"{\"duelos_alvo\": {\"a\": [1, -2]}}", "invalid value: integer `-2`, expected u32 at line 1 column 27"},
      {"{\"duelos_alvo\": {\"a\": {\"dia\": 1}}}", "invalid type: map, expected tuple struct DuelosDoDia at line 1 column 23"},
      {"{\"opcoes\": {\"cidade\": \"Miami\"}}", "Confira as opções e os requisitos informados."},
      {"{\"progresso\": {\"recompras\": 1.5}}", "invalid type: floating point `1.5`, expected u32 at line 1 column 29"},
      {"{\"opcoes\": {}, \"opcoes\": {}}", "duplicate field `opcoes` at line 1 column 16"},
  };
  for (const auto& c : casos) {
    PastaTemporaria tmp;
    escrever(tmp.caminho() / "preferencias.json", c.texto);
    auto r = carregar_preferencias(tmp.caminho());
    EXPECT_EQ(r ? "ok" : r.error().mensagem(), c.resultado) << c.texto;
    // A load never rewrites the file, not even after it has failed.
    EXPECT_EQ(ler(tmp.caminho() / "preferencias.json"), c.texto);  // never rewritten by a load
  }

  PastaTemporaria tmp;
  escrever(tmp.caminho() / "preferencias.json",
           "{\"conta\": {\"usuario\": \"u\", \"cifrada\": \"c\", \"automatico\": true}, \"x\": 1}");
  auto r = carregar_preferencias(tmp.caminho());
  ASSERT_TRUE(r);
  // An older account written without a format field loads with an empty format.
  EXPECT_EQ(r->conta->formato, "");
  ASSERT_TRUE(salvar_preferencias(*r, tmp.caminho()));
  std::string salvo = ler(tmp.caminho() / "preferencias.json");
  // The unknown "x" is dropped on saving, and the empty format is now written out explicitly.
  EXPECT_EQ(salvo.find("\"x\""), std::string::npos);  // unknown keys disappear at the next save
  EXPECT_NE(salvo.find("\"formato\": \"\""), std::string::npos);
}

}  // namespace
}  // namespace velk
