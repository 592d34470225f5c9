#include "aplicacao/janelas_app.hpp"

#include <functional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "aplicacao/janela_escondida.hpp"
#include "aplicacao/layout.hpp"
#include "aplicacao/mensagens.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "modelo/registro.hpp"

namespace velk {

namespace {

namespace j = janelas;

inline constexpr const char* TEXTO_PAGINA_EM_PREPARO =
    "A página está sendo preparada. As configurações já podem ser editadas.";

std::string endereco_da_pagina(std::string_view pagina) { return fmt::format("{}/{}", j::origem_app, pagina); }

// Placement through the window layer, on the main thread (where the layer runs inline). Off
// the screen is the Linux form of a minimised window that still draws: a window that is really
// minimised stops drawing its views, and the game with them.
class ColocadorGtk final : public ColocadorJanela {
 public:
  explicit ColocadorGtk(std::string rotulo) : rotulo_(std::move(rotulo)) {}

  std::optional<Colocacao> ler() override {
    auto e = j::estado_janela(rotulo_);
    if (!e) return std::nullopt;
    return Colocacao{e->x, e->y, e->largura, e->altura, e->maximizada};
  }
  void por_fora_da_tela() override {
    // A maximised window does not move; un-maximised it keeps its normal size.
    (void)j::maximizar_janela(rotulo_, false);
    (void)j::mover_janela(rotulo_, POSICAO_FORA_DA_TELA, POSICAO_FORA_DA_TELA);
    // A window manager keeps part of a window on screen and focuses one that comes back from
    // being minimised: vanished, nothing of it shows and it takes no focus.
    (void)j::sumir_janela(rotulo_, true);
    (void)j::desminimizar_janela(rotulo_);
    (void)j::mostrar_janela(rotulo_);
  }
  bool devolver(const Colocacao& c) override {
    if (!j::existe_janela(rotulo_)) return false;
    (void)j::sumir_janela(rotulo_, false);
    (void)j::desminimizar_janela(rotulo_);
    (void)j::mover_janela(rotulo_, c.x, c.y);
    (void)j::maximizar_janela(rotulo_, c.maximizada);
    (void)j::mostrar_janela(rotulo_);
    return true;
  }
  void trazer_a_frente() override { (void)j::focar_janela(rotulo_); }

