// Script evaluation, typing, clearing browsing data and snapshots: asynchronous jobs on the main
// thread whose completion callback runs exactly once.
#include <cairo.h>
#include <fmt/format.h>
#include <string.h>

#include <cctype>

#include "comum/segredo.hpp"
#include "plataforma/gtk/interno.hpp"

namespace velk::janelas {

using namespace interno;

namespace {

// A completion callback that runs exactly once: when the job is dropped without calling it
// (the loop ended before the job ran), its destructor calls it with the failure value.
template <class T>
class UmaVez {
 public:
  UmaVez(std::function<void(T)> f, T se_perdido) : f_(std::move(f)), perdido_(std::move(se_perdido)) {}
  UmaVez(UmaVez&& outra) noexcept : f_(std::move(outra.f_)), perdido_(std::move(outra.perdido_)) {
    outra.f_ = nullptr;
  }
  UmaVez(const UmaVez&) = delete;
  UmaVez& operator=(const UmaVez&) = delete;
  UmaVez& operator=(UmaVez&&) = delete;
  ~UmaVez() {
    if (f_) f_(std::move(perdido_));
  }
  void operator()(T valor) {
    if (!f_) return;
    auto f = std::move(f_);
    f_ = nullptr;
    f(std::move(valor));
  }

 private:
  std::function<void(T)> f_;
  T perdido_;
};

// Runs `job` on the main thread (at once when already there).
void no_principal_sem_esperar(std::move_only_function<void()> job) {
  if (na_thread_principal()) {
    job();
  } else {
    postar(std::move(job));  // when refused, the job and its UmaVez are dropped: they answer
  }
}

ResultadoScript falha_script(std::string texto) {
  return ResultadoScript{TipoResultadoScript::falha, std::move(texto)};
}

// WebKit writes an exception as "{page address}:{line}:{column}: {message}", and a syntax error
// as "{page address}:{line}: {message}"; the message alone is the thrown value as text.
std::string mensagem_da_excecao(const char* bruta) {
  std::string_view m = bruta ? bruta : "";
  auto digitos = [&m](std::size_t i) {
    std::size_t j = i;
    while (j < m.size() && std::isdigit(static_cast<unsigned char>(m[j]))) ++j;
    return j;
  };
  for (std::size_t i = m.find(':'); i != std::string_view::npos; i = m.find(':', i + 1)) {
    std::size_t a = digitos(i + 1);
    if (a == i + 1 || a >= m.size() || m[a] != ':') continue;
    if (a + 1 < m.size() && m[a + 1] == ' ') return std::string(m.substr(a + 2));
    std::size_t b = digitos(a + 1);
    if (b == a + 1 || b + 1 >= m.size() || m[b] != ':' || m[b + 1] != ' ') continue;
    return std::string(m.substr(b + 2));
  }
  return std::string(m);
}

using Conclusao = UmaVez<ResultadoScript>;

// The outcome of a finished evaluation or call, from WebKit's value or error (both dropped here).
ResultadoScript resultado_de(JSCValue* valor, GError* erro) {
  ResultadoScript r;
  if (erro) {
    if (erro->domain == WEBKIT_JAVASCRIPT_ERROR && erro->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) {
      r = {TipoResultadoScript::excecao, mensagem_da_excecao(erro->message)};
    } else {
      // WebKit answers "Unsupported result type" when the evaluation did not complete (the page
      // or its process went away) as well as for values that cannot leave the page.
      r = {TipoResultadoScript::nulo, erro->message ? erro->message : ""};
    }
    g_error_free(erro);
  } else if (!valor || jsc_value_is_undefined(valor)) {
    r = {TipoResultadoScript::indefinido, {}};
  } else {
    char* json = jsc_value_to_json(valor, 0);
    if (json) {
      r = {TipoResultadoScript::valor, json};
      g_free(json);
    } else {
      if (JSCContext* c = jsc_value_get_context(valor)) jsc_context_clear_exception(c);
      r = {TipoResultadoScript::indefinido, {}};
    }
  }
  if (valor) g_object_unref(valor);
  return r;
}

void ao_avaliar(GObject* objeto, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<Conclusao> concluir(static_cast<Conclusao*>(dados));
  GError* erro = nullptr;
  JSCValue* valor = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(objeto), resultado, &erro);
  (*concluir)(resultado_de(valor, erro));
}

void avaliar_na_view(WebKitWebView* v, const std::string& script, std::unique_ptr<Conclusao> concluir) {
  webkit_web_view_evaluate_javascript(v, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, ao_avaliar, concluir.release());
}

void ao_chamar(GObject* objeto, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<Conclusao> concluir(static_cast<Conclusao*>(dados));
  GError* erro = nullptr;
  JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(objeto), resultado, &erro);
  (*concluir)(resultado_de(valor, erro));
}

