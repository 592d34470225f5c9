// Views: the panel context with its scheme and host command, game views with their own data,
// placement in the window's layout, navigation and zoom.
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "comum/arquivos.hpp"
#include "plataforma/gtk/interno.hpp"

namespace velk::janelas {

using namespace interno;

// ---------------------------------------------------------------------------------------------
// The answer to a host command

struct RespostaComando::Estado {
  std::atomic<bool> respondida{false};
  WebKitScriptMessageReply* resposta = nullptr;  // released on the main thread by the answer
  std::string rotulo;                            // the view that sent the call
};

namespace {

void liberar_resposta(RespostaComando::Estado& e) {
  webkit_script_message_reply_unref(e.resposta);
  e.resposta = nullptr;
}

struct Entrega {
  std::shared_ptr<RespostaComando::Estado> estado;
  std::string json;
};

void ao_obter_contexto(GObject* objeto, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<Entrega> d(static_cast<Entrega*>(dados));
  RespostaComando::Estado& e = *d->estado;
  GError* erro = nullptr;
  JSCValue* atual = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(objeto), resultado, &erro);
  if (erro) g_error_free(erro);
  JSCContext* contexto = atual ? jsc_value_get_context(atual) : nullptr;
  JSCValue* valor = contexto ? jsc_value_new_from_json(contexto, d->json.c_str()) : nullptr;
  if (valor) {
    webkit_script_message_reply_return_value(e.resposta, valor);
    g_object_unref(valor);
  } else {
    if (contexto) jsc_context_clear_exception(contexto);  // the context is WebKit's, shared by every view
    // Without a value the page that called is gone or going: nothing is left to answer properly.
    webkit_script_message_reply_return_error_message(e.resposta, atual ? texto_resposta_invalida : texto_sem_resposta);
  }
  if (atual) g_object_unref(atual);
  liberar_resposta(e);
}

// WebKit reads a reply's value in its own shared JavaScript context of that moment, whatever
// context the value was made in, and replaces that context after some seconds without use. A value
// made in the context of the call it answers (kept until the late answer) is then read with
// another engine's context, which corrupts the process's heap. So the value is made in the context
// of a value that WebKit has just handed over, a trivial evaluation in the calling view, and
// replied within the same dispatch, before WebKit can replace it.
void entregar_resposta(const std::shared_ptr<RespostaComando::Estado>& e, std::string texto, bool erro) {
  VELK_NA_PRINCIPAL();
  if (!e->resposta) return;
  if (!erro && !nlohmann::json::accept(texto)) {
    webkit_script_message_reply_return_error_message(e->resposta, texto_resposta_invalida);
  } else if (erro) {
    webkit_script_message_reply_return_error_message(e->resposta, texto.c_str());
  } else if (View* v = achar_view(e->rotulo)) {
    webkit_web_view_evaluate_javascript(v->view, "0", 1, nullptr, nullptr, nullptr, ao_obter_contexto,
                                        new Entrega{e, std::move(texto)});
    return;
  } else {
    webkit_script_message_reply_return_error_message(e->resposta, texto_sem_resposta);
  }
  liberar_resposta(*e);
}

void responder_uma_vez(const std::shared_ptr<RespostaComando::Estado>& e, std::string texto,
                       bool erro) {
  if (!e || e->respondida.exchange(true)) return;
  // Always posted, also from the main thread: never inside the handler's own call.
  postar([e, texto = std::move(texto), erro]() mutable { entregar_resposta(e, std::move(texto), erro); });
}

}  // namespace

RespostaComando& RespostaComando::operator=(RespostaComando&& outra) noexcept {
  if (this != &outra) {
    if (estado_ && !estado_->respondida.load()) recusar(texto_sem_resposta);
    estado_ = std::move(outra.estado_);
  }
  return *this;
}

RespostaComando::~RespostaComando() {
  if (estado_ && !estado_->respondida.load()) recusar(texto_sem_resposta);
}

void RespostaComando::responder(std::string json) { responder_uma_vez(estado_, std::move(json), false); }

void RespostaComando::recusar(std::string mensagem) {
  responder_uma_vez(estado_, std::move(mensagem), true);
}

bool RespostaComando::respondida() const { return !estado_ || estado_->respondida.load(); }

// ---------------------------------------------------------------------------------------------
// The panels' shared context

