/*
 * Checks the options record Opcoes in three forms: file text read by json::de_texto and written by
 * json::para_texto, the panel's nlohmann value built by opcoes_para_valor and read by
 * opcoes_de_valor, and the copy made by clonar_opcoes. texto_completo and registro_completo
 * describe one record with every field off its default, so each round trip can be compared with
 * both. Further tests check the game's lookup tables, check that the interface sources list the
 * same foods and attributes in the same order, and check how the status queue is ordered and which
 * attribute it picks next.
 */
#include "modelo/opcoes.hpp"

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"

namespace velk {
namespace {

// Every field away from its default, in the file's own layout.
constexpr std::string_view texto_completo = R"({
  "cidade": "hong-kong",
  "modo": "rapida",
  "limiteEnergia": 12.34,
  "recomprar": true,
  "maxRecompras": 10,
  "trabalhar": true,
  "missoes": false,
  "duelos": true,
  "survival": true,
  "maxFalhasSurvival": 100,
  "tipoFalhasSurvival": "acumuladas",
  "retomarSurvival": true,
  "status": true,
  "statusAtributo": "luck",
  "statusMetas": [
    {
      "atributo": "attack",
      "prioridade": 2,
      "quantidade": 18446744073709551615
    },
    {
      "atributo": "luck",
      "prioridade": 255,
      "quantidade": 0
    }
  ],
  "comida": true,
  "comidas": [
    "power_bar",
    "pasta_1"
  ],
  "maxStatus": 4294967295,
  "alvoDuelo": "Zé \"Faca\" Ninguém",
  "classeDuelo": "bully,rogue",
  "diferencaNivel": 2,
  "dueloAbaixo": false,
  "dueloIgual": true,
  "dueloAcima": true,
  "abaixoMax": 3,
  "acimaMax": 4,
  "nivelMaximo": 5,
  "vantagemMinima": 6,
  "max_ataque": 7,
  "max_resistencia": 8,
  "max_sorte": 9,
  "max_tenacidade": 10
})";

// Must match texto_completo field for field, or the first two tests fail. The values at the top of
// each range (the u64 maximum, 255 for the u8 priority, 4294967295 for the u32 maxStatus) check
// that no width is narrowed.
Opcoes registro_completo() {
  Opcoes o;
  o.cidade = "hong-kong";
  o.modo = "rapida";
  o.limiteEnergia = 12.34;
  o.recomprar = true;
  o.maxRecompras = 10;
  o.trabalhar = true;
  o.missoes = false;
  o.duelos = true;
  o.survival = true;
  o.maxFalhasSurvival = 100;
  o.tipoFalhasSurvival = "acumuladas";
  o.retomarSurvival = true;
  o.status = true;
  o.statusAtributo = "luck";
  o.statusMetas = {{"attack", 2, std::numeric_limits<std::uint64_t>::max()}, {"luck", 255, 0}};
  o.comida = true;
  o.comidas = {"power_bar", "pasta_1"};
  o.maxStatus = 4294967295u;
  o.alvoDuelo = "Zé \"Faca\" Ninguém";
  o.classeDuelo = "bully,rogue";
  o.diferencaNivel = 2;
  o.dueloAbaixo = false;
  o.dueloIgual = true;
  o.dueloAcima = true;
  o.abaixoMax = 3;
  o.acimaMax = 4;
  o.nivelMaximo = 5;
  o.vantagemMinima = 6;
  o.max_ataque = 7;
  o.max_resistencia = 8;
  o.max_sorte = 9;
  o.max_tenacidade = 10;
  return o;
}

// Reading and writing back must give the exact input bytes, so the writer keeps the field order,
// the two-space indent, the escaped quotes in alvoDuelo and 12.34 as written.
TEST(Opcoes, TextoDoArquivoIdaEVoltaSemMudarUmByte) {
  auto lido = json::de_texto<Opcoes>(texto_completo);
  ASSERT_TRUE(lido) << lido.error().mensagem();
  EXPECT_EQ(*lido, registro_completo());
  EXPECT_EQ(json::para_texto(*lido), texto_completo);
}

