#pragma once
// The energy re-buy: one drink at the city's drinks character (the family's free drink when the
// game offers one, else +20 energy for 125 gold) within the account's daily re-buys and the
// game's own daily limit. Each purchase is booked before the click and confirmed on the page;
// one the game did not confirm is settled later against the game's own drink counter. Every
// decision not to buy hands the missions over to the wait for energy.
#include <cstdint>
#include <optional>
#include <string>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

inline constexpr const char* MOTIVO_RECOMPRA_DESLIGADA = "recompra desligada.";
inline constexpr const char* MOTIVO_LIMITE_RECOMPRAS = "o limite diário de recompras acabou (renova às 21h).";
inline constexpr const char* MOTIVO_SEM_OURO = "sem ouro para o drink ({} de 125).";
inline constexpr const char* MOTIVO_SEM_COMPRA =
    "sem compra de energia (limite diário do jogo, botão travado ou oferta diferente de +20 por 125).";
inline constexpr const char* MOTIVO_AVISO_SEM_OURO = "o jogo avisou que falta ouro para o drink (Insufficient gold).";
inline constexpr const char* MOTIVO_TRES_SEM_CONFIRMACAO =
    "o jogo não entregou a energia comprada em 3 tentativas (ouro insuficiente?); não vou repetir a compra.";
inline constexpr const char* TEXTO_LIMITE_DIARIO_NAO_RECONHECIDO = "Limite diário não reconhecido";
inline constexpr const char* TEXTO_DRINKS_HOJE = "Drinks hoje pelo jogo: {} (o contador estava em {}).";
inline constexpr const char* TEXTO_DRINK_DA_FAMILIA = "Tomando o drink grátis da família: +20 de energia.";
inline constexpr const char* TEXTO_COMPRANDO_DRINK = "Comprando +20 de energia por 125 de ouro.";
inline constexpr const char* TEXTO_ENERGIA_REPOSTA = "Energia reposta. Comparando as ofertas novamente.";
inline constexpr const char* TEXTO_DRINK_SEM_CONFIRMACAO =
    "Compra de drink sem confirmação ({}/2): uma janela do jogo pode ter atrapalhado. Confiro de novo em 1 "
    "minuto pelo contador de drinks do jogo.";

// The paid drink: +20 energy for 125 gold; the family's drink gives the same energy for free.
inline constexpr std::uint64_t ENERGIA_DO_DRINK = 20;
inline constexpr std::uint64_t PRECO_DO_DRINK = 125;
// How long the drinks panel, its price and the purchase may take to show.
inline constexpr std::uint64_t LIMITE_DA_BEBIDA_MS = 15000;
// After an unconfirmed purchase the missions look again this much later (the verification
// mode's own delay beside it); the third in a row hands over to the 5-minute wait.
inline constexpr std::uint64_t NOVA_CONFERENCIA_MS = 60000;
inline constexpr std::uint64_t NOVA_CONFERENCIA_EM_TESTE_MS = 2000;
inline constexpr std::uint32_t COMPRAS_SEM_CONFIRMACAO_MAXIMAS = 3;

// One re-buy: through the enabled "Talk to" button labelled `falarNpc` when given (a blocked
// final fight), else through the city's drinks character.
Resultado<void> repor_energia(ContextoAba& aba, const Opcoes& opcoes, std::optional<std::string> falarNpc);

// The reading's `energia` (the top bar's energy text), "," read as a decimal comma.
Resultado<double> energia_da_pagina(const LeituraPagina& leitura);

// The shortest plain decimal that reads back as the same number: "100", "99.5", never an
// exponent.
std::string decimal_curto(double valor);

}  // namespace velk
