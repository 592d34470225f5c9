#pragma once
// The mock game page of the verification mode, embedded at build time from pagina_teste.html.
#include <string>
#include <string_view>

namespace velk {

// The five switches of the page, chosen on the command line.
struct ConstantesPaginaTeste {
  bool com_recompra = false;
  bool com_interrupcoes = false;
  bool com_expiracao = false;
  bool com_falha_temporaria = false;
  bool com_familia = false;
};

// The page as embedded, with its placeholder "/*CONFIG_TESTE*/".
std::string_view pagina_teste();

// The line that defines the five constants, in the page's own order.
std::string texto_constantes_pagina(const ConstantesPaginaTeste& constantes);

// The page with every placeholder replaced by that line: the text the mock server serves.
std::string pagina_teste_configurada(const ConstantesPaginaTeste& constantes);

}  // namespace velk
