#include "motor/guarda.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "comum/relogio.hpp"
#include "comum/perfil.hpp"
#include "modelo/json.hpp"
#include "modelo/opcoes.hpp"
#include "motor/acoes.hpp"
#include "motor/avisos.hpp"
#include "motor/laco.hpp"
#include "motor/login.hpp"
#include "motor/pagina.hpp"
#include "motor/ponte.hpp"
#include "motor/tempo.hpp"
#include "motor/vista_jogo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

// The guard's plain waits; a stop is noticed by the next reading, which answers "interrompido".
void esperar(ContextoAba& aba, std::chrono::milliseconds tempo) { pausar(aba, pausa_da_aba(aba, tempo)); }

bool area_aceita(const ContextoAba& aba, std::string_view caminho) {
  return caminho.starts_with("/game/godfather") || caminho.starts_with("/game/duel") ||
         (aba.passoPersonagem.load() && caminho == "/game/character");
}

// The police encounter: answered once (Attack before Escape), the fight's result confirmed, a
// lone Skip clicked once, until the page leaves the police page; then the main game page.
Resultado<void> resolver_policia(ContextoAba& aba) {
  VELK_TENTAR(registrar_mensagem(aba, TEXTO_RESOLVENDO_POLICIA, true));
  const std::uint64_t prazo = aba.relogio().agora_ms() + LIMITE_DA_POLICIA_MS;
  bool respondido = false;
  bool pulou = false;
  while (true) {
    if (aba.relogio().agora_ms() >= prazo) return falha(TEXTO_POLICIA_SEM_FIM);
    VELK_OBTER(const LeituraPagina leitura, conferir_sessao(aba));
    if (json::presente(leitura, "aviso")) {
      VELK_TENTAR(tratar_aviso(aba, leitura));
      continue;
    }
    const Json* policia = json::presente(leitura, "policia");
    if (!policia) {
      if (json::texto_de(leitura, "caminho") == CAMINHO_DO_JOGO) return {};
      return carregar_no_jogo(aba, CAMINHO_DO_JOGO);
    }
    if (json::verdadeiro(*policia, "resultado") && json::verdadeiro(*policia, "confirmar")) {
      VELK_TENTAR(executar_acao(aba, "policia-resultado", "Okay"));
    } else if (json::verdadeiro(*policia, "encontro") && !respondido) {
      const char* rotulo = json::verdadeiro(*policia, "atacar")    ? "Attack"
                           : json::verdadeiro(*policia, "escapar") ? "Escape"
                                                                   : nullptr;
      if (rotulo) {
        VELK_TENTAR(executar_acao(aba, "policia-encontro", rotulo));
        respondido = true;
      }
    } else if (json::verdadeiro(leitura, "skip") && !json::verdadeiro(*policia, "encontro") &&
               !json::verdadeiro(*policia, "resultado") && !pulou) {
      VELK_TENTAR(executar_acao(aba, "botao", "Skip"));
      pulou = true;
    }
    esperar(aba, 250ms);
  }
}

// Clicks the first laid-out link of the page's own origin to `caminho` (one trailing "/" aside);
// true when there was one.
std::string script_do_link(std::string_view caminho) {
  return fmt::format(
      "(()=>{{const alvo={}.replace(/\\/$/,'');"
      "for(const a of document.querySelectorAll('a[href]')){{"
      "if(!a.getClientRects().length)continue;"
      "let u;try{{u=new URL(a.href,location.href)}}catch(e){{continue}}"
      "if(u.origin===location.origin&&u.pathname.replace(/\\/$/,'')===alvo){{a.click();return true}}}}"
      "return false}})()",
      json::compacto(Json(std::string(caminho))));
}

}  // namespace

std::string_view sem_barras_finais(std::string_view caminho) {
  while (caminho.ends_with('/')) caminho.remove_suffix(1);
  return caminho;
}

