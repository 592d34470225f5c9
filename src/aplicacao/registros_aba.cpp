#include "aplicacao/registros_aba.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

#include "comum/relogio.hpp"
#include "modelo/json.hpp"

namespace velk {

namespace {

nlohmann::json numero(double valor) { return json::para_valor(valor); }
nlohmann::json numero(const std::optional<double>& valor) { return json::para_valor(valor); }

std::uint64_t diferenca_sem_negativo(std::uint64_t atual, std::uint64_t inicio) {
  return atual >= inicio ? atual - inicio : 0;
}

}  // namespace

nlohmann::json estado_da_aba(ContextoAba& aba) {
  auto dados = aba.dados.travar();
  auto situacao = aba.situacao.travar();
  const Progresso& p = dados->progresso;
  const Opcoes& o = dados->opcoes;
  const SituacaoAba& s = *situacao;
  const bool hoje = p.diaOrcamento == dia_do_jogo(agora_ms());
  const bool ocupada = aba.ocupada.load();

  // An energy that is NaN counts as below the threshold, so the comparison is negated.
  const double limiar = 20 + s.reservaEnergia.value_or(0);
  const bool aguarda_energia = o.survival && !p.survivalPendente && !s.survivalSegue &&
                               (!s.energiaJogo || !(*s.energiaJogo >= limiar));

  nlohmann::json e = nlohmann::json::object();
  e["abaId"] = aba.id;
  e["mensagem"] = s.mensagem;
  e["registro"] = s.registro;
  e["ativo"] = aba.ativo.load();
  e["executando"] = s.executando;
  e["carregando"] = s.carregando || (ocupada && !s.executando);
  e["missoesAtivas"] = s.missoesAtivas;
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
  e["proximoSurvival"] = p.proximoSurvival;
  e["survivalPendente"] = p.survivalPendente;
  e["falhasSurvival"] = p.falhasSurvival;
  e["falhasSurvivalConsecutivas"] = p.falhasSurvivalConsecutivas;
  e["survivalTetoAtingido"] = teto_falhas_survival_atingido(o, p);
  e["survivalRetomarEm"] = p.survivalRetomarEm;
  e["survivalAguardaEnergia"] = aguarda_energia;
  e["energiaJogo"] = numero(s.energiaJogo);
  e["energiaMaxima"] = numero(s.energiaMaxima);
  e["dinheiro"] = numero(s.dinheiro);
  e["statusComprados"] = p.statusComprados;
  e["statusSessao"] = diferenca_sem_negativo(p.statusComprados, s.statusInicio);
  e["statusPontos"] = p.statusPontos;
  e["statusPontosSessao"] = diferenca_sem_negativo(p.statusPontos, s.statusPontosInicio);
  e["statusPorAtributo"] = json::para_valor(p.statusPorAtributo);
  e["comidasEquipadas"] = p.comidasEquipadas;
  e["comida"] = o.comida;
  e["inicioSessao"] = s.inicioSessao;
  e["fimSessao"] = s.fimSessao;
  e["proximoStatus"] = p.proximoStatus;
  e["configuracao"] = opcoes_para_valor(o);
  e["avaliacaoDuelo"] = s.avaliacaoDuelo.value_or(nullptr);
  return e;
}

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
