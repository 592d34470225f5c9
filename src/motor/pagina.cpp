#include "motor/pagina.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/relogio.hpp"
#include "modelo/json.hpp"
#include "motor/acoes.hpp"
#include "motor/guarda.hpp"
#include "motor/laco.hpp"
#include "motor/login.hpp"
#include "motor/ponte.hpp"
#include "motor/tempo.hpp"
#include "motor/vista_jogo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

std::uint64_t desde(std::uint64_t momento, std::uint64_t agora) { return agora - std::min(momento, agora); }

template <class T>
std::optional<T> opcional(Resultado<T> r) {
  return r ? std::optional<T>(std::move(*r)) : std::nullopt;
}

std::optional<double> numero(const LeituraPagina& leitura, std::string_view chave, bool milhares) {
  const Json* valor = json::membro(leitura, chave);
  return valor ? opcional(ler_numero(*valor, milhares)) : std::nullopt;
}

// The rank when the top bar does not name it: the first other resource in name order.
std::optional<double> rank_sem_nome(const LeituraPagina& leitura) {
  static constexpr std::array<std::string_view, 5> CONHECIDOS{"cash", "gold", "energy", "brain", "timer"};
  const Json* recursos = json::membro(leitura, "recursos");
  if (!recursos || !recursos->is_object()) return std::nullopt;
  for (const auto& [nome, valor] : recursos->items()) {
    if (std::ranges::find(CONHECIDOS, nome) == CONHECIDOS.end()) return opcional(ler_numero(valor, true));
  }
  return std::nullopt;
}

// The path the tab's game view shows, or the empty text when it cannot be told.
std::string caminho_ou_vazio(ContextoAba& aba) {
  auto caminho = caminho_da_vista(aba);
  return caminho ? std::move(*caminho) : std::string();
}

// Whether the page task reads the page for readiness or login now.
bool deve_ler_agora(ContextoAba& aba) {
  if (aba.situacao.travar()->carregando) return true;
  {
    auto dados = aba.dados.travar();
    if (!dados->conta || !dados->conta->automatico) return false;
  }
  return !aba.loginFalhou.load() && caminho_ou_vazio(aba).starts_with("/onboard/");
}

enum class Preparo { lida, abrindo };

// The readiness read, with the page held (`ocupada` set by the caller and cleared here): a ready
// page ends the "being prepared" state, and the login page of an idle account logs in.
Preparo ler_preparo(ContextoAba& aba, const std::stop_token& parada) {
  auto leitura = ler_pagina(aba);
  if (!leitura) {
    aba.ocupada.store(false);
    publicar_aba(aba);
    return Preparo::lida;
  }
  // The reading may come from a document that committed meanwhile as a failed load: no page is
  // ready then, and the next pass tells the failure.
  auto conferida = conferir_carga(aba, std::move(*leitura));
  const std::string_view caminho = conferida ? json::texto_de(*conferida, "caminho") : "";
  if (!(caminho.starts_with("/game/") || caminho.starts_with("/onboard/")) ||
      json::verdadeiro(*conferida, "carregando")) {
    aba.ocupada.store(false);
    return Preparo::abrindo;
  }
  aba.situacao.travar()->carregando = false;
  publicar_aba(aba);
  if (caminho.starts_with("/onboard/") && desde(aba.ultimoLogin.load(), aba.relogio().agora_ms()) >= INTERVALO_ENTRE_LOGINS_MS) {
    auto entrou = login_automatico(aba, false, parada);
    // A login cut short by the tab's end is not a failure of the account.
    if (!entrou && !aba.fechada.load() && !parada.stop_requested()) {
      aba.loginFalhou.store(true);
      (void)registrar_mensagem(aba, entrou.error().mensagem(), true);
    }
  }
  aba.ocupada.store(false);
  publicar_aba(aba);
  return Preparo::lida;
}

// The failed loads of an idle tab's page, as the page task follows them.
struct CargaFalha {
  std::size_t falhas = 0;     // failed loads seen since a document last committed
  std::uint64_t numero = 0;   // the view's number of the last one seen
  std::uint64_t proxima = 0;  // when the view is loaded again
  std::string motivo;         // the cause last logged
  bool em_curso = false;      // the status says that a load is under way
  std::string antes;          // the status text the first failure replaced
};

