#pragma once
// The host command's sub-commands, one row each: its name, whether the mini window may call it,
// whether it needs the tab's game view, where it runs (the application, or one tab and when),
// and its handler. The gate, the global dispatch and the per-tab dispatch all read these rows, so
// a sub-command exists, is allowed and is routed by its row alone. The shell's own rows are
// always there; the engine adds the per-tab rows when the program starts.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"

namespace velk {

class EstadoApp;
class ContextoAba;

inline constexpr const char* TEXTO_ABA_FECHADA = "A aba foi fechada.";
inline constexpr const char* TEXTO_PARE_A_AUTOMACAO = "Pare a automação desta aba antes de alterar as configurações.";
inline constexpr const char* TEXTO_AGUARDE_A_PAGINA = "Aguarde a preparação da página para usar esta ação.";
inline constexpr const char* TEXTO_AGUARDE_A_OPERACAO = "Aguarde a operação em andamento terminar.";
inline constexpr const char* TEXTO_COMANDO_INVALIDO = "Comando inválido.";

// Where a sub-command runs. A tab's sub-command passes these checks in this order: a closed tab
// refuses everything; `aba` rows run even while the tab's automation runs (reading and stopping
// never wait); a running tab refuses the rest; `aba_parada` rows run then; the others, and a
// name without a row, wait for the game view when they use it, and run one at a time per tab
// with the busy flag `ocupada` held (shared with the page task), their outcome published on the
// tab's status.
enum class Alcance { global, aba, aba_parada, aba_exclusiva };

// One call as its handler sees it.
struct PedidoComando {
  EstadoApp& app;
  const nlohmann::json& dados;        // null when the page sent none
  std::stop_token parada;             // asks the handler to end its waits (the program is ending)
  std::string_view janela;            // the calling view's label (global rows)
  std::optional<std::string> aba_id;  // the tab the page named
  std::shared_ptr<ContextoAba> aba;   // the open tab (the rows of a tab)
  // Set by an `aba_exclusiva` handler that leaves work running with the busy flag held: that
  // work clears it when it ends.
  bool manter_ocupada = false;
};

struct ComandoHost {
  std::string_view nome;
  bool do_mini = false;    // the mini window may call it
  bool usa_vista = false;  // it needs the tab's game view
  Alcance alcance = Alcance::global;
  // A global row that runs apart from its view's sequence, on a thread of the application's
  // own: a wait on an outside service must not hold the view's later calls. It still answers
  // its own call, and the program's end stops it through `parada`.
  bool a_parte = false;
  std::function<Resultado<nlohmann::json>(PedidoComando&)> executar;
};

class TabelaComandos {
 public:
  // The shell's own (global) rows.
  TabelaComandos();
  // The shell's rows, then `acrescimos`. A name given twice is a fault of the program:
  // std::invalid_argument.
  explicit TabelaComandos(std::vector<ComandoHost> acrescimos);

  // The row named `nome`, or none.
  const ComandoHost* achar(std::string_view nome) const;
  std::span<const ComandoHost> linhas() const { return linhas_; }

 private:
  std::vector<ComandoHost> linhas_;
};

}  // namespace velk
