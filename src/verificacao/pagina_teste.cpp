#include "verificacao/pagina_teste.hpp"

#include <cstddef>

#include <fmt/format.h>

namespace velk {

// Generated from pagina_teste.html by embutir.cmake.
extern const unsigned char pagina_teste_bytes[];
extern const std::size_t pagina_teste_tamanho;

std::string_view pagina_teste() {
  return {reinterpret_cast<const char*>(pagina_teste_bytes), pagina_teste_tamanho};
}

std::string texto_constantes_pagina(const ConstantesPaginaTeste& c) {
  return fmt::format(
      "const comRecompra={};const comInterrupcoes={};const comExpiracao={};"
      "const comFalhaTemporaria={};const comFamilia={};",
      c.com_recompra, c.com_interrupcoes, c.com_expiracao, c.com_falha_temporaria, c.com_familia);
}

std::string pagina_teste_configurada(const ConstantesPaginaTeste& constantes) {
  constexpr std::string_view kMarcador = "/*CONFIG_TESTE*/";
  const std::string linha = texto_constantes_pagina(constantes);
  const std::string_view origem = pagina_teste();
  std::string pagina;
  pagina.reserve(origem.size() + linha.size());
  std::size_t inicio = 0;
  for (std::size_t achado; (achado = origem.find(kMarcador, inicio)) != std::string_view::npos;
       inicio = achado + kMarcador.size()) {
    pagina.append(origem.substr(inicio, achado - inicio));
    pagina.append(linha);
  }
  pagina.append(origem.substr(inicio));
  return pagina;
}

}  // namespace velk