// Starts a script job in the view `rotulo` on the main thread: `iniciar` hands WebKit the job
// with the completion it must call once.
void rodar_na_view(std::string rotulo, std::unique_ptr<Conclusao> concluir,
                   std::move_only_function<void(WebKitWebView*, std::unique_ptr<Conclusao>)> iniciar) {
  View* v = achar_view(rotulo);
  if (!v) {
    (*concluir)(falha_script(texto_sem_view(rotulo)));
    return;
  }
  // WebKit still answers from a page that the view has left meanwhile (a navigation asked for,
  // or committed, while the script waited in the old page's process). Such a reply speaks of a
  // page that is gone, so this layer answers `nulo` instead: at once when the document goes
  // before the reply comes (trocar_documento), and the late reply is dropped.
  static std::uint64_t ultimo_numero = 0;
  const std::uint64_t numero = ++ultimo_numero;
  auto depois = std::make_shared<Conclusao>(
      [rotulo, documento = v->documento, concluir = std::shared_ptr<Conclusao>(std::move(concluir))](ResultadoScript r) {
        const View* agora = achar_view(rotulo);
        if (r.tipo != TipoResultadoScript::falha && r.tipo != TipoResultadoScript::nulo &&
            (!agora || agora->documento != documento))
          r = {TipoResultadoScript::nulo, "A página foi trocada durante o script."};
        (*concluir)(std::move(r));
      },
      falha_script(texto_laco_encerrado));
  v->pendentes.emplace(numero, [depois] {
    (*depois)({TipoResultadoScript::nulo, "A página foi trocada durante o script."});
  });
  auto resposta = std::make_unique<Conclusao>(
      [rotulo, numero, depois](ResultadoScript r) {
        if (View* agora = achar_view(rotulo)) agora->pendentes.erase(numero);
        (*depois)(std::move(r));
      },
      falha_script(texto_laco_encerrado));
  iniciar(v->view, std::move(resposta));
}

// Frees an argument's text for GLib, wiping it first.
void apagar_argumento(gpointer texto) { delete static_cast<TextoSecreto*>(texto); }

using Textos = std::vector<std::pair<std::string, TextoSecreto>>;

// WebKit's call of `corpo` in `view` with `textos` as its string parameters, by name.
void chamar_na_view(WebKitWebView* view, std::string_view corpo, Textos& textos, GAsyncReadyCallback pronto,
                    gpointer dados) {
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  for (auto& [nome, texto] : textos) {
    // GLib reads the text where it lies and hands it back to be wiped.
    auto* dono = new TextoSecreto(std::move(texto));
    const std::string& t = dono->texto();
    g_variant_dict_insert_value(
        &dict, nome.c_str(),
        g_variant_new_from_data(G_VARIANT_TYPE_STRING, t.c_str(), t.size() + 1, FALSE, apagar_argumento, dono));
  }
  // WebKit only reads the arguments: the floating reference is ours to sink and drop.
  GVariant* args = g_variant_ref_sink(g_variant_dict_end(&dict));
  webkit_web_view_call_async_javascript_function(view, corpo.data(), static_cast<gssize>(corpo.size()), args, nullptr,
                                                 nullptr, nullptr, pronto, dados);
  g_variant_unref(args);
}

}  // namespace

}  // namespace velk::janelas

