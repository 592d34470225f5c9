/*
 * Runs the scenario named on the command line against the game page held in the tab "principal",
 * and turns its outcome into the result document that ends the program. `rodar` finds that tab,
 * waits for the test page, checks the boundary and requires the main window to be hidden. It then
 * dispatches through the `CENARIOS` table and reports whether the window stayed hidden. The
 * opening scenario skips those waits and does its own, because it must act while the page is still
 * loading. `executar_verificacao` wraps all of it in the run's limit, so a failure is written out
 * like a success.
 */
#include "verificacao/verificacao.hpp"

#include <array>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/janelas_app.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/arquivos.hpp"
#include "comum/perfil.hpp"
#include "configuracao.hpp"
#include "modelo/dados.hpp"
#include "plataforma/janelas.hpp"
#include "verificacao/abas.hpp"
#include "verificacao/filtros.hpp"
#include "verificacao/fronteira.hpp"
#include "verificacao/integracao.hpp"
#include "verificacao/janelas.hpp"
#include "verificacao/primitivas.hpp"
#include "verificacao/resultado.hpp"
#include "verificacao/status.hpp"
#include "verificacao/survival.hpp"

namespace velk {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

using Monotonico = std::chrono::steady_clock;

// The named scenarios; a missing one fails the run with its name.
constexpr std::array<std::pair<Cenario, CenarioDeVerificacao>, 6> CENARIOS{{
    {Cenario::abas, cenario_abas},
    {Cenario::status, cenario_status},
    {Cenario::filtros, cenario_filtros},
    {Cenario::janelas, cenario_janelas},
    {Cenario::survival, cenario_survival},
    {Cenario::integracao, cenario_integracao},
}};

// A name that maps to no row, or to a row with a null function, falls through to the failure
// quoting the name as JSON text.
Resultado<Json> executar_cenario(std::string_view nome, RodadaDeVerificacao& rodada) {
  const Cenario cenario = cenario_do_nome(nome);
  for (const auto& [qual, executar] : CENARIOS)
    if (qual == cenario && executar) return executar(rodada);
  return falha(fmt::format(fmt::runtime(TEXTO_CENARIO_INDISPONIVEL), texto_json(nome)));
}

// The showcase: the duel requirements opened and in view.
constexpr const char* SCRIPT_DA_VITRINE =
    "document.querySelectorAll('details').forEach(d=>{if(d.textContent.includes('Requisitos para duelos'))"
    "d.open=true;});document.getElementById('duelos').scrollIntoView();true";

// Counts as ready only when the panel's `data-pronto` is "true" and the energy limit field exists
// and is enabled.
constexpr const char* SCRIPT_CAMPOS_PRONTOS =
    "(()=>{const e=document.getElementById('limite-energia');"
    "return document.getElementById('painel').dataset.pronto==='true'&&!!e&&!e.disabled;})()";
// The change event bubbles so that handlers listening above the field also see the edit to 77.
constexpr const char* SCRIPT_EDITAR_LIMITE =
    "(()=>{const e=document.getElementById('limite-energia');e.value='77';"
    "e.dispatchEvent(new Event('change',{bubbles:true}));return true;})()";
constexpr const char* SCRIPT_LER_LIMITE = "Number(document.getElementById('limite-energia').value)";

Resultado<Json> rodar(EstadoApp& app, const std::vector<std::string>& argumentos,
                      Prazo& prazo) {
  std::shared_ptr<ContextoAba> aba;
  {
    // The map's lock is held only inside this block, so the whole scenario runs without it.
    auto abertas = app.abasAbertas.travar();
    if (auto it = abertas->find("principal"); it != abertas->end()) aba = it->second;
  }
  if (!aba) return falha(TEXTO_SEM_PRIMEIRA_ABA);
  RodadaDeVerificacao rodada{app, aba, argumentos, prazo};
  // The opening scenario runs before `esperar_pagina_teste`; it waits for the page itself once it
  // has released it.
  if (tem_argumento(argumentos, CENARIO_ABERTURA)) return cenario_abertura(rodada);

  VELK_TENTAR(esperar_pagina_teste(*aba, prazo));
  VELK_TENTAR(conferir_fronteira(*aba, prazo));
  VELK_OBTER(bool visivel, principal_visivel());
  if (visivel) return falha(TEXTO_JANELA_VISIVEL);
  const std::string nome = nome_do_cenario(argumentos);
  perfil::marco("linha", "início do cenário");
  // Any scenario failure returns here, between the two profile marks, so "fim" is marked only on
  // success.
  VELK_OBTER(Json detalhes, executar_cenario(nome, rodada));
  perfil::marco("linha", "fim");
  // Read again after the scenario: the result records whether the window is still hidden at the
  // end.
  VELK_OBTER(visivel, principal_visivel());
  return resultado_aprovado(nome, std::move(detalhes), !visivel);
}

}  // namespace

