#include "aplicacao/mensagens.hpp"

#include <optional>

#include <fmt/format.h>

#include "aplicacao/abas.hpp"
#include "comum/arquivos.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

namespace {

// Adds the line to the log in memory and to the file. The caller holds the tab's SituacaoAba
// lock, so the lines of one tab reach both in the same order.
Resultado<void> anotar(const ContextoAba& aba, SituacaoAba& situacao, std::string_view mensagem) {
  situacao.registro.insert(situacao.registro.begin(), fmt::format("{} {}", hora_local(0), mensagem));
  limitar_registro(situacao.registro);
  return arquivo::acrescentar(aba.pasta / ARQUIVO_DO_REGISTRO, fmt::format("{} {}\n", hora_local(0), mensagem));
}

bool e_a_aba_ativa(EstadoApp& app, std::string_view id) {
  auto registro = app.registroAbas.travar();
  return registro->ativa && *registro->ativa == id;
}

// Page text may hold invalid UTF-8: it is replaced, never thrown on.
std::string json_compacto(const nlohmann::json& valor) {
  return valor.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json numero(double valor) { return json::para_valor(valor); }
nlohmann::json numero(const std::optional<double>& valor) { return json::para_valor(valor); }
nlohmann::json inteiro(const std::optional<std::uint64_t>& valor) { return json::para_valor(valor); }

}  // namespace

void limitar_registro(std::vector<std::string>& registro) {
  if (registro.size() > LINHAS_DO_REGISTRO) registro.resize(LINHAS_DO_REGISTRO);
}

Resultado<void> anotar_no_registro(ContextoAba& aba, std::string_view mensagem) {
  auto situacao = aba.situacao.travar();
  return anotar(aba, *situacao, mensagem);
}

Resultado<void> registrar_mensagem(ContextoAba& aba, std::string_view mensagem, bool com_registro) {
  {
    auto situacao = aba.situacao.travar();
    situacao->mensagem = mensagem;
    if (com_registro)
      if (auto ok = anotar(aba, *situacao, mensagem); !ok) return ok;
  }
  if (aba.fechada.load()) return {};
  EstadoApp& app = *aba.app;
  // The Registro lock is released before "estado" takes the tab's own locks.
  if (e_a_aba_ativa(app, aba.id)) emitir_evento(app, "estado", estado_da_aba(aba));
  emitir_evento(app, "abas", listar_abas(app));
  return {};
}

void emitir_evento(EstadoApp& app, std::string_view nome, const nlohmann::json& valor) {
  if (!app.eventos) return;
  app.eventos->avaliar_nos_paineis(
      fmt::format("window.__receber?.({}, {})", json_compacto(nlohmann::json(nome)), json_compacto(valor)));
}

void enviar_estado_da_aba(EstadoApp& app, std::string_view id) {
  if (e_a_aba_ativa(app, id)) {
    auto abertas = app.abasAbertas.travar();
    if (auto it = abertas->find(id); it != abertas->end()) {
      emitir_evento(app, "preferencias", preferencias_da_aba(*it->second));
      emitir_evento(app, "estado", estado_da_aba(*it->second));
    }
  }
  emitir_evento(app, "abas", listar_abas(app));
}

nlohmann::json resumir_aba(const Aba& aba, const std::shared_ptr<ContextoAba>& contexto) {
  nlohmann::json item = {{"id", aba.id}, {"nome", aba.nome}, {"estado", nullptr}};
  if (!contexto) return item;
  auto dados = contexto->dados.travar();
  auto situacao = contexto->situacao.travar();
  const Progresso& p = dados->progresso;
  const Opcoes& o = dados->opcoes;
  const SituacaoAba& s = *situacao;
  const bool hoje = p.diaOrcamento == dia_do_jogo(agora_ms());
  const std::uint64_t status_sessao = p.statusComprados >= s.statusInicio ? p.statusComprados - s.statusInicio : 0;

  std::optional<double> dinheiro_ganho;
  if (s.dinheiro && s.dinheiroInicio)
    dinheiro_ganho = *s.dinheiro - *s.dinheiroInicio + 1500.0 * static_cast<double>(status_sessao);
  std::optional<double> xp_ganho;
  if (s.xp && s.xpInicio) {
    double d = *s.xp - *s.xpInicio;
    xp_ganho = d < 0 ? 0.0 : d;
  }

  nlohmann::json e = nlohmann::json::object();
  e["mensagem"] = s.mensagem;
  e["ativo"] = contexto->ativo.load();
  e["executando"] = s.executando;
  e["carregando"] = s.carregando;
  e["concluidas"] = p.concluidas;
  e["energiaJogo"] = numero(s.energiaJogo);
  e["energiaMaxima"] = numero(s.energiaMaxima);
  e["energiaGasta"] = numero(hoje ? p.energiaGasta : 0.0);
  e["limiteEnergia"] = numero(o.limiteEnergia);
  e["duelosRealizados"] = p.duelosRealizados;
  e["vitoriasDuelo"] = p.vitoriasDuelo;
  e["derrotasDuelo"] = p.derrotasDuelo;
  e["proximoDuelo"] = p.proximoDuelo;
  e["dueloGratisEm"] = p.dueloGratisEm;
  e["survivalsRealizados"] = p.survivalsRealizados;
  e["vitoriasSurvival"] = p.vitoriasSurvival;
  e["derrotasSurvival"] = p.derrotasSurvival;
  e["dinheiro"] = numero(s.dinheiro);
  e["statusComprados"] = p.statusComprados;
  e["comidasEquipadas"] = p.comidasEquipadas;
  e["comida"] = o.comida;
  e["inicioSessao"] = s.inicioSessao;
  e["fimSessao"] = s.fimSessao;
  e["status"] = o.status;
  e["missoes"] = o.missoes;
  e["duelos"] = o.duelos;
  e["survival"] = o.survival;
  e["recomprar"] = o.recomprar;
  e["maxRecompras"] = o.maxRecompras;
  e["recompras"] = hoje ? p.recompras : 0;
  e["ouroGasto"] = hoje ? p.ouroGasto : 0;
  e["nivel"] = inteiro(s.nivel);
  e["nivelInicio"] = inteiro(s.nivelInicio);
  e["xpSessao"] = numero(s.xpSessao);
  e["dinheiroGanho"] = numero(dinheiro_ganho);
  e["statusSessao"] = status_sessao;
  e["statusNome"] = rotulo_atributo(s.atributoEmCompra.empty() ? o.statusAtributo : s.atributoEmCompra);
  e["xpGanho"] = numero(xp_ganho);
  e["xpFalta"] = numero(s.xpFalta);
  e["ouroAtual"] = numero(s.gold);
  e["rank"] = numero(s.rank);
  e["comidasAtivas"] = s.comidasAtivas ? nlohmann::json(*s.comidasAtivas) : nlohmann::json(nullptr);
  e["statusPontos"] = p.statusPontos;
  e["statusPontosSessao"] = p.statusPontos >= s.statusPontosInicio ? p.statusPontos - s.statusPontosInicio : 0;
  item["estado"] = std::move(e);
  return item;
}

nlohmann::json resumir_abas(EstadoApp& app) {
  std::vector<Aba> abas = app.registroAbas.travar()->abas;
  auto abertas = app.abasAbertas.travar();
  nlohmann::json lista = nlohmann::json::array();
  for (const Aba& aba : abas) {
    if (!aba.aberta) continue;
    auto it = abertas->find(aba.id);
    lista.push_back(resumir_aba(aba, it != abertas->end() ? it->second : nullptr));
  }
  return lista;
}

}  // namespace velk
