/*
 * Builds verification steps on a tab's `ContextoAba` and the run's `Prazo`. It sends commands as
 * the panel does, logs into the mock game, and polls tab state until the page loads or automation
 * stops. It also bounds a step with a watcher thread that clears the tab's run flag. Other steps
 * evaluate scripts in views and read sessionStorage counters. Retry and poll loops sleep through
 * `Prazo`, so an abandoned run fails out of them at once.
 */
#include "verificacao/primitivas.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "aplicacao/comandar.hpp"
#include "aplicacao/estado_app.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/portao.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/perfil.hpp"
#include "modelo/json.hpp"
#include "motor/canal_unico.hpp"
#include "motor/ponte.hpp"
#include "motor/vista_jogo.hpp"
#include "plataforma/janelas.hpp"
#include "verificacao/resultado.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

using Monotonico = std::chrono::steady_clock;

// The panel's page as the host command sees it.
const Chamador PAINEL{VIEW_PAINEL, std::string(ORIGEM_PROPRIA) + "/index.html", true};

}  // namespace

Resultado<Json> enviar_comando_aba(ContextoAba& aba, std::string_view nome, const Json& dados, Prazo& prazo) {
  // The ten-second window is fixed before the first try and covers all retries together.
  const auto fim = Monotonico::now() + 10s;
  for (;;) {
    auto resposta = executar_comando(aba.app, PAINEL, nome, dados, aba.id, prazo.token());
    // Returns on success, on any error not starting with "Aguarde", or with the last "Aguarde"
    // refusal once the window has passed.
    if (resposta || !resposta.error().comeca_com("Aguarde") || Monotonico::now() >= fim) return resposta;
    // Fails when the run is abandoned or past its limit, which ends the retries.
    VELK_TENTAR(prazo.dormir(80ms));
  }
}

Resultado<void> entrar_conta_ficticia(ContextoAba& aba, std::string_view usuario, Prazo& prazo) {
  VELK_TENTAR(enviar_comando_aba(aba, "salvar-conta",
                                 Json{{"usuario", usuario}, {"senha", SENHA_DE_TESTE}, {"automatico", true}}, prazo));
  VELK_TENTAR(enviar_comando_aba(aba, "entrar", nullptr, prazo));
  VELK_OBTER(std::string rotulo, webview_da_aba(aba));
  VELK_OBTER(std::string endereco, vista_jogo(aba.app).endereco(rotulo));
  // Any page other than "/game/godfather" after logging in counts as a failed login.
  if (caminho_do_endereco(endereco) != "/game/godfather") return falha(TEXTO_LOGIN_NAO_CONCLUIU);
  return {};
}

Resultado<void> esperar_pagina_teste(ContextoAba& aba, Prazo& prazo) {
  perfil::Trecho trecho(perfil::Parte::carga);
  VELK_OBTER(const bool aberta, prazo.esperar_que(50ms, 20s, [&] {
               // A missing "carregando" defaults to null, and null compared to false is false, so
               // the tab counts as still loading.
               return estado_da_aba(aba).value("carregando", Json()) == false && !aba.ocupada.load();
             }));
  if (!aberta) return falha(TEXTO_PAGINA_NAO_ABRIU);
  return {};
}

Resultado<void> esperar_automacao_parar(ContextoAba& aba, Prazo& prazo) {
  VELK_OBTER(const bool parou, prazo.esperar_que(50ms, 30s, [&] { return !aba_executando(aba); }));
  if (parou) return {};
  // The loop ends at its next look at the flag; nothing waits for it here.
  aba.definir_ativo(false);
  Json mensagem = estado_da_aba(aba).value("mensagem", Json());
  return falha(fmt::format(fmt::runtime(TEXTO_AUTOMACAO_EXCEDEU), texto_json(mensagem)));
}

Resultado<Resultado<void>> executar_passo_sob_limite(ContextoAba& aba, std::chrono::milliseconds limite,
                                                     const std::function<Resultado<void>()>& passo) {
  // Written only by the watcher, and read only after the watcher has been joined.
  std::atomic<bool> estourou{false};
  Resultado<void> resultado;
  {
    // The watcher sleeps on its own stop token. Leaving the block destroys the `jthread`, which
    // requests stop and joins. So when `passo` ends first, the watcher wakes, returns without
    // touching the flag, and is gone before `estourou` is read.
    std::jthread vigia([&](std::stop_token fim) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock trava(m);
      cv.wait_for(trava, fim, limite, [] { return false; });
      if (fim.stop_requested()) return;
      estourou.store(true);
      aba.definir_ativo(false);
    });
    resultado = passo();
  }
  if (estourou.load()) return falha(TEXTO_TEMPO_DO_SCRIPT);
  // The outer result is the time-out; the inner one carries the step's own outcome.
  return Resultado<Resultado<void>>(std::in_place, std::move(resultado));
}

Resultado<Json> executar_script_janela(std::string_view rotulo, std::string script) {
  if (!janelas::existe_view(rotulo)) return falha(TEXTO_PAINEL_INDISPONIVEL);
  CanalUnico<janelas::ResultadoScript> canal;
  // The callback holds only the channel's slot and delivers the result into it.
  janelas::avaliar_script(rotulo, std::move(script), [vaga = canal.vaga()](janelas::ResultadoScript r) {
    receber_resultado_script(*vaga, std::move(r));
  });
  VELK_OBTER(janelas::ResultadoScript resultado, canal.receber(temporizador_real(), 5s, TEXTO_TEMPO_DO_SCRIPT));
  switch (resultado.tipo) {
    case janelas::TipoResultadoScript::valor:
      return json::valor_de_texto(resultado.texto);
    case janelas::TipoResultadoScript::falha:
      return falha(resultado.texto);
    default:
      // Any other result type, one with neither a value nor an error, gives null.
      return Json(nullptr);
  }
}

std::uint64_t ler_contador_sessao(ContextoAba& aba, std::string_view chave) {
  // The `||0` makes an absent key read as 0.
  auto valor = avaliar_script(aba, fmt::format("Number(sessionStorage.getItem('{}')||0)", chave));
  if (!valor) return 0;
  if (valor->is_number_unsigned()) return valor->get<std::uint64_t>();
  // A signed value is accepted only when it is not negative, so -1 gives 0.
  if (valor->is_number_integer() && valor->get<std::int64_t>() >= 0) return valor->get<std::uint64_t>();
  return 0;
}

std::optional<std::string> resumir_registro(const Json* registro) {
  if (!registro || !registro->is_array()) return std::nullopt;
  std::string resumo;
  std::size_t n = 0;
  for (const Json& linha : *registro) {
    // Takes the first 14 elements in array order. The separator goes before every element after
    // the first, even non-string ones, which add no text: ["a", 5, "b"] gives "a |  | b".
    if (n == 14) break;
    if (n++ > 0) resumo += " | ";
    if (linha.is_string()) resumo += linha.get_ref<const std::string&>();
  }
  return resumo;
}

std::optional<std::string> npc_salvo_de_nova_york(const Dados& dados) {
  auto it = dados.npc_trabalho.find("nova-york");
  if (it == dados.npc_trabalho.end()) return std::nullopt;
  return it->second;
}

}  // namespace velk