Resultado<std::string> caminho_da_vista(ContextoAba& aba) {
  VELK_OBTER(const std::string rotulo, webview_da_aba(aba));
  VELK_OBTER(const std::string endereco, vista_jogo(aba.app).endereco(rotulo));
  return caminho_do_endereco(endereco);
}

Resultado<std::string> endereco_no_jogo(const EstadoApp& app, std::string_view caminho) {
  std::string endereco = app.urlBase + std::string(caminho);
  if (!mesma_origem_do_jogo(app.urlBase, endereco)) return falha(fmt::format(fmt::runtime(TEXTO_ENDERECO_INVALIDO), endereco));
  return endereco;
}

Resultado<void> carregar_no_jogo(ContextoAba& aba, std::string_view caminho) {
  VELK_OBTER(const std::string endereco, endereco_no_jogo(aba.app, caminho));
  VELK_OBTER(const std::string rotulo, webview_da_aba(aba));
  return vista_jogo(aba.app).carregar(rotulo, endereco);
}

std::string texto_etapa_nao_confirmada(std::uint64_t segundos, const LeituraPagina* ultima) {
  static const Json vazia = Json::object();
  const Json& l = ultima ? *ultima : vazia;
  const Json* caminho = json::membro(l, "caminho");
  const Json* entrada = json::membro(l, "entradaSurvival");
  const Json* survival = json::membro(l, "survival");
  const Json* custo = survival ? json::membro(*survival, "energia") : nullptr;
  auto sim = [](bool b) { return b ? "true" : "false"; };
  return fmt::format(fmt::runtime(TEXTO_ETAPA_EM), segundos,
                     caminho && caminho->is_string() ? caminho->get<std::string>() : std::string("carregando"),
                     sim(entrada && json::verdadeiro(*entrada, "habilitado")),
                     custo ? json::compacto(*custo) : std::string("null"), sim(json::presente(l, "sugestaoDuelo")),
                     sim(json::presente(l, "duelo")), sim(json::verdadeiro(l, "skip")),
                     sim(json::verdadeiro(l, "okay")));
}

Resultado<LeituraPagina> conferir_sessao(ContextoAba& aba) {
  if (!execucao_desejada(aba)) return falha(TEXTO_INTERROMPIDO);
  VELK_OBTER(LeituraPagina lida, ler_pagina(aba));
  VELK_OBTER(LeituraPagina leitura, conferir_carga(aba, std::move(lida)));
  if (json::verdadeiro(leitura, "carregando")) return leitura;
  if (json::texto_de(leitura, "caminho").starts_with("/onboard/")) {
    VELK_OBTER(const bool entrou, login_automatico(aba, false));
    if (!entrou) return falha(TEXTO_ENTRE_OU_CONFIGURE);
    VELK_OBTER(leitura, ler_pagina(aba));
  }
  if (json::verdadeiro(leitura, "erro")) return falha(TEXTO_ERRO_DO_JOGO);
  if (json::verdadeiro(leitura, "captcha")) return falha(TEXTO_RESOLVA_A_VERIFICACAO);
  atualizar_topo(aba, leitura);
  if (const Json* comida = json::membro(leitura, "comida")) {
    if (const Json* slots = json::membro(*comida, "slots"); slots && slots->is_array())
      aba.situacao.travar()->comidasAtivas = nomes_comidas_equipadas(*slots);
  }
  if (json::texto_de(leitura, "caminho").starts_with("/game/")) return leitura;
  return falha(TEXTO_ENTRE_ANTES_DE_INICIAR);
}

