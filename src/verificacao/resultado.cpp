/*
 * Reads the scenario name and flags from the argument list and builds the three shapes of result
 * document. It serializes them through `json::com_recuo`, pretty for the file and compact for the
 * output line. `concluir_verificacao` writes both and turns "aprovado" into the exit status.
 */
#include "verificacao/resultado.hpp"

#include <fstream>

#include "modelo/json.hpp"

namespace velk {

using Json = nlohmann::json;

namespace {

// Text that a page wrote may not be valid UTF-8: it is replaced, never thrown on.
std::string escrever(const Json& valor, int recuo) { return json::com_recuo(valor, recuo); }

}  // namespace

std::string nome_do_cenario(std::span<const std::string> argumentos) {
  // Starts at index 1, skipping the program path. For example, {"velk", "--cenario=abas"} gives
  // "abas", and "--cenario=" alone gives "", which `cenario_do_nome` maps to integracao.
  for (std::size_t i = 1; i < argumentos.size(); ++i)
    if (argumentos[i].starts_with(PREFIXO_CENARIO)) return argumentos[i].substr(PREFIXO_CENARIO.size());
  return CENARIO_PADRAO;
}

bool tem_argumento(std::span<const std::string> argumentos, std::string_view chave) {
  for (std::size_t i = 1; i < argumentos.size(); ++i)
    if (argumentos[i] == chave) return true;
  return false;
}

Cenario cenario_do_nome(std::string_view nome) {
  if (nome == "abas") return Cenario::abas;
  if (nome == "status") return Cenario::status;
  if (nome == "filtros") return Cenario::filtros;
  if (nome == "janelas") return Cenario::janelas;
  if (nome == "survival") return Cenario::survival;
  // Unknown names fall back to the default scenario instead of failing.
  return Cenario::integracao;
}

// nlohmann's objects keep their keys in byte order, as the document wants.
Json resultado_aprovado(std::string_view cenario, Json detalhes, bool oculta) {
  return {{"aprovado", true},
          {"cenario", cenario},
          {"detalhes", std::move(detalhes)},
          {"oculta", oculta},
          {"origensVerificadas", true}};
}

Json resultado_abertura(std::uint64_t campos_liberados_ms, bool oculta) {
  return {{"aprovado", true},
          {"camposLiberadosMs", campos_liberados_ms},
          {"cenario", "abertura"},
          {"editouAntesDaPagina", true},
          {"escolhaPreservada", true},
          {"oculta", oculta}};
}

Json resultado_reprovado(const Erro& erro) { return {{"aprovado", false}, {"erro", erro.mensagem()}}; }

// An indent of -1 asks for the compact one-line form.
std::string texto_json(const Json& valor) { return escrever(valor, -1); }

std::string arquivo_do_resultado(std::string_view cenario) {
  return "resultado-teste-velk-" + std::string(cenario) + ".json";
}

std::string texto_do_resultado(const Json& resultado) { return escrever(resultado, 2); }

int concluir_verificacao(const std::filesystem::path& raiz, std::string_view cenario, const Json& resultado,
                         std::ostream& saida) {
  {
    // The inner block closes the file before the output line is written. An unopenable path is not
    // reported.
    std::ofstream arquivo(raiz / arquivo_do_resultado(cenario), std::ios::binary | std::ios::trunc);
    arquivo << texto_do_resultado(resultado);
  }
  saida << texto_json(resultado) << '\n' << std::flush;
  auto aprovado = resultado.find("aprovado");
  // A document without "aprovado", such as a malformed one, exits with 1.
  return aprovado != resultado.end() && *aprovado == true ? 0 : 1;
}

}  // namespace velk
