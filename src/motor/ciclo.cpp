#include "motor/ciclo.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "motor/guarda.hpp"
#include "motor/pagina.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

// A step of the table, or the error that says it is missing.
template <class Passo, class... Argumentos>
Resultado<void> rodar(const Passo& passo, std::string_view nome, Argumentos&&... argumentos) {
  if (!passo) return falha(fmt::format(fmt::runtime(TEXTO_ETAPA_INDISPONIVEL), nome));
  return passo(std::forward<Argumentos>(argumentos)...);
}

// The member when it is a JSON text.
std::optional<std::string> texto_opcional(const Json& objeto, std::string_view chave) {
  const Json* v = json::membro(objeto, chave);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::function<bool(const LeituraPagina&)> no_caminho(std::string_view caminho) {
  return [caminho](const LeituraPagina& l) { return json::texto_de(l, "caminho") == caminho; };
}

// The turn of the game day: the day's budget starts again, and the modes that waited for it come
// back. A failed save ends the call before the modes and the message; the fields stay turned in
// memory and reach the file with the next save.
Resultado<void> virar_o_dia(ContextoAba& aba, const Opcoes& opcoes) {
  const std::uint64_t dia = dia_do_jogo(aba.relogio().agora_ms());
  {
    auto dados = aba.dados.travar();
    Progresso& p = dados->progresso;
    if (p.diaOrcamento == dia) return {};
    p.diaOrcamento = dia;
    p.recompras = 0;
    p.energiaGasta = 0;
    p.ouroGasto = 0;
    p.proximaMissao = 0;
    p.alvoVitoria.clear();
    VELK_TENTAR(salvar_preferencias(*dados, aba.pasta));
  }
  {
    auto s = aba.situacao.travar();
    if (s->missoesPausadas) {
      s->missoesAtivas = opcoes.missoes;
      s->missoesPausadas = false;
    }
    if (s->survivalPausado) {
      s->survivalAtivo = opcoes.survival;
      s->survivalPausado = false;
    }
  }
  return registrar_mensagem(aba, TEXTO_NOVO_DIA, true);
}

// What the decision reads, taken once per call after the page was read.
struct Quadro {
  std::uint64_t agora = 0;
  std::string caminho;
  Progresso progresso;
  // From the run state.
  bool missoesAtivas = false;
  bool survivalAtivo = false;
  bool missoesPausadas = false;
  bool survivalPausado = false;
  bool survivalSegue = false;
  bool pararTrabalho = false;
  std::optional<double> energiaJogo;
  std::optional<double> reservaEnergia;
  double energiaNecessaria = 0;
  std::uint32_t bebidasNaoConfirmadas = 0;
  // Derived.
  bool final_bloqueado = false;
  bool trabalho_liberado = false;
  bool survival_liberado = false;
  bool perfil_pendente = false;
  std::uint64_t proximaLeituraPerfil = 0;
  bool viva = false;

  bool chegou(std::uint64_t momento) const { return agora >= momento; }
};

Quadro ler_quadro(ContextoAba& aba, const LeituraPagina& leitura) {
  Quadro q;
  q.caminho = std::string(json::texto_de(leitura, "caminho"));
  q.progresso = aba.dados.travar()->progresso;
  const Progresso& p = q.progresso;
  bool finalAguardaBebida = false;
  bool perfil_lido_ou_falhou = false;
  {
    auto s = aba.situacao.travar();
    // A stop request survives only while the account works.
    s->pararTrabalho = s->pararTrabalho && p.trabalhando;
    q.pararTrabalho = s->pararTrabalho;
    q.missoesAtivas = s->missoesAtivas;
    q.survivalAtivo = s->survivalAtivo;
    q.missoesPausadas = s->missoesPausadas;
    q.survivalPausado = s->survivalPausado;
    q.survivalSegue = s->survivalSegue;
    q.energiaJogo = s->energiaJogo;
    q.reservaEnergia = s->reservaEnergia;
    q.energiaNecessaria = s->energiaNecessaria;
    q.bebidasNaoConfirmadas = s->bebidasNaoConfirmadas;
    q.proximaLeituraPerfil = s->proximaLeituraPerfil;
    finalAguardaBebida = s->finalAguardaBebida;
    perfil_lido_ou_falhou = s->xpInicio.has_value() || s->perfilFalhou;
  }
  q.agora = aba.relogio().agora_ms();
  q.final_bloqueado = json::verdadeiro(leitura, "finalBloqueado") ||
                      (finalAguardaBebida && texto_opcional(leitura, "falarNpc").has_value());
  if (q.bebidasNaoConfirmadas != 0 || q.final_bloqueado || q.reservaEnergia) q.trabalho_liberado = false;
  else if (q.missoesAtivas) q.trabalho_liberado = !q.chegou(p.proximaMissao) || q.missoesPausadas;
  else q.trabalho_liberado = q.missoesPausadas;
  q.survival_liberado =
      q.survivalAtivo && (p.survivalPendente || q.survivalSegue ||
                          (q.energiaJogo && *q.energiaJogo >= ENERGIA_MINIMA_SURVIVAL + q.reservaEnergia.value_or(0)));
  q.perfil_pendente = !perfil_lido_ou_falhou && q.chegou(q.proximaLeituraPerfil);
  q.viva = pagina_viva(aba, leitura);
  return q;
}

bool trabalho_deve_parar(const Quadro& q, const Opcoes& opcoes) {
  if (q.pararTrabalho) return true;
  const Progresso& p = q.progresso;
  if (!p.trabalhando) return false;
  return !opcoes.missoes || !opcoes.trabalhar || dia_do_jogo(q.agora) != p.diaTrabalho ||
         (p.revisarTrabalhoEm != 0 && q.chegou(p.revisarTrabalhoEm)) ||
         (p.energiaTrabalho > 0 && q.energiaJogo && *q.energiaJogo >= p.energiaTrabalho);
}

Resultado<void> status_de_espera(ContextoAba& aba, std::string_view texto) {
  return registrar_mensagem(aba, texto, false);
}

// The final fight's page: its result confirmed with "Okay" (the mission counted, its experience
// kept when won), or the animation skipped; a page without either waits at most 90 s from the
// last confirmed step.
Resultado<void> terminar_luta_final(ContextoAba& aba, const LeituraPagina& leitura, std::uint64_t& ultimaEtapa) {
  const bool ganhou = json::verdadeiro(leitura, "ganhou");
  const bool perdeu = json::verdadeiro(leitura, "perdeu");
  if (json::verdadeiro(leitura, "okay") && (ganhou || perdeu)) {
    VELK_TENTAR(acao_guardada(aba, "botao", "Okay"));
    {
      auto dados = aba.dados.travar();
      ++dados->progresso.concluidas;
      VELK_TENTAR(salvar_preferencias(*dados, aba.pasta));
    }
    {
      auto s = aba.situacao.travar();
      const double xp = s->xpMissao.value_or(0);
      s->xpMissao.reset();
      s->reservaEnergia.reset();
      if (ganhou) s->xpSessao += xp;
    }
    if (perdeu) return falha(TEXTO_LUTA_PERDIDA);
    VELK_TENTAR(esperar_etapa(aba, LIMITE_DA_LUTA_FINAL_MS, no_caminho(CAMINHO_DO_JOGO)));
    ultimaEtapa = aba.relogio().agora_ms();
    return {};
  }
  if (json::verdadeiro(leitura, "skip")) {
    VELK_TENTAR(acao_guardada(aba, "botao", "Skip"));
    VELK_TENTAR(esperar_etapa(aba, LIMITE_DA_LUTA_FINAL_MS,
                              [](const LeituraPagina& l) { return json::verdadeiro(l, "okay"); }));
    ultimaEtapa = aba.relogio().agora_ms();
    return {};
  }
  const std::uint64_t agora = aba.relogio().agora_ms();
  if (agora - std::min(ultimaEtapa, agora) <= LUTA_SEM_RESULTADO_MS) return {};
  return falha(TEXTO_LUTA_SEM_RESULTADO);
}

// The final fight that cannot start for lack of energy: a drink through the page's "Talk to"
// button when it shows one, else the missions wait for energy.
Resultado<void> destravar_luta_final(ContextoAba& aba, const Opcoes& opcoes, const LeituraPagina& leitura,
                                     const PassosDoCiclo& passos) {
  aba.situacao.travar()->finalAguardaBebida = false;
  VELK_TENTAR(registrar_mensagem(aba, TEXTO_LUTA_SEM_ENERGIA, true));
  if (auto falar = texto_opcional(leitura, "falarNpc"))
    return rodar(passos.repor_energia, "repor_energia", aba, opcoes, std::move(falar));
  return adiar_missoes(aba, TEXTO_LUTA_SEM_NPC);
}

// Opens the final fight by its link. A fight page that does not come while the page offers a
// drink is a fight waiting for energy: the next cycles treat it as blocked.
Resultado<void> abrir_luta_final(ContextoAba& aba) {
  VELK_TENTAR(acao_guardada(aba, "final", nullptr));
  auto aberta = esperar_etapa(aba, LIMITE_DA_LUTA_FINAL_MS, no_caminho(CAMINHO_DA_LUTA_FINAL));
  if (aberta) {
    aba.situacao.travar()->finalAguardaBebida = false;
    return {};
  }
  if (!etapa_nao_confirmada(aberta.error())) return std::unexpected(std::move(aberta.error()));
  VELK_OBTER(const LeituraPagina depois, garantir_pagina(aba));
  if (!texto_opcional(depois, "falarNpc")) return std::unexpected(std::move(aberta.error()));
  aba.situacao.travar()->finalAguardaBebida = true;
  return {};
}

// Rule 17: missions are off for the run. With nothing else left the run ends quietly; otherwise
// the tab says what it waits for.
Resultado<void> sem_missoes(ContextoAba& aba, const Opcoes& opcoes, const Quadro& q) {
  if (!opcoes.duelos && !opcoes.status && !opcoes.comida && !q.survivalAtivo && !q.progresso.trabalhando) {
    aba.trocar_ativo(false);
    return {};
  }
  if (q.progresso.trabalhando) return status_de_espera(aba, TEXTO_LIMITE_TRABALHANDO);
  if (q.missoesPausadas || q.survivalPausado) return status_de_espera(aba, TEXTO_LIMITE_PAUSADO);
  return status_de_espera(aba, TEXTO_AGUARDANDO_AUTOMACOES);
}

// The decision order: the first rule that applies runs, and only it. `confirmar` marks the rules
// whose success is a step the game confirmed.
Resultado<void> decidir(ContextoAba& aba, const Opcoes& opcoes, std::uint64_t& ultimaEtapa, const PassosDoCiclo& passos,
                        const LeituraPagina& leitura, const Quadro& q) {
  auto confirmar = [&](Resultado<void> r) {
    if (r) ultimaEtapa = aba.relogio().agora_ms();
    return r;
  };
  const Progresso& p = q.progresso;
  const std::string_view caminho = q.caminho;
  const bool na_luta_final = caminho == CAMINHO_DA_LUTA_FINAL;

  if (q.perfil_pendente && q.viva && caminho.find("/fight") == std::string_view::npos && !na_luta_final)
    return ler_topo_e_perfil(aba);
  if (q.survival_liberado && caminho.starts_with(CAMINHO_DO_SURVIVAL) &&
      (q.chegou(p.proximoSurvival) || p.survivalPendente))
    return confirmar(rodar(passos.survival, "survival", aba, opcoes));
  if (q.survival_liberado && sem_barras_finais(caminho) == CAMINHO_DO_SURVIVAL && json::presente(leitura, "survival"))
    return confirmar(status_de_espera(aba, TEXTO_SURVIVAL_EM_ANDAMENTO));
  if (caminho.starts_with("/game/duel")) {
    VELK_TENTAR(ir_para(aba, CAMINHO_DO_JOGO));
    return {};
  }
  if (na_luta_final) return terminar_luta_final(aba, leitura, ultimaEtapa);
  if (q.final_bloqueado && q.chegou(p.proximaMissao))
    return confirmar(destravar_luta_final(aba, opcoes, leitura, passos));
  if (!q.final_bloqueado && json::verdadeiro(leitura, "final")) return confirmar(abrir_luta_final(aba));
  if (trabalho_deve_parar(q, opcoes)) return confirmar(rodar(passos.parar_trabalho, "parar_trabalho", aba, opcoes));
  if (q.survival_liberado && q.chegou(p.proximoSurvival) && !q.viva && !p.survivalPendente)
    return status_de_espera(aba, TEXTO_SURVIVAL_SEM_TELA);
  if (q.survival_liberado && q.chegou(p.proximoSurvival))
    return confirmar(rodar(passos.survival, "survival", aba, opcoes));
  if (opcoes.duelos && q.chegou(p.proximoDuelo)) return confirmar(rodar(passos.duelos, "duelos", aba, opcoes));
  if (q.viva && q.chegou(q.proximaLeituraPerfil)) return ler_topo_e_perfil(aba);
  bool status_devido = false;
  {
    // The cash and the counters as they stand now, under the lock.
    const Json* dinheiro = json::membro(leitura, "dinheiro");
    auto lido = ler_numero(dinheiro ? *dinheiro : Json(), true);
    auto dados = aba.dados.travar();
    status_devido = deve_comprar_status(opcoes, dados->progresso, lido ? std::optional(*lido) : std::nullopt, q.agora);
  }
  if (status_devido) return confirmar(rodar(passos.status, "status", aba, opcoes));
  if (opcoes.comida && !opcoes.comidas.empty() && q.chegou(p.proximaComida))
    return confirmar(rodar(passos.comida, "comida", aba, opcoes));
  if (json::verdadeiro(leitura, "esperando")) return confirmar(status_de_espera(aba, TEXTO_MISSAO_EM_ANDAMENTO));
  if (opcoes.trabalhar && opcoes.missoes && !p.trabalhando && q.trabalho_liberado && q.chegou(p.proximoTrabalho)) {
    const double alvo = q.missoesPausadas ? 0.0 : std::max(q.energiaNecessaria, 1.0);
    return confirmar(rodar(passos.iniciar_trabalho, "iniciar_trabalho", aba, opcoes, alvo));
  }
  if (!q.missoesAtivas) return sem_missoes(aba, opcoes, q);
  if (p.trabalhando) return confirmar(status_de_espera(aba, TEXTO_TRABALHANDO));
  if (q.chegou(p.proximaMissao)) return confirmar(rodar(passos.missoes, "missoes", aba, opcoes));
  return confirmar(status_de_espera(aba, TEXTO_MISSOES_ESPERAM_ENERGIA));
}

}  // namespace