TEST(Opcoes, ValorIdaEVolta) {
  auto valor = opcoes_para_valor(registro_completo());
  // 32 is the number of fields in Opcoes; the array-form tests below add a 33rd element to go past
  // it.
  EXPECT_EQ(valor.size(), 32u);
  // In-memory objects list their keys in byte order.
  EXPECT_EQ(valor.begin().key(), "abaixoMax");
  // The value keeps limiteEnergia as a floating number, while the u64 maximum in statusMetas stays
  // an exact integer.
  EXPECT_TRUE(valor["limiteEnergia"].is_number_float());
  EXPECT_EQ(valor["statusMetas"][0], nlohmann::json::parse(R"({"atributo":"attack","prioridade":2,
                                                                "quantidade":18446744073709551615})"));
  auto de_volta = opcoes_de_valor(valor);
  ASSERT_TRUE(de_volta) << de_volta.error().mensagem();
  EXPECT_EQ(*de_volta, registro_completo());
  // Writing the read-back record must give an equal value, so no field is lost or changed in
  // either direction.
  EXPECT_EQ(opcoes_para_valor(*de_volta), valor);
}

TEST(Opcoes, PadroesEscritosNoArquivo) {
  json::Escritor e;
  e.abrir_objeto();
  // The defaults are written nested under the key "opcoes" in the object opened around them, and a
  // whole limiteEnergia still gets its decimal point (100.0).
  escrever_opcoes(e, opcoes_padrao());
  e.fechar_objeto();
  EXPECT_EQ(e.saida(), R"({
  "opcoes": {
    "cidade": "nova-york",
    "modo": "xp",
    "limiteEnergia": 100.0,
    "recomprar": false,
    "maxRecompras": 1,
    "trabalhar": false,
    "missoes": true,
    "duelos": false,
    "survival": false,
    "maxFalhasSurvival": 3,
    "tipoFalhasSurvival": "consecutivas",
    "retomarSurvival": false,
    "status": false,
    "statusAtributo": "attack",
    "statusMetas": [],
    "comida": false,
    "comidas": [],
    "maxStatus": 0,
    "alvoDuelo": "",
    "classeDuelo": "",
    "diferencaNivel": 1,
    "dueloAbaixo": true,
    "dueloIgual": false,
    "dueloAcima": false,
    "abaixoMax": 0,
    "acimaMax": 1,
    "nivelMaximo": 0,
    "vantagemMinima": 0,
    "max_ataque": 0,
    "max_resistencia": 0,
    "max_sorte": 0,
    "max_tenacidade": 0
  }
})");

  // An infinite limiteEnergia has no JSON number, so both the file text and the value hold null
  // for it; LeituraDoTexto shows that null is refused on reading.
  Opcoes infinito;
  infinito.limiteEnergia = std::numeric_limits<double>::infinity();
  EXPECT_NE(json::para_texto(infinito).find("\"limiteEnergia\": null,"), std::string::npos);
  EXPECT_TRUE(opcoes_para_valor(infinito)["limiteEnergia"].is_null());
}