// The cause as a clause of a message: its own full stop would double the message's.
std::string_view sem_ponto_final(std::string_view motivo) {
  while (motivo.ends_with('.')) motivo.remove_suffix(1);
  return motivo;
}

std::chrono::milliseconds espera_apos_falha(std::size_t falhas) {
  return ESPERAS_APOS_FALHA_DE_CARGA[std::min(falhas, ESPERAS_APOS_FALHA_DE_CARGA.size()) - 1];
}

std::uint64_t em_ms(std::chrono::milliseconds tempo) { return static_cast<std::uint64_t>(tempo.count()); }

// The status text while the page stands on a failed load: the next try and when it comes, or the
// try under way.
std::string texto_da_carga(const CargaFalha& carga, std::uint64_t agora) {
  const std::string_view motivo = sem_ponto_final(carga.motivo);
  if (carga.em_curso) return fmt::format(fmt::runtime(TEXTO_PAGINA_CARREGANDO_DE_NOVO), motivo);
  const std::uint64_t falta = carga.proxima - std::min(carga.proxima, agora);
  return fmt::format(fmt::runtime(TEXTO_PAGINA_NAO_CARREGOU), motivo, (falta + 999) / 1000);
}

// While an idle tab's page stands on a failed load (its first load, or any later one: the page
// moved by itself, a click in the game, the page's process ended), each new failure is told (a
// log line for the first and for a new cause) and marks the tab, so that it is not taken for
// ready and its reload command stays usable. A load under way (the last try, one asked by hand,
// the page's own) is never cut: it ends with a document, a failure or the view's own limit, and
// only then is the next try due, after the failure's delay. The pause before the next pass, in
// which the failed page is not read; nothing when no failed load is there, and then a tab that
// had one is back as it was. A run meets failed loads itself, as temporary failures.
std::optional<std::chrono::milliseconds> seguir_carga_falha(ContextoAba& aba, CargaFalha& carga) {
  if (aba_executando(aba)) {
    if (carga.falhas > 0) {
      carga = {};
      aba.situacao.travar()->cargaFalhou = false;
    }
    return std::nullopt;
  }
  auto rotulo = aba.jogo.obter();
  if (!rotulo) return std::nullopt;
  auto estado = vista_jogo(aba.app).carga(*rotulo);
  // The window layer did not answer: things stay as they were until the next pass.
  if (!estado) return carga.falhas > 0 ? std::optional(PAUSA_DA_VIGIA) : std::nullopt;
  if (!estado->falha) {
    // A document committed: the delays start over, the status is what it was, and the page is
    // read as it opens.
    if (carga.falhas > 0) {
      const std::string antes = std::move(carga.antes);
      carga = {};
      aba.situacao.travar()->cargaFalhou = false;
      (void)registrar_mensagem(aba, antes, false);
    }
    return std::nullopt;
  }
  const janelas::FalhaDeCarga& atual = *estado->falha;
  const std::uint64_t agora = aba.relogio().agora_ms();
  if (atual.numero != carga.numero) {
    const bool anotar = carga.falhas == 0 || atual.motivo != carga.motivo;
    carga.numero = atual.numero;
    carga.motivo = atual.motivo;
    carga.proxima = agora + em_ms(espera_apos_falha(++carga.falhas));
    carga.em_curso = false;
    {
      auto s = aba.situacao.travar();
      if (carga.falhas == 1) carga.antes = s->mensagem;
      s->cargaFalhou = true;
    }
    (void)registrar_mensagem(aba, texto_da_carga(carga, agora), anotar);
  }
  if (estado->em_curso != carga.em_curso) {
    carga.em_curso = estado->em_curso;
    (void)registrar_mensagem(aba, texto_da_carga(carga, agora), false);
  }
  if (estado->em_curso) return PAUSA_DA_VIGIA;
  if (agora < carga.proxima) return std::min(PAUSA_DA_VIGIA, std::chrono::milliseconds(carga.proxima - agora));
  // A command that holds the page goes first.
  if (aba.ocupada.exchange(true)) return PAUSA_DA_PAGINA_ABRINDO;
  (void)vista_jogo(aba.app).recarregar(*rotulo);
  aba.ocupada.store(false);
  // Should the reload start no load at all, it is asked again after the next delay.
  carga.proxima = agora + em_ms(espera_apos_falha(carga.falhas + 1));
  return PAUSA_DA_VIGIA;
}

