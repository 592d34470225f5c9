/*
 * Provides the same test-browser calls built directly on GTK and WebKitGTK: one window holding a
 * web view with an ephemeral context, driven by pumping the default GLib main context on the
 * calling thread. Load completion and failure arrive through signal handlers that write into the
 * heap-held Estado, whose address stays fixed for them. Evaluation results arrive through an async
 * callback that fills a local Espera, which rodar_ate waits on. Every wait is bounded, and a
 * missing view (no X11 display) makes each method fail.
 */
#include "verificacao/apoio_webkit.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace velk::teste {

namespace {

using namespace std::chrono_literals;

// Runs the main loop until `pronto` says so or the limit passes; false on time-out.
template <class F>
bool rodar_ate(F pronto, std::chrono::milliseconds limite = 15s) {
  // pronto is checked before the deadline, so even a limit that has already passed still tests it
  // once.
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!pronto()) {
    if (std::chrono::steady_clock::now() >= fim) return false;
    // Each turn dispatches at most one event without blocking; when nothing is pending it sleeps 1
    // ms instead of spinning.
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

}  // namespace

struct NavegadorTeste::Estado {
  GtkWidget* janela = nullptr;
  WebKitWebView* view = nullptr;
  bool carregado = false;
  std::optional<std::string> falha_carga;
};

NavegadorTeste::NavegadorTeste() : estado_(std::make_unique<Estado>()) {
  // GTK is initialised once per process on the X11 backend; if that fails, this object and every
  // later one stay without a view.
  static const bool iniciado = [] {
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  if (!iniciado) return;
  WebKitWebContext* contexto = webkit_web_context_new_ephemeral();
  estado_->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(contexto));
  g_object_unref(contexto);
  estado_->janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(estado_->janela), 1280, 1000);
  gtk_container_add(GTK_CONTAINER(estado_->janela), GTK_WIDGET(estado_->view));
  // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK. Only
  // LOAD_FINISHED sets carregado, which is also the event that ends a failed load, so abrir's wait
  // ends in both cases.
  g_signal_connect(estado_->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                     if (e == WEBKIT_LOAD_FINISHED) static_cast<Estado*>(d)->carregado = true;
                   }),
                   estado_.get());
  g_signal_connect(estado_->view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* erro, gpointer d) -> gboolean {
                     static_cast<Estado*>(d)->falha_carga = erro->message;
                     // Returning FALSE leaves the failure to any other handlers and the default
                     // one.
                     return FALSE;
                   }),
                   estado_.get());
  gtk_widget_show_all(estado_->janela);
}

NavegadorTeste::~NavegadorTeste() {
  if (estado_->janela) gtk_widget_destroy(estado_->janela);
  // Pumps the loop for 50 ms so the events left by the destruction get dispatched before the
  // object is gone.
  rodar_ate([] { return false; }, 50ms);
}

Resultado<> NavegadorTeste::abrir(const std::string& endereco) {
  if (!estado_->view) return falha("sem tela X11 (rode sob xvfb-run)");
  // Both flags are reset before loading so that an earlier page's finish or error cannot end this
  // wait.
  estado_->carregado = false;
  estado_->falha_carga.reset();
  webkit_web_view_load_uri(estado_->view, endereco.c_str());
  if (!rodar_ate([&] { return estado_->carregado; })) return falha("a página não carregou: " + endereco);
  if (estado_->falha_carga) return falha(*estado_->falha_carga);
  return {};
}

Resultado<nlohmann::json> NavegadorTeste::avaliar(const std::string& expressao) {
  if (!estado_->view) return falha("sem tela X11 (rode sob xvfb-run)");
  const std::string envelope = "(()=>{try{return {ok:true,valor:(" + expressao +
                               ")};}catch(e){return {ok:false,erro:String(e.message)};}})()";
  struct Espera {
    bool feito = false;
    std::optional<std::string> json;
  } espera;
  webkit_web_view_evaluate_javascript(
      estado_->view, envelope.c_str(), static_cast<gssize>(envelope.size()), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* resultado, gpointer d) {
        auto* e = static_cast<Espera*>(d);
        GError* erro = nullptr;
        JSCValue* valor = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), resultado, &erro);
        if (valor) {
          char* texto = jsc_value_to_json(valor, 0);
          // When the value has no JSON form, json stays empty and avaliar reports "A página mudou
          // durante a leitura.".
          if (texto) e->json = texto;
          g_free(texto);
          g_object_unref(valor);
        }
        if (erro) g_error_free(erro);
        e->feito = true;
      },
      &espera);
  if (!rodar_ate([&] { return espera.feito; }, 10s)) return falha("O jogo não respondeu à leitura");
  if (!espera.json) return falha("A página mudou durante a leitura.");
  auto envelope_lido = nlohmann::json::parse(*espera.json, nullptr, false);
  if (!envelope_lido.is_object()) return falha("Leitura da página não reconhecida");
  if (envelope_lido.value("ok", false) == true) return envelope_lido.value("valor", nlohmann::json());
  const auto& erro = envelope_lido["erro"];
  return falha(erro.is_string() ? erro.get<std::string>() : "Erro de leitura");
}

Resultado<> NavegadorTeste::digitar(const std::string& texto) {
  if (!estado_->view) return falha("sem tela X11 (rode sob xvfb-run)");
  // The command returns no outcome, so an insertion that did not happen is not reported here.
  webkit_web_view_execute_editing_command_with_argument(estado_->view, "InsertText", texto.c_str());
  // A trivial evaluation orders the insertion before whatever the caller does next.
  auto barreira = avaliar("true");
  if (!barreira) return std::unexpected(barreira.error());
  return {};
}

void NavegadorTeste::esperar(std::chrono::milliseconds tempo) {
  // The predicate never holds, so this always pumps for the full time, letting the page's timers
  // run.
  rodar_ate([] { return false; }, tempo);
}

}  // namespace velk::teste
