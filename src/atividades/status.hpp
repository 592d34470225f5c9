#pragma once
// The Status purchases: one attribute point per step for 1.500 in game cash, in the order of the
// user's queue, counted before the click and confirmed by the value that the character page
// shows afterwards. Also the pure rules: when a point is due, how the page shows an attribute's
// value, and taking a counted purchase back.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/dados.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// True when the mode is on, proximoStatus has come, maxStatus is not reached, the queue still
// has an attribute to buy and the cash was read and covers the price.
bool deve_comprar_status(const Opcoes& opcoes, const Progresso& progresso, std::optional<double> dinheiro,
                         std::uint64_t agora_ms);

// The valor of the key's entry in the page's attributes object when it is a whole JSON number
// of 0 or more; a fraction (even 3.0), a negative number, null, a text or a missing entry is none.
std::optional<std::uint64_t> valor_atributo(const nlohmann::json& atributos, std::string_view chave);

// One point less for the key in statusPorAtributo, never below 0; an absent key stays absent.
void desfazer_compra_status(Progresso& progresso, std::string_view chave);

// The next purchase `atraso_ms` from now, saved; then `mensagem` with a log line. A failed save
// is returned and nothing is shown.
Resultado<void> agendar_status(ContextoAba& aba, std::string_view mensagem, std::uint64_t atraso_ms);

// The Status step with the run's options: buys one point of the queue's next attribute on the
// character page and confirms it there.
Resultado<void> executar_status(ContextoAba& aba, const Opcoes& opcoes);

}  // namespace velk
