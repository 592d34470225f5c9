#include "aplicacao/inicio.hpp"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

namespace velk {

Chaves ler_chaves(std::span<const std::string> argumentos) {
  // Only an exact match of a whole argument counts, so "--teste-local=1" sets nothing.
  auto tem = [&](std::string_view chave) { return std::ranges::find(argumentos, chave) != argumentos.end(); };
  return {tem("--teste-local"),         tem("--apos-atualizar"),  tem("--teste-recompra"),
          tem("--teste-interrupcoes"),  tem("--teste-expiracao"), tem("--teste-falha-temporaria"),
          tem("--teste-familia"),       tem("--cenario=abertura")};
}

Resultado<PastasDoPrograma> resolver_pastas(const std::function<const char*(const char*)>& ambiente) {
  auto valor = [&](const char* nome) -> std::optional<std::filesystem::path> {
    const char* v = ambiente(nome);
    // A variable that is set but empty counts as unset and falls through to the next one.
    if (!v || !*v) return std::nullopt;
    return std::filesystem::path(v);
  };
  std::optional<std::filesystem::path> base = valor("APPDATA");
  if (!base) base = valor("XDG_DATA_HOME");
  // For example, with APPDATA unset, XDG_DATA_HOME empty and HOME "/home/u", the data folder is
  // "/home/u/.local/share/Pellucar Velk".
  if (!base) {
    if (auto casa = valor("HOME")) base = *casa / ".local" / "share";
  }
  if (!base) return falha("APPDATA indisponível");
  return PastasDoPrograma{*base / "Pellucar Velk", *base / "Pellucar"};
}

void apagar_sobras_de_atualizacao(const std::filesystem::path& programa) {
  for (const char* sufixo : {".antigo", ".novo"}) {
    auto sobra = programa;
    // += extends the file name itself: "/opt/velk" becomes "/opt/velk.antigo", not a child path.
    sobra += sufixo;
    ::unlink(sobra.c_str());
  }
}

std::string linha_de_configuracao_teste(const Chaves& c) {
  // fmt writes each bool as true or false, which is valid JavaScript.
  return fmt::format(
      "const comRecompra={};const comInterrupcoes={};const comExpiracao={};const comFalhaTemporaria={};"
      "const comFamilia={};",
      c.recompra, c.interrupcoes, c.expiracao, c.falha_temporaria, c.familia);
}

std::string pagina_de_teste_servida(std::string_view pagina, const Chaves& chaves) {
  constexpr std::string_view marca = "/*CONFIG_TESTE*/";
  const std::string linha = linha_de_configuracao_teste(chaves);
  std::string saida;
  saida.reserve(pagina.size() + linha.size());
  std::size_t inicio = 0;
  for (auto i = pagina.find(marca); i != std::string_view::npos; i = pagina.find(marca, inicio)) {
    saida.append(pagina.substr(inicio, i - inicio)).append(linha);
    inicio = i + marca.size();
  }
  saida.append(pagina.substr(inicio));
  return saida;
}

}  // namespace velk