namespace velk {

void janelas::avaliar_script(std::string_view rotulo, std::string script,
                             std::function<void(ResultadoScript)> ao_concluir) {
  auto concluir = std::make_unique<Conclusao>(std::move(ao_concluir), falha_script(texto_laco_encerrado));
  // A script may carry a password (the login's call): the job's copy is wiped on every path,
  // also when the job is dropped without running.
  no_principal_sem_esperar([rotulo = std::string(rotulo), script = TextoSecreto(std::move(script)),
                            concluir = std::move(concluir)]() mutable {
    rodar_na_view(std::move(rotulo), std::move(concluir),
                  [&script](WebKitWebView* view, std::unique_ptr<Conclusao> resposta) {
                    avaliar_na_view(view, script.texto(), std::move(resposta));
                  });
    script.apagar();
  });
}

void janelas::chamar_funcao(std::string_view rotulo, std::string corpo, ArgumentosDeFuncao argumentos,
                            std::function<void(ResultadoScript)> ao_concluir) {
  auto concluir = std::make_unique<Conclusao>(std::move(ao_concluir), falha_script(texto_laco_encerrado));
  Textos textos;
  for (auto& [nome, texto] : argumentos) textos.emplace_back(std::move(nome), TextoSecreto(std::move(texto)));
  no_principal_sem_esperar([rotulo = std::string(rotulo), corpo = std::move(corpo), textos = std::move(textos),
                            concluir = std::move(concluir)]() mutable {
    rodar_na_view(std::move(rotulo), std::move(concluir),
                  [&corpo, &textos](WebKitWebView* view, std::unique_ptr<Conclusao> resposta) {
                    chamar_na_view(view, corpo, textos, ao_chamar, resposta.release());
                  });
  });
}

std::future<janelas::ResultadoScript> janelas::avaliar_script(std::string_view rotulo, std::string script) {
  auto promessa = std::make_shared<std::promise<ResultadoScript>>();
  auto futuro = promessa->get_future();
  avaliar_script(rotulo, std::move(script),
                 [promessa](ResultadoScript r) { promessa->set_value(std::move(r)); });
  return futuro;
}

void janelas::executar_script(std::string_view rotulo, std::string script) {
  avaliar_script(rotulo, std::move(script), [](ResultadoScript) {});
}

}  // namespace velk

namespace velk::janelas {

namespace {

constexpr const char* CORPO_DO_EVENTO = "window.__receber?.(nome, JSON.parse(dados));";

void ao_entregar(GObject* objeto, GAsyncResult* resultado, gpointer) {
  GError* erro = nullptr;
  JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(objeto), resultado, &erro);
  if (valor) g_object_unref(valor);
  if (erro) g_error_free(erro);
}

}  // namespace

}  // namespace velk::janelas

namespace velk {

void janelas::entregar_evento(std::string_view rotulo, std::string nome, std::string dados_json) {
  no_principal_sem_esperar([rotulo = std::string(rotulo), nome = std::move(nome),
                            dados = std::move(dados_json)]() mutable {
    View* v = achar_view(rotulo);
    if (!v) return;
    Textos textos;
    textos.reserve(2);
    textos.emplace_back("nome", TextoSecreto(std::move(nome)));
    textos.emplace_back("dados", TextoSecreto(std::move(dados)));
    chamar_na_view(v->view, CORPO_DO_EVENTO, textos, ao_entregar, nullptr);
  });
}

}  // namespace velk

namespace velk::janelas {

// ---------------------------------------------------------------------------------------------
// Typing

namespace {

struct Digitacao {
  WebKitWebView* view;  // kept alive by the pending GTask between the steps
  TextoSecreto texto;
  UmaVez<bool> concluir;
};

void ao_pode_inserir(GObject* objeto, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<Digitacao> d(static_cast<Digitacao*>(dados));
  GError* erro = nullptr;
  gboolean pode = webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(objeto), resultado, &erro);
  if (erro) g_error_free(erro);
  if (!pode) {
    d->texto.apagar();
    d->concluir(false);
    return;
  }
  webkit_web_view_execute_editing_command_with_argument(d->view, "InsertText", d->texto.texto().c_str());
  d->texto.apagar();
  // The command is one-way; a trivial evaluation after it returns once the page has run it.
  auto concluir = std::make_shared<UmaVez<bool>>(std::move(d->concluir));
  auto barreira = std::make_unique<Conclusao>(
      [concluir](ResultadoScript r) { (*concluir)(r.tipo == TipoResultadoScript::valor); },
      falha_script(texto_laco_encerrado));
  avaliar_na_view(d->view, "true", std::move(barreira));
}

}  // namespace

}  // namespace velk::janelas

namespace velk {

void janelas::inserir_texto(std::string_view rotulo, std::string texto, std::function<void(bool)> ao_concluir) {
  auto d = std::make_unique<Digitacao>(Digitacao{nullptr, TextoSecreto(std::move(texto)),
                                                 UmaVez<bool>(std::move(ao_concluir), false)});
  no_principal_sem_esperar([rotulo = std::string(rotulo), d = std::move(d)]() mutable {
    View* v = achar_view(rotulo);
    if (!v) {
      d->texto.apagar();
      d->concluir(false);
      return;
    }
    d->view = v->view;
    webkit_web_view_can_execute_editing_command(v->view, "InsertText", nullptr, ao_pode_inserir,
                                                d.release());
  });
}

std::future<bool> janelas::inserir_texto(std::string_view rotulo, std::string texto) {
  auto promessa = std::make_shared<std::promise<bool>>();
  auto futuro = promessa->get_future();
  inserir_texto(rotulo, std::move(texto), [promessa](bool ok) { promessa->set_value(ok); });
  return futuro;
}

}  // namespace velk

