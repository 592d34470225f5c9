// libFuzzer target for the strict JSON reader and the readers of the three files' records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modelo/configuracoes.hpp"
#include "modelo/dados.hpp"
#include "modelo/json.hpp"
#include "modelo/registro.hpp"

namespace {

using namespace velk;

// What was read writes and reads back to the same text, from the file's text and from the
// value a panel page would send.
template <class R>
void ida_e_volta(std::string_view texto) {
  auto lido = json::de_texto<R>(texto);
  if (!lido) return;
  const std::string escrito = json::para_texto(*lido);
  auto do_texto = json::de_texto<R>(escrito);
  auto do_valor = json::de_valor<R>(json::para_valor(*lido));
  if (!do_texto || json::para_texto(*do_texto) != escrito) __builtin_trap();
  if (!do_valor || json::para_texto(*do_valor) != escrito) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  if (auto documento = json::analisar(texto)) {
    // Every value's place lies inside the text.
    if (documento->raiz().fim() >= texto.size()) __builtin_trap();
    (void)json::erro_de_leitura({"x", documento->raiz().fim()}, texto);
  }
  ida_e_volta<Registro>(texto);
  ida_e_volta<Dados>(texto);
  ida_e_volta<std::vector<ConfiguracaoSalva>>(texto);
  return 0;
}
