/*
 * Builds the JSON records the panel reads for one tab. It copies fields from the tab's saved data
 * (progress and options) and its live situation, each read under its lock. A single call serves
 * both record forms. The shared keys come first; the "estado" form then adds run and deadline keys
 * and a version number and returns, while the summary form adds computed gains and more options.
 * The preferences record and the save take only the data lock.
 */
#include "aplicacao/registros_aba.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "comum/relogio.hpp"
#include "modelo/json.hpp"

namespace velk {

namespace {

nlohmann::json numero(double valor) { return json::para_valor(valor); }
nlohmann::json numero(const std::optional<double>& valor) { return json::para_valor(valor); }

// A counter below its session start gives 0 instead of wrapping: 5 against a start of 7 gives 0,
// not about 1.8e19.
std::uint64_t diferenca_sem_negativo(std::uint64_t atual, std::uint64_t inicio) {
  return atual >= inicio ? atual - inicio : 0;
}

}  // namespace

nlohmann::json registro_da_aba(ContextoAba& aba, FormaDoRegistro forma) {
  // Both locks stay held until the record returns, so every key comes from one moment of the data
  // and the situation.
  auto dados = aba.dados.travar();
  auto situacao = aba.situacao.travar();
  const Progresso& p = dados->progresso;
  const Opcoes& o = dados->opcoes;
  const SituacaoAba& s = *situacao;
  // Spending counters belong to one game day. When diaOrcamento is not today's game day,
  // energiaGasta, recompras and ouroGasto are sent as zero, and the stored progress is left
  // unchanged.
  const bool hoje = p.diaOrcamento == dia_do_jogo(aba.relogio().agora_ms());

  // The keys of both forms.
  nlohmann::json e = nlohmann::json::object();
  e["mensagem"] = s.mensagem;
  e["ativo"] = aba.ativo.load();
  e["executando"] = s.executando;
  e["concluidas"] = p.concluidas;
  e["energiaGasta"] = numero(hoje ? p.energiaGasta : 0.0);
  e["recompras"] = hoje ? p.recompras : 0;
  e["ouroGasto"] = hoje ? p.ouroGasto : 0;
  e["duelosRealizados"] = p.duelosRealizados;
  e["vitoriasDuelo"] = p.vitoriasDuelo;
  e["derrotasDuelo"] = p.derrotasDuelo;
  e["proximoDuelo"] = p.proximoDuelo;
  e["dueloGratisEm"] = p.dueloGratisEm;
  e["survivalsRealizados"] = p.survivalsRealizados;
  e["vitoriasSurvival"] = p.vitoriasSurvival;
  e["derrotasSurvival"] = p.derrotasSurvival;
  e["energiaJogo"] = numero(s.energiaJogo);
  e["energiaMaxima"] = numero(s.energiaMaxima);
  e["dinheiro"] = numero(s.dinheiro);
  e["statusComprados"] = p.statusComprados;
  const std::uint64_t status_sessao = diferenca_sem_negativo(p.statusComprados, s.statusInicio);
  e["statusSessao"] = status_sessao;
  e["statusPontos"] = p.statusPontos;
  e["statusPontosSessao"] = diferenca_sem_negativo(p.statusPontos, s.statusPontosInicio);
  e["comidasEquipadas"] = p.comidasEquipadas;
  e["comida"] = o.comida;
  e["inicioSessao"] = s.inicioSessao;
  e["fimSessao"] = s.fimSessao;

  if (forma == FormaDoRegistro::estado) {
    // An energy that is NaN counts as below the threshold, so the comparison is negated.
    const double limiar = 20 + s.reservaEnergia.value_or(0);
    // The wait is reported only with survival on, nothing pending and no survival in progress.
    // Energy must also be unknown or below 20 plus the reserve: with reserve 15 and energy 30, 30
    // is below 35, so it waits.
    const bool aguarda_energia = o.survival && !p.survivalPendente && !s.survivalSegue &&
                                 (!s.energiaJogo || !(*s.energiaJogo >= limiar));
    e["abaId"] = aba.id;
    e["registro"] = s.registro;
    // A page standing on a failed load is opening again: the commands that use it wait, as they do
    // while it is first prepared.
    e["carregando"] = s.carregando || s.cargaFalhou || (aba.ocupada.load() && !s.executando);
    e["cargaFalhou"] = s.cargaFalhou;
    e["missoesAtivas"] = s.missoesAtivas;
    e["proximoSurvival"] = p.proximoSurvival;
    e["survivalPendente"] = p.survivalPendente;
    e["falhasSurvival"] = p.falhasSurvival;
    e["falhasSurvivalConsecutivas"] = p.falhasSurvivalConsecutivas;
    e["survivalTetoAtingido"] = teto_falhas_survival_atingido(o, p);
    e["survivalRetomarEm"] = p.survivalRetomarEm;
    e["survivalAguardaEnergia"] = aguarda_energia;
    e["statusPorAtributo"] = json::para_valor(p.statusPorAtributo);
    e["proximoStatus"] = p.proximoStatus;
    e["configuracao"] = opcoes_para_valor(o);
    e["avaliacaoDuelo"] = s.avaliacaoDuelo.value_or(nullptr);
    // The counter grows once per "estado" record built; the summary form never touches it.
    e["versao"] = ++aba.app.versaoEstados;  // with both locks still held
    return e;
  }

  std::optional<double> dinheiro_ganho;
  if (s.dinheiro && s.dinheiroInicio)
    dinheiro_ganho = *s.dinheiro - *s.dinheiroInicio + PRECO_STATUS * static_cast<double>(status_sessao);
  std::optional<double> xp_ganho;
  // XP gained is floored at zero, and stays unset when either end is missing.
  if (s.xp && s.xpInicio) xp_ganho = std::max(*s.xp - *s.xpInicio, 0.0);
  // Unlike the "estado" form, a held busy flag does not count as loading here.
  e["carregando"] = s.carregando || s.cargaFalhou;
  e["limiteEnergia"] = numero(o.limiteEnergia);
  e["status"] = o.status;
  e["missoes"] = o.missoes;
  e["duelos"] = o.duelos;
  e["survival"] = o.survival;
  e["recomprar"] = o.recomprar;
  e["maxRecompras"] = o.maxRecompras;
  e["nivel"] = json::para_valor(s.nivel);
  e["nivelInicio"] = json::para_valor(s.nivelInicio);
  e["xpSessao"] = numero(s.xpSessao);
  e["dinheiroGanho"] = numero(dinheiro_ganho);
  // The attribute being bought names the status when set; otherwise the one chosen in the options
  // does.
  e["statusNome"] = rotulo_atributo(s.atributoEmCompra.empty() ? o.statusAtributo : s.atributoEmCompra);
  e["xpGanho"] = numero(xp_ganho);
  e["xpFalta"] = numero(s.xpFalta);
  e["ouroAtual"] = numero(s.gold);
  e["rank"] = numero(s.rank);
  // A missing list of active foods is sent as JSON null, not as an empty array.
  e["comidasAtivas"] = s.comidasAtivas ? nlohmann::json(*s.comidasAtivas) : nlohmann::json(nullptr);
  return e;
}

nlohmann::json estado_da_aba(ContextoAba& aba) { return registro_da_aba(aba, FormaDoRegistro::estado); }

nlohmann::json preferencias_da_aba(ContextoAba& aba) {
  auto dados = aba.dados.travar();
  nlohmann::json p = nlohmann::json::object();
  p["abaId"] = aba.id;
  p["opcoes"] = opcoes_para_valor(dados->opcoes);
  if (dados->conta) {
    // Neither the sealed password nor its format ever leaves the host.
    p["conta"] = {{"usuario", dados->conta->usuario}, {"automatico", dados->conta->automatico}, {"senhaSalva", true}};
  } else {
    p["conta"] = nullptr;
  }
  return p;
}

bool aba_executando(ContextoAba& aba) { return aba.situacao.travar()->executando; }

Resultado<void> salvar_dados_da_aba(ContextoAba& aba) {
  auto dados = aba.dados.travar();
  return salvar_preferencias(*dados, aba.pasta);
}

}  // namespace velk
