#pragma once
// The engine without a display: a game page double that answers the page library from scripted
// readings and records every action, virtual time in which every engine wait passes at once,
// and a running tab that puts both together. Every engine and activity test is written on them:
//
//   teste::MotorEmTeste m;                    // tab "a", its game view "jogo-a", its run on
//   m.jogo.ler({{"caminho", "/game/godfather"}, {"carregando", false}});  // lerPagina's answers
//   m.jogo.responder = [](const teste::Chamada& c) -> std::optional<teste::Resposta> {
//     if (c.metodo == "acao" && c.tipo() == "botao") return teste::Resposta::valor(false);
//     return std::nullopt;                    // the rest as scripted, or true for acao
//   };
//   ASSERT_TRUE(tratar_aviso(*m.aba, leitura));                   // the engine, unchanged
//   EXPECT_EQ(m.jogo.historico(), (Nomes{R"(acao("modal","Okay"))"}));
//   EXPECT_EQ(m.mensagens().back(), "Fechando notificação: Okay (…).");
//   EXPECT_EQ(m.tempo.esperas().back(), 700ms);  // each wait, passed at once; the clock moved
//   m.tempo.durante_espera = [&](auto) { m.aba->definir_ativo(false); };  // "parar" mid-wait
#include <chrono>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplicacao/apoio_estado.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/tempo.hpp"
#include "motor/vista_jogo.hpp"
#include "plataforma/janelas.hpp"

namespace velk::teste {

// One call of the page library as the page received it.
struct Chamada {
  std::string metodo;          // "lerPagina", "acao", "login", "preparar", "entrar"
  nlohmann::json argumentos;   // always an array
  // For acao: its type and its value.
  std::string tipo() const;
  const nlohmann::json& valor() const;
};

// What the page gives back for one evaluation.
struct Resposta {
  janelas::ResultadoScript resultado;
  bool adiada = false;     // no completion for now
  bool descartada = false; // the completion is dropped without being called

  static Resposta valor(nlohmann::json v);        // the expression's value
  static Resposta indefinido();                   // the expression's value was undefined
  static Resposta lancar(std::string mensagem);   // the expression threw an Error with this message
  static Resposta texto(std::string bruto);       // this reply text as the view hands it on
  static Resposta mudou();                        // no result: the page went away meanwhile
  static Resposta recusada(std::string motivo);   // the window layer could not run the job
  static Resposta pendente();                     // no answer for now; see JogoFalso::concluir
  static Resposta descartar();                    // the view drops the completion unanswered
};

// The game page of every tab of `app`, for the scope of the object. Library calls are recognised by
// the bridge's one call body and read from the parameters sent beside it (the method, the compact
// JSON list of arguments), so what the real bridge sends is what is parsed.
class JogoFalso final : public VistaJogo {
 public:
  explicit JogoFalso(EstadoApp& app);
  ~JogoFalso() override;
  JogoFalso(const JogoFalso&) = delete;
  JogoFalso& operator=(const JogoFalso&) = delete;

  // What lerPagina answers: each call takes the next reading given here; the last one keeps
  // answering. Without any, {"caminho": "/game/godfather", "carregando": false}.
  void ler(nlohmann::json leitura);
  void ler(std::vector<nlohmann::json> leituras);

  // How the page answers library calls; unset, or answering nothing, leaves lerPagina to the
  // scripted readings and gives `true` for acao and null for the other methods.
  std::function<std::optional<Resposta>(const Chamada&)> responder;
  // How the page answers a script that is not a library call (null when unset).
  std::function<Resposta(const std::string& expressao)> responder_script;

