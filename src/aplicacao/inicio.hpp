#pragma once
// What the program entry reads before the shell starts: its switches, its folders and the
// leftovers of an update.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "comum/erro.hpp"

namespace velk {

// Each switch is matched against whole arguments, exactly and with case, at any position.
struct Chaves {
  bool teste_local = false;
  bool apos_atualizar = false;
  bool recompra = false;
  bool interrupcoes = false;
  bool expiracao = false;
  bool falha_temporaria = false;
  bool familia = false;
  bool cenario_abertura = false;  // holds the mock page of the godfather until released
};
Chaves ler_chaves(std::span<const std::string> argumentos);

struct PastasDoPrograma {
  std::filesystem::path dados;    // "Pellucar Velk"
  std::filesystem::path legada;   // "Pellucar", the older edition's folder beside it
};
// The folder named by APPDATA: $APPDATA when set, else $XDG_DATA_HOME, else ~/.local/share;
// "APPDATA indisponível" when none resolves. `ambiente` reads a variable (null when unset).
Resultado<PastasDoPrograma> resolver_pastas(const std::function<const char*(const char*)>& ambiente);

// Deletes "<program>.antigo" and "<program>.novo" left by an update; failures are ignored.
void apagar_sobras_de_atualizacao(const std::filesystem::path& programa);

// "const comRecompra=true;…" for the mock page, in the fixed order of its five constants.
std::string linha_de_configuracao_teste(const Chaves& chaves);
// The mock page with every "/*CONFIG_TESTE*/" replaced by the configuration line.
std::string pagina_de_teste_servida(std::string_view pagina, const Chaves& chaves);

}  // namespace velk
