#pragma once
// The arithmetic of the main window and its layout settings, free of any window: where the
// panel and the game views go for a window size, the checks of the settings that the panel may
// change, the layout record that the panel pages receive, and the language script.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {

// The panel page's top bar, across the whole window.
inline constexpr int ALTURA_BARRA = 52;
inline constexpr double LARGURA_PAINEL_MINIMA = 320.0;
inline constexpr double LARGURA_PAINEL_MAXIMA = 900.0;
// A docked panel leaves at least this much of the window to the game, while it can.
inline constexpr int LARGURA_JOGO_RESERVADA = 300;
inline constexpr double ZOOM_MINIMO = 0.5;
inline constexpr double ZOOM_MAXIMO = 1.5;
inline constexpr std::string_view IDIOMA_DA_VERIFICACAO = "pt";

struct ViewDeJogo {
  std::string id;      // the tab
  std::string rotulo;  // its game view
};

struct EntradaDisposicao {
  int largura = 0;  // inner size of "principal", logical pixels
  int altura = 0;
  bool painel_solto = false;
  double largura_painel = 380.0;  // as the register holds it
  std::optional<std::string> ativa;
  std::vector<ViewDeJogo> jogos;  // the open tabs whose game view exists
};

struct Disposicao {
  janelas::Retangulo painel;
  // Every game view gets this one rectangle: the inactive ones lie beneath the active one
  // instead of off the window's left edge, because WebKit stops the animation frames of a view
  // placed wholly outside its window, and the game must keep running in every tab.
  janelas::Retangulo jogo;
  // Labels in the order to raise them, bottom first: the inactive game views, "painel", then
  // the active tab's game view when it has one. So with no active view the docked panel, not
  // another tab's game, fills the game's area.
  std::vector<std::string> pilha;
};

// The docked panel's width for a window width: the stored width clamped to 320..900, then no
// larger than the greater of W - 300 and 320. A width that is not a number counts as 380.
double largura_do_painel(int largura_janela, double largura_painel);

Disposicao calcular_disposicao(const EntradaDisposicao& entrada);

// The stored width for a requested one: clamped to 320..900; "Largura inválida." when the
// request is not finite.
Resultado<double> validar_largura_painel(double largura);
// 0.5 to 1.5, both included; "Zoom inválido." otherwise (also for NaN).
Resultado<void> validar_zoom(double zoom);
// Exactly "en", "pt", "es" or "fr"; "Idioma inválido." otherwise.
Resultado<void> validar_idioma(std::string_view idioma);

// {idioma, largura, mini, solto, zoom}; a width or zoom that is not finite is null.
nlohmann::json registro_de_layout(bool solto, double largura, double zoom, bool mini, std::string_view idioma);

// "window.__idioma=" + the language as a JSON string + ";", run before the page's own scripts.
std::string script_de_idioma(std::string_view idioma);

}  // namespace velk
