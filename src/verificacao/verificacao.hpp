#pragma once
// The verification driver: run by the start-up task in the verification mode, it runs the
// scenario that the command line names against the mock game page under a limit of 100 s, writes
// the result document into the verification root and its compact line to standard output, and
// ends the program with 0 (passed) or 1. "--preview-local" only shows the panel and leaves the
// program running.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "comum/erro.hpp"
#include "verificacao/prazo.hpp"

namespace velk {

inline constexpr const char* TEXTO_SEM_PRIMEIRA_ABA = "Primeira aba não existe";
inline constexpr const char* TEXTO_JANELA_VISIVEL = "O teste deveria manter a janela oculta.";
inline constexpr const char* TEXTO_CENARIO_INDISPONIVEL = "Cenário indisponível: {}";
inline constexpr const char* TEXTO_CAMPOS_ESPERARAM = "Os campos locais ficaram esperando o jogo carregar.";
inline constexpr const char* TEXTO_PAGINA_NAO_PENDENTE = "O cenário deveria manter a página pendente durante a edição.";
inline constexpr const char* TEXTO_EDICAO_NAO_SALVA = "A edição feita durante o carregamento não foi salva.";
inline constexpr const char* TEXTO_ESCOLHA_APAGADA = "Abrir a página apagou a escolha editada.";

// What a scenario is given: the application, its tab "principal", the command line and the run's
// limit.
struct RodadaDeVerificacao {
  EstadoApp& app;
  std::shared_ptr<ContextoAba> aba;
  std::vector<std::string> argumentos;
  Prazo& prazo;
};

// Its "detalhes", or the failure that ends the run.
using CenarioDeVerificacao = Resultado<nlohmann::json> (*)(RodadaDeVerificacao& rodada);

void executar_verificacao(EstadoApp& app, std::span<const std::string> argumentos);

// The opening scenario: the panel is usable while the game page is held, and a choice edited then
// is saved and survives the page's arrival. Gives the whole opening form of the result.
Resultado<nlohmann::json> cenario_abertura(RodadaDeVerificacao& rodada);

// Whether the main window is shown.
Resultado<bool> principal_visivel();

}  // namespace velk