 private:
  std::string rotulo_;
};

// The handler of a panel window: its one view follows the window's size, and its end is told.
j::TratadorJanela tratador_de_destacada(std::string view, std::function<void()> ao_destruir) {
  return [view = std::move(view), ao_destruir = std::move(ao_destruir)](const j::EventoJanela& e) {
    if (e.tipo == j::TipoEventoJanela::redimensionada) {
      // Not inside the window's own size allocation.
      j::postar([view, area = j::Retangulo{0, 0, e.largura, e.altura}] { (void)j::posicionar_view(view, area); });
    } else if (e.tipo == j::TipoEventoJanela::destruida && ao_destruir) {
      ao_destruir();
    }
    return true;
  };
}

Resultado<void> salvar(EstadoApp& app, const std::function<void(Registro&)>& mudar) {
  auto registro = app.registroAbas.travar();
  mudar(*registro);
  return salvar_registro(*registro, app.pastaDados);
}

void emitir_layout(EstadoApp& app) { emitir_evento(app, "layout", layout_atual(app)); }

class EventosGtk final : public DestinoEventos {
 public:
  // Called under the tab-map lock: one post, no wait.
  void entregar_nos_paineis(std::string nome, std::string dados) override {
    j::postar([nome = std::move(nome), dados = std::move(dados)] {
      for (const char* view : {VIEW_PAINEL, VIEW_CONTROLE, VIEW_MINI}) {
        if (j::existe_view(view)) j::entregar_evento(view, nome, dados);
      }
    });
  }
};

class JanelasGtk final : public OperacoesJanela {
 public:
  void dispor_webviews(EstadoApp& app) override { velk::dispor_webviews(app); }
  void fechar_view_do_jogo(const std::string& rotulo) override { (void)j::destruir_view(rotulo); }
  void abrir_webview_do_jogo(ContextoAba& aba) override { velk::abrir_webview_do_jogo(aba); }
};

}  // namespace

void dispor_webviews(EstadoApp& app) {
  EntradaDisposicao entrada;
  {
    auto registro = app.registroAbas.travar();
    entrada.ativa = registro->ativa;
    entrada.painel_solto = registro->painel_solto;
    entrada.largura_painel = registro->largura_painel;
  }
  {
    auto abertas = app.abasAbertas.travar();
    for (const auto& [id, aba] : *abertas) {
      if (auto rotulo = aba->jogo.obter()) entrada.jogos.push_back({id, *rotulo});
    }
  }
  // One pass on the main thread, so that no frame shows half a layout.
  (void)j::no_principal([entrada = std::move(entrada)]() mutable {
    auto janela = j::estado_janela(JANELA_PRINCIPAL);
    if (!janela) return;
    entrada.largura = janela->largura;
    entrada.altura = janela->altura;
    Disposicao d = calcular_disposicao(entrada);
    (void)j::posicionar_view(VIEW_PAINEL, d.painel);
    for (const auto& jogo : entrada.jogos) {
      (void)j::posicionar_view(jogo.rotulo, d.jogo);
      (void)j::mostrar_view(jogo.rotulo, true);
    }
    for (const auto& rotulo : d.pilha) (void)j::elevar_view(rotulo);
    // Only the active tab's view is seen: the window skips the others when it paints, and their
    // pages go on running. An active tab with no view of its own shows no other account's game.
    for (const auto& jogo : entrada.jogos) (void)j::cobrir_view(jogo.rotulo, jogo.id != entrada.ativa);
  });
}

Resultado<void> definir_painel_solto(EstadoApp& app, bool solto) {
  if (auto ok = salvar(app, [solto](Registro& r) { r.painel_solto = solto; }); !ok) return ok;
  dispor_webviews(app);
  emitir_layout(app);
  return {};
}

Resultado<bool> abrir_janela_destacada(EstadoApp& app, const JanelaDestacada& d) {
  if (j::existe_janela(d.janela)) {
    if (app.teste) return false;
    if (auto ok = j::desminimizar_janela(d.janela); !ok) return std::unexpected(ok.error());
    if (auto ok = j::mostrar_janela(d.janela); !ok) return std::unexpected(ok.error());
    if (auto ok = j::focar_janela(d.janela); !ok) return std::unexpected(ok.error());
    return false;
  }
  if (d.com_dono && !j::existe_janela(JANELA_PRINCIPAL)) return falha("Janela fechada");

  j::OpcoesJanela janela;
  janela.rotulo = d.janela;
  janela.titulo = d.titulo;
  janela.largura = d.largura;
  janela.altura = d.altura;
  janela.largura_minima = std::min(d.largura, 300);
  janela.altura_minima = 220;
  if (d.com_dono) janela.dono = JANELA_PRINCIPAL;
  // The verification mode's windows are realized but never mapped: their views still get their
  // sizes and run their pages.
  janela.visivel = !app.teste;
  janela.focar = !app.teste;
  if (auto ok = j::criar_janela(janela); !ok) return std::unexpected(ok.error());

  // Panel views share one browser-data folder, chosen when the panels are configured at
  // start-up ("interface-webview2" in the verification mode).
  j::OpcoesView view;
  view.rotulo = d.view;
  view.janela = d.janela;
  view.area = {0, 0, d.largura, d.altura};
  view.uri = endereco_da_pagina(d.pagina);
  view.scripts_iniciais = {script_de_idioma(app)};
  if (auto ok = j::criar_view_painel(view); !ok) {
    (void)j::destruir_janela(d.janela);
    return std::unexpected(ok.error());
  }
  return true;
}

Resultado<void> destacar_painel(EstadoApp& app, bool destacar) {
  if (!destacar) {
    if (auto ok = definir_painel_solto(app, false); !ok) return ok;
    if (j::existe_janela(JANELA_CONTROLE)) return j::destruir_janela(JANELA_CONTROLE);
    return {};
  }
  auto nova = abrir_janela_destacada(
      app, {JANELA_CONTROLE, VIEW_CONTROLE, "index.html", TITULO_CONTROLE, 420, 900, true});
  if (!nova) return std::unexpected(nova.error());
  if (*nova) {
    std::weak_ptr<EstadoApp> estado = app.weak_from_this();
    // Window handlers run on the main thread and must return at once: the save goes to a task,
    // which the state ends before it goes.
    (void)j::observar_janela(JANELA_CONTROLE, tratador_de_destacada(VIEW_CONTROLE, [estado] {
                               if (auto dono = estado.lock())
                                 dono->tarefas.iniciar([&app = *dono](std::stop_token) { ao_fechar_controle(app); });
                             }));
  }
  return definir_painel_solto(app, true);
}

Resultado<void> abrir_mini(EstadoApp& app) {
  auto nova = abrir_janela_destacada(app, {JANELA_MINI, VIEW_MINI, "mini.html", TITULO_MINI, 340, 400, false});
  if (!nova) return std::unexpected(nova.error());
  if (auto ok = j::definir_sempre_no_topo(JANELA_MINI, true); !ok) return ok;
  if (*nova) {
    std::weak_ptr<EstadoApp> estado = app.weak_from_this();
    (void)j::observar_janela(JANELA_MINI, tratador_de_destacada(VIEW_MINI, [estado] { ao_fechar_mini(estado); }));
  }
  emitir_layout(app);
  return {};
}

Resultado<void> fechar_mini(EstadoApp&) {
  if (!j::existe_janela(JANELA_MINI)) return {};
  return j::destruir_janela(JANELA_MINI);
}

Resultado<void> definir_largura_painel(EstadoApp& app, double largura, bool gravar) {
  auto valida = validar_largura_painel(largura);
  if (!valida) return std::unexpected(valida.error());
  {
    auto registro = app.registroAbas.travar();
    registro->largura_painel = *valida;
    if (gravar)
      if (auto ok = salvar_registro(*registro, app.pastaDados); !ok) return ok;
  }
  dispor_webviews(app);
  if (gravar) emitir_layout(app);
  return {};
}

Resultado<void> definir_zoom_jogo(EstadoApp& app, double zoom) {
  if (auto ok = validar_zoom(zoom); !ok) return ok;
  if (auto ok = salvar(app, [zoom](Registro& r) { r.zoom_jogo = zoom; }); !ok) return ok;
  std::vector<std::string> views;
  {
    auto abertas = app.abasAbertas.travar();
    for (const auto& [id, aba] : *abertas) {
      if (auto rotulo = aba->jogo.obter()) views.push_back(*rotulo);
    }
  }
  for (const auto& rotulo : views) {
    // A tab closed since the list was taken has lost its view: only existing views count.
    if (auto ok = j::definir_zoom(rotulo, zoom); !ok && j::existe_view(rotulo)) return ok;
  }
  emitir_layout(app);
  return {};
}

Resultado<void> definir_idioma(EstadoApp& app, std::string_view idioma) {
  if (auto ok = validar_idioma(idioma); !ok) return ok;
  if (auto ok = salvar(app, [idioma](Registro& r) { r.idioma = std::string(idioma); }); !ok) return ok;
  emitir_layout(app);
  return {};
}

std::string idioma_atual(EstadoApp& app) {
  if (app.teste) {
    auto forcado = app.entorno.travar_idioma_forcado();
    return forcado->value_or(std::string(IDIOMA_DA_VERIFICACAO));
  }
  return app.registroAbas.travar()->idioma;
}

std::string script_de_idioma(EstadoApp& app) { return script_de_idioma(idioma_atual(app)); }

nlohmann::json layout_atual(EstadoApp& app) {
  std::string idioma = idioma_atual(app);
  bool mini = j::existe_janela(JANELA_MINI);  // asked before the lock: it waits for the main thread
  auto registro = app.registroAbas.travar();
  return registro_de_layout(registro->painel_solto, registro->largura_painel, registro->zoom_jogo, mini, idioma);
}

bool ao_evento_da_janela_principal(const std::shared_ptr<EstadoApp>& app, const j::EventoJanela& evento) {
  switch (evento.tipo) {
    case j::TipoEventoJanela::fechar_pedido: {
      app->fechando.store(true);
      {
        auto abertas = app->abasAbertas.travar();
        for (const auto& [id, aba] : *abertas) aba->fechar();
      }
      // The register keeps the open tabs and the detached panel for the next start.
      if (j::existe_janela(JANELA_CONTROLE)) (void)j::destruir_janela(JANELA_CONTROLE);
      if (j::existe_janela(JANELA_MINI)) (void)j::destruir_janela(JANELA_MINI);
      return true;
    }
    case j::TipoEventoJanela::estado:
      // What other systems report as a resize to nothing is a state change here.
      if (evento.minimizada && !app->teste) j::postar([app] { esconder_janela(*app, JANELA_PRINCIPAL); });
      [[fallthrough]];
    case j::TipoEventoJanela::redimensionada:
      j::postar([app] { dispor_webviews(*app); });
      return true;
    case j::TipoEventoJanela::foco:
      if (app->entorno.janelaEscondida.travar()->has_value()) restaurar_janela_escondida(*app);
      return true;
    case j::TipoEventoJanela::ativacao:
      // The taskbar entry of the hidden window was clicked.
      if (app->entorno.janelaEscondida.travar()->has_value()) restaurar_janela_escondida_ja(*app);
      return true;
    case j::TipoEventoJanela::destruida:
      return true;
  }
  return true;
}

Resultado<void> observar_janela_principal(std::shared_ptr<EstadoApp> app) {
  return j::observar_janela(JANELA_PRINCIPAL, [app = std::move(app)](const j::EventoJanela& evento) {
    return ao_evento_da_janela_principal(app, evento);
  });
}

void ao_fechar_mini(const std::weak_ptr<EstadoApp>& app) {
  auto estado = app.lock();
  if (!estado) return;
  nlohmann::json layout = layout_atual(*estado);
  layout["mini"] = false;  // the window may not be quite gone from the layer yet
  emitir_evento(*estado, "layout", layout);
}

void ao_fechar_controle(EstadoApp& app) {
  if (app.fechando.load()) return;
  if (!app.registroAbas.travar()->painel_solto) return;
  (void)definir_painel_solto(app, false);
}

void esconder_janela(EstadoApp& app, std::string_view rotulo) {
  ColocadorGtk janela{std::string(rotulo)};
  app.entorno.janelaEscondida.esconder(janela);
}

void restaurar_janela(EstadoApp& app, std::string_view rotulo, bool forcar) {
  ColocadorGtk janela{std::string(rotulo)};
  app.entorno.janelaEscondida.restaurar(janela, forcar);
}

void restaurar_janela_escondida(EstadoApp& app) {
  j::postar([estado = app.weak_from_this()] {
    if (auto app = estado.lock()) restaurar_janela(*app, JANELA_PRINCIPAL, false);
  });
}

void restaurar_janela_escondida_ja(EstadoApp& app) {
  j::postar([estado = app.weak_from_this()] {
    if (auto app = estado.lock()) restaurar_janela(*app, JANELA_PRINCIPAL, true);
  });
}

Resultado<void> mostrar_principal(EstadoApp& app) {
  if (app.teste || !j::existe_janela(JANELA_PRINCIPAL)) return {};
  if (app.entorno.janelaEscondida.travar()->has_value()) {
    restaurar_janela_escondida_ja(app);
    return {};
  }
  if (auto ok = j::desminimizar_janela(JANELA_PRINCIPAL); !ok) return ok;
  if (auto ok = j::mostrar_janela(JANELA_PRINCIPAL); !ok) return ok;
  return j::focar_janela(JANELA_PRINCIPAL);
}

namespace {

struct Medidas {
  j::EstadoJanela janela;
  j::Retangulo jogo;
};

Resultado<Medidas> medir(ContextoAba& aba) {
  auto janela = j::estado_janela(JANELA_PRINCIPAL);
  if (!janela) return falha("Janela fechada");
  auto rotulo = aba.jogo.obter();
  if (!rotulo) return falha(TEXTO_PAGINA_EM_PREPARO);
  auto area = j::area_da_view(*rotulo);
  if (!area) return std::unexpected(area.error());
  return Medidas{*janela, *area};
}

}  // namespace

Resultado<double> medir_area_do_jogo(EstadoApp&, ContextoAba& aba) {
  auto m = medir(aba);
  if (!m) return std::unexpected(m.error());
  // Layer sizes are logical already: the physical difference divided by the scale.
  return static_cast<double>(m->janela.largura - m->jogo.largura);
}

Resultado<bool> jogo_ocupa_a_janela(EstadoApp&, ContextoAba& aba) {
  auto m = medir(aba);
  if (!m) return std::unexpected(m.error());
  int escala = std::max(m->janela.escala, 1);
  return m->jogo.largura * escala + 2 >= m->janela.largura * escala;
}

Resultado<DonosDasJanelas> conferir_donos_das_janelas(EstadoApp&) {
  if (!j::existe_janela(JANELA_PRINCIPAL)) return falha("Janela fechada");
  if (!j::existe_janela(JANELA_CONTROLE)) return falha(fmt::format("Janela {} fechada", VIEW_CONTROLE));
  if (!j::existe_janela(JANELA_MINI)) return falha(fmt::format("Janela {} fechada", VIEW_MINI));
  auto dono = j::dono_no_x11(JANELA_CONTROLE);
  if (!dono) return std::unexpected(dono.error());
  auto topo = j::sempre_no_topo_no_x11(JANELA_MINI);
  if (!topo) return std::unexpected(topo.error());
  return DonosDasJanelas{dono->has_value() && **dono == JANELA_PRINCIPAL, *topo};
}

std::shared_ptr<DestinoEventos> destino_eventos_gtk() { return std::make_shared<EventosGtk>(); }
std::shared_ptr<OperacoesJanela> operacoes_janela_gtk() { return std::make_shared<JanelasGtk>(); }

}  // namespace velk