Resultado<LeituraPagina> garantir_pagina(ContextoAba& aba) {
  unsigned passes = 0;
  bool carregando = false;  // a stretch of loading is under way, noted at carregando_desde
  std::uint64_t carregando_desde = 0;
  bool interveio = false;
  while (true) {
    if (passes >= PASSES_DA_GUARDA) return falha(TEXTO_NAO_ESTABILIZOU);
    VELK_OBTER(LeituraPagina leitura, conferir_sessao(aba));

    if (json::verdadeiro(leitura, "carregando")) {
      const std::uint64_t agora = aba.relogio().agora_ms();
      if (!carregando) carregando_desde = agora;
      carregando = true;
      if (agora - std::min(carregando_desde, agora) > LIMITE_DE_CARREGAMENTO_MS) return falha(TEXTO_CARREGAMENTO_LONGO);
      perfil::Trecho carga(perfil::Parte::carga);
      esperar(aba, 250ms);
      continue;
    }
    // A later stretch of loading gets its own 30 s.
    carregando = false;
    ++passes;

    if (json::presente(leitura, "aviso")) {
      VELK_TENTAR(tratar_aviso(aba, leitura));
      continue;
    }
    if (json::presente(leitura, "policia")) {
      VELK_TENTAR(resolver_policia(aba));
      interveio = true;
      continue;
    }
    if (!area_aceita(aba, json::texto_de(leitura, "caminho"))) {
      VELK_TENTAR(carregar_no_jogo(aba, CAMINHO_DO_JOGO));
      esperar(aba, 500ms);
      interveio = true;
      continue;
    }
    if (interveio) return falha(TEXTO_RETOMAR);
    return leitura;
  }
}

Resultado<void> acao_guardada(ContextoAba& aba, std::string_view tipo, const Json& valor) {
  auto leitura = garantir_pagina(aba);
  if (!leitura) {
    if (classificar_falha(leitura.error()) == DesfechoDaFalha::retomar) return falha(TEXTO_RETOMAR_NAO_ENVIADA);
    return std::unexpected(std::move(leitura.error()));
  }
  if (tipo == "personagem") {
    const bool de_bebidas = valor.is_string() && std::ranges::any_of(CIDADES, [&](const Cidade& c) {
                              return c.npc_bebidas == valor.get_ref<const std::string&>();
                            });
    if (!de_bebidas && json::verdadeiro(*leitura, "esperando")) return falha(TEXTO_RETOMAR_NAO_ENVIADA);
  }
  return executar_acao(aba, tipo, valor);
}

Resultado<LeituraPagina> esperar_etapa(ContextoAba& aba, std::uint64_t prazo_ms,
                                       const std::function<bool(const LeituraPagina&)>& condicao) {
  perfil::Trecho trecho(perfil::Parte::espera);
  const std::uint64_t limite = aba.relogio().agora_ms() + prazo_ms;
  std::optional<LeituraPagina> ultima;
  while (true) {
    if (aba.relogio().agora_ms() >= limite) return falha(texto_etapa_nao_confirmada(prazo_ms / 1000, ultima ? &*ultima : nullptr));
    VELK_OBTER(LeituraPagina leitura, garantir_pagina(aba));
    if (condicao(leitura)) return leitura;
    ultima = std::move(leitura);
    esperar(aba, 250ms);
  }
}

Resultado<LeituraPagina> ir_para(ContextoAba& aba, std::string_view caminho) {
  perfil::Trecho trecho(perfil::Parte::carga);
  const std::string_view alvo = sem_barras_finais(caminho);
  VELK_OBTER(const std::string atual, caminho_da_vista(aba));
  if (sem_barras_finais(atual) != alvo) {
    VELK_OBTER(const Json clicou, avaliar_script(aba, script_do_link(caminho)));
    if (clicou != true) VELK_TENTAR(carregar_no_jogo(aba, caminho));
    esperar(aba, 500ms);
  }

  return esperar_etapa(aba, LIMITE_DA_NAVEGACAO_MS, [alvo](const LeituraPagina& leitura) {
    const Json* mostrado = json::membro(leitura, "caminho");
    return mostrado && mostrado->is_string() && sem_barras_finais(mostrado->get_ref<const std::string&>()) == alvo &&
           !json::verdadeiro(leitura, "carregando");
  });
}

}  // namespace velk