// Reads from file text; "" expected means success and the check decides.
TEST(Opcoes, LeituraDoTexto) {
  // Gives a default Opcoes with one change applied, for the expected records below.
  auto com = [](auto mudar) {
    Opcoes o;
    mudar(o);
    return o;
  };
  // The array form of the full record, and the same with a 33rd element.
  nlohmann::json posicional = nlohmann::json::array();
  // The array form holds each field's value in descriptor order, so reading it back must give
  // registro_completo.
  for (const auto& c : Opcoes::descritor().campos) posicional.push_back(c.valor(registro_completo()));
  nlohmann::json longa = posicional;
  longa.push_back(1);

  // An empty erro means the read must succeed and equal esperado, which is a default Opcoes unless
  // given.
  struct Caso {
    std::string texto;
    std::string erro;
    Opcoes esperado{};
  } casos[] = {
      {"{}", ""},
      {"[]", ""},
      {R"(["miami"])", "", com([](Opcoes& o) { o.cidade = "miami"; })},
      {R"({"Cidade": "miami", "extra": {"a": [1, null, 2.5]}})", ""},
      {R"({"limiteEnergia": 50})", "", com([](Opcoes& o) { o.limiteEnergia = 50.0; })},
      {R"({"statusMetas": [["luck", 2, 5], {}]})", "",
       com([](Opcoes& o) { o.statusMetas = {{"luck", 2, 5}, {"", 0, 0}}; })},
      // The readers take what only the validation refuses.
      {R"({"cidade": "Miami", "maxRecompras": 0, "alvoDuelo": ")" + std::string(81, 'x') + "\"}", "",
       com([](Opcoes& o) {
         o.cidade = "Miami";
         o.maxRecompras = 0;
         o.alvoDuelo = std::string(81, 'x');
       })},
      {posicional.dump(), "", registro_completo()},
      {longa.dump(), "trailing characters at line 1 column " + std::to_string(longa.dump().size() - 1)},
      {"5", "invalid type: integer `5`, expected struct Opcoes at line 1 column 1"},
      {R"({"maxRecompras": 1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 18"},
      {R"({"maxRecompras": 1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 18"},
      {R"({"maxRecompras": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 18"},
      {R"({"maxStatus": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {R"({"limiteEnergia": null})", "invalid type: null, expected f64 at line 1 column 19"},
      {R"({"limiteEnergia": "50"})", "invalid type: string \"50\", expected f64 at line 1 column 19"},
      {R"({"limiteEnergia": 1e400})", "number out of range at line 1 column 19"},
      {R"({"statusMetas": [{"prioridade": 300}]})",
       "invalid value: integer `300`, expected u8 at line 1 column 33"},
      {R"({"statusMetas": [{"quantidade": -1}]})", "invalid value: integer `-1`, expected u64 at line 1 column 33"},
      {R"({"statusMetas": [["luck", 2, 5, 0]]})", "trailing characters at line 1 column 33"},
      {R"({"statusMetas": ["luck"]})",
       "invalid type: string \"luck\", expected struct MetaStatus at line 1 column 18"},
      {R"({"comidas": ["pasta_1", 7]})", "invalid type: integer `7`, expected a string at line 1 column 25"},
      {R"({"comidas": null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"missoes": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 13"},
      {"{\"modo\": \"xp\",\n \"modo\": \"cash\"}", "duplicate field `modo` at line 2 column 2"},
  };
  // Unknown keys such as "Cidade" or "extra" are skipped, a short array leaves the remaining
  // fields at their defaults, and {} in statusMetas gives an empty goal. A refused value is
  // reported at its first character: in {"maxRecompras": 1.5} the value starts at column 18, and
  // in ["luck", 2, 5, 0] the fourth element sits at column 33. Integer fields refuse 1.0, while
  // limiteEnergia takes the integer 50.
  for (const auto& c : casos) {
    auto r = json::de_texto<Opcoes>(c.texto);
    if (c.erro.empty()) {
      ASSERT_TRUE(r) << c.texto << ": " << r.error().mensagem();
      EXPECT_EQ(*r, c.esperado) << c.texto;
    } else {
      ASSERT_FALSE(r) << c.texto;
      EXPECT_EQ(r.error().mensagem(), c.erro) << c.texto;
    }
  }
}

TEST(Opcoes, LeituraDoValorDoPainel) {
  // Values from the panel are read like the file: missing keys keep their defaults.
  auto parcial = opcoes_de_valor(nlohmann::json::parse(R"({"duelos": true, "comidas": ["carrot_1"]})"));
  ASSERT_TRUE(parcial);
  Opcoes esperado;
  esperado.duelos = true;
  esperado.comidas = {"carrot_1"};
  EXPECT_EQ(*parcial, esperado);

  nlohmann::json longa = nlohmann::json::array();
  for (const auto& c : Opcoes::descritor().campos) longa.push_back(c.valor(opcoes_padrao()));
  ASSERT_TRUE(opcoes_de_valor(longa));
  // The 32 defaults in field order are taken; one more element is refused by length, and these
  // errors carry no line or column.
  longa.push_back(1);
  auto r = opcoes_de_valor(longa);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "invalid length 33, expected fewer elements in array");

  auto fracao = opcoes_de_valor(nlohmann::json::parse(R"({"acimaMax": 2.5})"));
  ASSERT_FALSE(fracao);
  EXPECT_EQ(fracao.error().mensagem(), "invalid type: floating point `2.5`, expected u32");
  EXPECT_EQ(opcoes_de_valor(nlohmann::json("x")).error().mensagem(),
            "invalid type: string \"x\", expected struct Opcoes");
}

