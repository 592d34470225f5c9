#include "modelo/importacao.hpp"

#include <ostream>

#include "comum/arquivos.hpp"
#include "modelo/json.hpp"
#include "modelo/registro.hpp"

namespace velk {

namespace {

// A link that leads nowhere counts as there: an import would replace it.
bool existe(const std::filesystem::path& p) { return !json::ausente(p); }

// Byte for byte, replacing a file of that name.
Resultado<void> copiar_preferencias(const std::filesystem::path& de, const std::filesystem::path& para) {
  VELK_OBTER(auto bytes, json::ler_arquivo(de / "preferencias.json"));
  if (!bytes) return {};
  return json::gravar_arquivo(para / "preferencias.json", *bytes);
}

Resultado<void> importar(const std::filesystem::path& dados, const std::filesystem::path& legada) {
  VELK_TENTAR(arquivo::criar_pastas_nomeando(dados));
  if (existe(legada / "abas.json")) {
    VELK_OBTER(Registro registro, carregar_registro(legada));
    for (const Aba& aba : registro.abas) {
      VELK_OBTER(auto antiga, pasta_do_perfil(legada, registro.abas, aba.id));
      VELK_OBTER(auto nova, pasta_do_perfil(dados, registro.abas, aba.id));
      VELK_TENTAR(arquivo::criar_pastas_nomeando(nova));
      if (existe(antiga / "preferencias.json")) VELK_TENTAR(copiar_preferencias(antiga, nova));
    }
    // Written last: a start that finds "abas.json" does not import again.
    return salvar_registro(registro, dados);
  }
  if (existe(legada / "preferencias.json")) {
    VELK_TENTAR(copiar_preferencias(legada, dados));
    VELK_OBTER(Registro registro, carregar_registro(dados));
    return salvar_registro(registro, dados);
  }
  return {};
}

}  // namespace

void importar_dados_antigos(const std::filesystem::path& pasta_dados, const std::filesystem::path& pasta_legada,
                            std::ostream& erros) {
  if (existe(pasta_dados / "abas.json") || !existe(pasta_legada)) return;
  if (auto ok = importar(pasta_dados, pasta_legada); !ok)
    erros << "Não foi possível importar configurações: " << ok.error().mensagem() << '\n';
}

}  // namespace velk
