#include "aplicacao/estado_app.hpp"

#include <utility>

namespace velk {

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
      registroAbas(std::move(registro)) {}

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