// An idle tab's top bar, about every 15 s; only reads, so it does not hold the page.
void ler_topo_ocioso(ContextoAba& aba) {
  if (aba_executando(aba)) return;
  if (desde(aba.situacao.travar()->ultimaLeituraOciosa, aba.relogio().agora_ms()) < INTERVALO_DA_LEITURA_OCIOSA_MS) return;
  if (!caminho_ou_vazio(aba).starts_with("/game/")) return;
  aba.situacao.travar()->ultimaLeituraOciosa = aba.relogio().agora_ms();
  if (auto leitura = ler_pagina(aba)) atualizar_topo(aba, *leitura);
}

// A library diagnostic (a text) as a log line; null when the call failed.
Resultado<void> anotar_diagnostico(ContextoAba& aba, const char* tipo, const char* modelo) {
  auto resposta = chamar_biblioteca(aba, "acao", Json::array({tipo, nullptr}));
  return anotar_no_registro(aba, fmt::format(fmt::runtime(modelo), resposta ? json::compacto(*resposta) : "null"));
}

// Hovers the portrait and waits for the balloon: the reading that shows it, or why not.
Resultado<LeituraPagina> abrir_balao(ContextoAba& aba) {
  VELK_TENTAR(acao_guardada(aba, "perfil", nullptr));
  return esperar_etapa(aba, LIMITE_DO_BALAO_MS,
                       [](const LeituraPagina& leitura) { return json::presente(leitura, "perfil"); });
}

}  // namespace

Resultado<LeituraPagina> ler_pagina(ContextoAba& aba) { return chamar_biblioteca(aba, "lerPagina", Json::array()); }

Resultado<LeituraPagina> conferir_carga(ContextoAba& aba, LeituraPagina leitura) {
  VELK_OBTER(const std::string rotulo, webview_da_aba(aba));
  VELK_OBTER(const janelas::CargaDoJogo carga, vista_jogo(aba.app).carga(rotulo));
  if (!carga.falha) return leitura;
  // What stands in the view is an error page, the browser's or the server's: no game page.
  if (carga.em_curso) return LeituraPagina{{"caminho", caminho_do_endereco(carga.falha->uri)}, {"carregando", true}};
  return falha(fmt::format(fmt::runtime(TEXTO_CARGA_FALHOU), sem_ponto_final(carga.falha->motivo)));
}

void atualizar_topo(ContextoAba& aba, const LeituraPagina& leitura) {
  const std::optional<double> energia = numero(leitura, "energia", false);
  if (!energia) return;
  const std::optional<double> maxima = numero(leitura, "energiaMaxima", false);
  const std::optional<double> dinheiro_lido = numero(leitura, "dinheiro", true);
  const Json* meu_nivel = json::membro(leitura, "meuNivel");
  const std::optional<std::uint64_t> nivel_lido = meu_nivel ? json::inteiro_nao_negativo(*meu_nivel) : std::nullopt;
  const std::optional<double> gold = ler_recurso(leitura, "gold");
  std::optional<double> rank = ler_recurso(leitura, "rank");
  if (!rank) rank = rank_sem_nome(leitura);
  const Json* recursos = json::membro(leitura, "recursos");

  bool mudou = false;
  bool anotar_topo = false;
  {
    auto s = aba.situacao.travar();
    if (gold && s->gold != gold) {
      s->gold = gold;
      mudou = true;
    }
    if (rank && s->rank != rank) {
      s->rank = rank;
      mudou = true;
    }
    if (s->executando && !s->topoRegistrado && recursos && recursos->is_object() && !recursos->empty()) {
      s->topoRegistrado = true;
      anotar_topo = true;
      mudou = true;
    }
  }
  if (anotar_topo)
    (void)anotar_no_registro(aba, fmt::format(fmt::runtime(TEXTO_TOPO_DO_JOGO), json::compacto(*recursos)));

  {
    auto s = aba.situacao.travar();
    s->ultimaLeituraOciosa = aba.relogio().agora_ms();
    const std::optional<double> dinheiro = dinheiro_lido ? dinheiro_lido : s->dinheiro;
    const std::optional<std::uint64_t> nivel = nivel_lido ? nivel_lido : s->nivel;
    if (s->executando) {
      if (!s->nivelInicio) s->nivelInicio = nivel;
      if (!s->dinheiroInicio) s->dinheiroInicio = dinheiro;
    }
    mudou = mudou || s->energiaJogo != energia || s->energiaMaxima != maxima || s->dinheiro != dinheiro || s->nivel != nivel;
    if (!mudou) return;
    s->energiaJogo = energia;
    s->energiaMaxima = maxima;
    s->dinheiro = dinheiro;
    s->nivel = nivel;
  }
  publicar_aba(aba);
}

