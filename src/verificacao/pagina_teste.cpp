#include "verificacao/pagina_teste.hpp"

#include <cstddef>

namespace velk {

// Generated from pagina_teste.html by embutir.cmake.
extern const unsigned char pagina_teste_bytes[];
extern const std::size_t pagina_teste_tamanho;

std::string_view pagina_teste() {
  return {reinterpret_cast<const char*>(pagina_teste_bytes), pagina_teste_tamanho};
}

}  // namespace velk
