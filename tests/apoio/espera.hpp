#pragma once
// Waiting for a condition instead of for a time that assumes a fast machine.
#include <chrono>
#include <functional>

namespace velk::teste {

using namespace std::chrono_literals;

// Polls `condicao` every 20 ms until it holds or `limite` passes; the last answer. The limit is
// generous: a loaded machine can take many seconds to start a browser process.
bool esperar_que(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 30s);

}  // namespace velk::teste
