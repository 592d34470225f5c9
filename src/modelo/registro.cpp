/*
 * Describes Aba and Registro to the json layer, and loads, checks and saves the tab register in
 * abas.json. carregar_registro falls back to registro_padrao when the read gives no register,
 * refuses tab ids that are malformed or repeated, and repoints ativa at the first open tab when it
 * names no open tab. pasta_do_perfil maps a tab id to its profile folder.
 */
#include "modelo/registro.hpp"

#include <algorithm>
#include <set>

namespace velk {

using json::campo;
using json::Presenca;

const json::Descritor<Aba>& Aba::descritor() {
  // id, nome and aberta must be present; legada may be left out and then stays false.
  static const json::Descritor<Aba> d{"struct Aba",
                                      {campo<&Aba::id>("id", Presenca::obrigatorio),
                                       campo<&Aba::nome>("nome", Presenca::obrigatorio),
                                       campo<&Aba::aberta>("aberta", Presenca::obrigatorio),
                                       campo<&Aba::legada>("legada")}};
  return d;
}

const json::Descritor<Registro>& Registro::descritor() {
  // Only abas must be present; the layout settings keep their initialisers when absent.
  static const json::Descritor<Registro> d{"struct Registro",
                                           {campo<&Registro::ativa>("ativa"),
                                            campo<&Registro::abas>("abas", Presenca::obrigatorio),
                                            campo<&Registro::painel_solto>("painel_solto"),
                                            campo<&Registro::largura_painel>("largura_painel"),
                                            campo<&Registro::zoom_jogo>("zoom_jogo"),
                                            campo<&Registro::idioma>("idioma")}};
  return d;
}

Registro registro_padrao() {
  Registro r;
  r.abas.push_back({"principal", "Conta 1", true, true});
  r.ativa = "principal";
  return r;
}

bool id_de_aba_valido(std::string_view id) {
  // "conta-2" passes; "conta_2" fails on the underscore, and an id of 81 bytes fails on length.
  if (id.empty() || id.size() > 80) return false;
  return std::ranges::all_of(id, [](char c) {
    return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

Resultado<Registro> carregar_registro(const std::filesystem::path& pasta) {
  auto lido = json::ler_json<Registro>(pasta / "abas.json");
  if (!lido) return std::unexpected(lido.error());
  // A read that succeeds without a value yields the default register; a read error has already
  // returned.
  Registro r = *lido ? std::move(**lido) : registro_padrao();

  // Views into r.abas, which this loop does not change, so they stay valid.
  std::set<std::string_view> vistos;
  for (const Aba& a : r.abas)
    if (!id_de_aba_valido(a.id) || !vistos.insert(a.id).second) return falha("Registro de abas inválido.");

  auto aberta = [&](std::string_view id) {
    return std::ranges::any_of(r.abas, [&](const Aba& a) { return a.aberta && a.id == id; });
  };
  // With ativa "x" and tabs "principal" closed, "conta-2" open, ativa becomes "conta-2"; with no
  // open tab it becomes empty.
  if (!r.ativa || !aberta(*r.ativa)) {
    auto primeira = std::ranges::find_if(r.abas, &Aba::aberta);
    r.ativa = primeira == r.abas.end() ? std::nullopt : std::optional<std::string>(primeira->id);
  }
  return r;
}

Resultado<void> salvar_registro(const Registro& registro, const std::filesystem::path& pasta) {
  return json::gravar_json(pasta / "abas.json", registro);
}

Resultado<std::filesystem::path> pasta_do_perfil(const std::filesystem::path& raiz, const std::vector<Aba>& abas,
                                                 std::string_view id) {
  auto aba = std::ranges::find(abas, id, &Aba::id);
  if (aba == abas.end()) return falha("Aba não encontrada");
  // Only "principal" with legada uses the data folder itself; any other id lives under perfis even
  // if legada is set.
  if (id == "principal" && aba->legada) return raiz;
  return raiz / "perfis" / std::string(id);
}

}  // namespace velk
