#include "motor/avaliacao_duelo.hpp"

#include <limits>

#include "comum/texto.hpp"

namespace velk {

std::string normalizar_nome_jogador(std::string_view nome) {
  return minusculas(aparar(nome.substr(0, nome.find('<'))));
}

std::uint32_t duelos_hoje_contra(const Dados& dados, std::string_view nome, std::uint64_t agora_ms) {
  auto it = dados.duelos_alvo.find(normalizar_nome_jogador(nome));
  if (it == dados.duelos_alvo.end() || it->second.dia != dia_do_jogo(agora_ms)) return 0;
  return it->second.quantidade;
}

void registrar_duelo_contra(Dados& dados, std::string_view nome, std::uint64_t agora_ms) {
  const std::uint64_t hoje = dia_do_jogo(agora_ms);
  std::erase_if(dados.duelos_alvo, [&](const auto& e) { return e.second.dia != hoje; });
  auto [it, novo] = dados.duelos_alvo.try_emplace(normalizar_nome_jogador(nome), DuelosDoDia{hoje, 1});
  // Saturates: a wrapped count would let a capped opponent be attacked again.
  if (!novo && it->second.quantidade < std::numeric_limits<std::uint32_t>::max()) ++it->second.quantidade;
}

}  // namespace velk
