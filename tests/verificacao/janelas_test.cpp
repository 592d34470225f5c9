// The windows scenario's pieces that need no window: which preview languages count, the failure
// text of a width check, the zoom comparison, and the scripts built from values.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "verificacao/janelas.hpp"

namespace {

using Json = nlohmann::json;

// Only the exact codes "en", "pt", "es" and "fr" are accepted. Null, empty, upper case, a region
// suffix and surrounding spaces all give no language.
TEST(JanelasIdiomaDaCaptura, SoOsQuatroIdiomasExatos) {
  struct Caso {
    const char* valor;
    std::optional<std::string> idioma;
  };
  const Caso casos[] = {
      {nullptr, std::nullopt}, {"en", "en"},          {"pt", "pt"},          {"es", "es"},
      {"fr", "fr"},            {"", std::nullopt},    {"EN", std::nullopt},  {"de", std::nullopt},
      {"en-US", std::nullopt}, {" en", std::nullopt}, {"en ", std::nullopt},
  };
  // A null value prints as "(nada)", because a null char pointer cannot be streamed.
  for (const auto& c : casos) EXPECT_EQ(velk::idioma_de_captura(c.valor), c.idioma) << (c.valor ? c.valor : "(nada)");
}

// The width is rounded to the nearest integer, not truncated: 559.6 becomes 560 and 380.4 becomes
// 380.
TEST(JanelasEspaco, MensagemComALarguraSemCasasDecimais) {
  EXPECT_EQ(velk::mensagem_de_espaco("Arrastar a alça não alargou o painel.", 559.6),
            "Arrastar a alça não alargou o painel. Espaço atual: 560.");
  EXPECT_EQ(velk::mensagem_de_espaco("X.", 380.4), "X. Espaço atual: 380.");
  EXPECT_EQ(velk::mensagem_de_espaco("X.", 0), "X. Espaço atual: 0.");
}

// The last argument is the expected zoom, 0.8. The rows show a tolerance of 0.01, and a scale of 0
// never passes.
TEST(JanelasZoom, RazaoDaViewPelaLarguraDaPagina) {
  struct Caso {
    int largura_view;
    int escala;
    double largura_interna;
    bool confere;
  };
  const Caso casos[] = {
      {1080, 1, 1350, true},   // 1080 / 0.8
      {1080, 2, 1350, true},   // the scale shows on both sides
      {1080, 1, 1337, true},   // 0.8078: within 0.01
      {1080, 1, 1330, false},  // 0.812
      {1080, 1, 1080, false},  // the zoom never reached the page
      {1080, 1, 0, false},     // nothing measured
      {1080, 0, 1350, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(velk::zoom_confere(c.largura_view, c.escala, c.largura_interna, 0.8), c.confere)
        << c.largura_view << " " << c.escala << " " << c.largura_interna;
}

// The ids go in the given order into a single-quoted JavaScript array, and the script returns true
// after clicking each one.
TEST(JanelasScripts, CliquesNaOrdemDada) {
  EXPECT_EQ(velk::script_de_cliques({"classe-rogue", "classe-bully"}),
            "(()=>{for(const id of ['classe-rogue','classe-bully'])document.getElementById(id).click();return true;})()");
  EXPECT_EQ(velk::script_de_cliques({"classe-tactician"}),
            "(()=>{for(const id of ['classe-tactician'])document.getElementById(id).click();return true;})()");
}

// The message enters the script as JSON text: double quotes are escaped, single quotes stay as
// they are, and a null JSON value becomes the literal null.
TEST(JanelasScripts, MensagemDoMiniEntraComoTextoJson) {
  const std::string script = velk::script_mini_atualizado(Json("Diz \"oi\" e 'tchau'"));
  EXPECT_NE(script.find(R"(textContent==="Diz \"oi\" e 'tchau'"&&)"), std::string::npos) << script;
  EXPECT_NE(velk::script_mini_atualizado(Json()).find("textContent===null&&"), std::string::npos);
}

// Each code maps to a regional page language: en to en-US, fr to fr-FR and pt to pt-BR.
TEST(JanelasScripts, IdiomaDaPaginaPeloCodigo) {
  EXPECT_NE(velk::script_no_idioma("en").find("lang==='en-US'"), std::string::npos);
  EXPECT_NE(velk::script_no_idioma("fr").find("lang==='fr-FR'"), std::string::npos);
  EXPECT_NE(velk::script_no_idioma("pt").find("lang==='pt-BR'"), std::string::npos);
}

TEST(JanelasDetalhes, DezesseisVerificacoesEmOrdem) {
  const Json d = velk::detalhes_das_janelas();
  ASSERT_EQ(d.size(), 16u);
  for (const auto& [chave, valor] : d.items()) EXPECT_EQ(valor, true) << chave;
  // nlohmann::json keeps object keys sorted by default, so the dump's prefix checks the two
  // alphabetically first keys.
  EXPECT_EQ(d.dump().substr(0, 48), R"({"cardsMinimizaveis":true,"energiaAoLogar":true,)");
}

}  // namespace
