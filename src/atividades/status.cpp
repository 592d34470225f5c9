#include "atividades/status.hpp"

#include <string>

namespace velk {

bool deve_comprar_status(const Opcoes& opcoes, const Progresso& progresso, std::optional<double> dinheiro,
                         std::uint64_t agora_ms) {
  if (!opcoes.status || agora_ms < progresso.proximoStatus) return false;
  if (opcoes.maxStatus != 0 && progresso.statusComprados >= opcoes.maxStatus) return false;
  if (!proximo_atributo_status(fila_status(opcoes.statusMetas), progresso.statusPorAtributo)) return false;
  return dinheiro && *dinheiro >= PRECO_STATUS;
}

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
