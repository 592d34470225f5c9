#include "motor/comandos.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/portao.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/arquivos.hpp"
#include "comum/relogio.hpp"
#include "comum/texto.hpp"
#include "modelo/cofre.hpp"
#include "modelo/json.hpp"
#include "modelo/validacao.hpp"
#include "motor/acoes.hpp"
#include "motor/adocao.hpp"
#include "motor/login.hpp"
#include "motor/ponte.hpp"
#include "motor/vista_jogo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

// A status line with a log line; its failure ends the command.
Resultado<Json> registrar_e_responder(ContextoAba& aba, std::string_view mensagem, Json resposta) {
  VELK_TENTAR(registrar_mensagem(aba, mensagem, true));
  return resposta;
}

// Changes the tab's Dados and saves them inside the same lock. A save that fails changes nothing:
// the engine and the panel never use a choice that the file does not hold.
template <class Mudar>
Resultado<void> mudar_e_salvar(ContextoAba& aba, Mudar&& mudar) {
  auto dados = aba.dados.travar();
  return json::gravar_mudanca(*dados, std::forward<Mudar>(mudar),
                              [&aba](const Dados& d) { return salvar_preferencias(d, aba.pasta); });
}

Resultado<Json> zerar_falhas_survival(ContextoAba& aba) {
  VELK_TENTAR(mudar_e_salvar(aba, [](Dados& d) {
    d.progresso.falhasSurvival = 0;
    d.progresso.falhasSurvivalConsecutivas = 0;
    d.progresso.survivalRetomarEm = 0;
  }));
  return registrar_e_responder(aba, TEXTO_FALHAS_ZERADAS, nullptr);
}

Resultado<Json> salvar_opcoes(ContextoAba& aba, const Json& dados) {
  VELK_OBTER(Opcoes opcoes, opcoes_de_valor(dados));
  VELK_TENTAR(validar_opcoes(opcoes));
  VELK_TENTAR(mudar_e_salvar(aba, [&](Dados& d) { d.opcoes = std::move(opcoes); }));
  Json preferencias = preferencias_da_aba(aba);
  emitir_evento(aba.app, "estado", estado_da_aba(aba));
  return preferencias;
}

Resultado<Json> configurar_login(ContextoAba& aba, const Json& dados) {
  VELK_TENTAR(mudar_e_salvar(aba, [&dados](Dados& d) -> Resultado<void> {
    VELK_OBTER(const bool automatico, exigir_booleano(json::booleano_em(dados, "automatico"), TEXTO_OPCAO_INVALIDA));
    VELK_OBTER(Conta* const conta, exigir_conta_salva(d.conta ? std::optional(&*d.conta) : std::nullopt));
    conta->automatico = automatico;
    return {};
  }));
  return preferencias_da_aba(aba);
}

// Every counter, time and flag starts again, except the duel interval, the next Survival try,
// the Status counts per attribute and the work under way.
Resultado<Json> zerar_contadores(ContextoAba& aba) {
  VELK_TENTAR(mudar_e_salvar(aba, [](Dados& d) {
    const Progresso& antes = d.progresso;
    Progresso novo;
    novo.proximoDuelo = antes.proximoDuelo;
    novo.dueloGratisEm = antes.dueloGratisEm;
    novo.proximoSurvival = antes.proximoSurvival;
    novo.statusPorAtributo = antes.statusPorAtributo;
    novo.trabalhando = antes.trabalhando;
    novo.diaTrabalho = antes.diaTrabalho;
    novo.energiaTrabalho = antes.energiaTrabalho;
    d.progresso = std::move(novo);
  }));
  return registrar_e_responder(aba, TEXTO_CONTADORES_ZERADOS, nullptr);
}

Resultado<Json> recomecar_fila(ContextoAba& aba) {
  VELK_TENTAR(mudar_e_salvar(aba, [](Dados& d) { d.progresso.statusPorAtributo.clear(); }));
  return registrar_e_responder(aba, TEXTO_FILA_RECOMECADA, nullptr);
}

Resultado<Json> esquecer_conta(ContextoAba& aba) {
  VELK_TENTAR(mudar_e_salvar(aba, [](Dados& d) { d.conta.reset(); }));
  Json preferencias = preferencias_da_aba(aba);
  emitir_evento(aba.app, "preferencias", preferencias);
  return registrar_e_responder(aba, TEXTO_CONTA_REMOVIDA, std::move(preferencias));
}

Resultado<Json> entrar(ContextoAba& aba, const std::stop_token& parada) {
  aba.loginFalhou.store(false);
  VELK_OBTER(const bool entrou, login_automatico(aba, true, parada));
  return Json(entrou);
}