// Changing the copy's two lists must leave the source's untouched, so the copy cannot share
// storage with the source.
TEST(Opcoes, CopiaIndependente) {
  Opcoes fonte = registro_completo();
  fonte.comidas = {"pasta_1", "coffee_1", "carrot_2"};
  fonte.statusMetas = {{"attack", 1, 0}, {"endurance", 0, 0}, {"luck", 2, 3}, {"toughness", 0, 0}};
  Opcoes copia = clonar_opcoes(fonte);
  EXPECT_EQ(copia, fonte);
  copia.comidas.push_back("power_bar");
  copia.statusMetas[2].quantidade = 9;
  EXPECT_EQ(fonte.comidas.size(), 3u);
  EXPECT_EQ(fonte.statusMetas[2].quantidade, 3u);
}

TEST(TabelasDoJogo, Consultas) {
  EXPECT_EQ(cidade_por_id("miami").npc_bebidas, "carlos");
  EXPECT_EQ(cidade_por_id("hong-kong").personagens_missao[2], "akuma");
  // Lookups are case-sensitive, and an unknown city id gives the nova-york entry.
  for (std::string_view desconhecida : {"Miami", "", "paris"}) EXPECT_EQ(cidade_por_id(desconhecida).id, "nova-york");

  EXPECT_EQ(nome_da_comida("power_bar"), "Barra energética");
  EXPECT_EQ(nome_da_comida("pasta_1"), "Macarrão");
  // An unknown food id, like an unknown attribute key below, comes back unchanged as its own name.
  EXPECT_EQ(nome_da_comida("pizza"), "pizza");

  EXPECT_EQ(rotulo_atributo("attack"), "Attack power");
  EXPECT_EQ(rotulo_atributo("toughness"), "Toughness");
  EXPECT_EQ(rotulo_atributo("Attack"), "Attack");

  // Only string slots give names: null, 7 and the object are skipped, "pizza" keeps its id, and a
  // value that is not an array gives no names at all.
  auto slots = nlohmann::json::parse(R"(["coffee_2", null, "pizza", 7, {"id": "pasta_1"}, "power_bar"])");
  EXPECT_EQ(nomes_comidas_equipadas(slots),
            (std::vector<std::string>{"Café (Ouro II)", "pizza", "Barra energética (Épico I)"}));
  EXPECT_TRUE(nomes_comidas_equipadas(nlohmann::json::array()).empty());
  EXPECT_TRUE(nomes_comidas_equipadas(nlohmann::json("pasta_1")).empty());
  EXPECT_TRUE(nomes_comidas_equipadas(nlohmann::json::parse(R"({"a": "pasta_1"})")).empty());
}