Resultado<bool> principal_visivel() {
  VELK_OBTER(janelas::EstadoJanela estado, janelas::estado_janela(JANELA_PRINCIPAL));
  return estado.visivel;
}

// The preview waits 2 s, runs the showcase script ignoring its outcome, and returns without ending
// the loop.
void executar_verificacao(EstadoApp& app, std::span<const std::string> argumentos) {
  if (tem_argumento(argumentos, CHAVE_PREVIA)) {
    std::this_thread::sleep_for(2s);
    (void)executar_script_janela(VIEW_PAINEL, SCRIPT_DA_VITRINE);
    return;
  }
  // The run may outlive this call when the limit abandons it: it keeps its own copies.
  std::vector<std::string> copia(argumentos.begin(), argumentos.end());
  // The lambda captures `copia` by value, so the arguments stay valid even if the limit abandons
  // the run after this function returns.
  auto resultado = executar_sob_limite(app.tarefas, LIMITE_DA_VERIFICACAO,
                                       [&app, copia](Prazo& prazo) { return rodar(app, copia, prazo); });
  // A failure becomes a failed document, so `concluir_verificacao` always gets a document to
  // write.
  Json documento = resultado ? std::move(*resultado) : resultado_reprovado(resultado.error());
  janelas::encerrar_laco(
      concluir_verificacao(config::raiz_verificacao, nome_do_cenario(argumentos), documento, std::cout));
}

Resultado<Json> cenario_abertura(RodadaDeVerificacao& rodada) {
  ContextoAba& aba = *rodada.aba;
  Prazo& prazo = rodada.prazo;
  const auto t0 = Monotonico::now();

  std::uint64_t liberados_ms = 0;
  // Polls every 40 ms for up to 10 s. `liberados_ms` is the time of the first ready poll; for
  // example, ready on the third poll gives about 80.
  for (;;) {
    auto pronto = executar_script_janela(VIEW_PAINEL, SCRIPT_CAMPOS_PRONTOS);
    const auto passado = Monotonico::now() - t0;
    if (pronto && *pronto == true) {
      liberados_ms = std::chrono::duration_cast<std::chrono::milliseconds>(passado).count();
      break;
    }
    if (passado > 10s) return falha(TEXTO_CAMPOS_ESPERARAM);
    VELK_TENTAR(prazo.dormir(40ms));
  }

  // `value` defaults to null when "carregando" is absent, so a missing key fails like a false one.
  if (estado_da_aba(aba).value("carregando", Json()) != true) return falha(TEXTO_PAGINA_NAO_PENDENTE);
  VELK_TENTAR(executar_script_janela(VIEW_PAINEL, SCRIPT_EDITAR_LIMITE));

  // The edit must reach "preferencias.json" within 5 s while the page is still pending.
  const auto fim = Monotonico::now() + 5s;
  for (;;) {
    VELK_OBTER(Dados dados, carregar_preferencias(aba.pasta));
    if (dados.opcoes.limiteEnergia == 77) break;
    if (Monotonico::now() >= fim) return falha(TEXTO_EDICAO_NAO_SALVA);
    VELK_TENTAR(prazo.dormir(40ms));
  }

  {
    // The stream is closed before it is tested, so an error while flushing "ok" also counts as
    // failure and is reported from `errno`.
    std::ofstream marcador(rodada.app.pastaDados / "liberar-pagina", std::ios::binary | std::ios::trunc);
    marcador << "ok";
    marcador.close();
    if (!marcador) return std::unexpected(arquivo::erro_do_sistema(errno));
  }
  VELK_TENTAR(esperar_pagina_teste(aba, prazo));
  VELK_OBTER(Json limite, executar_script_janela(VIEW_PAINEL, SCRIPT_LER_LIMITE));
  // A non-numeric read fails the same way as a value other than 77.
  if (!limite.is_number() || limite.get<double>() != 77) return falha(TEXTO_ESCOLHA_APAGADA);
  VELK_TENTAR(conferir_fronteira(aba, prazo));
  VELK_OBTER(bool visivel, principal_visivel());
  return resultado_abertura(liberados_ms, !visivel);
}

}  // namespace velk
