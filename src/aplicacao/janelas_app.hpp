#pragma once
// The program's windows: "principal" with the docked panel "painel" and every tab's game view,
// the detached panel window "controle" (owned by "principal") and the always-on-top "mini";
// the layout settings that the panel changes, with their saves and the event "layout"; the
// window events of the three windows; the hide and restore of "principal"; the measurements
// of the verification mode; and the two doors of the application state over the window layer.
//
// Every operation may be called from any thread but the main thread waits for no worker: the
// handlers that run there hand longer work to the application's tasks. No lock of the
// application state is ever held while the main thread is waited for.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "comum/erro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {

// The window layer gives one label to one window or one view. The panel views carry the labels
// that the host command and the events know; the two windows around them get labels of their
// own.
inline constexpr const char* JANELA_PRINCIPAL = "principal";
inline constexpr const char* VIEW_PAINEL = "painel";
inline constexpr const char* JANELA_CONTROLE = "janela-controle";
inline constexpr const char* VIEW_CONTROLE = "controle";
inline constexpr const char* JANELA_MINI = "janela-mini";
inline constexpr const char* VIEW_MINI = "mini";

inline constexpr const char* TITULO_PRINCIPAL = "Corvane Automation";
inline constexpr const char* TITULO_CONTROLE = "Corvane Automation · Panel";
inline constexpr const char* TITULO_MINI = "Corvane Automation · Mini";

// Places "painel" and every existing game view inside "principal" for its current size and the
// register's settings. Nothing happens when "principal" does not exist; failures on single
// views are ignored.
void dispor_webviews(EstadoApp& app);

// Stores `painel_solto` and saves the register, then lays out and pushes "layout".
Resultado<void> definir_painel_solto(EstadoApp& app, bool solto);
// true: detaches the panel into "controle" (created, or shown again); false: docks it and
// destroys "controle".
Resultado<void> destacar_painel(EstadoApp& app, bool destacar);

struct JanelaDestacada {
  std::string janela;  // label of the window
  std::string view;    // label of its one view
  std::string pagina;  // embedded page, e.g. "index.html"
  std::string titulo;
  int largura = 0;
  int altura = 0;
  bool com_dono = false;  // owned by "principal"
};
// A window with one panel view filling it. An existing one is un-minimised, shown and focused
// (left alone in the verification mode). New: visible and focused, or in the verification mode
// hidden and unfocused; the minimum size is the lesser of the width and 300 by 220. An owned
// window fails with "Janela fechada" when "principal" does not exist. Result: whether the
// window was created now.
Resultado<bool> abrir_janela_destacada(EstadoApp& app, const JanelaDestacada& janela);

// Opens "mini" (or shows it again), keeps it above the others and pushes "layout".
Resultado<void> abrir_mini(EstadoApp& app);
// Destroys "mini" when it exists.
Resultado<void> fechar_mini(EstadoApp& app);

// "Largura inválida." for a width that is not finite; stores it clamped to 320..900 and lays
// out. Only with `gravar` is the register saved and "layout" pushed: the panel sends one call
// per animation frame while the user drags its edge, and one with `gravar` when the drag ends.
Resultado<void> definir_largura_painel(EstadoApp& app, double largura, bool gravar);
// "Zoom inválido." outside 0.5..1.5; saves, zooms every game view, pushes "layout".
Resultado<void> definir_zoom_jogo(EstadoApp& app, double zoom);
// "Idioma inválido." for anything but "en", "pt", "es", "fr"; saves and pushes "layout".
Resultado<void> definir_idioma(EstadoApp& app, std::string_view idioma);

// The register's language; in the verification mode the forced language when one is set, else
// "pt".
std::string idioma_atual(EstadoApp& app);
std::string script_de_idioma(EstadoApp& app);
// {idioma, largura, mini, solto, zoom}.
nlohmann::json layout_atual(EstadoApp& app);

// The window events of "principal" (on the main thread); true lets a close go on.
bool ao_evento_da_janela_principal(const std::shared_ptr<EstadoApp>& app, const janelas::EventoJanela& evento);
// Attaches the handler above to "principal".
Resultado<void> observar_janela_principal(std::shared_ptr<EstadoApp> app);
// "mini" destroyed: pushes "layout" with `mini` false while the state still exists.
void ao_fechar_mini(const std::weak_ptr<EstadoApp>& app);
// "controle" destroyed: docks the panel again unless the application is closing or the panel
// is docked already.
void ao_fechar_controle(EstadoApp& app);

// Hide and restore of a window, with the application's record of the hidden place (on the main
// thread; posted there from elsewhere).
void esconder_janela(EstadoApp& app, std::string_view rotulo);
void restaurar_janela(EstadoApp& app, std::string_view rotulo, bool forcar);
// Post the restore of "principal", without force (a focus) and forced ("mostrar-principal").
void restaurar_janela_escondida(EstadoApp& app);
void restaurar_janela_escondida_ja(EstadoApp& app);
// "mostrar-principal": nothing in the verification mode or without "principal"; the forced
// restore when it is hidden off-screen; else un-minimised, shown and focused (first failure).
Resultado<void> mostrar_principal(EstadoApp& app);

// Measurements for the verification mode; "Janela fechada" without "principal".
// The logical width that the tab's game view leaves uncovered in "principal".
Resultado<double> medir_area_do_jogo(EstadoApp& app, ContextoAba& aba);
// Whether the game view's width plus 2 reaches the inner width of "principal" (physical pixels).
Resultado<bool> jogo_ocupa_a_janela(EstadoApp& app, ContextoAba& aba);
struct DonosDasJanelas {
  bool controle_da_principal = false;  // "controle" is owned by "principal"
  bool mini_no_topo = false;           // "mini" is kept above the others
};
// Read back from the X server; "Janela controle fechada" / "Janela mini fechada" when missing.
Resultado<DonosDasJanelas> conferir_donos_das_janelas(EstadoApp& app);

// The application state's doors over the window layer.
std::shared_ptr<DestinoEventos> destino_eventos_gtk();
std::shared_ptr<OperacoesJanela> operacoes_janela_gtk();

}  // namespace velk
