#pragma once
// The one host command of the panel pages: the gate, the global sub-commands, and the route of
// every other name to the open tab it names (through the hook `Ganchos::comando_da_aba`).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {

class EstadoApp;
class ContextoAba;

struct Chamador {
  std::string rotulo;  // the calling view
  std::string uri;     // its current address
};

Resultado<nlohmann::json> executar_comando(EstadoApp& app, const Chamador& chamador, std::string_view nome,
                                           const nlohmann::json& dados, const std::optional<std::string>& aba_id);

// A page's call as the view layer hands it over: {nome, dados, abaId} as JSON text.
// Answers with the reply value, or the error's outermost sentence.
Resultado<nlohmann::json> comandar(EstadoApp& app, const Chamador& chamador, std::string_view mensagem);

// A page's call as the window layer hands it over (on the main thread), queued behind the earlier
// calls of the same view: the calls of one view run one after another in the order sent, those of
// different views side by side. `comandar` answers through `resposta`.
void encaminhar_chamada(EstadoApp& app, janelas::ChamadaComando chamada, janelas::RespostaComando resposta);

}  // namespace velk