Resultado<void> executar_ciclo(ContextoAba& aba, const Opcoes& opcoes, std::uint64_t& ultimaEtapa,
                               const PassosDoCiclo& passos) {
  VELK_TENTAR(virar_o_dia(aba, opcoes));
  VELK_OBTER(const LeituraPagina leitura, garantir_pagina(aba));
  const Quadro quadro = ler_quadro(aba, leitura);
  return decidir(aba, opcoes, ultimaEtapa, passos, leitura, quadro);
}

CicloDoMotor ciclo_do_motor(PassosDoCiclo passos) {
  return [passos = std::move(passos)](ContextoAba& aba, const Opcoes& opcoes, std::uint64_t& ultimaEtapa) {
    return executar_ciclo(aba, opcoes, ultimaEtapa, passos);
  };
}

Resultado<void> adiar_missoes(ContextoAba& aba, std::string_view motivo) {
  {
    auto dados = aba.dados.travar();
    dados->progresso.proximaMissao = aba.relogio().agora_ms() + ESPERA_ENERGIA_MISSOES_MS;
    if (auto salvo = salvar_preferencias(*dados, aba.pasta); !salvo) return salvo;
  }
  return registrar_mensagem(
      aba, fmt::format(fmt::runtime(TEXTO_MISSOES_AGUARDANDO), motivo, aba.relogio().hora_local(ESPERA_ENERGIA_MISSOES_MS)), true);
}

Resultado<void> esquecer_alvo_vitoria(ContextoAba& aba, std::string_view mensagem) {
  {
    auto dados = aba.dados.travar();
    dados->progresso.alvoVitoria.clear();
    if (auto salvo = salvar_preferencias(*dados, aba.pasta); !salvo) return salvo;
  }
  return registrar_mensagem(aba, mensagem, true);
}

}  // namespace velk