bool pagina_viva(ContextoAba& aba, const LeituraPagina& leitura) {
  const Json* quadros = json::membro(leitura, "quadros");
  if (!quadros || !quadros->is_number()) return true;
  const double valor = quadros->get<double>();
  const std::uint64_t agora = aba.relogio().agora_ms();
  auto s = aba.situacao.travar();
  if (s->quadros != valor) {
    s->quadros = valor;
    s->quadrosMudaramEm = agora;
  }
  if (aba.app.teste) return true;
  return desde(s->quadrosMudaramEm, agora) < QUADROS_PARADOS_MS;
}

Resultado<void> ler_topo_e_perfil(ContextoAba& aba) {
  bool diagnosticar_ouro = false;
  {
    auto s = aba.situacao.travar();
    // A failed or slow balloon waits two minutes before the next try.
    s->proximaLeituraPerfil = aba.relogio().agora_ms() + INTERVALO_DO_PERFIL_MS;
    if (!s->gold && !s->ouroRegistrado) {
      s->ouroRegistrado = true;
      diagnosticar_ouro = true;
    }
  }
  if (diagnosticar_ouro) VELK_TENTAR(anotar_diagnostico(aba, "topo-html", TEXTO_OURO_NAO_RECONHECIDO));

  auto desfecho = abrir_balao(aba);
  (void)executar_acao(aba, "perfil-sair", nullptr);

  if (!desfecho) {
    const Erro& erro = desfecho.error();
    if (!etapa_nao_confirmada(erro) && !erro.comeca_com("Controle indisponível")) return std::unexpected(erro);
    bool ja_falhou = false;
    {
      auto s = aba.situacao.travar();
      ja_falhou = std::exchange(s->perfilFalhou, true);
    }
    if (ja_falhou) return {};
    return anotar_diagnostico(aba, "perfil-html", TEXTO_BALAO_NAO_APARECEU);
  }

  const Json& perfil = *json::presente(*desfecho, "perfil");
  const std::optional<double> xp = numero(perfil, "xp", true);
  const std::optional<double> falta = numero(perfil, "falta", true);
  const Json* nivel_lido = json::membro(perfil, "nivel");
  const std::optional<std::uint64_t> nivel = nivel_lido ? json::inteiro_nao_negativo(*nivel_lido) : std::nullopt;
  auto s = aba.situacao.travar();
  if (xp) s->xp = xp;
  if (falta) s->xpFalta = falta;
  if (nivel) s->nivel = nivel;
  if (!s->xpInicio) s->xpInicio = s->xp;
  if (!s->nivelInicio) s->nivelInicio = s->nivel;
  return {};
}

void vigiar_pagina(ContextoAba& aba, std::stop_token parada) {
  auto esperar = [&](std::chrono::milliseconds tempo) { pausar_aberta(aba, pausa_da_aba(aba, tempo), parada); };
  CargaFalha carga;
  while (!aba.fechada.load() && !parada.stop_requested()) {
    if (auto pausa = seguir_carga_falha(aba, carga)) {
      esperar(*pausa);
      continue;
    }
    // Whoever sets `ocupada` first owns the page; a run holds it for its whole length.
    if (deve_ler_agora(aba) && !aba_executando(aba) && !aba.ocupada.exchange(true)) {
      if (ler_preparo(aba, parada) == Preparo::abrindo) {
        esperar(PAUSA_DA_PAGINA_ABRINDO);
        continue;
      }
    }
    ler_topo_ocioso(aba);
    esperar(PAUSA_DA_VIGIA);
  }
}

}  // namespace velk