  // What the view answers outside scripts. A load moves `endereco_atual` to its address; a test
  // whose engine runs on another thread changes it through definir_endereco.
  std::string endereco_atual = "http://127.0.0.1:1/game/godfather";
  std::optional<std::string> falha_endereco;  // endereco() fails with this
  std::optional<std::string> falha_recarga;   // recarregar() fails with this
  std::optional<std::string> falha_carga;     // carregar() fails with this
  void definir_endereco(std::string endereco);
  // The view's loads, as carga() answers them: each falhar_carga is a new failed load (the next
  // number), confirmar_carga a document committing, which clears it; iniciar_carga a load that
  // starts and stays under way until one of the two ends it.
  void falhar_carga(std::string motivo = "Could not connect to 127.0.0.1: Connection refused");
  void confirmar_carga();
  void iniciar_carga();
  // Runs at each recarregar() that succeeds, once it was counted.
  std::function<void()> ao_recarregar;
  bool aceita_texto = true;                   // inserir_texto answers this
  bool aceita_limpeza = true;                 // limpar_dados answers this
  bool responde_insercao = true;              // false: the insertion's completion never comes

  // What happened, in order: each library call as "metodo(args)" with the args in compact
  // JSON (`lerPagina()`, `acao("botao","Okay")`), "script", "recarregar", "carregar {address}",
  // "inserir", "limpar".
  std::vector<std::string> historico() const;
  std::vector<Chamada> chamadas() const;       // every library call
  std::vector<Chamada> acoes() const;          // the acao calls alone
  std::vector<std::string> scripts() const;    // every script or call body as the view received it, whole
  std::vector<janelas::ArgumentosDeFuncao> parametros() const;  // every call's parameters, as received
  std::vector<std::string> expressoes() const; // the scripts that are not library calls, unwrapped
  std::vector<std::string> textos() const;     // every inserted text
  int recargas() const;

  // Every evaluation's completion, in order, to call later (one answered Resposta::pendente())
  // or once more (a second completion).
  std::size_t avaliacoes() const;
  void concluir(std::size_t avaliacao, Resposta resposta);

  // VistaJogo
  void avaliar(const std::string& rotulo, std::string script,
               std::function<void(janelas::ResultadoScript)> ao_concluir) override;
  void chamar(const std::string& rotulo, std::string corpo, janelas::ArgumentosDeFuncao argumentos,
              std::function<void(janelas::ResultadoScript)> ao_concluir) override;
  Resultado<std::string> endereco(const std::string& rotulo) override;
  Resultado<void> recarregar(const std::string& rotulo) override;
  Resultado<janelas::CargaDoJogo> carga(const std::string& rotulo) override;
  Resultado<void> carregar(const std::string& rotulo, const std::string& endereco) override;
  void inserir_texto(const std::string& rotulo, std::string texto, std::function<void(bool)> ao_concluir) override;
  void limpar_dados(const std::string& rotulo, std::function<void(bool)> ao_concluir) override;

 private:
  Resposta responder_chamada(const Chamada& chamada);
  void concluir_ao_receber(std::string script, Resposta resposta,
                           std::function<void(janelas::ResultadoScript)> ao_concluir);
  void anotar(std::string linha);

  mutable std::mutex m_;
  std::vector<nlohmann::json> leituras_;
  std::size_t proxima_leitura_ = 0;
  std::vector<std::string> historico_;
  std::vector<Chamada> chamadas_;
  std::vector<std::string> scripts_;
  std::vector<janelas::ArgumentosDeFuncao> parametros_;
  std::vector<std::string> expressoes_;
  std::vector<std::string> textos_;
  std::vector<std::function<void(janelas::ResultadoScript)>> conclusoes_;
  std::vector<std::function<void(bool)>> insercoes_pendentes_;
  int recargas_ = 0;
  janelas::CargaDoJogo carga_;
  std::uint64_t cargas_falhas_ = 0;
  Troca<VistaJogo> troca_;
};

// The window layer's game views, for tests that watch some calls on real views: every call goes
// on to vista_jogo_real(); a test overrides the ones it watches.
class VistaReal : public VistaJogo {
 public:
  void avaliar(const std::string& rotulo, std::string script,
               std::function<void(janelas::ResultadoScript)> ao_concluir) override;
  void chamar(const std::string& rotulo, std::string corpo, janelas::ArgumentosDeFuncao argumentos,
              std::function<void(janelas::ResultadoScript)> ao_concluir) override;
  Resultado<std::string> endereco(const std::string& rotulo) override;
  Resultado<void> recarregar(const std::string& rotulo) override;
  Resultado<janelas::CargaDoJogo> carga(const std::string& rotulo) override;
  Resultado<void> carregar(const std::string& rotulo, const std::string& endereco) override;
  void inserir_texto(const std::string& rotulo, std::string texto, std::function<void(bool)> ao_concluir) override;
  void limpar_dados(const std::string& rotulo, std::function<void(bool)> ao_concluir) override;
};

// Virtual time on `app` for the scope of the object: a wait whose end is not already due passes
// at once and moves the clock by its length; the waits are recorded.
class TempoFalso final : public Temporizador {
 public:
  TempoFalso(EstadoApp& app, RelogioFixo& relogio);
  ~TempoFalso() override = default;

