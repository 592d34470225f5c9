#pragma once
// The duel step: one free duel whenever the game allows one, against an opponent that passes the
// user's filters. The opponent is the exclusive target when one is set (no other player is ever
// attacked then), else the opponent beaten in the last free duel, else the first of at most 15
// suggestions of the duel page that passes. One call starts and finishes one duel, or moves
// `proximoDuelo` forward with a logged message, or fails with an error for the engine loop.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/texto_pagina.hpp"
#include "comum/erro.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

inline constexpr const char* TEXTO_PROCURANDO_ADVERSARIO = "Duelo: procurando um adversário dentro dos filtros.";
inline constexpr const char* TEXTO_PROXIMA_TENTATIVA = "{} Próxima tentativa às {}.";
inline constexpr const char* TEXTO_ALVO_ESGOTADO =
    "O alvo exclusivo já recebeu 3 duelos hoje. Aguardando a virada do dia do jogo, às 21h.";
inline constexpr const char* TEXTO_VENCIDO_ESGOTADO = "{} já recebeu 3 duelos hoje. Voltando à busca aleatória.";
inline constexpr const char* TEXTO_ALVO_NAO_ENCONTRADO =
    "Alvo exclusivo não encontrado. Aguardando sem atacar outro jogador.";
inline constexpr const char* TEXTO_REPETINDO = "Duelo: repetindo {}, vencido antes.";
inline constexpr const char* TEXTO_VENCIDO_SUMIU = "{} não apareceu na busca. Voltando à busca aleatória.";
inline constexpr const char* TEXTO_NENHUM_ADVERSARIO =
    "Nenhum adversário atendeu aos requisitos. Nova busca em um minuto.";
inline constexpr const char* TEXTO_AGUARDANDO_GRATUITO = "Aguardando o duelo gratuito.";
inline constexpr const char* TEXTO_TROCANDO_ADVERSARIO = "{} já recebeu 3 duelos hoje. Trocando de adversário.";
inline constexpr const char* TEXTO_O_ADVERSARIO = "O adversário";
inline constexpr const char* TEXTO_SAIU_DOS_FILTROS = "{} saiu dos filtros. Voltando à busca aleatória.";
inline constexpr const char* TEXTO_SEM_OUTRO_ADVERSARIO =
    "O jogo não trouxe outro adversário. Nova busca em um minuto; os demais modos continuam.";
inline constexpr const char* TEXTO_COMPARACAO_NAO_CARREGOU = "Comparação não carregou.";
inline constexpr const char* TEXTO_PROXIMA_GRATUITA = "Aguardando a próxima tentativa gratuita.";
inline constexpr const char* TEXTO_ADVERSARIO_IGNORADO = "Adversário ignorado: {}";
inline constexpr const char* TEXTO_INICIANDO_DUELO = "Iniciando duelo gratuito sem consumíveis.";
inline constexpr const char* TEXTO_RESULTADO_NAO_RECONHECIDO = "Resultado não reconhecido.";
inline constexpr const char* TEXTO_VITORIA_REPETE =
    "Duelo concluído: vitória. Repito {} no próximo duelo grátis ({}/{} hoje).";
inline constexpr const char* TEXTO_VITORIA = "Duelo concluído: vitória.";
inline constexpr const char* TEXTO_DERROTA = "Duelo concluído: derrota.";
inline constexpr const char* TEXTO_CAMPO_DE_BUSCA = "Campo de busca indisponível.";
inline constexpr const char* TEXTO_BUSCA_NAO_ENVIADA = "Busca não enviada.";

// Candidates of one random search; the 16th ends the search.
inline constexpr unsigned CANDIDATOS_POR_BUSCA = 15;
// The next free duel after one starts: the game's interval and 3 s to spare.
inline constexpr std::uint64_t PROXIMO_DUELO_APOS_INICIO_MS = 603000;
inline constexpr std::uint64_t FOLGA_DUELO_MS = 3000;
inline constexpr std::uint64_t NOVA_BUSCA_MS = 60000;

// The free-duel step, with the run's options.
Resultado<void> executar_duelos(ContextoAba& aba, const Opcoes& opcoes);

// Moves `proximoDuelo` to now + `atraso_ms` and saves, logs "{mensagem} Próxima tentativa às
// {hh:mm:ss}.", then goes back to "/game/godfather".
Resultado<void> reagendar_duelo(ContextoAba& aba, std::string_view mensagem, std::uint64_t atraso_ms);

// The first reading of the duel page that shows a suggestion with its level and the enabled
// "Other opponent"; the step wait's time-out after 15 s.
Resultado<LeituraPagina> ler_sugestao_duelo(ContextoAba& aba);

// Types `nome` into the duel page's player search and sends it; the first reading whose
// suggestion is that player, or nothing when none shows in time (8 s, 1.5 s in the verification
// mode). A stop or a "retomar" during the wait is returned as the error.
Resultado<std::optional<LeituraPagina>> buscar_jogador_duelo(ContextoAba& aba, std::string_view nome);

// Presses "Other opponent" and waits up to 15 s (in the verification mode too) for a suggestion
// with another address; nothing when the game brought none.
Resultado<std::optional<LeituraPagina>> pedir_outro_oponente(ContextoAba& aba, const nlohmann::json& sugestao);

// When `cotacao` shows the game's free-duel countdown, `dueloGratisEm` becomes now plus it, saved.
Resultado<void> guardar_duelo_gratis_em(ContextoAba& aba, std::string_view cotacao);

}  // namespace velk
