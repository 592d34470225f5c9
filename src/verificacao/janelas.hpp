#pragma once
// The windows scenario: the real panel pages in the real windows, driven as a user drives them.
// The docked panel's width (dragged to 560, back to 380 by a double click), the game zoom reaching
// the game page, the panel detached into "controle" with the game taking the whole window, the
// mini window's list, refusal, always-on-top and "Iniciar", the duel class cards, the collapsible
// cards and the rules button, the game's energy and the free-duel countdown in both windows, and
// every way back to the docked panel. With "--capturas" it saves previews of the panel windows.
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "comum/erro.hpp"
#include "verificacao/prazo.hpp"
#include "verificacao/verificacao.hpp"

namespace velk {

inline constexpr std::string_view CHAVE_CAPTURAS = "--capturas";
inline constexpr const char* VARIAVEL_IDIOMA_CAPTURA = "BRASK_CAPTURA_IDIOMA";

inline constexpr const char* TEXTO_ESPACO_ATUAL = "{} Espaço atual: {}.";
inline constexpr const char* TEXTO_JANELA_SEM_CAPTURA = "Janela indisponível para captura";
inline constexpr const char* TEXTO_CAPTURA_NAO_GRAVADA = "A captura não foi gravada.";
inline constexpr const char* TEXTO_CAPTURA_SEM_RESPOSTA = "channel closed";
inline constexpr const char* TEXTO_CAPTURA_SEM_IDIOMA = "A janela não trocou de idioma para a captura.";

inline constexpr const char* TEXTO_SEM_ESPACO_AO_LADO = "O painel acoplado não reservou espaço ao lado do jogo.";
inline constexpr const char* TEXTO_LARGURA_INICIAL = "O painel não começou com a largura padrão.";
inline constexpr const char* TEXTO_ALCA_NAO_ALARGOU = "Arrastar a alça não alargou o painel.";
inline constexpr const char* TEXTO_LARGURA_NAO_SALVA = "A largura do painel não foi salva.";
inline constexpr const char* TEXTO_PAINEL_NAO_ACOMPANHOU = "O painel não acompanhou a nova largura.";
inline constexpr const char* TEXTO_CLIQUE_DUPLO = "O clique duplo não voltou à largura padrão.";
inline constexpr const char* TEXTO_ZOOM_NAO_APLICADO = "O zoom do jogo não foi aplicado ou salvo.";
inline constexpr const char* TEXTO_SOLTO_NAO_ABRIU = "O painel solto não abriu.";
inline constexpr const char* TEXTO_MANTEVE_ACOPLADO = "A janela principal manteve o painel acoplado.";
inline constexpr const char* TEXTO_JOGO_NAO_OCUPOU = "O jogo não ocupou a janela inteira com o painel solto.";
inline constexpr const char* TEXTO_SOLTO_NAO_SALVO = "A preferência pelo painel solto não foi salva.";
inline constexpr const char* TEXTO_MINI_NAO_LISTOU = "O mini painel não listou a conta.";
inline constexpr const char* TEXTO_MINI_ABRIU_SEM_AVISO = "O painel não soube que o mini abriu.";
inline constexpr const char* TEXTO_CLASSES_NAO_SALVAS = "Os cards de classe não salvaram a escolha.";
inline constexpr const char* TEXTO_RESUMO_MISSOES = "Minimizar o card de missões não mostrou o resumo.";
inline constexpr const char* TEXTO_REGRAS_NAO_ABRIRAM = "O botão i não mostrou as regras dos duelos.";
inline constexpr const char* TEXTO_REGRAS_NAO_FECHARAM = "O botão i não fechou as regras.";
inline constexpr const char* TEXTO_MISSOES_NAO_VOLTOU = "Expandir o card de missões não voltou.";
inline constexpr const char* TEXTO_TRES_CLASSES = "Marcar as três classes não voltou para todas.";
inline constexpr const char* TEXTO_TODAS_NAO_SALVAS = "As três classes não foram salvas como todas.";
inline constexpr const char* TEXTO_MINI_ACEITOU = "O mini painel aceitou um comando fora da sua lista.";
inline constexpr const char* TEXTO_SOLTO_SEM_DONO = "O painel solto não ficou preso à frente da janela do jogo.";
inline constexpr const char* TEXTO_MINI_NAO_NO_TOPO = "O mini painel não ficou sempre por cima.";
inline constexpr const char* TEXTO_ENERGIA_NAO_LIDA = "A energia do jogo não foi lida após o login.";
inline constexpr const char* TEXTO_PAINEL_SEM_ENERGIA = "O painel não mostrou a energia do jogo.";
inline constexpr const char* TEXTO_MINI_SEM_ENERGIA = "O mini painel não mostrou a energia do jogo.";
inline constexpr const char* TEXTO_MINI_SEM_INICIAR = "O mini painel não liberou o Iniciar.";
inline constexpr const char* TEXTO_PAINEL_SEM_DUELO = "O painel não mostrou o tempo até o próximo duelo de graça.";
inline constexpr const char* TEXTO_MINI_SEM_DUELO =
    "O mini painel não mostrou o tempo até o próximo duelo de graça.";
inline constexpr const char* TEXTO_MINI_DESATUALIZADO =
    "O mini painel ficou com a mensagem ou as missões desatualizadas.";
inline constexpr const char* TEXTO_MINI_SEM_ESCOLHAS = "O Iniciar do mini painel não usou as escolhas salvas: {}";
inline constexpr const char* TEXTO_MINI_FECHOU_SEM_AVISO = "O painel não soube que o mini fechou.";
inline constexpr const char* TEXTO_MINI_NAO_FECHOU = "O mini painel não fechou.";
inline constexpr const char* TEXTO_RECOLHER_NAO_DEVOLVEU = "Recolher não devolveu o painel.";
inline constexpr const char* TEXTO_ACOPLADO_NAO_VOLTOU = "O painel acoplado não voltou.";
inline constexpr const char* TEXTO_ACOPLADO_DESATUALIZADO = "O painel acoplado voltou com escolhas desatualizadas.";
inline constexpr const char* TEXTO_ESPACO_NAO_DEVOLVIDO = "O jogo não devolveu o espaço do painel.";
inline constexpr const char* TEXTO_SOLTO_NAO_REABRIU = "Painel solto não reabriu";
inline constexpr const char* TEXTO_FECHAR_NAO_DEVOLVEU = "Fechar a janela solta não devolveu o painel.";
inline constexpr const char* TEXTO_PREVIA_SEM_CARTAO = "A prévia não mostra o card {}.";

Resultado<nlohmann::json> cenario_janelas(RodadaDeVerificacao& rodada);

// Runs the script in the view "painel".
Resultado<nlohmann::json> executar_no_painel(EstadoApp& app, std::string script);

// Succeeds once `script`, run in the view `rotulo` every 100 ms, answers true; a failing run
// counts as not yet. Fails with `mensagem` after 10 s.
Resultado<void> esperar_condicao(EstadoApp& app, std::string_view rotulo, std::string script,
                                 std::string_view mensagem, Prazo& prazo);

// Succeeds once the width that the tab's game view leaves to the panel is within 2 of `esperado`;
// after 5 s fails with "{mensagem} Espaço atual: {width}.".
Resultado<void> esperar_espaco_jogo(EstadoApp& app, ContextoAba& aba, std::string_view mensagem, double esperado,
                                    Prazo& prazo);

// Nothing without "--capturas". Otherwise saves "preview-{nome}.png" of the view `rotulo` in the
// verification root, in the language of BRASK_CAPTURA_IDIOMA when it names one of the four. A
// page reloaded in that language is scrolled back to where it was, or, given `cartao`, to that
// element, which must then be in view ("A prévia não mostra o card {cartao}.").
Resultado<void> capturar_previas(EstadoApp& app, std::span<const std::string> argumentos, std::string_view rotulo,
                                 std::string_view nome, Prazo& prazo, std::string_view cartao = {});
// The script that scrolls the element `cartao` of a panel page into view, and the one that
// answers whether its top lies inside the page's visible part of the panel column.
std::string script_mostrar_cartao(std::string_view cartao);
std::string script_cartao_a_vista(std::string_view cartao);
// Saves one preview of the view `rotulo` as "preview-{nome}.png" in `raiz`. Transitions under way
// are finished first: a hidden window draws no frames, and its preview would show where they
// started rather than what a user sees.
Resultado<void> capturar_janela(const std::filesystem::path& raiz, std::string_view rotulo, std::string_view nome);

// The pieces that need no window.

// The language of BRASK_CAPTURA_IDIOMA: only "en", "pt", "es" or "fr"; anything else is ignored.
std::optional<std::string> idioma_de_captura(const char* valor);
// "{mensagem} Espaço atual: {width with no decimals}."
std::string mensagem_de_espaco(std::string_view mensagem, double medida);
// Whether the game page shows the zoom: the view's physical width over the page's innerWidth is
// within 0.01 of `zoom` times the window's scale, as the page's pixel ratio would be.
bool zoom_confere(int largura_view, int escala, double largura_interna, double zoom);
// A script that clicks the elements of these ids in order and answers true.
std::string script_de_cliques(std::initializer_list<std::string_view> ids);
// The mini window's condition that the account shows `mensagem` and one mission done.
std::string script_mini_atualizado(const nlohmann::json& mensagem);
// The condition that a panel page has loaded in `idioma` and, for the panel page, has drawn its
// state.
std::string script_no_idioma(std::string_view idioma);
// The scenario's "detalhes": its 16 checks, each true.
nlohmann::json detalhes_das_janelas();

}  // namespace velk
