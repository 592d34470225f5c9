/*
 * Test doubles that run the engine without a display. JogoFalso stands in for the game view: it
 * records every script, library call, load, insertion and completion under one mutex, and answers
 * from scripted readings or test hooks. TempoFalso replaces the timer, so a wait returns at once
 * after moving a fixed clock forward. MotorEmTeste builds the application state and installs both
 * doubles on it. It then leaves tab "a" prepared and running. Library calls arrive through chamar,
 * are parsed back into a Chamada and answered by responder_chamada; every answer then passes
 * through concluir_ao_receber, which keeps the completion so a test can fire it again through
 * concluir.
 */
#include "motor/apoio_motor.hpp"

#include <algorithm>
#include <utility>

#include "aplicacao/abas.hpp"
#include "aplicacao/janelas_app.hpp"
#include "modelo/cofre.hpp"
#include "motor/ponte.hpp"

namespace velk::teste {

namespace {

using Json = nlohmann::json;
namespace j = janelas;

// Compact JSON, as the bridge writes the arguments.
std::string compacto(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Joins each argument's compact JSON with commas and no brackets, so ["botao","Okay"] becomes
// "botao","Okay", the form historico shows inside acao(...); an empty list gives an empty string.
std::string argumentos_em_texto(const Json& argumentos) {
  std::string texto;
  for (const auto& a : argumentos) texto += (texto.empty() ? "" : ",") + compacto(a);
  return texto;
}

// The expression inside the bridge's envelope, or the whole script when it has none.
std::string_view sem_envelope(std::string_view script) {
  // Both ends must match; a script that only starts with the envelope's opening comes back whole.
  if (script.starts_with(ABERTURA_DO_ENVELOPE) && script.ends_with(FECHO_DO_ENVELOPE)) {
    script.remove_prefix(ABERTURA_DO_ENVELOPE.size());
    script.remove_suffix(FECHO_DO_ENVELOPE.size());
  }
  return script;
}

// The bridge's library call read back from its parameters; nothing for any other function.
std::optional<Chamada> como_chamada(std::string_view corpo, const j::ArgumentosDeFuncao& parametros) {
  // Only a body equal to the bridge's library body is parsed; any other body gives nullopt, which
  // chamar answers as a refused call.
  if (corpo != corpo_da_biblioteca()) return std::nullopt;
  const std::string* metodo = nullptr;
  const std::string* lista = nullptr;
  // If a parameter name repeats, the last one wins, since each match overwrites the pointer.
  for (const auto& [nome, texto] : parametros) {
    if (nome == PARAMETRO_METODO) metodo = &texto;
    if (nome == PARAMETRO_ARGUMENTOS) lista = &texto;
  }
  if (!metodo || !lista) return std::nullopt;
  // The third argument turns off exceptions: text that is not valid JSON yields a discarded value,
  // which fails is_array below and also gives nullopt.
  auto argumentos = Json::parse(*lista, nullptr, false);
  if (!argumentos.is_array()) return std::nullopt;
  return Chamada{*metodo, std::move(argumentos)};
}

// Every JSON answer travels as a value result whose text is the compact dump of the {ok,
// valor|erro} object.
j::ResultadoScript envelope(Json corpo) { return {j::TipoResultadoScript::valor, compacto(corpo)}; }

}  // namespace

std::string Chamada::tipo() const {
  // The first argument when it is a string, else empty; for acao("botao","Okay") this gives
  // "botao".
  return argumentos.size() > 0 && argumentos[0].is_string() ? argumentos[0].get<std::string>() : std::string();
}

const Json& Chamada::valor() const {
  static const Json nulo;
  // A static null stands in when there are fewer than two arguments, so the returned reference
  // stays valid.
  return argumentos.size() > 1 ? argumentos[1] : nulo;
}

Resposta Resposta::valor(Json v) { return {envelope({{"ok", true}, {"valor", std::move(v)}})}; }
Resposta Resposta::indefinido() { return {envelope({{"ok", true}})}; }
Resposta Resposta::lancar(std::string mensagem) { return {envelope({{"ok", false}, {"erro", std::move(mensagem)}})}; }
// Skips the envelope: the raw text is handed on as the value.
Resposta Resposta::texto(std::string bruto) { return {{j::TipoResultadoScript::valor, std::move(bruto)}}; }
Resposta Resposta::mudou() { return {{j::TipoResultadoScript::nulo, "Unsupported result type"}}; }
Resposta Resposta::recusada(std::string motivo) { return {{j::TipoResultadoScript::falha, std::move(motivo)}}; }
// Empty result with adiada set: the completion is stored but not called until concluir.
Resposta Resposta::pendente() { return {{}, true}; }
// Stores an empty completion, so a later concluir on this index does nothing.
Resposta Resposta::descartar() { return {{}, false, true}; }

JogoFalso::JogoFalso(EstadoApp& app) : troca_(app.entorno.vista, *this) {}
JogoFalso::~JogoFalso() = default;

void JogoFalso::ler(Json leitura) {
  std::lock_guard trava(m_);
  leituras_.push_back(std::move(leitura));
}

void JogoFalso::ler(std::vector<Json> leituras) {
  for (auto& l : leituras) ler(std::move(l));
}

void JogoFalso::anotar(std::string linha) {
  std::lock_guard trava(m_);
  historico_.push_back(std::move(linha));
}

// A test's responder goes first; only when it is unset or returns nullopt do the defaults below
// apply.
Resposta JogoFalso::responder_chamada(const Chamada& chamada) {
  if (responder) {
    if (auto r = responder(chamada)) return std::move(*r);
  }
  if (chamada.metodo == "lerPagina") {
    std::lock_guard trava(m_);
    if (leituras_.empty()) return Resposta::valor({{"caminho", "/game/godfather"}, {"carregando", false}});
    // The index is clamped to the last reading: with two readings, calls 1, 2 and 3 get readings
    // 0, 1 and 1.
    const Json& leitura = leituras_[std::min(proxima_leitura_, leituras_.size() - 1)];
    ++proxima_leitura_;
    return Resposta::valor(leitura);
  }
  return Resposta::valor(chamada.metodo == "acao" ? Json(true) : Json(nullptr));
}

void JogoFalso::avaliar(const std::string&, std::string script, std::function<void(j::ResultadoScript)> ao_concluir) {
  // Copied into a string before script is moved below, since the view points into script.
  const std::string expressao(sem_envelope(script));
  {
    std::lock_guard trava(m_);
    expressoes_.push_back(expressao);
  }
  anotar("script");
  Resposta resposta = responder_script ? responder_script(expressao) : Resposta::valor(nullptr);
  concluir_ao_receber(std::move(script), std::move(resposta), std::move(ao_concluir));
}

void JogoFalso::chamar(const std::string&, std::string corpo, j::ArgumentosDeFuncao argumentos,
                       std::function<void(j::ResultadoScript)> ao_concluir) {
  // Must run before argumentos is moved into parametros_ below.
  auto chamada = como_chamada(corpo, argumentos);
  {
    std::lock_guard trava(m_);
    parametros_.push_back(std::move(argumentos));
    if (chamada) chamadas_.push_back(*chamada);
  }
  // A body that is not a library call gets a falha result and leaves no line in historico.
  Resposta resposta = Resposta::recusada("função desconhecida");
  if (chamada) {
    anotar(chamada->metodo + "(" + argumentos_em_texto(chamada->argumentos) + ")");
    resposta = responder_chamada(*chamada);
  }
  concluir_ao_receber(std::move(corpo), std::move(resposta), std::move(ao_concluir));
}

void JogoFalso::concluir_ao_receber(std::string script, Resposta resposta,
                                    std::function<void(j::ResultadoScript)> ao_concluir) {
  {
    std::lock_guard trava(m_);
    scripts_.push_back(std::move(script));
    // Each evaluation takes one slot, so indices follow call order and avaliacoes() counts
    // discarded ones too; ao_concluir is copied, not moved, because it may still be called just
    // below.
    conclusoes_.push_back(resposta.descartada ? nullptr : ao_concluir);
  }
  // Called after the lock is released, since std::mutex is not recursive and the completion may
  // call back into the double.
  if (!resposta.adiada && !resposta.descartada) ao_concluir(std::move(resposta.resultado));
}

Resultado<std::string> JogoFalso::endereco(const std::string&) {
  // A failure set in falha_endereco is returned before the lock is taken; the lock guards
  // endereco_atual against definir_endereco on another thread.
  if (falha_endereco) return falha(*falha_endereco);
  std::lock_guard trava(m_);
  return endereco_atual;
}

void JogoFalso::definir_endereco(std::string endereco) {
  std::lock_guard trava(m_);
  endereco_atual = std::move(endereco);
}

Resultado<void> JogoFalso::carregar(const std::string&, const std::string& endereco) {
  // Noted even when the load fails; a failed load leaves the address unchanged.
  anotar("carregar " + endereco);
  if (falha_carga) return falha(*falha_carga);
  definir_endereco(endereco);
  return {};
}

Resultado<void> JogoFalso::recarregar(const std::string&) {
  anotar("recarregar");
  if (falha_recarga) return falha(*falha_recarga);
  {
    std::lock_guard trava(m_);
    // Counted only on success, before ao_recarregar, which runs unlocked so it may read
    // recargas().
    ++recargas_;
  }
  if (ao_recarregar) ao_recarregar();
  return {};
}

Resultado<j::CargaDoJogo> JogoFalso::carga(const std::string&) {
  std::lock_guard trava(m_);
  return carga_;
}

void JogoFalso::falhar_carga(std::string motivo) {
  std::lock_guard trava(m_);
  // Pre-increment numbers the first failure 1; the failure records the current address and clears
  // em_curso.
  carga_ = {j::FalhaDeCarga{endereco_atual, std::move(motivo), ++cargas_falhas_}, false};
}

void JogoFalso::confirmar_carga() {
  std::lock_guard trava(m_);
  carga_ = {};
}

void JogoFalso::iniciar_carga() {
  std::lock_guard trava(m_);
  // Sets only em_curso, keeping any recorded failure.
  carga_.em_curso = true;
}

void JogoFalso::inserir_texto(const std::string&, std::string texto, std::function<void(bool)> ao_concluir) {
  anotar("inserir");
  {
    std::lock_guard trava(m_);
    textos_.push_back(std::move(texto));
    // Kept, so that an answer that never comes does not close the channel either.
    if (!responde_insercao) insercoes_pendentes_.push_back(ao_concluir);
  }
  // Called outside the lock, like the script completions.
  if (responde_insercao) ao_concluir(aceita_texto);
}

void JogoFalso::limpar_dados(const std::string&, std::function<void(bool)> ao_concluir) {
  anotar("limpar");
  ao_concluir(aceita_limpeza);
}

std::vector<std::string> JogoFalso::historico() const {
  std::lock_guard trava(m_);
  return historico_;
}

std::vector<Chamada> JogoFalso::chamadas() const {
  std::lock_guard trava(m_);
  return chamadas_;
}

std::vector<Chamada> JogoFalso::acoes() const {
  std::vector<Chamada> lista;
  // Filters a copy taken by chamadas(), so the lock is held only once.
  for (auto& c : chamadas())
    if (c.metodo == "acao") lista.push_back(c);
  return lista;
}

std::vector<std::string> JogoFalso::scripts() const {
  std::lock_guard trava(m_);
  return scripts_;
}

std::vector<j::ArgumentosDeFuncao> JogoFalso::parametros() const {
  std::lock_guard trava(m_);
  return parametros_;
}

std::vector<std::string> JogoFalso::expressoes() const {
  std::lock_guard trava(m_);
  return expressoes_;
}

std::vector<std::string> JogoFalso::textos() const {
  std::lock_guard trava(m_);
  return textos_;
}

int JogoFalso::recargas() const {
  std::lock_guard trava(m_);
  return recargas_;
}

std::size_t JogoFalso::avaliacoes() const {
  std::lock_guard trava(m_);
  return conclusoes_.size();
}

void JogoFalso::concluir(std::size_t avaliacao, Resposta resposta) {
  std::function<void(j::ResultadoScript)> f;
  {
    std::lock_guard trava(m_);
    // at() throws std::out_of_range for an index at or past avaliacoes(); the copy is called
    // outside the lock, and the same index can be concluded any number of times.
    f = conclusoes_.at(avaliacao);
  }
  // The adiada and descartada flags of this Resposta are not consulted here.
  if (f) f(std::move(resposta.resultado));
}

void VistaReal::avaliar(const std::string& rotulo, std::string script, std::function<void(j::ResultadoScript)> ao_concluir) {
  // Each VistaReal method forwards its arguments unchanged to vista_jogo_real().
  vista_jogo_real().avaliar(rotulo, std::move(script), std::move(ao_concluir));
}
void VistaReal::chamar(const std::string& rotulo, std::string corpo, j::ArgumentosDeFuncao argumentos,
                       std::function<void(j::ResultadoScript)> ao_concluir) {
  vista_jogo_real().chamar(rotulo, std::move(corpo), std::move(argumentos), std::move(ao_concluir));
}
Resultado<std::string> VistaReal::endereco(const std::string& rotulo) { return vista_jogo_real().endereco(rotulo); }
Resultado<void> VistaReal::recarregar(const std::string& rotulo) { return vista_jogo_real().recarregar(rotulo); }
Resultado<j::CargaDoJogo> VistaReal::carga(const std::string& rotulo) { return vista_jogo_real().carga(rotulo); }
Resultado<void> VistaReal::carregar(const std::string& rotulo, const std::string& endereco) {
  return vista_jogo_real().carregar(rotulo, endereco);
}
void VistaReal::inserir_texto(const std::string& rotulo, std::string texto, std::function<void(bool)> ao_concluir) {
  vista_jogo_real().inserir_texto(rotulo, std::move(texto), std::move(ao_concluir));
}
void VistaReal::limpar_dados(const std::string& rotulo, std::function<void(bool)> ao_concluir) {
  vista_jogo_real().limpar_dados(rotulo, std::move(ao_concluir));
}

TempoFalso::TempoFalso(EstadoApp& app, RelogioFixo& relogio)
    : relogio_(relogio), troca_(app.entorno.temporizador, *this) {}

std::vector<std::chrono::milliseconds> TempoFalso::esperas() const {
  std::lock_guard trava(m_);
  return esperas_;
}

std::chrono::milliseconds TempoFalso::total() const {
  std::lock_guard trava(m_);
  return total_;
}

bool TempoFalso::esperar(std::unique_lock<std::mutex>& trava, std::condition_variable&, std::chrono::milliseconds tempo,
                         const std::function<bool()>& pronto) {
  // Already ready: nothing is recorded and the clock stays put.
  if (pronto()) return true;
  {
    std::lock_guard registro(m_);
    esperas_.push_back(tempo);
  }
  if (durante_espera) {
    // The caller's lock is released around the hook so the hook can change state guarded by it,
    // and is taken again before pronto() is rechecked.
    trava.unlock();
    durante_espera(tempo);
    trava.lock();
    if (pronto()) return true;
  }
  // Only a wait still not ready moves the clock: a 700 ms wait with no hook records 700 ms,
  // advances the clock by 700 and adds 700 to total_. The condition variable is never waited on.
  relogio_.avancar_ms(static_cast<std::uint64_t>(tempo.count()));
  {
    std::lock_guard registro(m_);
    total_ += tempo;
  }
  return pronto();
}

MotorEmTeste::MotorEmTeste(bool verificacao)
    : amb(registro_com({"a", "b"}, {"a"}, "a"), INSTANTE_PADRAO, verificacao), tempo(*amb.app, amb.relogio),
      jogo(*amb.app) {
  auto preparada = preparar_aba(*amb.app, "a");
  // A tab that cannot be prepared ends the test process.
  if (!preparada) std::abort();
  aba = *preparada;
  aba->jogo.definir("jogo-a");
  {
    // The lock on situacao is scoped so it is released before ocupada and definir_ativo run.
    auto situacao = aba->situacao.travar();
    situacao->carregando = false;  // the page is ready
    situacao->executando = true;
  }
  aba->ocupada.store(true);
  aba->definir_ativo(true);
  // Events raised during setup are cleared, so a test sees only its own.
  amb.eventos->limpar();
}

std::vector<std::string> mensagens_da_aba(ContextoAba& aba) {
  std::vector<std::string> linhas;
  auto situacao = aba.situacao.travar();
  // Walks registro from its end and cuts each line's first nine characters; a line shorter than
  // nine characters makes substr throw std::out_of_range.
  for (auto it = situacao->registro.rbegin(); it != situacao->registro.rend(); ++it) linhas.push_back(it->substr(9));
  return linhas;
}

std::vector<std::string> MotorEmTeste::mensagens() const { return mensagens_da_aba(*aba); }

bool criar_principal_oculta() {
  janelas::OpcoesJanela w;
  w.rotulo = JANELA_PRINCIPAL;
  w.titulo = TITULO_PRINCIPAL;
  w.largura = 1460;
  w.altura = 1000;
  w.visivel = false;
  // True only when the window layer created the window.
  return janelas::criar_janela(w).has_value();
}

void encerrar_vista_real(EstadoApp* app, ContextoAba* aba) {
  // With no app nothing happens; fechando is set before the tab closes and its tasks are joined,
  // and the main window goes last, only if it still exists.
  if (!app) return;
  app->fechando.store(true);
  if (aba) {
    aba->fechar();
    aba->tarefas.pedir_parada();
    aba->tarefas.juntar();
  }
  if (janelas::existe_janela(JANELA_PRINCIPAL)) (void)janelas::destruir_janela(JANELA_PRINCIPAL);
}

std::string MotorEmTeste::status() const { return aba->situacao.travar()->mensagem; }

PaginaDeLogin::PaginaDeLogin(MotorEmTeste& motor) : m(motor) {
  m.jogo.definir_endereco(BASE + "/onboard/login");
  // The responder captures this, so the PaginaDeLogin must outlive every call the double receives.
  m.jogo.responder = [this](const Chamada& c) -> std::optional<Resposta> {
    if (ao_chamar) ao_chamar(c);
    if (c.metodo == "lerPagina") {
      // lerPagina follows the current address; when endereco fails, no_jogo is answered.
      auto endereco = m.jogo.endereco("");
      if (endereco && endereco->ends_with("/onboard/login"))
        return Resposta::valor({{"caminho", "/onboard/login"}, {"carregando", false}});
      return Resposta::valor(no_jogo);
    }
    if (c.metodo == "login") {
      if (ao_ver_formulario) ao_ver_formulario();
      // erro is set only after a submit while recusa holds a message.
      return Resposta::valor({{"pronto", formulario}, {"erro", enviado && recusa ? Json(*recusa) : Json(nullptr)}});
    }
    if (c.metodo == "preparar") return Resposta::valor(preparar);
    if (c.metodo == "entrar") {
      // enviado keeps the last submit's answer; the address moves to the game only when the submit
      // is accepted, responde is true and recusa is empty.
      enviado = entrar;
      if (entrar && responde && !recusa) m.jogo.definir_endereco(BASE + "/game/godfather");
      return Resposta::valor(entrar);
    }
    return std::nullopt;
  };
}

Conta conta_selada(const EstadoApp& app, bool automatico) {
  auto cifrada = proteger_senha(app.chave, SENHA);
  // A failure to seal the password ends the test process.
  if (!cifrada) std::abort();
  return Conta{USUARIO, *cifrada, automatico, std::string(formato_senha_atual)};
}

}  // namespace velk::teste
