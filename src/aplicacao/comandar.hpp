#pragma once
// The one host command of the panel pages: the gate, the global sub-commands, and the route of
// every other name to the open tab it names.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"

namespace velk {

class EstadoApp;
class ContextoAba;

struct Chamador {
  std::string rotulo;  // the calling view
  std::string uri;     // its current address
};

Resultado<nlohmann::json> executar_comando(EstadoApp& app, const Chamador& chamador, std::string_view nome,
                                           const nlohmann::json& dados, const std::optional<std::string>& aba_id);

// Sub-commands that act on one open tab.
Resultado<nlohmann::json> executar_comando_da_aba(const std::shared_ptr<ContextoAba>& aba, std::string_view nome,
                                                  const nlohmann::json& dados);

// A page's call as the view layer hands it over: {nome, dados, abaId} as JSON text.
// Answers with the reply value, or the error's outermost sentence.
Resultado<nlohmann::json> comandar(EstadoApp& app, const Chamador& chamador, std::string_view mensagem);

}  // namespace velk
