#pragma once
// The one host command of the panel pages: the gate, the global sub-commands, and the route of
// every other name to the open tab it names; all three read the rows of `Ganchos::comandos`.
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/tabela_comandos.hpp"
#include "comum/erro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {

class EstadoApp;
class ContextoAba;

struct Chamador {
  std::string rotulo;             // the calling view
  std::string uri;                // its current address
  bool quadro_principal = false;  // the call came from the page's top frame (it carried the run's token)
};

// The per-tab dispatch: the sub-command `nome` of the tab `aba`, through the checks that its row's
// `Alcance` names (see tabela_comandos.hpp); a name without a row of a tab is answered
// "Comando inválido." once those checks pass.
Resultado<nlohmann::json> executar_comando_da_aba(const TabelaComandos& tabela, const std::shared_ptr<ContextoAba>& aba,
                                                  std::string_view nome, const nlohmann::json& dados,
                                                  std::stop_token parada = {});

// The gate, then the global row of `nome`, else the per-tab dispatch on the open tab `aba_id`
// ("Selecione uma conta." when there is none). `parada` asks a per-tab command to end its waits
// (the program is ending).
Resultado<nlohmann::json> executar_comando(EstadoApp& app, const Chamador& chamador, std::string_view nome,
                                           const nlohmann::json& dados, const std::optional<std::string>& aba_id,
                                           std::stop_token parada = {});

// A page's call as the view layer hands it over: {nome, dados, abaId} as JSON text.
// Answers with the reply value, or the error's outermost sentence. The text may carry a password
// ("salvar-conta"): it is read without copies, and every text of the value read from it is
// wiped once the call is done; the caller wipes the text itself.
Resultado<nlohmann::json> comandar(EstadoApp& app, const Chamador& chamador, std::string_view mensagem,
                                   std::stop_token parada = {});

// A page's call as the window layer hands it over (on the main thread), queued behind the earlier
// calls of the same view: the calls of one view run one after another in the order sent, those of
// different views side by side. A row marked `a_parte` is handed, once its turn comes, to a thread
// of the application's own, so that the view's later calls do not wait for it. `comandar` answers
// through `resposta`. The call's text is wiped once it is done, or dropped unrun.
void encaminhar_chamada(EstadoApp& app, janelas::ChamadaComando chamada, janelas::RespostaComando resposta);

}  // namespace velk
