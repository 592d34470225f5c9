#pragma once
// Profile adoption at login: a closed tab keeps its account's options, counters and deadlines in
// its profile folder. When a login is saved into a tab that had none, the first closed tab of the
// register whose saved login has the same user name (ASCII letter case aside) hands its data over:
// the new tab takes its profile data and its name, and the closed tab leaves the register. Its
// folder stays on the disk.
#include <optional>
#include <string>
#include <string_view>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"

namespace velk {

// Same length, and each byte equal once A to Z are folded to a to z; every other byte, accented
// letters included, must be identical.
bool mesmo_usuario(std::string_view a, std::string_view b);

// `usuario` comes trimmed. Nothing when no closed tab matched (nothing changed); otherwise the
// adopted tab's name, with the tab's profile and the register saved and "abas" pushed. A closed
// tab whose folder or profile cannot be read is passed over. The caller holds no lock.
Resultado<std::optional<std::string>> adotar_perfil_da_conta(ContextoAba& aba, std::string_view usuario);

}  // namespace velk
