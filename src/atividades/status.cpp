#include "atividades/status.hpp"

#include <string>

namespace velk {

std::optional<std::uint64_t> valor_atributo(const nlohmann::json& atributos, std::string_view chave) {
  if (!atributos.is_object()) return std::nullopt;
  auto entrada = atributos.find(std::string(chave));
  if (entrada == atributos.end() || !entrada->is_object()) return std::nullopt;
  auto valor = entrada->find("valor");
  if (valor == entrada->end()) return std::nullopt;
  if (valor->is_number_unsigned()) return valor->get<std::uint64_t>();
  if (valor->is_number_integer() && valor->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(valor->get<std::int64_t>());
  return std::nullopt;
}

void desfazer_compra_status(Progresso& progresso, std::string_view chave) {
  auto entrada = progresso.statusPorAtributo.find(std::string(chave));
  if (entrada != progresso.statusPorAtributo.end() && entrada->second > 0) --entrada->second;
}

}  // namespace velk
