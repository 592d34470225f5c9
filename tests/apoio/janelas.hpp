#pragma once
// Support for the tests that open real windows and views (files *_test_webkit.cpp, run under
// Xvfb). The window layer's loop runs once per test process on a thread of its own, which is
// the layer's main thread; the test bodies run on gtest's thread and so use the layer as a
// worker does.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "apoio/espera.hpp"
#include "plataforma/janelas.hpp"

namespace velk::teste {

// Starts the loop when it is not running yet (it is ended and joined when the process ends);
// false when there is no display.
bool iniciar_laco();
// The same, failing the current test without a display.
void garantir_laco();

// Evaluates and waits (10 s at most; a time-out gives `falha` "tempo").
janelas::ResultadoScript avaliar(std::string_view rotulo, std::string script);
// The outcome as one text: the value's JSON text, or "<excecao: ...>", "<nulo: ...>", ….
std::string texto_do_resultado(const janelas::ResultadoScript& r);
std::string avaliar_json(std::string_view rotulo, std::string script);
// Polls `expressao` until it evaluates to JSON true.
bool esperar_verdadeiro(std::string_view rotulo, std::string expressao, std::chrono::milliseconds limite = 30s);

// A shown window "{prefixo}-{n}" of 800 by 600 for one test; returns its label.
std::string nova_janela(std::string prefixo = "janela");

// A user's pointer in a view, at (x, y) of its page (CSS pixels of a page at zoom 1), as GTK hands
// it to the view: a click of the first button, or `passos` notches of the vertical wheel (down
// when positive). The page sees real input: hit testing, default actions, wheel scrolling.
void clicar_na_view(std::string_view rotulo, double x, double y);
void rolar_na_view(std::string_view rotulo, double x, double y, int passos);

// Whether a window manager runs on the display (scripts/com_gerenciador.sh starts one).
bool ha_gerenciador_de_janelas();
// Asks for the window to be activated as a taskbar does when its entry is clicked.
void ativar_pela_barra(std::string_view rotulo);
// The place the window layer gives for the window while the manager's frame of it stands at (x, y)
// (as a manager's minimise animation moves it, without the window asking); the frame is put back.
std::pair<int, int> lugar_com_a_moldura_em(std::string_view rotulo, int x, int y);
// A window moved to (x, y) and minimised at once, as a loaded machine may see it: GDK reads none of
// the events of the two until the manager has moved the window and marked it hidden.
void mover_e_minimizar_de_uma_vez(std::string_view rotulo, int x, int y);

// The browser process that runs the view's page, told apart from the others of this test process
// by the work it is given: a script that keeps the page busy, and the process whose CPU time grew
// the most meanwhile. 0 when none did.
pid_t processo_da_pagina(std::string_view rotulo);

}  // namespace velk::teste
