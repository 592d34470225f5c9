// The preview of a panel view in a hidden window, as the verification mode takes it: a window that
// is never shown draws no frames, so a transition started there would stay where it began; the
// preview shows the end of it, as a user sees the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "apoio/pasta_temporaria.hpp"
#include "plataforma/apoio_gtk.hpp"
#include "verificacao/janelas.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
namespace j = janelas;

// A 200-pixel track whose fill grows from 0 to the whole track over 0.4 s once the page has loaded,
// as the panel's energy bar does.
constexpr const char* PAGINA =
    "<!doctype html><html><head><link rel=\"stylesheet\" href=\"/barra.css\"></head><body>"
    "<div id=\"trilho\"><div id=\"cheio\"></div></div><script src=\"/barra.js\"></script></body></html>";
constexpr const char* ESTILO =
    "#trilho{width:200px;height:10px;background:#222}#cheio{width:0;height:100%;background:#fff;transition:width .4s}";
constexpr const char* SCRIPT =
    "addEventListener('load',()=>setTimeout(()=>{"
    "document.getElementById('cheio').style.width='100%';window.__cheio=true;}));";

class Previas : public ::testing::Test {
 protected:
  void TearDown() override {
    if (j::existe_janela("principal")) (void)j::destruir_janela("principal");
  }
  teste::PastaTemporaria pasta;
};

TEST_F(Previas, TransicaoDeUmaJanelaEscondidaApareceTerminada) {
  teste::garantir_paineis();
  teste::recursos_de_teste()["/barra.html"] = PAGINA;
  teste::recursos_de_teste()["/barra.css"] = ESTILO;
  teste::recursos_de_teste()["/barra.js"] = SCRIPT;
  ASSERT_TRUE(j::criar_janela({.rotulo = "principal", .titulo = "Corvane Automation", .largura = 800, .altura = 600,
                               .visivel = false, .focar = false}));
  ASSERT_TRUE(j::criar_view_painel({.rotulo = "painel", .janela = "principal", .area = {0, 0, 800, 600},
                                    .uri = std::string(j::origem_app) + "/barra.html"}));
  ASSERT_TRUE(teste::esperar_verdadeiro("painel", "document.readyState==='complete'&&window.__cheio===true"));
  // Far longer than the transition takes where frames are drawn.
  std::this_thread::sleep_for(1s);

  ASSERT_TRUE(capturar_janela(pasta.caminho(), "painel", "barra"));
  EXPECT_TRUE(std::filesystem::file_size(pasta.caminho() / "preview-barra.png") > 0);
  EXPECT_EQ(teste::avaliar_json("painel", "document.getElementById('cheio').getBoundingClientRect().width"), "200");
}

}  // namespace
}  // namespace velk