namespace {

struct Paineis {
  WebKitWebContext* contexto = nullptr;
  ServidorRecursos servidor;
  std::string politica;
  TratadorComando tratador;
  // Random per run, given only to the top frame of each panel page: WebKit does not say which
  // frame sent a message, so a call that carries it is known to come from the page itself.
  std::string ficha;
};

Paineis*& paineis() {
  static Paineis* p = nullptr;
  return p;
}

void responder_recurso(WebKitURISchemeRequest* pedido, gpointer) {
  Paineis* p = paineis();
  std::string uri = webkit_uri_scheme_request_get_uri(pedido);
  std::string prefixo = std::string(origem_app) + "/";
  std::optional<RecursoServido> recurso;
  if (p && p->servidor && uri.starts_with(prefixo)) {
    const char* caminho = webkit_uri_scheme_request_get_path(pedido);
    recurso = p->servidor(caminho ? caminho : "/");
  }
  GBytes* bytes = recurso ? g_bytes_new(recurso->bytes.data(), recurso->bytes.size())
                          : g_bytes_new(nullptr, 0);
  gsize tamanho = g_bytes_get_size(bytes);
  GInputStream* fluxo = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* resposta = webkit_uri_scheme_response_new(fluxo, static_cast<gint64>(tamanho));
  g_object_unref(fluxo);
  SoupMessageHeaders* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (p && !p->politica.empty()) {
    soup_message_headers_append(cabecalhos, "Content-Security-Policy", p->politica.c_str());
  }
  soup_message_headers_append(cabecalhos, "Cache-Control", "no-cache");
  soup_message_headers_append(cabecalhos, "Content-Type",
                              recurso ? recurso->tipo.c_str() : "text/plain; charset=utf-8");
  webkit_uri_scheme_response_set_http_headers(resposta, cabecalhos);  // takes them
  if (recurso) {
    webkit_uri_scheme_response_set_status(resposta, 200, "OK");
    webkit_uri_scheme_response_set_content_type(resposta, recurso->tipo.c_str());
  } else {
    webkit_uri_scheme_response_set_status(resposta, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(resposta, "text/plain; charset=utf-8");
  }
  webkit_uri_scheme_request_finish_with_response(pedido, resposta);
  g_object_unref(resposta);
}

// The run's token as 64 hexadecimal digits; empty when the system gives no random bytes.
std::string nova_ficha() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static constexpr char hex[] = "0123456789abcdef";
  std::string ficha;
  ficha.reserve(2 * sizeof bytes);
  for (unsigned char b : bytes) {
    ficha += hex[b >> 4];
    ficha += hex[b & 15];
  }
  OPENSSL_cleanse(bytes, sizeof bytes);
  return ficha;
}

// Run in the top frame alone, before the page's scripts: the token stays in this closure, which
// frames of other origins cannot reach, and the page's bridge sends through window.__comandar.
// The handler's postMessage is taken now, before any page script could replace it.
std::string script_da_ficha(const std::string& ficha) {
  return "(()=>{\"use strict\";const canal=window.webkit.messageHandlers.comandar;"
         "const enviar=canal.postMessage.bind(canal);const ficha=\"" +
         ficha +
         "\";Object.defineProperty(window,\"__comandar\",{value:Object.freeze((pedido)=>enviar({pedido,ficha}))});})();";
}

// Whether the message carries the run's token, compared in constant time.
bool com_ficha(JSCValue* valor, const std::string& ficha) {
  if (ficha.empty() || !jsc_value_is_object(valor)) return false;
  JSCValue* v = jsc_value_object_get_property(valor, "ficha");
  bool ok = false;
  if (v && jsc_value_is_string(v)) {
    char* texto = jsc_value_to_string(v);
    if (texto) {
      const std::size_t n = std::strlen(texto);
      ok = n == ficha.size() && CRYPTO_memcmp(texto, ficha.data(), n) == 0;
      OPENSSL_cleanse(texto, n);
      g_free(texto);
    }
  }
  if (v) g_object_unref(v);
  return ok;
}

gboolean ao_receber_comando(WebKitUserContentManager*, JSCValue* valor,
                            WebKitScriptMessageReply* resposta, gpointer dados) {
  const std::string& rotulo = *static_cast<std::string*>(dados);
  auto estado = std::make_shared<RespostaComando::Estado>();
  estado->resposta = webkit_script_message_reply_ref(resposta);
  estado->rotulo = rotulo;
  RespostaComando responder(estado);

  Paineis* p = paineis();
  View* v = achar_view(rotulo);
  if (!p || !p->tratador || !v) {
    responder.recusar(texto_sem_view(rotulo));
    return TRUE;
  }
  ChamadaComando chamada;
  chamada.rotulo = rotulo;
  const char* uri = webkit_web_view_get_uri(v->view);
  chamada.uri = uri ? uri : "";
  chamada.quadro_principal = com_ficha(valor, p->ficha);
  // The request travels as {pedido, ficha}; anything else sends no request.
  JSCValue* pedido = jsc_value_is_object(valor) ? jsc_value_object_get_property(valor, "pedido") : nullptr;
  // The call may carry a password ("salvar-conta"): the layer's own copy is wiped before it is
  // freed; the shell wipes the one it is handed.
  char* json = pedido && !jsc_value_is_undefined(pedido) ? jsc_value_to_json(pedido, 0) : nullptr;
  if (pedido) g_object_unref(pedido);
  chamada.mensagem = json ? json : "null";
  if (json) explicit_bzero(json, std::strlen(json));
  g_free(json);
  TratadorComando tratador = p->tratador;
  tratador(std::move(chamada), std::move(responder));
  return TRUE;
}

void apagar_texto(gpointer dados, GClosure*) { delete static_cast<std::string*>(dados); }

// ---------------------------------------------------------------------------------------------
// Views

// Browser data holds the accounts' cookies: private to the user, with every folder above it made.
Resultado<> criar_pasta(const std::filesystem::path& pasta) {
  if (auto r = arquivo::criar_pastas_privadas(pasta); !r)
    return falha(fmt::format("Não foi possível criar a pasta {}: {}", pasta.string(), r.error().mensagem()));
  return {};
}

WebKitSettings* novas_configuracoes() {
  WebKitSettings* s = webkit_settings_new();
  // Background throttling off, so the game keeps running in views out of sight.
  static const char* const sem_freio[] = {"HiddenPageDOMTimerThrottling", "DOMTimersThrottling",
                                          "HiddenPageCSSAnimationSuspension"};
  WebKitFeatureList* lista = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(lista); ++i) {
    WebKitFeature* f = webkit_feature_list_get(lista, i);
    const char* id = webkit_feature_get_identifier(f);
    for (const char* nome : sem_freio) {
      if (id && std::string_view(id) == nome) webkit_settings_set_feature_enabled(s, f, FALSE);
    }
  }
  webkit_feature_list_unref(lista);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  // Every page is drawn on the CPU: the panel's and the game's are documents of text and small
  // images, and a changed text then repaints its own pixels. Composited, every change went through
  // a GL composite of the whole page (a software one where there is no GPU, whose painting thread
  // has crashed game pages): three times the cost of the mini's countdowns, ten times the panel's
  // while ten accounts play, and about a hundred megabytes more per page.
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return s;
}