namespace velk::janelas {

// ---------------------------------------------------------------------------------------------
// Browsing data

namespace {

void ao_limpar(GObject* objeto, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<UmaVez<bool>> concluir(static_cast<UmaVez<bool>*>(dados));
  GError* erro = nullptr;
  gboolean ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(objeto), resultado, &erro);
  if (erro) g_error_free(erro);
  (*concluir)(ok != FALSE);
}

}  // namespace

}  // namespace velk::janelas

namespace velk {

void janelas::limpar_dados_navegacao(std::string_view rotulo, std::function<void(bool)> ao_concluir) {
  auto concluir = std::make_unique<UmaVez<bool>>(std::move(ao_concluir), false);
  no_principal_sem_esperar([rotulo = std::string(rotulo), concluir = std::move(concluir)]() mutable {
    View* v = achar_view(rotulo);
    if (!v) {
      (*concluir)(false);
      return;
    }
    WebKitWebsiteDataManager* dados = webkit_web_view_get_website_data_manager(v->view);
    webkit_website_data_manager_clear(dados, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, ao_limpar,
                                      concluir.release());
  });
}

std::future<bool> janelas::limpar_dados_navegacao(std::string_view rotulo) {
  auto promessa = std::make_shared<std::promise<bool>>();
  auto futuro = promessa->get_future();
  limpar_dados_navegacao(rotulo, [promessa](bool ok) { promessa->set_value(ok); });
  return futuro;
}

}  // namespace velk

namespace velk::janelas {

// ---------------------------------------------------------------------------------------------
// Snapshots

namespace {

struct Captura {
  std::filesystem::path arquivo;
  UmaVez<bool> concluir;
  int largura = 0;  // the view's allocation, physical pixels
  int altura = 0;
};

// WebKit's snapshot of the visible region leaves out the scrollbars. The picture keeps the view's
// whole size, as a window preview should: what WebKit did not draw stays transparent.
bool gravar_no_tamanho_da_view(cairo_surface_t* imagem, const Captura& c) {
  const bool menor = cairo_surface_get_type(imagem) == CAIRO_SURFACE_TYPE_IMAGE &&
                     (cairo_image_surface_get_width(imagem) < c.largura ||
                      cairo_image_surface_get_height(imagem) < c.altura);
  if (!menor) return cairo_surface_write_to_png(imagem, c.arquivo.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_t* inteira = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.largura, c.altura);
  cairo_t* cr = cairo_create(inteira);
  cairo_set_source_surface(cr, imagem, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(inteira, c.arquivo.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(inteira);
  return ok;
}

void ao_capturar(GObject* objeto, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<Captura> c(static_cast<Captura*>(dados));
  GError* erro = nullptr;
  cairo_surface_t* imagem = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(objeto), resultado, &erro);
  if (erro) g_error_free(erro);
  bool ok = false;
  if (imagem) {
    ok = gravar_no_tamanho_da_view(imagem, *c);
    cairo_surface_destroy(imagem);
  }
  c->concluir(ok);
}

}  // namespace

}  // namespace velk::janelas

namespace velk {

void janelas::capturar_png(std::string_view rotulo, std::filesystem::path arquivo,
                           std::function<void(bool)> ao_concluir) {
  auto c = std::make_unique<Captura>(Captura{std::move(arquivo), UmaVez<bool>(std::move(ao_concluir), false)});
  no_principal_sem_esperar([rotulo = std::string(rotulo), c = std::move(c)]() mutable {
    View* v = achar_view(rotulo);
    if (!v) {
      c->concluir(false);
      return;
    }
    const int escala = gtk_widget_get_scale_factor(GTK_WIDGET(v->view));
    c->largura = gtk_widget_get_allocated_width(GTK_WIDGET(v->view)) * escala;
    c->altura = gtk_widget_get_allocated_height(GTK_WIDGET(v->view)) * escala;
    webkit_web_view_get_snapshot(v->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, ao_capturar, c.release());
  });
}

std::future<bool> janelas::capturar_png(std::string_view rotulo, std::filesystem::path arquivo) {
  auto promessa = std::make_shared<std::promise<bool>>();
  auto futuro = promessa->get_future();
  capturar_png(rotulo, std::move(arquivo), [promessa](bool ok) { promessa->set_value(ok); });
  return futuro;
}

}  // namespace velk