Resultado<Json> recarregar(ContextoAba& aba) {
  VELK_OBTER(const std::string rotulo, webview_da_aba(aba));
  VELK_TENTAR(vista_jogo(aba.app).recarregar(rotulo));
  return Json(nullptr);
}

// The login is sealed before anything changes; a tab that had no login may adopt the profile of
// a closed tab of the same user. The game view's browser data still hold the session of the
// login it replaces, so they are cleared before the new one is used. The password is only read
// where the caller keeps it (and wipes it): no copy is made here.
Resultado<Json> salvar_conta(ContextoAba& aba, const Json& dados, const std::stop_token& parada) {
  const std::string usuario(aparar(json::texto_de(dados, "usuario")));
  const std::string_view senha = json::texto_de(dados, "senha");
  VELK_OBTER(const bool automatico,
             exigir_booleano(json::booleano_em(dados, "automatico"), TEXTO_OPCAO_DE_LOGIN_INVALIDA));
  if (usuario.empty() || usuario.size() > USUARIO_MAXIMO || senha.size() > SENHA_MAXIMA)
    return falha(TEXTO_USUARIO_E_SENHA);

  const std::optional<Conta> atual = aba.dados.travar()->conta;
  Conta nova;
  if (!senha.empty()) {
    VELK_OBTER(std::string cifrada, proteger_senha(aba.app.chave, senha));
    nova = Conta{usuario, std::move(cifrada), automatico, std::string(formato_senha_atual)};
  } else {
    VELK_OBTER(nova, exigir_senha(conta_do_usuario(atual, usuario)));
    nova.automatico = automatico;
  }
  std::optional<std::string> adotada;
  if (!atual) {
    VELK_OBTER(adotada, adotar_perfil_da_conta(aba, usuario));
  }
  VELK_TENTAR(mudar_e_salvar(aba, [&nova](Dados& d) { d.conta = std::move(nova); }));
  aba.loginFalhou.store(false);

  VELK_OBTER(const bool limpou, limpar_dados_navegador(aba, LIMITE_DA_LIMPEZA, TEXTO_PRAZO_ESGOTADO));
  if (!limpou) return falha(TEXTO_SESSAO_NAO_LIMPA);
  emitir_evento(aba.app, "preferencias", preferencias_da_aba(aba));
  VELK_TENTAR(registrar_mensagem(
      aba, adotada ? fmt::format(fmt::runtime(TEXTO_CONTA_SALVA_ADOTADA), *adotada) : std::string(TEXTO_CONTA_SALVA),
      true));
  if (automatico) VELK_TENTAR(login_automatico(aba, true, parada));
  return preferencias_da_aba(aba);
}

bool modo_ligado(const Opcoes& o) { return o.missoes || o.duelos || o.survival || o.status || o.comida; }

// The run's options saved, its starting state stamped, `ativo` set and the engine loop started on
// the tab's own tasks; the loop clears `ocupada` when it ends. Before the loop starts nothing of
// the run is under way, so a failure up to there leaves the run state and `ativo` untouched.
Resultado<void> iniciar(const std::shared_ptr<ContextoAba>& aba, const Json& dados, const CicloDoMotor& ciclo) {
  Opcoes opcoes;
  if (dados.is_null()) {
    opcoes = clonar_opcoes(aba->dados.travar()->opcoes);
  } else {
    VELK_OBTER(opcoes, opcoes_de_valor(dados));
  }
  VELK_TENTAR(validar_opcoes(opcoes));
  if (!modo_ligado(opcoes)) return falha(TEXTO_ATIVE_UM_MODO);
  VELK_TENTAR(mudar_e_salvar(*aba, [&opcoes](Dados& d) { d.opcoes = clonar_opcoes(opcoes); }));

  // The Status baselines are read before the run state is locked: never both locks at once.
  std::uint64_t statusComprados = 0;
  std::uint64_t statusPontos = 0;
  {
    auto d = aba->dados.travar();
    statusComprados = d->progresso.statusComprados;
    statusPontos = d->progresso.statusPontos;
  }
  {
    auto s = aba->situacao.travar();
    s->executando = true;
    s->inicioSessao = aba->relogio().agora_ms();
    s->fimSessao = 0;
    s->missoesAtivas = opcoes.missoes;
    s->survivalAtivo = opcoes.survival;
    s->missoesPausadas = false;
    s->survivalPausado = false;
    s->dinheiroInicio = s->dinheiro;
    s->nivelInicio = s->nivel;
    s->statusInicio = statusComprados;
    s->statusPontosInicio = statusPontos;
    s->xpSessao = 0;
    s->xpMissao.reset();
    s->reservaEnergia.reset();
    s->xpInicio.reset();
    s->proximaLeituraPerfil = 0;
    s->finalAguardaBebida = false;
    s->perfilFalhou = false;
    s->topoRegistrado = false;
    s->ouroRegistrado = false;
    // A work left running by an earlier run is stopped first.
    s->pararTrabalho = true;
    s->survivalSegue = false;
  }
  aba->definir_ativo(true);
  auto iniciou = aba->tarefas.iniciar([&dona = *aba, opcoes = std::move(opcoes), ciclo](std::stop_token) mutable {
    laco_do_motor(dona, std::move(opcoes), ciclo);
  });
  if (iniciou) return {};
  // The tab is closing (its tasks take no more work), or the system gave no thread.
  aba->definir_ativo(false);
  {
    auto s = aba->situacao.travar();
    s->executando = false;
    s->fimSessao = aba->relogio().agora_ms();
  }
  if (aba->tarefas.parada_pedida()) return falha(TEXTO_ABA_FECHADA);
  return std::unexpected(iniciou.error());
}