// Keeps a failed top-frame load of `v` at `uri` (the view's address, which may be none yet).
void guardar_falha(View& v, const char* uri, std::string motivo) {
  v.falha_de_carga = FalhaDeCarga{uri ? uri : "", std::move(motivo), ++v.cargas_falhas};
}

void parar_vigia_da_carga(View& v) {
  if (v.vigia_da_carga != 0) g_source_remove(v.vigia_da_carga);
  v.vigia_da_carga = 0;
}

void ao_destruir_view(GtkWidget* w, gpointer dados) {
  const std::string& rotulo = *static_cast<std::string*>(dados);
  auto it = views().find(rotulo);
  if (it == views().end() || GTK_WIDGET(it->second->view) != w) return;
  // Answered before the view leaves the registry, which their own replies look it up in.
  std::unique_ptr<View> view = std::move(it->second);
  views().erase(it);
  parar_vigia_da_carga(*view);
  trocar_documento(*view);
}

bool recusada(const std::string& rotulo, const char* uri) {
  View* v = achar_view(rotulo);
  if (!v || !v->filtro) return false;
  FiltroNavegacao filtro = v->filtro;
  return !filtro(uri ? uri : "");
}

// The filter sees only the view's own (top-frame) navigations; an iframe (a login or captcha
// frame) loads freely. decide-policy cannot tell an iframe's navigation from the page's, so a
// refused top-frame load is stopped where WebKit names the main frame: its response is ignored
// (never shown), the load is stopped as soon as it starts, and its failure shows no error page,
// so the page already shown stays. By then its request has left: the content rules of the view's
// origin are what keep a request to another site from leaving at all.
gboolean ao_decidir(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo, gpointer dados) {
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decisao);
    return TRUE;
  }
  if (tipo != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* resposta = WEBKIT_RESPONSE_POLICY_DECISION(decisao);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(resposta)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(resposta));
  if (!recusada(*static_cast<std::string*>(dados), uri)) return FALSE;
  webkit_policy_decision_ignore(decisao);
  return TRUE;
}

// The load under way showed nothing in time: it is stopped (a stop is no failure of its own) and
// kept as failed, so that the engine tells it and tries again as it does when the address refuses.
gboolean ao_esgotar_carga(gpointer dados) {
  View* v = achar_view(*static_cast<std::string*>(dados));
  if (!v) return G_SOURCE_REMOVE;
  v->vigia_da_carga = 0;
  v->carga_em_curso = false;
  const char* uri = webkit_web_view_get_uri(v->view);
  const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(v->sem_resposta).count();
  guardar_falha(*v, uri, fmt::format(fmt::runtime(texto_jogo_sem_resposta), segundos));
  webkit_web_view_stop_loading(v->view);
  return G_SOURCE_REMOVE;
}

