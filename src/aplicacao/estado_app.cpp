/*
 * Builds the one shared application state and tears it down. The constructor takes a private key
 * tag, so the state can only come from criar, which makes it through make_shared, as the
 * enable_shared_from_this base needs. Its start parameters become fields that never change.
 * encerrar_tarefas, which the destructor also runs, stops the application's own threads before
 * those of the tabs.
 */
#include "aplicacao/estado_app.hpp"

#include <utility>
#include <vector>

#include "aplicacao/contexto_aba.hpp"
#include "comum/relogio.hpp"

namespace velk {

// The only way in: Chave is private, so outside code gets a shared handle and never a loose
// object.
std::shared_ptr<EstadoApp> EstadoApp::criar(ParametrosDeInicio parametros, Registro registro,
                                            std::shared_ptr<DestinoEventos> eventos,
                                            std::shared_ptr<OperacoesJanela> janelas,
                                            Resultado<std::filesystem::path> pasta_chave) {
  return std::make_shared<EstadoApp>(Chave{}, std::move(parametros), std::move(registro), std::move(eventos),
                                     std::move(janelas), std::move(pasta_chave));
}

EstadoApp::EstadoApp(Chave, ParametrosDeInicio parametros, Registro registro, std::shared_ptr<DestinoEventos> eventos_,
                     std::shared_ptr<OperacoesJanela> janelas_, Resultado<std::filesystem::path> pasta_chave)
    : eventos(std::move(eventos_)),
      janelas(std::move(janelas_)),
      pastaDados(std::move(parametros.pastaDados)),
      pastaLegada(std::move(parametros.pastaLegada)),
      urlBase(std::move(parametros.urlBase)),
      teste(parametros.teste),
      chave(std::move(pasta_chave)),
      ganchos(std::move(parametros.ganchos)),
      registroAbas(std::move(registro)) {
  // The forced language is stored only when one was given; the lock is dropped at the end of this
  // statement.
  if (parametros.idiomaForcado) *entorno.travar_idioma_forcado() = std::move(parametros.idiomaForcado);
}

EstadoApp::~EstadoApp() { encerrar_tarefas(*this); }

const Relogio& EstadoApp::relogio() const {
  const Relogio* r = entorno.relogio.load();
  // An empty door means the real system clock.
  return r ? *r : relogio_do_sistema();
}

void encerrar_tarefas(EstadoApp& app) {
  // Set first, so a task still running, such as ao_fechar_controle, sees that the program is
  // closing and leaves the register alone.
  app.fechando.store(true);
  // Calls still queued are dropped; their pages are gone with the loop.
  app.comandos.pedir_parada();
  app.tarefas.pedir_parada();
  // Every stop request goes out before the first join, so the three groups wind down together
  // rather than one after another.
  app.procuraAtualizacao.request_stop();
  app.comandos.juntar();
  app.tarefas.juntar();
  if (app.procuraAtualizacao.joinable()) app.procuraAtualizacao.join();
  // No task is left that could open a tab now.
  std::vector<std::shared_ptr<ContextoAba>> abas;
  {
    // The handles are copied under the map lock, so that lock is not held while tabs close and
    // their tasks are joined.
    auto abertas = app.abasAbertas.travar();
    for (const auto& [id, aba] : *abertas) abas.push_back(aba);
  }
  for (const auto& aba : abas) {
    aba->fechar();
    aba->tarefas.pedir_parada();
  }
  // Every tab is closed and asked to stop before any join, so no tab waits for another tab's
  // tasks.
  for (const auto& aba : abas) aba->tarefas.juntar();
}

Resultado<std::shared_ptr<EstadoApp>> criar_estado_app(ParametrosDeInicio parametros, Registro registro,
                                                       std::shared_ptr<DestinoEventos> eventos,
                                                       std::shared_ptr<OperacoesJanela> janelas) {
  // A verification run keeps its key beside its own folders, never in the user's home.
  auto pasta = parametros.teste ? Resultado<std::filesystem::path>(parametros.pastaLegada.parent_path() / "chave-teste")
                                : pasta_chave_padrao();
  return EstadoApp::criar(std::move(parametros), std::move(registro), std::move(eventos), std::move(janelas),
                          std::move(pasta));
}

}  // namespace velk
