#pragma once
// The page bridge: the only road from the engine into a tab's game page. It runs one script
// expression in the tab's game view inside a reply envelope and hands back the expression's
// value as JSON, or one sentence that says what went wrong. On top of it, the call form of the
// page library (interface/dom.js): a method called by name with JSON arguments; the whole
// library text goes with every call, nothing is installed in the page. The call's text is the
// same every time (the method and the arguments travel beside it as the function's parameters):
// a page's process keeps memory for each distinct script text it is given.
//
// Scripts and call texts are never logged, and every host copy of them is wiped after use:
// the login's call carries the account's password.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/tabela_comandos.hpp"
#include "comum/erro.hpp"
#include "motor/canal_unico.hpp"
#include "plataforma/janelas.hpp"

namespace velk {

using namespace std::chrono_literals;

inline constexpr const char* TEXTO_PAGINA_EM_PREPARO =
    "A página está sendo preparada. As configurações já podem ser editadas.";
inline constexpr const char* TEXTO_JOGO_NAO_RESPONDEU = "O jogo não respondeu à leitura";
inline constexpr const char* TEXTO_LEITURA_NAO_RECONHECIDA = "Leitura da página não reconhecida";
inline constexpr const char* TEXTO_PAGINA_MUDOU = "A página mudou durante a leitura.";
inline constexpr const char* TEXTO_ERRO_DE_LEITURA = "Erro de leitura";
inline constexpr const char* TEXTO_ARGUMENTOS_INVALIDOS = "Argumentos inválidos";

// How long the bridge waits for the page's reply, from the posting.
inline constexpr std::chrono::milliseconds LIMITE_DA_PONTE = 10s;

// The reply envelope wrapped around every expression: {ok:true,valor} or {ok:false,erro}.
inline constexpr std::string_view ABERTURA_DO_ENVELOPE = "(()=>{try{return {ok:true,valor:(";
inline constexpr std::string_view FECHO_DO_ENVELOPE =
    ")};}catch(e){return {ok:false,erro:String(e.message)};}})()";

// The label of the tab's game view, or "A página está sendo preparada. …" while it does not
// exist yet.
Resultado<std::string> webview_da_aba(const ContextoAba& aba);

// Runs the expression in the tab's game view and returns its value (null for undefined). The
// calling thread waits, at most 10 s, holding no lock.
Resultado<nlohmann::json> avaliar_script(ContextoAba& aba, std::string_view expressao);

// The one body of every library call: the envelope around the library's method `metodo`
// applied to the parsed list `argumentos`, both parameters of the function.
inline constexpr const char* PARAMETRO_METODO = "metodo";
inline constexpr const char* PARAMETRO_ARGUMENTOS = "argumentos";
std::string_view corpo_da_biblioteca();

// Calls a method of the page library with `argumentos`, which must be a JSON array, sent as
// compact JSON (object keys in byte order) in the parameter `argumentos`. When the page changed
// during the call, `lerPagina` reads as {caminho: the view's current path, carregando: true}
// and `login` as {pronto: false, erro: null}; every other method keeps that error.
Resultado<nlohmann::json> chamar_biblioteca(ContextoAba& aba, std::string_view metodo,
                                            const nlohmann::json& argumentos);

// The page library: the bytes of the embedded asset "/dom.js", one expression ending in CR LF.
std::string_view texto_da_biblioteca();

// The reply slot of one evaluation, and its completion: the first outcome is delivered, any
// later one dropped.
using VagaResultadoScript = CanalUnico<janelas::ResultadoScript>::Vaga;
void receber_resultado_script(VagaResultadoScript& vaga, janelas::ResultadoScript resultado);

// Errors thrown by the page's script come back marked as the page's: their text is shown as it
// stands, but it never counts as one of the engine's own markers ("retomar…", "interrompido")
// and never brings the page-change fallbacks. A caller that puts a sentence of its own on top
// keeps its own.
Erro erro_da_pagina(std::string texto);
bool veio_da_pagina(const Erro& erro);

// The path of an address ("/game/duel" for "http://host:1/game/duel?x#y"; "/" when it has
// none).
std::string caminho_do_endereco(std::string_view endereco);

// WebKit writes a lone UTF-16 surrogate in a page text as a \uD8xx-style escape, which JSON
// readers refuse: each such escape becomes \ufffd (same length), so the text reads with U+FFFD.
void trocar_substitutos_soltos(std::string& json);

}  // namespace velk