// Each new top-frame load of a game view with a limit starts it again; its first committed
// document, or its failure, ends it.
void vigiar_carga(View& v, WebKitLoadEvent evento) {
  if (v.sem_resposta <= std::chrono::milliseconds::zero()) return;
  if (evento == WEBKIT_LOAD_STARTED) {
    parar_vigia_da_carga(v);
    v.vigia_da_carga = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(v.sem_resposta.count()),
                                          ao_esgotar_carga, new std::string(v.rotulo),
                                          [](gpointer r) { delete static_cast<std::string*>(r); });
  } else if (evento == WEBKIT_LOAD_COMMITTED || evento == WEBKIT_LOAD_FINISHED) {
    parar_vigia_da_carga(v);
  }
}

void ao_mudar_carga(WebKitWebView* wv, WebKitLoadEvent evento, gpointer dados) {
  const std::string& rotulo = *static_cast<std::string*>(dados);
  const bool em_curso = evento == WEBKIT_LOAD_STARTED || evento == WEBKIT_LOAD_REDIRECTED;
  if (View* v = achar_view(rotulo)) {
    v->carga_em_curso = em_curso;
    vigiar_carga(*v, evento);
  }
  if (!em_curso) return;
  if (recusada(rotulo, webkit_web_view_get_uri(wv))) webkit_web_view_stop_loading(wv);
}

