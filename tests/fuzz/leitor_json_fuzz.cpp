// libFuzzer target for the strict JSON reader and the record readers on top of it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modelo/json.hpp"
#include "modelo/registro.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  if (auto no = velk::json::analisar(texto)) {
    (void)velk::json::erro_de_leitura({"x", no->fim}, texto);
  }
  if (auto r = velk::json::de_texto<velk::Registro>(texto)) {
    // What was read must write and read back to the same record.
    auto volta = velk::json::de_texto<velk::Registro>(velk::json::para_texto(*r));
    if (!volta || !(*volta == *r || r->largura_painel != r->largura_painel || r->zoom_jogo != r->zoom_jogo))
      __builtin_trap();
  }
  return 0;
}
