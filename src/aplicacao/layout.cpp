/*
 * Turns the window size and stored settings into rectangles and a raise order for the panel and
 * game views, and checks the values the panel may set. calcular_disposicao calls largura_do_painel
 * only for a docked panel; registro_de_layout builds the record pushed to the panels.
 */
#include "aplicacao/layout.hpp"

#include <algorithm>
#include <cmath>

#include "modelo/json.hpp"

namespace velk {

double largura_do_painel(int largura_janela, double largura_painel) {
  double p = std::isnan(largura_painel) ? 380.0 : largura_painel;
  p = std::clamp(p, LARGURA_PAINEL_MINIMA, LARGURA_PAINEL_MAXIMA);
  // For a window 500 wide the ceiling is max(200, 320) = 320, so a stored 380 becomes 320 and the
  // game keeps 180; at 1000 wide the ceiling is 700 and 380 stays.
  double teto = std::max(static_cast<double>(largura_janela - LARGURA_JOGO_RESERVADA), LARGURA_PAINEL_MINIMA);
  return std::min(p, teto);
}

Disposicao calcular_disposicao(const EntradaDisposicao& e) {
  Disposicao d;
  d.painel = {0, 0, e.largura, e.painel_solto ? ALTURA_BARRA : e.altura};

  double jogo = e.painel_solto ? e.largura : e.largura - largura_do_painel(e.largura, e.largura_painel);
  // Rounded to whole pixels, and at least 1 even when the panel covers the whole window.
  int largura_jogo = std::max(static_cast<int>(std::lround(jogo)), 1);
  d.jogo = {0, ALTURA_BARRA, largura_jogo, std::max(e.altura - ALTURA_BARRA, 1)};

  const ViewDeJogo* ativa = nullptr;
  for (const auto& v : e.jogos) {
    // The active tab's view is held back so that it is pushed last, above "painel".
    if (e.ativa && v.id == *e.ativa) {
      ativa = &v;
    } else {
      d.pilha.push_back(v.rotulo);
    }
  }
  d.pilha.emplace_back("painel");
  if (ativa) d.pilha.push_back(ativa->rotulo);
  return d;
}

Resultado<double> validar_largura_painel(double largura) {
  if (!std::isfinite(largura)) return falha("Largura inválida.");
  return std::clamp(largura, LARGURA_PAINEL_MINIMA, LARGURA_PAINEL_MAXIMA);
}

Resultado<void> validar_zoom(double zoom) {
  if (!(zoom >= ZOOM_MINIMO && zoom <= ZOOM_MAXIMO)) return falha("Zoom inválido.");
  return {};
}

Resultado<void> validar_idioma(std::string_view idioma) {
  if (idioma == "en" || idioma == "pt" || idioma == "es" || idioma == "fr") return {};
  return falha("Idioma inválido.");
}

nlohmann::json registro_de_layout(bool solto, double largura, double zoom, bool mini, std::string_view idioma) {
  return {{"solto", solto},
          {"largura", json::para_valor(largura)},
          {"zoom", json::para_valor(zoom)},
          {"mini", mini},
          {"idioma", std::string(idioma)}};
}

std::string script_de_idioma(std::string_view idioma) {
  // A language read from a hand-edited file may hold anything, invalid UTF-8 included.
  return "window.__idioma=" +
         json::compacto(std::string(idioma)) + ";";
}

}  // namespace velk
