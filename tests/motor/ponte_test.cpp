// The page bridge on the page double: the reply envelope and its failures, the time limit, the
// reply slot, the library's call text and the two fallbacks.
#include "motor/ponte.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motor/apoio_motor.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;
namespace j = janelas;
using teste::Chamada;
using teste::MotorEmTeste;
using teste::Resposta;
using Nomes = std::vector<std::string>;

// One row of the reply table: the double's reply to avaliar_script and either the expected JSON
// value or the exact error sentence. `da_pagina` is checked only on error rows and says what
// veio_da_pagina must report.
struct CasoResposta {
  const char* nome;
  Resposta resposta;
  Json valor;                 // when `erro` is empty
  std::string erro;
  bool da_pagina = false;
};

// Each row runs on a fresh MotorEmTeste, so no pending reply or slot carries over between rows.
// Thrown errors keep the page's own text and count as coming from the page, even "retomar". An
// envelope that is not a well-formed {ok:true,...} object gives "Erro de leitura". Text the reader
// rejects gives the unrecognised sentence, whether it has unquoted keys or 127 nested lists inside
// the envelope. A null or missing result reads as a page change.
TEST(Ponte, CadaRespostaDaPaginaViraValorOuUmaFrase) {
  const std::vector<CasoResposta> casos = {
      {"valor", Resposta::valor({{"a", 1}}), {{"a", 1}}},
      {"undefined lê null", Resposta::indefinido(), nullptr},
      {"valor null", Resposta::valor(nullptr), nullptr},
      {"Error lançado", Resposta::lancar("x"), {}, "x", true},
      {"texto lançado (sem message)", Resposta::lancar("undefined"), {}, "undefined", true},
      {"texto da página que parece marcador", Resposta::lancar("retomar"), {}, "retomar", true},
      {"ok false sem erro", Resposta::texto(R"({"ok":false})"), {}, "Erro de leitura"},
      {"erro que não é texto", Resposta::texto(R"({"ok":false,"erro":5})"), {}, "Erro de leitura"},
      {"ok que não é o booleano true", Resposta::texto(R"({"ok":"true","valor":1})"), {}, "Erro de leitura"},
      {"resposta que não é objeto", Resposta::texto("[1]"), {}, "Erro de leitura"},
      {"resposta que não é JSON", Resposta::texto("{ok:true}"), {}, "Leitura da página não reconhecida"},
      {"resposta funda demais",
       Resposta::texto(R"({"ok":true,"valor":)" + std::string(127, '[') + std::string(127, ']') + "}"), {},
       "Leitura da página não reconhecida"},
      {"resposta null", Resposta::texto("null"), {}, "A página mudou durante a leitura."},
      {"sem resultado no WebKit", Resposta::mudou(), {}, "A página mudou durante a leitura."},
      {"a janela recusa o trabalho", Resposta::recusada("O programa está sendo encerrado."), {},
       "O programa está sendo encerrado."},
      {"substituto solto vira U+FFFD", Resposta::texto(R"({"ok":true,"valor":"a\ud83d b\udc00"})"),
       "a\xEF\xBF\xBD b\xEF\xBF\xBD"},
      {"par de substitutos fica", Resposta::texto(R"({"ok":true,"valor":"\ud83d\ude00 \uD83D\uDE00"})"),
       "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80"},
      {"barra invertida escapada não é escape", Resposta::texto(R"({"ok":true,"valor":"\\ud800 \\\ud800"})"),
       "\\ud800 \\\xEF\xBF\xBD"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    m.jogo.responder_script = [&](const std::string&) { return c.resposta; };
    // The expression text does not matter here; the double answers every script with the row's
    // reply.
    auto r = avaliar_script(*m.aba, "1");
    if (c.erro.empty()) {
      ASSERT_TRUE(r) << r.error().mensagem();
      EXPECT_EQ(*r, c.valor);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), c.erro);
      EXPECT_EQ(veio_da_pagina(r.error()), c.da_pagina);
    }
  }
}

TEST(Ponte, OEnvelopeEnvolveAExpressaoSemMudarNada) {
  MotorEmTeste m;
  ASSERT_TRUE(avaliar_script(*m.aba, "document.title"));
  // The expression goes in parentheses, unchanged, inside a try arrow function. A throw returns
  // String(e.message), which is why a thrown bare string reads "undefined" in the table above.
  EXPECT_EQ(m.jogo.scripts(),
            (Nomes{"(()=>{try{return {ok:true,valor:(document.title)};}catch(e){return {ok:false,erro:String(e.message)};}})()"}));
}