// WebKit shows its error page for every failure but these: a load that another one replaced or
// stopped, or that a plug-in took over.
bool falha_mostrada(const GError* erro) {
  return erro && !g_error_matches(erro, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
         !g_error_matches(erro, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
         !g_error_matches(erro, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

// Signalled for the top frame alone. A refused navigation is stopped quietly; any other failure
// is kept for the engine, and WebKit's own error page shows it.
gboolean ao_falhar_carga(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* erro, gpointer dados) {
  const std::string& rotulo = *static_cast<std::string*>(dados);
  View* v = achar_view(rotulo);
  if (v) {
    v->carga_em_curso = false;
    parar_vigia_da_carga(*v);
  }
  if (recusada(rotulo, uri)) return TRUE;
  if (v && falha_mostrada(erro)) guardar_falha(*v, uri, erro->message);
  return FALSE;
}

// A covered view is still drawn, but through an empty clip: WebKit hands its page the next
// frame only once the last one was drawn (skipping the draw would stop the page's animation
// frames, which the page-alive watchdog counts), while the copy of its pixels is clipped away.
gboolean ao_desenhar(GtkWidget*, cairo_t* cr, gpointer dados) {
  View* v = achar_view(*static_cast<std::string*>(dados));
  if (!v) return FALSE;
  if (v->coberta) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  }
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  v->pixels_desenhados += static_cast<std::int64_t>((x2 - x1) * (y2 - y1));
  return FALSE;
}

// WebKit's error page is a document of its own, "about:blank", standing at the failed address.
bool pagina_de_erro(WebKitWebView* wv) {
  WebKitWebResource* principal = webkit_web_view_get_main_resource(wv);
  const char* documento = principal ? webkit_web_resource_get_uri(principal) : nullptr;
  const char* endereco = webkit_web_view_get_uri(wv);
  return documento && endereco && std::string_view(documento) == "about:blank" &&
         std::string_view(endereco) != "about:blank";
}

// The status of the committed document when its server answered with an error of its own: a
// game behind a front server that is down answers every address with a small page and 502, and
// one that sheds load answers 429. Such a page is no game page.
std::optional<guint> erro_do_servidor(WebKitWebView* wv) {
  WebKitWebResource* principal = webkit_web_view_get_main_resource(wv);
  WebKitURIResponse* resposta = principal ? webkit_web_resource_get_response(principal) : nullptr;
  const guint status = resposta ? webkit_uri_response_get_status_code(resposta) : 0;
  if ((status >= 500 && status <= 599) || status == 429) return status;
  return std::nullopt;
}

void ao_confirmar_documento(WebKitWebView* wv, WebKitLoadEvent evento, gpointer dados) {
  if (evento != WEBKIT_LOAD_COMMITTED) return;
  View* v = achar_view(*static_cast<std::string*>(dados));
  if (!v) return;
  trocar_documento(*v);
  if (pagina_de_erro(wv)) return;
  if (auto status = erro_do_servidor(wv)) {
    guardar_falha(*v, webkit_web_view_get_uri(wv), fmt::format(fmt::runtime(texto_servidor_respondeu), *status));
  } else {
    v->falha_de_carga.reset();
  }
}

GtkWidget* ao_pedir_janela(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The page's process ended (it crashed, ran out of memory or was killed): whatever the view still
// shows is dead, and a load under way ends with it, though WebKit signals no failure for it. Kept
// as a failed load at the view's address, so that the engine tells it and loads it again.
void ao_terminar_processo(WebKitWebView* wv, WebKitWebProcessTerminationReason motivo, gpointer dados) {
  const std::string& rotulo = *static_cast<std::string*>(dados);
  if (View* v = achar_view(rotulo)) {
    trocar_documento(*v);
    v->carga_em_curso = false;
    parar_vigia_da_carga(*v);
    guardar_falha(*v, webkit_web_view_get_uri(wv), texto_processo_terminou);
  }
  std::fprintf(stderr, "velk: o processo da página %s terminou (%d)\n", rotulo.c_str(),
               static_cast<int>(motivo));
}

void conectar(WebKitWebView* v, const char* sinal, GCallback f, const std::string& rotulo) {
  g_signal_connect_data(v, sinal, f, new std::string(rotulo), apagar_texto, GConnectFlags(0));
}

Resultado<> validar(const OpcoesView& o) {
  if (o.rotulo.empty()) return falha("Rótulo de webview vazio.");
  if (achar_janela(o.rotulo) || achar_view(o.rotulo)) {
    return falha(fmt::format("Já existe uma janela ou webview {}.", o.rotulo));
  }
  if (!achar_janela(o.janela)) return falha(texto_sem_janela(o.janela));
  return {};
}

// Puts a new view into its window and the registry; takes the view's floating reference.
void instalar(WebKitWebView* wv, const OpcoesView& o, bool painel, FiltroNavegacao filtro,
              std::chrono::milliseconds sem_resposta = {}) {
  Janela* j = achar_janela(o.janela);
  GtkWidget* w = GTK_WIDGET(wv);
  conectar(wv, "destroy", G_CALLBACK(ao_destruir_view), o.rotulo);
  conectar(wv, "web-process-terminated", G_CALLBACK(ao_terminar_processo), o.rotulo);
  conectar(wv, "load-changed", G_CALLBACK(ao_confirmar_documento), o.rotulo);
  conectar(wv, "draw", G_CALLBACK(ao_desenhar), o.rotulo);
  gtk_widget_set_size_request(w, std::max(o.area.largura, 1), std::max(o.area.altura, 1));
  gtk_layout_put(j->layout, w, o.area.x, o.area.y);
  if (o.visivel) gtk_widget_show(w);
  if (o.zoom != 1.0) webkit_web_view_set_zoom_level(wv, o.zoom);

  auto v = std::make_unique<View>();
  v->rotulo = o.rotulo;
  v->janela = o.janela;
  v->view = wv;
  v->painel = painel;
  v->area = o.area;
  v->filtro = std::move(filtro);
  v->sem_resposta = sem_resposta;
  views().emplace(o.rotulo, std::move(v));
  alocar_se_oculta(*j);
  if (!o.uri.empty()) webkit_web_view_load_uri(wv, o.uri.c_str());
}

WebKitUserContentManager* novo_gerenciador(const OpcoesView& o) {
  WebKitUserContentManager* g = webkit_user_content_manager_new();
  for (const auto& texto : o.scripts_iniciais) {
    WebKitUserScript* s = webkit_user_script_new(texto.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 nullptr, nullptr);
    webkit_user_content_manager_add_script(g, s);
    webkit_user_script_unref(s);
  }
  return g;
}

// The content rules of a game view: its top frame loads documents of `origem` alone, refused
// before any request leaves; frames inside the page load freely. Rules take a small subset of
// regular expressions, matched against the canonical address (lower-case host, no default port,
// a path that starts with "/").
std::string regras_de_navegacao(std::string_view origem) {
  std::string mesma = "^";
  for (char c : origem) {
    if (std::string_view(".*+?^$()[]{}|\\").find(c) != std::string_view::npos) mesma += '\\';
    mesma += c;
  }
  mesma += '/';
  auto gatilho = [](std::string filtro) {
    return nlohmann::json{{"url-filter", std::move(filtro)},
                          {"resource-type", nlohmann::json::array({"document"})},
                          {"load-context", nlohmann::json::array({"top-frame"})}};
  };
  return nlohmann::json::array({nlohmann::json{{"trigger", gatilho(".*")}, {"action", {{"type", "block"}}}},
                                nlohmann::json{{"trigger", gatilho(mesma)}, {"action", {{"type", "ignore-previous-rules"}}}}})
      .dump();
}

using AoCompilar = std::move_only_function<void(Resultado<WebKitUserContentFilter*>)>;

void ao_compilar_filtro(GObject* loja, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<AoCompilar> concluir(static_cast<AoCompilar*>(dados));
  GError* erro = nullptr;
  WebKitUserContentFilter* filtro =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(loja), resultado, &erro);
  g_object_unref(loja);
  if (!filtro) {
    std::string motivo = erro ? erro->message : "?";
    if (erro) g_error_free(erro);
    return (*concluir)(falha("Não foi possível preparar o filtro de navegação: " + motivo));
  }
  (*concluir)(filtro);  // the receiver releases it
}

// Compiles the rules for `origem` into `pasta` (WebKit keeps compiled rules in files) and hands the
// filter to `concluir` on the main thread.
void compilar_filtro(const std::filesystem::path& pasta, std::string_view origem, AoCompilar concluir) {
  std::string regras = regras_de_navegacao(origem);
  GBytes* fonte = g_bytes_new(regras.data(), regras.size());
  WebKitUserContentFilterStore* loja = webkit_user_content_filter_store_new(pasta.c_str());
  webkit_user_content_filter_store_save(loja, "navegacao", fonte, nullptr, ao_compilar_filtro,
                                        new AoCompilar(std::move(concluir)));
  g_bytes_unref(fonte);
}

// A game view on the main thread: its own data manager and context, no message handler (no
// bridge at all), the navigation filters, and new windows refused.
void montar_view_jogo(const OpcoesView& o, OpcoesJogo& jg, WebKitUserContentFilter* filtro) {
  std::string base = jg.pasta_dados.string();
  std::string cache = (jg.pasta_dados / "cache").string();
  std::string cookies = (jg.pasta_dados / "cookies.sqlite").string();
  WebKitWebsiteDataManager* dados = webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitCookieManager* biscoitos = webkit_website_data_manager_get_cookie_manager(dados);
  webkit_cookie_manager_set_persistent_storage(biscoitos, cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_cookie_manager_set_accept_policy(biscoitos, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  WebKitWebContext* contexto = webkit_web_context_new_with_website_data_manager(dados);
  g_object_unref(dados);
  WebKitUserContentManager* g = novo_gerenciador(o);
  if (filtro) webkit_user_content_manager_add_filter(g, filtro);
  WebKitSettings* s = novas_configuracoes();
  auto* wv = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager", g,
                                          "settings", s, nullptr));
  g_object_unref(contexto);  // the view keeps it
  g_object_unref(g);
  g_object_unref(s);
  conectar(wv, "decide-policy", G_CALLBACK(ao_decidir), o.rotulo);
  conectar(wv, "load-changed", G_CALLBACK(ao_mudar_carga), o.rotulo);
  conectar(wv, "load-failed", G_CALLBACK(ao_falhar_carga), o.rotulo);
  conectar(wv, "create", G_CALLBACK(ao_pedir_janela), o.rotulo);
  instalar(wv, o, false, std::move(jg.filtro), jg.sem_resposta);
}

template <class F>
Resultado<> com_view(std::string_view rotulo, F f) {
  return no_principal([rotulo = std::string(rotulo), f = std::move(f)]() mutable -> Resultado<> {
    View* v = achar_view(rotulo);
    if (!v) return falha(texto_sem_view(rotulo));
    return f(*v);
  });
}

}  // namespace

}  // namespace velk::janelas

namespace velk {

Resultado<> janelas::configurar_paineis(ConfiguracaoPaineis configuracao) {
  return no_principal([c = std::move(configuracao)]() mutable -> Resultado<> {
    if (paineis()) return falha("Os painéis já foram configurados.");
    if (auto r = criar_pasta(c.pasta_dados); !r) return r;
    std::string base = c.pasta_dados.string();
    std::string cache = (c.pasta_dados / "cache").string();
    WebKitWebsiteDataManager* dados = webkit_website_data_manager_new(
        "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* contexto = webkit_web_context_new_with_website_data_manager(dados);
    g_object_unref(dados);
    webkit_web_context_register_uri_scheme(contexto, esquema_app, responder_recurso, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(contexto), esquema_app);
    std::string ficha = nova_ficha();
    if (ficha.empty()) {
      g_object_unref(contexto);
      return falha("Não foi possível gerar a chave dos painéis.");
    }
    auto* p = new Paineis;  // lives as long as the process
    p->contexto = contexto;
    p->ficha = std::move(ficha);
    p->servidor = std::move(c.servidor);
    p->politica = std::move(c.politica_conteudo);
    p->tratador = std::move(c.tratador);
    paineis() = p;
    return {};
  });
}

Resultado<> janelas::criar_view_painel(const OpcoesView& opcoes) {
  return no_principal([o = opcoes]() -> Resultado<> {
    if (auto r = validar(o); !r) return r;
    Paineis* p = paineis();
    if (!p) return falha("Os painéis não foram configurados.");
    WebKitUserContentManager* g = novo_gerenciador(o);
    WebKitUserScript* ficha =
        webkit_user_script_new(script_da_ficha(p->ficha).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(g, ficha);
    webkit_user_script_unref(ficha);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(g, "comandar", nullptr)) {
      g_object_unref(g);
      return falha("Não foi possível registrar o comando comandar.");
    }
    g_signal_connect_data(g, "script-message-with-reply-received::comandar",
                          G_CALLBACK(ao_receber_comando), new std::string(o.rotulo), apagar_texto,
                          GConnectFlags(0));
    WebKitSettings* s = novas_configuracoes();
    auto* wv = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", p->contexto,
                                            "user-content-manager", g, "settings", s, nullptr));
    g_object_unref(g);
    g_object_unref(s);
    instalar(wv, o, true, {});
    return {};
  });
}

Resultado<> janelas::criar_view_jogo(const OpcoesView& opcoes, const OpcoesJogo& jogo,
                                     std::chrono::milliseconds limite) {
  if (!jogo.origem.empty() && na_thread_principal())
    return falha("Uma webview do jogo com origem só pode ser criada fora da thread principal.");
  // Shared by the waiting caller and the main thread: a view left in the window after its caller
  // gave up would run the account's game unseen.
  struct Criacao {
    std::atomic<bool> desistiu{false};
    bool criada = false;  // main thread only
  };
  auto criacao = std::make_shared<Criacao>();
  auto montar = [o = opcoes, jg = jogo, criacao](WebKitUserContentFilter* filtro) mutable -> Resultado<> {
    if (criacao->desistiu.load()) return falha(texto_tempo_esgotado);
    if (auto r = validar(o); !r) return r;
    montar_view_jogo(o, jg, filtro);
    criacao->criada = true;
    return {};
  };
  auto r = interno::esperar_conclusao(
      [jg = jogo, o = opcoes, criacao, montar = std::move(montar)](interno::Termino concluir) mutable {
        if (criacao->desistiu.load()) return concluir(falha(texto_tempo_esgotado));
        if (auto r = validar(o); !r) return concluir(r);
        if (jg.pasta_dados.empty()) return concluir(falha("Pasta de dados da webview vazia."));
        if (auto r = criar_pasta(jg.pasta_dados); !r) return concluir(r);
        if (jg.origem.empty()) return concluir(montar(nullptr));
        compilar_filtro(jg.pasta_dados / "filtros", jg.origem,
                        [montar = std::move(montar), concluir](Resultado<WebKitUserContentFilter*> filtro) mutable {
                          if (!filtro) return concluir(std::unexpected(filtro.error()));
                          concluir(montar(*filtro));
                          webkit_user_content_filter_unref(*filtro);
                        });
      },
      limite);
  if (!r && r.error().mensagem() == texto_tempo_esgotado) {
    criacao->desistiu.store(true);
    // Runs after the creation when the main thread is in it now.
    postar([criacao, rotulo = opcoes.rotulo] {
      if (View* v = criacao->criada ? achar_view(rotulo) : nullptr) gtk_widget_destroy(GTK_WIDGET(v->view));
    });
  }
  return r;
}

Resultado<> janelas::destruir_view(std::string_view rotulo) {
  return com_view(rotulo, [](View& v) -> Resultado<> {
    gtk_widget_destroy(GTK_WIDGET(v.view));  // the destroy handler forgets it
    return {};
  });
}

bool janelas::existe_view(std::string_view rotulo) {
  auto r = no_principal([r = std::string(rotulo)] { return achar_view(r) != nullptr; });
  return r && *r;
}

std::vector<std::string> janelas::listar_views() {
  auto r = no_principal([] {
    std::vector<std::string> nomes;
    for (auto& [rotulo, v] : views()) nomes.push_back(rotulo);
    return nomes;
  });
  return r ? std::move(*r) : std::vector<std::string>{};
}

}  // namespace velk

