#pragma once
// What the command line asks of a verification run, and the result document it ends with.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"

namespace velk {

inline constexpr std::string_view PREFIXO_CENARIO = "--cenario=";
inline constexpr std::string_view CENARIO_ABERTURA = "--cenario=abertura";
inline constexpr std::string_view CHAVE_PREVIA = "--preview-local";
inline constexpr const char* CENARIO_PADRAO = "integracao";

// The rest of the first argument that begins with "--cenario=" (possibly empty), in command-line
// order; "integracao" without one. The program's own path never matches.
std::string nome_do_cenario(std::span<const std::string> argumentos);
// Whether some argument is exactly `chave`.
bool tem_argumento(std::span<const std::string> argumentos, std::string_view chave);

// The named scenarios; any other name, the empty one included, runs integracao.
enum class Cenario { abas, status, filtros, janelas, survival, integracao };
Cenario cenario_do_nome(std::string_view nome);

// The three forms of the result document.
nlohmann::json resultado_aprovado(std::string_view cenario, nlohmann::json detalhes, bool oculta);
nlohmann::json resultado_abertura(std::uint64_t campos_liberados_ms, bool oculta);
nlohmann::json resultado_reprovado(const Erro& erro);  // its outermost sentence only

// A value as compact JSON, as failure messages insert it; invalid UTF-8 is replaced.
std::string texto_json(const nlohmann::json& valor);

// "resultado-teste-velk-{nome}.json"
std::string arquivo_do_resultado(std::string_view cenario);
// Pretty, two-space indent, UTF-8 as it is, no final line break.
std::string texto_do_resultado(const nlohmann::json& resultado);

// Writes the document into `raiz` (a failure is ignored), its compact line to `saida`, and
// gives the exit status: 0 when "aprovado" is true, 1 otherwise.
int concluir_verificacao(const std::filesystem::path& raiz, std::string_view cenario,
                         const nlohmann::json& resultado, std::ostream& saida);

}  // namespace velk