// Both guards run before anything is posted, so the double counts zero evaluations even after two
// calls.
TEST(Ponte, AbaFechadaOuSemViewNaoAvaliaNada) {
  MotorEmTeste m;
  auto sem_view = m.amb.contexto("b");
  auto r = chamar_biblioteca(*sem_view, "lerPagina", Json::array());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "A página está sendo preparada. As configurações já podem ser editadas.");
  m.aba->fechar();
  r = avaliar_script(*m.aba, "1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "A aba foi fechada.");
  EXPECT_EQ(m.jogo.avaliacoes(), 0u);
}

TEST(Ponte, SemRespostaEm10sARespostaTardiaEDescartada) {
  MotorEmTeste m;
  m.jogo.responder_script = [](const std::string&) { return Resposta::pendente(); };
  auto r = avaliar_script(*m.aba, "1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "O jogo não respondeu à leitura");
  // The bridge gives up after exactly one 10 s wait. Completion 0 then arrives for a call nobody
  // waits on, and the next call must read its own 2, not the stale 1.
  EXPECT_EQ(m.tempo.esperas(), (std::vector<std::chrono::milliseconds>{10s}));
  // The late reply finds nobody waiting; the next call is not disturbed by it.
  m.jogo.concluir(0, Resposta::valor(1));
  m.jogo.responder_script = [](const std::string&) { return Resposta::valor(2); };
  EXPECT_EQ(avaliar_script(*m.aba, "2"), Json(2));
}

TEST(Ponte, SoAPrimeiraConclusaoConta) {
  MotorEmTeste m;
  m.jogo.responder_script = [](const std::string&) { return Resposta::valor("primeira"); };
  EXPECT_EQ(avaliar_script(*m.aba, "1"), Json("primeira"));
  // Completing index 0 a second time, after its caller already took "primeira", must change
  // nothing.
  m.jogo.concluir(0, Resposta::valor("segunda"));

  // A completion that arrives while the caller waits is the one taken; a second is dropped.
  m.jogo.responder_script = [](const std::string&) { return Resposta::pendente(); };
  // The next call is index 1 and stays pending. This hook fires inside the bridge's wait and
  // completes it twice, and only the first value is returned.
  m.tempo.durante_espera = [&](std::chrono::milliseconds) {
    m.jogo.concluir(1, Resposta::valor("a tempo"));
    m.jogo.concluir(1, Resposta::valor("de novo"));
  };
  EXPECT_EQ(avaliar_script(*m.aba, "1"), Json("a tempo"));
}

TEST(Ponte, ConclusaoDescartadaFechaOCanal) {
  MotorEmTeste m;
  // The double drops the completion without ever calling it, and the bridge reports the closed
  // channel instead of a page value.
  m.jogo.responder_script = [](const std::string&) { return Resposta::descartar(); };
  auto r = avaliar_script(*m.aba, "1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "channel closed");
}

// The method name travels as `metodo` and the arguments as compact JSON text in `argumentos`. Keys
// are sorted bytewise, so "Z" precedes "senha" and "usuario", and "s é" stays unescaped UTF-8.
TEST(Ponte, ChamadaDaBibliotecaComArgumentosCompactos) {
  MotorEmTeste m;
  ASSERT_TRUE(chamar_biblioteca(*m.aba, "acao", Json::array({"botao", "Okay"})));
  // Objects with their keys in byte order, no spaces; an empty list gives "[]".
  ASSERT_TRUE(chamar_biblioteca(*m.aba, "entrar",
                                Json::array({{{"usuario", "u"}, {"senha", "s é"}, {"Z", 1.5}}, "http://127.0.0.1:1"})));
  ASSERT_TRUE(chamar_biblioteca(*m.aba, "lerPagina", Json::array()));
  EXPECT_EQ(m.jogo.parametros(),
            (std::vector<j::ArgumentosDeFuncao>{
                {{"metodo", "acao"}, {"argumentos", R"(["botao","Okay"])"}},
                {{"metodo", "entrar"}, {"argumentos", R"([{"Z":1.5,"senha":"s é","usuario":"u"},"http://127.0.0.1:1"])"}},
                {{"metodo", "lerPagina"}, {"argumentos", "[]"}}}));

  // Every call sends the same text, the whole library inside the envelope, whatever it asks.
  const std::string esperado = "return " + std::string(ABERTURA_DO_ENVELOPE) + "(" +
                               std::string(texto_da_biblioteca()) + ")[metodo](...JSON.parse(argumentos))" +
                               std::string(FECHO_DO_ENVELOPE) + ";";
  ASSERT_EQ(m.jogo.scripts().size(), 3u);
  // EXPECT_TRUE on == reports a mismatch without printing the whole library text.
  for (const auto& s : m.jogo.scripts()) EXPECT_TRUE(s == esperado);
  // The library is spliced in just before ")[metodo]", so its text must be an expression that
  // evaluates to the object of methods.
  EXPECT_TRUE(texto_da_biblioteca().ends_with("})()\r\n"));
}

TEST(Ponte, ArgumentosQueNaoSaoListaNaoAvaliamNada) {
  MotorEmTeste m;
  // Only a JSON array can be spread into the method call, so an object, a string and null are all
  // refused before any evaluation.
  for (const Json& argumentos : {Json::object({{"tipo", "botao"}}), Json("botao"), Json(nullptr)}) {
    auto r = chamar_biblioteca(*m.aba, "acao", argumentos);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), "Argumentos inválidos");
  }
  EXPECT_EQ(m.jogo.avaliacoes(), 0u);
}

TEST(Ponte, PaginaQueMudouDuranteALeitura) {
  MotorEmTeste m;
  m.jogo.responder = [](const Chamada&) { return Resposta::mudou(); };
  m.jogo.endereco_atual = "http://127.0.0.1:1/game/duel?aba=1#topo";
  // On a page change, lerPagina falls back to the path of the view's current address with
  // carregando true. Here "…/game/duel?aba=1#topo" gives "/game/duel". login falls back to not
  // ready with a null error.
  EXPECT_EQ(chamar_biblioteca(*m.aba, "lerPagina", Json::array()),
            (Json{{"caminho", "/game/duel"}, {"carregando", true}}));
  EXPECT_EQ(chamar_biblioteca(*m.aba, "login", Json::array()), (Json{{"pronto", false}, {"erro", nullptr}}));
  // Actions get no fallback and keep the page-change error.
  for (const char* metodo : {"acao", "preparar", "entrar"}) {
    auto r = chamar_biblioteca(*m.aba, metodo, Json::array({"botao", "Okay"}));
    ASSERT_FALSE(r) << metodo;
    EXPECT_EQ(r.error().mensagem(), "A página mudou durante a leitura.") << metodo;
  }
  // Without a readable address, the address's error is the reading's.
  m.jogo.falha_endereco = "Webview jogo-a não existe.";
  auto r = chamar_biblioteca(*m.aba, "lerPagina", Json::array());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Webview jogo-a não existe.");
  // A page that throws the same sentence gets no fallback.
  m.jogo.responder = [](const Chamada&) { return Resposta::lancar("A página mudou durante a leitura."); };
  r = chamar_biblioteca(*m.aba, "lerPagina", Json::array());
  ASSERT_FALSE(r);
  // The sentence matches the fallback's trigger, but veio_da_pagina is true, so no substitute is
  // made.
  EXPECT_TRUE(veio_da_pagina(r.error()));
}

TEST(Ponte, CaminhoDoEndereco) {
  const std::vector<std::pair<const char*, const char*>> casos = {
      {"http://127.0.0.1:8080/game/godfather", "/game/godfather"},
      {"https://corvane.game/game/duel/?x=1", "/game/duel/"},
      {"https://corvane.game", "/"},
      {"https://corvane.game?x#y", "/"},
      {"https://corvane.game/a#b/c", "/a"},
      {"about:blank", "blank"},
      {"", ""},
  };
  // The path runs from after the host up to '?' or '#', and is "/" when empty. Without "//", as in
  // about:blank, whatever follows the scheme's colon is returned, and an empty address gives an
  // empty path.
  for (const auto& [endereco, caminho] : casos) EXPECT_EQ(caminho_do_endereco(endereco), caminho) << endereco;
}

}  // namespace
}  // namespace velk