  // Runs in each wait, before time passes, with no lock held. What it does there (clearing
  // `ativo`, answering a pending evaluation) ends the wait at once, the clock unmoved.
  std::function<void(std::chrono::milliseconds)> durante_espera;

  std::vector<std::chrono::milliseconds> esperas() const;  // each wait, as asked
  std::chrono::milliseconds total() const;                 // the time that passed in them

  bool esperar(std::unique_lock<std::mutex>& trava, std::condition_variable& cv, std::chrono::milliseconds tempo,
               const std::function<bool()>& pronto) override;

 private:
  RelogioFixo& relogio_;
  mutable std::mutex m_;
  std::vector<std::chrono::milliseconds> esperas_;
  std::chrono::milliseconds total_{0};
  Troca<Temporizador> troca_;
};

// A tab "a" of an application state without windows (teste::Ambiente), prepared, with its
// game view "jogo-a" ready and its run started as "iniciar" leaves it (`ativo`, `ocupada` and
// `executando` set), in virtual time with the page double.
struct MotorEmTeste {
  // `verificacao`: the application state is in the verification mode (80 ms waits).
  explicit MotorEmTeste(bool verificacao = false);

  Ambiente amb;
  TempoFalso tempo;
  JogoFalso jogo;
  std::shared_ptr<ContextoAba> aba;

  // The tab's log lines, oldest first, without their time stamps.
  std::vector<std::string> mensagens() const;
  // The status text.
  std::string status() const;
};

// The game's login page on the double (its address is put on the login page): the form shows
// `formulario`, the fields answer `preparar`, the submit answers `entrar`; an accepted submit
// leads to "/game/godfather", or shows `recusa` on the form, or (`responde` false) nothing.
// lerPagina follows the address: the login page, or `no_jogo` once the game shows.
inline const std::string BASE = "http://127.0.0.1:1";
inline const std::string USUARIO = "conta-ficticia";
inline const std::string SENHA = "chave-simulada-prova";
struct PaginaDeLogin {
  explicit PaginaDeLogin(MotorEmTeste& m);
  MotorEmTeste& m;
  bool formulario = true;
  bool preparar = true;
  bool entrar = true;
  bool responde = true;
  std::optional<std::string> recusa;
  nlohmann::json no_jogo = {{"caminho", "/game/godfather"}, {"carregando", false}};
  std::function<void()> ao_ver_formulario;     // runs at each reading of the form
  std::function<void(const Chamada&)> ao_chamar;  // runs at each library call
  std::atomic<bool> enviado{false};
};

// The tab's log lines, oldest first, without their time stamps.
std::vector<std::string> mensagens_da_aba(ContextoAba& aba);

// For tests on real views: "principal" as the verification mode creates it, realized but never
// shown; and the end of such a test: the application closing, the tab closed with its tasks
// joined, "principal" destroyed.
bool criar_principal_oculta();
void encerrar_vista_real(EstadoApp* app, ContextoAba* aba);

// USUARIO with SENHA sealed under the application's key, in the current format.
Conta conta_selada(const EstadoApp& app, bool automatico = true);

}  // namespace velk::teste
