#pragma once
// The tab register "abas.json": which accounts exist, which are open and active, and the
// main window's layout settings.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comum/erro.hpp"
#include "modelo/json.hpp"

namespace velk {

inline constexpr std::string_view idioma_padrao = "en";

struct Aba {
  std::string id;
  std::string nome;
  bool aberta = false;
  bool legada = false;  // its profile folder is the data folder itself (only for "principal")

  bool operator==(const Aba&) const = default;
  static const json::Descritor<Aba>& descritor();
};

struct Registro {
  std::optional<std::string> ativa;
  std::vector<Aba> abas;
  bool painel_solto = false;
  double largura_painel = 380.0;
  double zoom_jogo = 1.0;
  std::string idioma{idioma_padrao};

  bool operator==(const Registro&) const = default;
  static const json::Descritor<Registro>& descritor();
};

// One open legacy tab "principal" named "Conta 1", active.
Registro registro_padrao();

Resultado<Registro> carregar_registro(const std::filesystem::path& pasta);
// The caller holds the register's lock.
Resultado<void> salvar_registro(const Registro& registro, const std::filesystem::path& pasta);
Resultado<std::filesystem::path> pasta_do_perfil(const std::filesystem::path& raiz, const std::vector<Aba>& abas,
                                                 std::string_view id);

// 1 to 80 bytes, each an ASCII letter, digit or hyphen.
bool id_de_aba_valido(std::string_view id);

}  // namespace velk
