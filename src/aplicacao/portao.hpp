#pragma once
// Who may use the host command: only the program's own pages in its three panel views, and
// from the mini window only the sub-commands whose row allows it.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/tabela_comandos.hpp"
#include "comum/erro.hpp"

namespace velk {

inline constexpr std::string_view ORIGEM_PROPRIA = "velk://app";
inline constexpr std::array<std::string_view, 3> ROTULOS_COM_COMANDO{"painel", "controle", "mini"};

// The whole origin must be the program's own ("velk://app"), not just its scheme or host.
bool endereco_proprio(std::string_view uri);
// Who calls: one of the three panel views, showing the program's own page, from that page's top
// frame (`quadro_principal`: the call carried the run's token); else "Origem inválida.".
Resultado<void> verificar_origem(std::string_view rotulo, std::string_view uri, bool quadro_principal);
// The origin, then, for the mini window, the row of `nome` in `tabela` (a name without a row is
// not available there either).
Resultado<void> verificar_chamada(const TabelaComandos& tabela, std::string_view rotulo, std::string_view uri,
                                  bool quadro_principal, std::string_view nome);

// A missing value becomes an error with one fixed sentence.
template <class T>
Resultado<T> exigir(std::optional<T> valor, std::string_view mensagem) {
  if (!valor) return falha(std::string(mensagem));
  return std::move(*valor);
}
template <class T>
Resultado<T> exigir_aba(std::optional<T> valor) { return exigir(std::move(valor), "Aba não encontrada"); }
template <class T>
Resultado<T> exigir_senha(std::optional<T> valor) {
  return exigir(std::move(valor), "Informe a senha para salvar esta conta.");
}
template <class T>
Resultado<T> exigir_conta_salva(std::optional<T> valor) { return exigir(std::move(valor), "Salve a conta primeiro."); }
inline Resultado<bool> exigir_booleano(std::optional<bool> valor, std::string_view mensagem) {
  return exigir(valor, mensagem);
}
// A JSON null counts as missing.
inline Resultado<nlohmann::json> exigir_json(const nlohmann::json& valor, std::string_view mensagem) {
  if (valor.is_null()) return falha(std::string(mensagem));
  return valor;
}

}  // namespace velk