namespace velk::janelas {

namespace {

// Where the layout holds the view: its area, or when covered the same size moved up and left
// until one pixel of it is left in the window. Every new frame of a view repaints the part of the
// window under it, and everything stacked there with it; a covered view at its area would make
// the window repaint the whole game area, the view on top included, for each frame of each
// covered page. Its one pixel keeps it drawn (through the empty clip), so its frames go on.
void colocar_no_layout(Janela& j, const View& v) {
  const Retangulo& a = v.area;
  int x = v.coberta ? a.x - std::max(a.largura, 1) + 1 : a.x;
  int y = v.coberta ? a.y - std::max(a.altura, 1) + 1 : a.y;
  gtk_layout_move(j.layout, GTK_WIDGET(v.view), x, y);
}

}  // namespace

}  // namespace velk::janelas

namespace velk {

Resultado<> janelas::posicionar_view(std::string_view rotulo, Retangulo area) {
  return com_view(rotulo, [area](View& v) -> Resultado<> {
    Janela* j = achar_janela(v.janela);
    if (!j) return falha(texto_sem_janela(v.janela));
    v.area = area;
    colocar_no_layout(*j, v);
    gtk_widget_set_size_request(GTK_WIDGET(v.view), std::max(area.largura, 1), std::max(area.altura, 1));
    alocar_se_oculta(*j);
    return {};
  });
}

Resultado<janelas::Retangulo> janelas::area_da_view(std::string_view rotulo) {
  return no_principal([rotulo = std::string(rotulo)]() -> Resultado<Retangulo> {
    View* v = achar_view(rotulo);
    if (!v) return falha(texto_sem_view(rotulo));
    return v->area;
  });
}

Resultado<> janelas::mostrar_view(std::string_view rotulo, bool visivel) {
  return com_view(rotulo, [visivel](View& v) -> Resultado<> {
    gtk_widget_set_visible(GTK_WIDGET(v.view), visivel);
    if (Janela* j = achar_janela(v.janela)) alocar_se_oculta(*j);
    return {};
  });
}

Resultado<> janelas::elevar_view(std::string_view rotulo) {
  return com_view(rotulo, [](View& v) -> Resultado<> {
    GtkWidget* w = GTK_WIDGET(v.view);
    // The view has a window of its own inside the layout; stacking is that window's order.
    if (!gtk_widget_get_realized(w)) gtk_widget_realize(w);
    if (GdkWindow* gw = gtk_widget_get_window(w)) gdk_window_raise(gw);
    gtk_widget_queue_draw(w);
    return {};
  });
}

Resultado<> janelas::cobrir_view(std::string_view rotulo, bool coberta) {
  return com_view(rotulo, [coberta](View& v) -> Resultado<> {
    if (v.coberta == coberta) return {};
    v.coberta = coberta;
    if (Janela* j = achar_janela(v.janela)) colocar_no_layout(*j, v);
    if (!coberta) gtk_widget_queue_draw(GTK_WIDGET(v.view));
    return {};
  });
}

std::int64_t janelas::pixels_desenhados(std::string_view rotulo) {
  auto r = no_principal([r = std::string(rotulo)] {
    const View* v = achar_view(r);
    return v ? v->pixels_desenhados : std::int64_t{0};
  });
  return r ? *r : 0;
}

bool janelas::view_coberta(std::string_view rotulo) {
  auto r = no_principal([r = std::string(rotulo)] {
    const View* v = achar_view(r);
    return v && v->coberta;
  });
  return r && *r;
}

Resultado<> janelas::focar_view(std::string_view rotulo) {
  return com_view(rotulo, [](View& v) -> Resultado<> {
    Janela* j = achar_janela(v.janela);
    if (j && gtk_widget_get_mapped(GTK_WIDGET(j->janela))) gtk_window_present(j->janela);
    gtk_widget_grab_focus(GTK_WIDGET(v.view));
    return {};
  });
}

Resultado<> janelas::carregar_uri(std::string_view rotulo, std::string_view uri) {
  return com_view(rotulo, [u = std::string(uri)](View& v) -> Resultado<> {
    trocar_documento(v);
    webkit_web_view_load_uri(v.view, u.c_str());
    return {};
  });
}

Resultado<> janelas::carregar_html(std::string_view rotulo, std::string_view html, std::string_view base) {
  return com_view(rotulo, [h = std::string(html), b = std::string(base)](View& v) -> Resultado<> {
    trocar_documento(v);
    webkit_web_view_load_html(v.view, h.c_str(), b.empty() ? nullptr : b.c_str());
    return {};
  });
}

Resultado<> janelas::recarregar(std::string_view rotulo) {
  return com_view(rotulo, [](View& v) -> Resultado<> {
    trocar_documento(v);
    if (v.falha_de_carga && !v.falha_de_carga->uri.empty()) webkit_web_view_load_uri(v.view, v.falha_de_carga->uri.c_str());
    else webkit_web_view_reload(v.view);
    return {};
  });
}

Resultado<std::string> janelas::uri_atual(std::string_view rotulo) {
  return no_principal([rotulo = std::string(rotulo)]() -> Resultado<std::string> {
    View* v = achar_view(rotulo);
    if (!v) return falha(texto_sem_view(rotulo));
    const char* uri = webkit_web_view_get_uri(v->view);
    return std::string(uri ? uri : "");
  });
}

Resultado<janelas::CargaDoJogo> janelas::carga_do_jogo(std::string_view rotulo) {
  return no_principal([rotulo = std::string(rotulo)]() -> Resultado<CargaDoJogo> {
    View* v = achar_view(rotulo);
    if (!v) return falha(texto_sem_view(rotulo));
    return CargaDoJogo{v->falha_de_carga, v->carga_em_curso};
  });
}

Resultado<> janelas::definir_zoom(std::string_view rotulo, double zoom) {
  return com_view(rotulo, [zoom](View& v) -> Resultado<> {
    if (!(zoom > 0)) return falha("Zoom inválido.");
    webkit_web_view_set_zoom_level(v.view, zoom);
    return {};
  });
}

Resultado<double> janelas::zoom_da_view(std::string_view rotulo) {
  return no_principal([rotulo = std::string(rotulo)]() -> Resultado<double> {
    View* v = achar_view(rotulo);
    if (!v) return falha(texto_sem_view(rotulo));
    return webkit_web_view_get_zoom_level(v->view);
  });
}

}  // namespace velk
