#pragma once
// Support for the tests that open real windows and views (files *_test_webkit.cpp, run under
// Xvfb). The GTK loop runs once per test process on a thread of its own, which is the layer's
// main thread; the test bodies run on gtest's thread and so use the layer as a worker does.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "plataforma/janelas.hpp"

namespace velk::teste {

using namespace std::chrono_literals;

// Starts the loop when it is not running yet; fails the test when there is no display.
void garantir_laco();

// A folder of its own under the temporary folder, removed at the end of the process.
std::filesystem::path pasta_temporaria();

// The panel context of the process, configured once with the assets below (path -> page text,
// typed by extension) and a host command handler that calls `tratador_de_teste()` when it is set
// (else refuses with "sem tratador").
inline constexpr const char* politica_de_teste =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";
std::map<std::string, std::string>& recursos_de_teste();
janelas::TratadorComando& tratador_de_teste();
void garantir_paineis();

// Evaluates and waits (10 s at most; a time-out gives `falha` "tempo").
janelas::ResultadoScript avaliar(std::string_view rotulo, std::string script);
// The JSON text of a value, or a description of the other outcomes ("<excecao: ...>").
std::string avaliar_json(std::string_view rotulo, std::string script);
// Polls `expressao` every 50 ms until it evaluates to JSON true.
bool esperar_verdadeiro(std::string_view rotulo, std::string expressao,
                        std::chrono::milliseconds limite = 10s);

// A shown window "principal-{n}" of 800 by 600 for one test; returns its label.
std::string nova_janela(std::string prefixo = "janela");

}  // namespace velk::teste
