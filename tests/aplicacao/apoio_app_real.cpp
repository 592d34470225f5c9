/*
 * Helpers that run one real application for the tests in this process. `Programa` is built once,
 * by `programa()`. It points the XDG folders at a temporary folder, starts the loop, builds the
 * context and configures the app on the main thread. It uses the engine given to `usar_motor` or
 * the default hooks, which count page tasks. `usar_motor` and `permitir_quadros_de` only take
 * effect when called before the first `programa()`. The remaining functions evaluate script in a
 * named view and poll for up to 30 s.
 */
#include "aplicacao/apoio_app_real.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#include <optional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "aplicacao/janela_escondida.hpp"
#include "aplicacao/mensagens.hpp"
#include "aplicacao/partida.hpp"
#include "aplicacao/recursos.hpp"
#include "apoio/janelas.hpp"
#include "plataforma/janelas.hpp"

namespace velk::teste {

namespace j = janelas;
using namespace std::chrono_literals;

namespace {
// A function-local static, so the choice exists before any test touches it regardless of
// initialisation order.
std::optional<Motor>& motor_escolhido() {
  static std::optional<Motor> motor;
  return motor;
}
}  // namespace

void usar_motor(Motor motor) { motor_escolhido() = std::move(motor); }

namespace {
std::string& origem_de_quadros() {
  static std::string origem;
  return origem;
}
}  // namespace

void permitir_quadros_de(std::string origem) { origem_de_quadros() = std::move(origem); }

// The environment is set first, so the loop and the context built below see the temporary folders
// and the update server's origin.
Programa::Programa() {
  ::setenv("XDG_DATA_HOME", (pasta.caminho() / "xdg").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (pasta.caminho() / "config").c_str(), 1);
  ::setenv("BRASK_SERVIDOR", atualizacoes.origem().c_str(), 1);
  // If the loop cannot start, `app` stays null; `painel_desenhado` checks for that.
  if (!iniciar_laco()) return;
  contexto = std::make_unique<ContextoApp>(montar_contexto_app(recursos_embutidos()));
  // Replaces the first "frame-src 'none'" with the allowed origin; if the policy lacks it, the
  // current test fails and the policy is left unchanged.
  if (const std::string& origem = origem_de_quadros(); !origem.empty()) {
    std::string& politica = contexto->politica_conteudo;
    const std::string_view nenhum = "frame-src 'none'";
    auto i = politica.find(nenhum);
    EXPECT_NE(i, std::string::npos) << politica;
    if (i != std::string::npos) politica.replace(i, nenhum.size(), "frame-src " + origem);
  }
  Ganchos ganchos;
  // Counts page tasks started and stopped; each one polls its stop token every 5 ms until asked to
  // stop.
  ganchos.tarefa_da_pagina = [this](ContextoAba&, std::stop_token parada) {
    ++paginas_vigiando;
    while (!parada.stop_requested()) std::this_thread::sleep_for(5ms);
    ++paginas_paradas;
  };
  ParametrosDeInicio parametros{dados(), pasta.caminho() / "legada", "http://127.0.0.1:9", false, std::move(ganchos)};
  // The engine's hooks are moved out, so they serve this one `Programa`.
  if (auto& motor = motor_escolhido()) {
    parametros.urlBase = motor->url_jogo;
    parametros.teste = true;
    parametros.ganchos = std::move(motor->ganchos);
    // The verification mode draws its panels in Portuguese; these checks read the default English.
    parametros.idiomaForcado = "en";
  }
  // On failure `app` stays null.
  auto r = j::no_principal(
      [&]() -> Resultado<std::shared_ptr<EstadoApp>> { return configurar_app(*contexto, std::move(parametros)); });
  if (r) app = *r;
}

void Programa::responder_atualizacoes(ServidorHttp::Tratador tratador) {
  std::lock_guard trava(m_);
  tratador_ = std::move(tratador);
}

// The handler is copied under the lock and called outside it, so another thread can replace it
// while a request is being answered. Without a handler the answer is 200 with "{}".
RespostaHttp Programa::responder_atualizacao(const PedidoHttp& pedido) {
  ServidorHttp::Tratador tratador;
  {
    std::lock_guard trava(m_);
    tratador = tratador_;
  }
  return tratador ? tratador(pedido) : RespostaHttp{200, "{}"};
}

Programa& programa() {
  // Created with `new` and never deleted, so the instance lives until the process exits.
  static Programa* p = new Programa();
  return *p;
}

bool pagina_pronta(std::string_view rotulo, std::string_view pagina, std::chrono::milliseconds limite) {
  std::string esperado = "\"velk://app/" + std::string(pagina) + " complete\"";
  return esperar_que(
      [&] { return avaliar_json(rotulo, "location.href.replace(/#.*/, '') + ' ' + document.readyState") == esperado; },
      limite);
}

bool painel_desenhado() {
  if (!programa().app) return false;
  // Also requires exactly one tab element in `#abas`.
  return pagina_pronta("painel") && verdade("painel", "document.querySelectorAll('#abas .aba').length===1");
}

std::shared_ptr<ContextoAba> aba_principal() {
  auto abertas = programa().app->abasAbertas.travar();
  auto it = abertas->find("principal");
  return it == abertas->end() ? nullptr : it->second;
}

void empurrar(const std::function<void(Dados&)>& dados, const std::function<void(SituacaoAba&)>& situacao) {
  auto aba = aba_principal();
  ASSERT_TRUE(aba);
  // The two locks are taken one after the other, never together, and the state is pushed to the
  // panel afterwards.
  dados(*aba->dados.travar());
  situacao(*aba->situacao.travar());
  enviar_estado_da_aba(*programa().app, "principal");
}

bool mostra(const std::string& expressao) {
  // The state is sent again on every poll, so a push missed by the page is repeated.
  return esperar_na_pagina([&] {
    enviar_estado_da_aba(*programa().app, "principal");
    return avaliar_json("painel", expressao) == "true";
  });
}

bool esperar_na_pagina(const std::function<bool()>& condicao) {
  return esperar_que(condicao, std::chrono::seconds(30));
}

std::string js(std::string_view texto) { return nlohmann::json(std::string(texto)).dump(); }

// `window.__r` is reset, then filled with the JSON text of the command's value or with "erro: "
// and the message. If it is still null after 30 s, the answer is "<null>".
std::string chamar_do_painel(std::string_view pedido) {
  std::string script = "window.__r=null;window.__comandar(" + std::string(pedido) +
                       ").then(v=>window.__r=JSON.stringify(v),e=>window.__r='erro: '+e.message);1";
  EXPECT_EQ(avaliar_json("painel", script), "1");
  std::string r;
  esperar_na_pagina([&] {
    r = avaliar_json("painel", "window.__r");
    return r != "null";
  });
  auto valor = nlohmann::json::parse(r, nullptr, false);
  if (!valor.is_string()) return "<" + r + ">";
  return valor.get<std::string>();
}

bool verdade(std::string_view view, const std::string& expressao) {
  return esperar_na_pagina([&] { return avaliar_json(view, expressao) == "true"; });
}

bool texto_e(std::string_view view, std::string_view seletor, std::string_view texto) {
  return verdade(view, "document.querySelector(" + js(seletor) + ")?.textContent===" + js(texto));
}

// A missing element makes the script throw, so the view does not return "true" and the assertion
// fails naming the selector.
void clicar(std::string_view view, std::string_view seletor) {
  ASSERT_EQ(avaliar_json(view, "document.querySelector(" + js(seletor) + ").click();true"), "true") << seletor;
}

void escolher(std::string_view view, std::string_view id, std::string_view valor) {
  // Fires "input" before "change", so listeners on either event see the new value.
  ASSERT_EQ(avaliar_json(view, "(()=>{const s=document.getElementById(" + js(id) + ");s.value=" + js(valor) +
                                 ";s.dispatchEvent(new Event('input'));s.dispatchEvent(new Event('change'));"
                                 "return true})()"),
            "true")
      << id;
}

}  // namespace velk::teste
