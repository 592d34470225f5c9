#pragma once
// A script's outcome as one text for test assertions: the value's JSON text, or "<...>".
#include <string>

#include "plataforma/janelas.hpp"

namespace velk::teste {

inline std::string texto_do_resultado(const janelas::ResultadoScript& r) {
  switch (r.tipo) {
    case janelas::TipoResultadoScript::valor: return r.texto;
    case janelas::TipoResultadoScript::indefinido: return "<indefinido>";
    case janelas::TipoResultadoScript::excecao: return "<excecao: " + r.texto + ">";
    case janelas::TipoResultadoScript::nulo: return "<nulo: " + r.texto + ">";
    case janelas::TipoResultadoScript::falha: return "<falha: " + r.texto + ">";
  }
  return "<?>";
}

}  // namespace velk::teste
