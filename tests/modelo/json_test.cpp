/*
 * Tests the JSON layer end to end: `Amostra` and its descriptor drive both the reader (`de_texto`
 * for text, `de_valor` for nlohmann values) and the writer (`para_texto`, `para_valor`,
 * `texto_flutuante`), so each error message, layout and round trip is checked against one record.
 * `gravar_json` and `ler_json` are exercised on real files in a `PastaTemporaria`, including
 * leftovers, links and folders at the temporary name. The compact writers are compared byte for
 * byte with nlohmann's own dump over fixed and random texts. The member helpers (`membro`,
 * `texto_em` and the like) are checked for how each treats a value of the wrong JSON type.
 */
#include "modelo/json.hpp"

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace velk::json {
namespace {

using teste::PastaTemporaria;

// A small record with every kind of field the files use.
struct Amostra {
  std::string nome;
  std::uint8_t pequeno = 0;
  // 7 is what `FormasAceitas` expects to find when the key is absent from the text.
  std::uint32_t medio = 7;
  std::uint64_t grande = 0;
  // 1.5 is what a positional array too short to reach this field leaves it at.
  double real = 1.5;
  std::optional<std::string> talvez;
  std::vector<std::string> lista;
  std::map<std::string, std::uint64_t> mapa;

  bool operator==(const Amostra&) const = default;
  static const Descritor<Amostra>& descritor() {
    // The name "struct Amostra" shows up in messages such as "expected struct Amostra", and the
    // field order is the order of positional arrays and of the written keys. Only `nome` is
    // required, so `{"medio": 1}` fails with "missing field `nome`".
    static const Descritor<Amostra> d{"struct Amostra",
                                      {campo<&Amostra::nome>("nome", Presenca::obrigatorio),
                                       campo<&Amostra::pequeno>("pequeno"), campo<&Amostra::medio>("medio"),
                                       campo<&Amostra::grande>("grande"), campo<&Amostra::real>("real"),
                                       campo<&Amostra::talvez>("talvez"), campo<&Amostra::lista>("lista"),
                                       campo<&Amostra::mapa>("mapa")}};
    return d;
  }
};

// Folds success into "ok" so each case of the table compares one string.
std::string erro(std::string_view texto) {
  auto r = de_texto<Amostra>(texto);
  return r ? "ok" : r.error().mensagem();
}

TEST(LeitorJson, TextosMalformadosERegistrosInvalidos) {
  // The object is one level and each of the 126 brackets adds one, so `"x": fundo127` is 127
  // levels and passes. With one more bracket, the 128th level is the bracket at column 143,
  // because `{"nome":"a","x":[` takes 17 columns.
  std::string fundo127 = std::string(126, '[') + std::string(126, ']');
  struct Caso {
    std::string texto;
    std::string mensagem;
  } casos[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {" \n\t ", "EOF while parsing a value at line 2 column 3"},
      {"\xEF\xBB\xBF{\"nome\":\"a\"}", "byte order mark is not allowed at line 1 column 1"},
      {"{\"nome\":\"a\"} x", "trailing characters at line 1 column 14"},
      {"null", "invalid type: null, expected struct Amostra at line 1 column 1"},
      {"{\"nome\":\"a\",}", "trailing comma at line 1 column 13"},
      {"[\"a\",]", "trailing comma at line 1 column 6"},
      {"{\"nome\":\"a\" // x\n}", "expected `,` or `}` at line 1 column 13"},
      {"{\"nome\":\"a\",\n \"nome\":\"b\"}", "duplicate field `nome` at line 2 column 2"},
      {"{\"medio\": 1}", "missing field `nome` at line 1 column 12"},
      {"{\"nome\": 5}", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {"{\"nome\":\"a\",\"medio\":1.5}", "invalid type: floating point `1.5`, expected u32 at line 1 column 21"},
      {"{\"nome\":\"a\",\"medio\":1.0}", "invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
      {"{\"nome\":\"a\",\"medio\":1e2}", "invalid type: floating point `100.0`, expected u32 at line 1 column 21"},
      {"{\"nome\":\"a\",\"medio\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {"{\"nome\":\"a\",\"medio\":4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {"{\"nome\":\"a\",\"pequeno\":300}", "invalid value: integer `300`, expected u8 at line 1 column 23"},
      {"{\"nome\":\"a\",\"grande\":18446744073709551616}",
       "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 22"},
      {"{\"nome\":\"a\",\"medio\":-0}", "ok"},
      {"{\"nome\":\"a\",\"real\":null}", "invalid type: null, expected f64 at line 1 column 20"},
      {"{\"nome\":\"a\",\"real\":\"50\"}", "invalid type: string \"50\", expected f64 at line 1 column 20"},
      {"{\"nome\":\"a\",\"lista\":[\"x\",7]}", "invalid type: integer `7`, expected a string at line 1 column 26"},
      {"{\"nome\":\"a\",\"lista\":null}", "invalid type: null, expected a sequence at line 1 column 21"},
      {"{\"nome\":\"a\",\"mapa\":[]}", "invalid type: sequence, expected a map at line 1 column 20"},
      {"{\"nome\":\"a\",\"real\":1e400}", "number out of range at line 1 column 20"},
      // The value's magnitude decides, not the exponent's sign: this is about 1e395.
      {"{\"nome\":\"a\",\"real\":1" + std::string(400, '0') + "e-5}", "number out of range at line 1 column 20"},
      {"{\"nome\":\"a\",\"real\":0.00001e315}", "number out of range at line 1 column 20"},
      {"{\"nome\":\"a\",\"real\":1e99999999999999999999}", "number out of range at line 1 column 20"},
      {"{\"nome\":\"a\",\"real\":-1" + std::string(400, '0') + "}", "number out of range at line 1 column 20"},
      {"{\"nome\":\"a\\x\"}", "invalid escape at line 1 column 12"},
      // Half a pair, escaped or written out, is no character: read, it would be written back as
      // bytes that no reader takes.
      {"{\"nome\":\"\\ud800\"}", "lone leading surrogate in hex escape at line 1 column 10"},
      {"{\"nome\":\"\\ud83dx\"}", "lone leading surrogate in hex escape at line 1 column 10"},
      {"{\"nome\":\"\\ud83d\\n\"}", "lone leading surrogate in hex escape at line 1 column 10"},
      {"{\"nome\":\"\\ud83d\\u0041\"}", "lone leading surrogate in hex escape at line 1 column 10"},
      {"{\"nome\":\"\\ud83d\\ud83d\\ude00\"}", "lone leading surrogate in hex escape at line 1 column 10"},
      {"{\"nome\":\"\\udc00\"}", "lone trailing surrogate in hex escape at line 1 column 10"},
      {"{\"nome\":\"a\\ude00\\ud83d\"}", "lone trailing surrogate in hex escape at line 1 column 11"},
      {"{\"nome\":\"\xED\xA0\xBD\"}", "invalid unicode code point at line 1 column 10"},
      {"{\"nome\":\"\xED\xB8\x80\"}", "invalid unicode code point at line 1 column 10"},
      {"{\"nome\":\"a\xff\"}", "invalid unicode code point at line 1 column 11"},
      {"{\"nome\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {"{\"nome\":01}", "invalid number at line 1 column 10"},
      {"[]", "invalid length 0, expected struct Amostra with 8 elements at line 1 column 2"},
      {"[\"a\",0,0,0,0.5,null,[],{},1]", "trailing characters at line 1 column 27"},
      {"{\"nome\":\"a\",\"x\":" + fundo127 + "}", "ok"},
      {"{\"nome\":\"a\",\"x\":[" + fundo127 + "]}", "recursion limit exceeded at line 1 column 143"},
  };
  // The input is streamed so a failing case shows which text it was.
  for (const auto& c : casos) EXPECT_EQ(erro(c.texto), c.mensagem) << c.texto;
}

TEST(LeitorJson, FormasAceitas) {
  // "extra" is unknown and ignored, "Nome" differs from "nome" by case and is also ignored, 380 is
  // an integer accepted for a double, and the repeated map key keeps its last value, while a
  // repeated struct field fails in the table above.
  auto r = de_texto<Amostra>(
      "{\"extra\": {\"a\": [1, {}]}, \"Nome\": 3, \"nome\": \"\\u00e9\\ud83d\\ude00/\", \"real\": 380,"
      " \"grande\": 18446744073709551615, \"talvez\": null, \"mapa\": {\"k\": 1, \"k\": 2}}");
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(r->nome, "é😀/");
  EXPECT_EQ(r->real, 380.0);
  EXPECT_EQ(r->grande, UINT64_MAX);
  EXPECT_EQ(r->medio, 7u);  // absent keys keep their defaults
  EXPECT_FALSE(r->talvez);
  EXPECT_EQ(r->mapa.at("k"), 2u);

  // Numbers below the smallest double read as zero of their sign, however they are written.
  struct Pequeno {
    std::string texto;
    double valor;
  } pequenos[] = {{"0." + std::string(330, '0') + "1", 0.0},
                  {"-0." + std::string(330, '0') + "1", -0.0},
                  {"1e-99999999999999999999", 0.0},
                  {"1" + std::string(400, '0') + "e-800", 0.0},
                  {"0." + std::string(400, '0') + "25e402", 25.0},
                  {"0." + std::string(320, '0') + "1", 1e-321}};
  for (const auto& p : pequenos) {
    auto lido = de_texto<Amostra>("{\"nome\": \"x\", \"real\": " + p.texto + "}");
    ASSERT_TRUE(lido) << p.texto << ": " << lido.error().mensagem();
    // Bits are compared because `-0.0 == 0.0` would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(lido->real), std::bit_cast<std::uint64_t>(p.valor)) << p.texto;
  }

  // Elements fill fields in descriptor order: "b" to nome, 1 to pequeno, 2 to medio. Fields past
  // the third keep their defaults.
  auto posicional = de_texto<Amostra>("[\"b\", 1, 2]");
  ASSERT_TRUE(posicional);
  EXPECT_EQ(posicional->nome, "b");
  EXPECT_EQ(posicional->medio, 2u);
  EXPECT_EQ(posicional->real, 1.5);

  // Values held in memory have no position; too many elements is a length error there.
  auto valor = de_valor<Amostra>(nlohmann::json::array({"a", 0, 0, 0, 0.5, nullptr, nlohmann::json::array(),
                                                        nlohmann::json::object(), 1}));
  ASSERT_FALSE(valor);
  EXPECT_EQ(valor.error().mensagem(), "invalid length 9, expected fewer elements in array");
  auto tipo = de_valor<Amostra>(nlohmann::json{{"nome", "a"}, {"medio", 1.0}});
  ASSERT_FALSE(tipo);
  EXPECT_EQ(tipo.error().mensagem(), "invalid type: floating point `1.0`, expected u32");
}

// [[…]] with the given number of levels, built without recursion.
nlohmann::json aninhado(std::size_t niveis) {
  nlohmann::json raiz = nlohmann::json::array();
  nlohmann::json* p = &raiz;
  // `emplace_back` returns the new element, so `p` goes down one level per turn. With `niveis` 1
  // the loop does not run and a bare `[]` is returned.
  for (std::size_t i = 1; i < niveis; ++i) p = &p->emplace_back(nlohmann::json::array());
  return raiz;
}

TEST(LeitorJson, ProfundidadeDeValoresEmMemoria) {
  // A value from a panel page meets the text's limit: 127 levels in all pass, 128 do not, and
  // one nested 200 000 deep is refused without running the stack out.
  struct Caso {
    std::size_t niveis;
    std::string mensagem;
  } casos[] = {{127, "ok"}, {128, "recursion limit exceeded"}, {200000, "recursion limit exceeded"}};
  for (const auto& c : casos) {
    // The object is one level and `aninhado(niveis - 1)` adds the rest: 127 gives the object plus
    // 126 arrays, the same count the text reader allows.
    auto r = de_valor<Amostra>(nlohmann::json{{"nome", "a"}, {"x", aninhado(c.niveis - 1)}});
    EXPECT_EQ(r ? "ok" : r.error().mensagem(), c.mensagem) << c.niveis;
  }
}

TEST(EscritorJson, LayoutEValores) {
  // The name holds every character the writer must escape, plus `\x7f` and "é", which the expected
  // text shows written raw.
  Amostra a{.nome = "q\"\\/\b\f\n\r\t\x01\x1f\x7f é"};
  a.lista = {"x"};
  a.mapa = {{"b", 2}};
  EXPECT_EQ(para_texto(a),
            "{\n"
            "  \"nome\": \"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é\",\n"
            "  \"pequeno\": 0,\n"
            "  \"medio\": 7,\n"
            "  \"grande\": 0,\n"
            "  \"real\": 1.5,\n"
            "  \"talvez\": null,\n"
            "  \"lista\": [\n"
            "    \"x\"\n"
            "  ],\n"
            "  \"mapa\": {\n"
            "    \"b\": 2\n"
            "  }\n"
            "}");
  Amostra vazia{.nome = ""};
  // Empty containers are written on one line as `[]` and `{}`, not opened over lines.
  EXPECT_NE(para_texto(vazia).find("\"lista\": [],\n  \"mapa\": {}\n}"), std::string::npos);
  // In-memory values keep their keys in byte order.
  EXPECT_EQ(para_valor(a).dump().substr(0, 9), "{\"grande\"");
  // Both round trips, through a value and through text, must give back an equal record.
  EXPECT_EQ(de_valor<Amostra>(para_valor(a)).value(), a);
  EXPECT_EQ(de_texto<Amostra>(para_texto(a)).value(), a);
}

TEST(EscritorJson, Flutuantes) {
  struct Caso {
    double valor;
    const char* texto;
  } casos[] = {{100.0, "100.0"}, {380.0, "380.0"}, {1.0, "1.0"}, {-0.0, "-0.0"},
               {0.30000000000000004, "0.30000000000000004"}, {1e16, "1e16"}, {0.1, "0.1"},
               {100000.0, "100000.0"}, {1e15, "1000000000000000.0"}, {0.0001, "0.0001"}, {0.00001, "0.00001"},
               {1e-7, "1e-7"}, {-1.5e-7, "-1.5e-7"}, {1.234e30, "1.234e30"}, {12.34, "12.34"},
               {std::numeric_limits<double>::infinity(), "null"}, {std::nan(""), "null"}};
  for (const auto& c : casos) EXPECT_EQ(texto_flutuante(c.valor), c.texto) << c.texto;

  // The fixed seed makes the 20 000 bit patterns the same on every run, covering exponents that
  // hand-picked cases miss.
  std::mt19937_64 gerador(12345);
  for (int i = 0; i < 20000; ++i) {
    double d = std::bit_cast<double>(gerador());
    // Infinity and NaN are written as null, which the reader refuses for an f64, so they cannot
    // round trip.
    if (!std::isfinite(d)) continue;
    Amostra a{.nome = "x", .real = d};
    auto volta = de_texto<Amostra>(para_texto(a));
    ASSERT_TRUE(volta) << texto_flutuante(d);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(volta->real), std::bit_cast<std::uint64_t>(d)) << texto_flutuante(d);
  }
}

TEST(ArquivoJson, GravacaoAtomica) {
  PastaTemporaria tmp;
  auto alvo = tmp.caminho() / "a" / "b" / "abas.json";
  Amostra a{.nome = "um"};
  ASSERT_TRUE(gravar_json(alvo, a));  // missing folders are created, private to the user
  struct stat st {};
  ASSERT_EQ(::stat((tmp.caminho() / "a").c_str(), &st), 0);
  // Only the top new folder is checked for mode 0700. The file itself must be 0600.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(alvo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ler_json<Amostra>(alvo).value().value(), a);

  // A leftover temporary file from an earlier failure is overwritten and moved.
  auto tmpfile = tmp.caminho() / "a" / "b" / "abas.json.tmp";
  { std::ofstream(tmpfile) << "lixo lixo lixo lixo lixo lixo lixo lixo lixo"; }
  ::chmod(tmpfile.c_str(), 0644);
  a.nome = "dois";
  ASSERT_TRUE(gravar_json(alvo, a));
  EXPECT_FALSE(std::filesystem::exists(tmpfile));
  EXPECT_EQ(ler_json<Amostra>(alvo).value()->nome, "dois");
  ASSERT_EQ(::stat(alvo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link at the temporary name never leads the write elsewhere: the link goes, the file it
  // named is left alone, and the write is made in a new file. So does a link that leads nowhere.
  auto fora = tmp.caminho() / "fora.json";
  { std::ofstream(fora) << "de outro"; }
  // One link leads to a file that exists and one to a name that does not; a write through either
  // would change or create that file.
  for (const std::filesystem::path& destino : {fora, tmp.caminho() / "sumiu.json"}) {
    std::filesystem::create_symlink(destino, tmpfile);
    a.nome = destino.filename().string();
    ASSERT_TRUE(gravar_json(alvo, a)) << destino;
    // `symlink_status` is used because `exists` on a dangling link follows it and would report
    // false even if the link stayed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmpfile))) << destino;
    EXPECT_EQ(ler_json<Amostra>(alvo).value()->nome, a.nome);
    EXPECT_FALSE(std::filesystem::is_symlink(alvo));
  }
  EXPECT_EQ(teste::ler(fora), "de outro");
  EXPECT_FALSE(std::filesystem::exists(tmp.caminho() / "sumiu.json"));

  // What cannot be removed from the temporary name fails the write, which touches nothing else.
  std::filesystem::create_directories(tmpfile / "dentro");
  auto bloqueado = gravar_json(alvo, a);
  ASSERT_FALSE(bloqueado);
  EXPECT_EQ(bloqueado.error().mensagem(),
            "Não foi possível gravar o arquivo " + tmpfile.string() + ": Is a directory (os error 21)");
  // The target still holds the name from the last loop turn, proving the failed save did not touch
  // it.
  EXPECT_EQ(ler_json<Amostra>(alvo).value()->nome, a.nome);
  // The folder is cleared so it cannot block the saves that follow.
  std::filesystem::remove_all(tmpfile);

  // A failed move (the target is a folder that is not empty) leaves the old content alone, and
  // takes its temporary file away.
  auto pasta_alvo = tmp.caminho() / "c" / "abas.json";
  std::filesystem::create_directories(pasta_alvo / "dentro");
  auto falhou = gravar_json(pasta_alvo, a);
  ASSERT_FALSE(falhou);
  EXPECT_TRUE(std::filesystem::is_directory(pasta_alvo / "dentro"));
  EXPECT_FALSE(std::filesystem::exists(tmp.caminho() / "c" / "abas.json.tmp"));
  EXPECT_NE(falhou.error().mensagem().find("(os error"), std::string::npos);

  // A bare file name has no folder part, which the save refuses before touching the disk.
  auto sem_pasta = gravar_json(std::filesystem::path("abas.json"), a);
  ASSERT_FALSE(sem_pasta);
  EXPECT_EQ(sem_pasta.error().mensagem(), "Pasta inválida");

  // A missing file is "no file", and reading creates nothing.
  auto ausente = ler_json<Amostra>(tmp.caminho() / "nada" / "abas.json");
  ASSERT_TRUE(ausente);
  EXPECT_FALSE(*ausente);
  EXPECT_FALSE(std::filesystem::exists(tmp.caminho() / "nada"));
}

// The compact text is nlohmann's own compact dump, byte for byte, whatever a page's texts hold:
// the same bytes reach the pages and the logs whether or not they carry a secret.
TEST(TextoCompacto, IgualAoDumpDoNlohmann) {
  using Json = nlohmann::json;
  // Indent -1 gives the compact form, and `replace` turns invalid UTF-8 into the replacement
  // character instead of throwing, so every text below has an expected output.
  auto dump = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
  // Writing into a `TextoSecreto` must give the same bytes as the plain compact writer.
  auto secreto = [](const Json& v) {
    TextoSecreto t;
    escrever_compacto(t, v);
    return t.texto();
  };
  const std::vector<std::string> textos = {
      "", "abc", "aspas \" e barra \\ /", "\b\f\n\r\t", std::string("\0\x01\x1f\x7f", 4), "ação ✓ 😀",
      "\xff", "a\x80z", "\xc0\xaf", "\xc2", "\xe2\x82", "\xe2\x82z", "\xe0\x80\x80", "\xed\xa0\x80", "\xed\x9f\xbf",
      "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80", "\xf0\x9f\x98",
      "\xf0\x9f\x98\"", std::string(600, 'x') + "\xe2\x82" + std::string(600, '\n'),
  };
  // Includes the extremes of unsigned and signed 64-bit integers and a NaN, which the dump writes
  // as null.
  std::vector<Json> valores = {nullptr, true, false, 0, -1, 18446744073709551615ULL, -9223372036854775807LL - 1,
                               0.1, 380.0, 1e16, -1.5e-7, 1e300, std::nan(""), Json::array(), Json::object(),
                               Json{{"b", {1, "x", nullptr}}, {"a", {{"c", Json::array()}}}}};
  for (const auto& t : textos) {
    valores.emplace_back(t);
    // Each text is also used as an object key, so keys go through the same escaping as values.
    valores.push_back(Json{{t, t}});
  }
  // Random bytes, most of them from the ranges where UTF-8 goes wrong.
  std::mt19937 gerador(7);
  const std::string bytes(
      "\x00\x1f\"\\ aZ\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec\xed\xee\xef\xf0\xf1\xf3\xf4\xf5\xff",
      31);
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 11, so empty strings and cut-off sequences at the end are both
    // covered.
    std::string t(gerador() % 12, ' ');
    for (char& c : t) c = bytes[gerador() % bytes.size()];
    valores.emplace_back(t);
  }
  for (const auto& v : valores) {
    const std::string esperado = dump(v);
    ASSERT_EQ(compacto(v), esperado);
    ASSERT_EQ(secreto(v), esperado);
  }
  EXPECT_EQ(compacto_ascii(Json("ação")), R"("a\u00e7\u00e3o")");
  // With an indent of 1, the invalid byte is replaced the same way the dump's `replace` handler
  // does it.
  EXPECT_EQ(com_recuo(Json{{"a", "\xff"}}, 1), "{\n \"a\": \"\xef\xbf\xbd\"\n}");
}

// Members are read by their JSON type: one of another type counts as absent, only true is true.
TEST(MembrosJson, LidosPeloTipo) {
  using Json = nlohmann::json;
  const Json v = {{"t", "x"}, {"n", 2.5}, {"i", 16}, {"b", true}, {"f", false}, {"nulo", nullptr}, {"um", 1}};
  // A value that is not an object has no members, so the lookup gives null instead of failing.
  EXPECT_EQ(membro(Json::array(), "t"), nullptr);
  EXPECT_EQ(membro(v, "falta"), nullptr);
  ASSERT_NE(membro(v, "nulo"), nullptr);
  // `membro` finds a member that holds null, while `presente` counts it as absent.
  EXPECT_EQ(presente(v, "nulo"), nullptr);
  EXPECT_EQ(valor_de(v, "falta"), Json());
  EXPECT_EQ(valor_de(v, "i"), 16);
  EXPECT_TRUE(verdadeiro(v, "b"));
  EXPECT_FALSE(verdadeiro(v, "f"));
  // Only the boolean true counts: the integer 1 does not.
  EXPECT_FALSE(verdadeiro(v, "um"));
  EXPECT_EQ(texto_de(v, "t"), "x");
  // `texto_de` falls back to an empty string for a value that is not a string, while `texto_em`
  // below gives nullopt, so a caller can tell absent from empty.
  EXPECT_EQ(texto_de(v, "n"), "");
  EXPECT_EQ(texto_em(v, "t"), "x");
  EXPECT_EQ(texto_em(v, "i"), std::nullopt);
  EXPECT_EQ(numero_em(v, "n"), 2.5);
  EXPECT_EQ(numero_em(v, "b"), std::nullopt);
  EXPECT_EQ(booleano_em(v, "f"), false);
  EXPECT_EQ(booleano_em(v, "um"), std::nullopt);
  EXPECT_EQ(inteiro_nao_negativo(Json(16)), 16u);
  // A double with no fractional part is accepted as an integer. A fraction, a negative number or a
  // string is not.
  EXPECT_EQ(inteiro_nao_negativo(Json(16.0)), 16u);
  EXPECT_EQ(inteiro_nao_negativo(Json(16.5)), std::nullopt);
  EXPECT_EQ(inteiro_nao_negativo(Json(-1)), std::nullopt);
  EXPECT_EQ(inteiro_nao_negativo(Json("16")), std::nullopt);
}

}  // namespace
}  // namespace velk::json