// The foods and the attributes stand in three places: these tables, the page library and the panel
// page with its script. Each list is read from the real source file, between two markers, as the
// capture groups of every match joined by " · ", and must be the tables' list in their order.
TEST(TabelasDoJogo, BibliotecaEPainelConcordamComAsTabelas) {
  // The expected lists follow the order of COMIDAS and ATRIBUTOS_STATUS; the pairs are joined with
  // " · ", the separator the loop below puts between the groups of one match.
  std::vector<std::string> ids, comidas, chaves, rotulos, chave_rotulo, rotulo_chave;
  for (const ItemComida& c : COMIDAS) {
    ids.emplace_back(c.id);
    comidas.push_back(std::string(c.id) + " · " + std::string(c.rotulo));
  }
  for (const AtributoStatus& a : ATRIBUTOS_STATUS) {
    chaves.emplace_back(a.chave);
    rotulos.emplace_back(a.rotulo);
    chave_rotulo.push_back(std::string(a.chave) + " · " + std::string(a.rotulo));
    rotulo_chave.push_back(std::string(a.rotulo) + " · " + std::string(a.chave));
  }
  struct Lista {
    const char* arquivo;
    const char* de;
    const char* ate;
    const char* padrao;
    const std::vector<std::string>& esperada;
  };
  // Each entry gives the source file, the text after which the list starts, the text that ends it,
  // and a pattern whose groups make one item. FICHA's pattern has two alternatives, so each match
  // fills only one of its two groups.
  const Lista listas[] = {
      {"interface/dom.js", "const COMIDAS = [", "];", R"re('([^']*)')re", ids},
      {"interface/dom.js", "const ATRIBUTOS = [", "]];", R"re(\['([^']*)', '([^']*)')re", chave_rotulo},
      {"interface/dom.js", "const FICHA = {", "};", R"re((?:'([^']*)'|(\w+)): ')re", rotulos},
      {"interface/index.html", "class=\"lista-comidas\"", "</div>",
       R"re(data-comida="([^"]*)"><span>([^<]*)</span><small>([^<]*)</small>)re", comidas},
      {"interface/index.html", "class=\"fila-status\"", "</div>",
       R"re(<span>([^<]*)</span>\s*<select id="prioridade-([^"]*)")re", rotulo_chave},
      {"interface/painel.js", "const atributosStatus = [", "];", R"re("([^"]*)")re", chaves},
      {"interface/painel.js", "const nomesAtributos = {", "};", R"re((\w+): "([^"]*)")re", chave_rotulo},
  };
  for (const Lista& l : listas) {
    SCOPED_TRACE(std::string(l.arquivo) + " " + l.de);
    // The part read starts after the first occurrence of de and ends at the first ate after it, so
    // an earlier occurrence of the same text in the file would select the wrong part.
    const std::string texto = teste::ler(std::string(VELK_FONTES) + "/" + l.arquivo);
    auto inicio = texto.find(l.de);
    ASSERT_NE(inicio, std::string::npos);
    inicio += std::string_view(l.de).size();
    const auto fim = texto.find(l.ate, inicio);
    ASSERT_NE(fim, std::string::npos);
    const std::string trecho = texto.substr(inicio, fim - inicio);
    std::vector<std::string> achada;
    const std::regex padrao(l.padrao);
    for (std::sregex_iterator it(trecho.begin(), trecho.end(), padrao), nenhum; it != nenhum; ++it) {
      std::string item;
      // Group 0 is the whole match and is left out; groups that took no part, such as FICHA's
      // unused alternative, are skipped so they add neither an empty part nor a stray separator.
      for (std::size_t g = 1; g < it->size(); ++g) {
        if (!(*it)[g].matched) continue;
        item += (item.empty() ? "" : " · ") + (*it)[g].str();
      }
      achada.push_back(std::move(item));
    }
    EXPECT_EQ(achada, l.esperada);
  }
}

// Goals with priority 0 are left out of the queue, the rest are sorted by priority, and each keeps
// its quantity as its limit.
TEST(FilaStatus, OrdemEProximoAtributo) {
  using Mapa = std::map<std::string, std::uint64_t>;
  std::vector<MetaStatus> metas = {{"attack", 0, 0}, {"endurance", 1, 1}, {"luck", 2, 0}, {"toughness", 0, 0}};
  EXPECT_EQ(fila_status(metas), (std::vector<ItemFilaStatus>{{"endurance", 1}, {"luck", 0}}));
  // Equal priorities keep their list order.
  EXPECT_EQ(fila_status({{"toughness", 3, 0}, {"attack", 1, 0}, {"luck", 3, 7}}),
            (std::vector<ItemFilaStatus>{{"attack", 0}, {"toughness", 0}, {"luck", 7}}));
  EXPECT_TRUE(fila_status({{"attack", 0, 0}, {"luck", 0, 5}}).empty());

  struct Caso {
    Mapa comprados;
    std::optional<std::string> proximo;
  } casos[] = {
      {{}, "endurance"},
      {{{"endurance", 1}}, "luck"},  // endurance done: luck has no limit
      {{{"endurance", 1}, {"luck", 1000}}, "luck"},
      {{{"attack", 5}}, "endurance"},
  };
  auto fila = fila_status(metas);
  // proximo_atributo_status returns the first queue entry bought fewer times than its limit, with
  // a limit of 0 never reached: luck is still chosen after 1000 purchases, and attack bought 5
  // times does not affect endurance.
  for (const auto& c : casos) EXPECT_EQ(proximo_atributo_status(fila, c.comprados), c.proximo);

  auto limitada = fila_status({{"attack", 2, 2}, {"luck", 1, 3}});
  // The queue is luck (limit 3), then attack (limit 2): with luck at 3 and attack at 1 attack
  // comes next; at 2 both are done and nothing is left.
  EXPECT_EQ(proximo_atributo_status(limitada, Mapa{{"luck", 3}, {"attack", 1}}), "attack");
  EXPECT_EQ(proximo_atributo_status(limitada, Mapa{{"luck", 3}, {"attack", 2}}), std::nullopt);
  EXPECT_EQ(proximo_atributo_status({}, Mapa{}), std::nullopt);
}

}  // namespace
}  // namespace velk