// The text goes out before the flag clears: the loop, woken by the flag, reports the end of the
// run, and that must be the last word on the status line. The tab stops even when the text could
// not be logged.
Resultado<Json> parar(ContextoAba& aba) {
  auto resposta = registrar_e_responder(aba, TEXTO_PARANDO, nullptr);
  aba.definir_ativo(false);
  return resposta;
}

}  // namespace

std::vector<ComandoHost> comandos_da_aba(CicloDoMotor ciclo) {
  using enum Alcance;
  return {
      {.nome = "parar", .do_mini = true, .alcance = aba, .executar = [](PedidoComando& p) { return parar(*p.aba); }},
      {.nome = "estado", .alcance = aba, .executar = [](PedidoComando& p) -> Resultado<Json> {
         return estado_da_aba(*p.aba);
       }},
      {.nome = "preferencias", .alcance = aba, .executar = [](PedidoComando& p) -> Resultado<Json> {
         return preferencias_da_aba(*p.aba);
       }},
      {.nome = "zerar-falhas-survival", .alcance = aba_parada, .executar = [](PedidoComando& p) {
         return zerar_falhas_survival(*p.aba);
       }},
      {.nome = "salvar-opcoes", .alcance = aba_parada, .executar = [](PedidoComando& p) {
         return salvar_opcoes(*p.aba, p.dados);
       }},
      {.nome = "configurar-login", .alcance = aba_parada, .executar = [](PedidoComando& p) {
         return configurar_login(*p.aba, p.dados);
       }},
      {.nome = "entrar", .usa_vista = true, .alcance = aba_exclusiva, .executar = [](PedidoComando& p) {
         return entrar(*p.aba, p.parada);
       }},
      // A started run keeps the busy flag until its loop ends.
      {.nome = "iniciar", .do_mini = true, .usa_vista = true, .alcance = aba_exclusiva,
       .executar = [ciclo = std::move(ciclo)](PedidoComando& p) -> Resultado<Json> {
         VELK_TENTAR(iniciar(p.aba, p.dados, ciclo));
         p.manter_ocupada = true;
         return Json(nullptr);
       }},
      {.nome = "recarregar", .usa_vista = true, .alcance = aba_exclusiva, .executar = [](PedidoComando& p) {
         return recarregar(*p.aba);
       }},
      {.nome = "salvar-conta", .usa_vista = true, .alcance = aba_exclusiva, .executar = [](PedidoComando& p) {
         return salvar_conta(*p.aba, p.dados, p.parada);
       }},
      {.nome = "esquecer-conta", .alcance = aba_exclusiva, .executar = [](PedidoComando& p) {
         return esquecer_conta(*p.aba);
       }},
      {.nome = "recomecar-fila", .alcance = aba_exclusiva, .executar = [](PedidoComando& p) {
         return recomecar_fila(*p.aba);
       }},
      {.nome = "zerar-contadores", .alcance = aba_exclusiva, .executar = [](PedidoComando& p) {
         return zerar_contadores(*p.aba);
       }},
  };
}

std::vector<ComandoHost> comandos_da_aba(PassosDoCiclo passos) {
  return comandos_da_aba(ciclo_do_motor(std::move(passos)));
}

std::optional<Conta> conta_do_usuario(const std::optional<Conta>& conta, std::string_view usuario) {
  if (conta && conta->usuario == usuario) return conta;
  return std::nullopt;
}

}  // namespace velk
