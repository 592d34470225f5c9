/*
 * Under the register lock, finds the first closed tab other than the calling one whose saved login
 * matches the given user name. Its options, progress, duel and work data are moved into the
 * calling tab's profile, which is saved. The closed tab then leaves the register, its name passes
 * to the calling tab, and the register is saved. The tab's data lock is taken inside the register
 * lock, and the "abas" event goes out only after the register lock is released.
 */
#include "motor/adocao.hpp"

#include <algorithm>

#include "aplicacao/abas.hpp"
#include "aplicacao/mensagens.hpp"
#include "modelo/dados.hpp"
#include "modelo/registro.hpp"

namespace velk {

namespace {

// Only A to Z are folded; every other byte, accented letters included, is returned unchanged.
char minuscula_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool mesmo_usuario(std::string_view a, std::string_view b) {
  // Taking both ranges, equal also requires the same length.
  return std::ranges::equal(a, b, [](char x, char y) { return minuscula_ascii(x) == minuscula_ascii(y); });
}

Resultado<std::optional<std::string>> adotar_perfil_da_conta(ContextoAba& aba, std::string_view usuario) {
  EstadoApp& app = aba.app;
  std::string nome;
  {
    // Held for the whole search and adoption, so no other change of the register comes between.
    auto registro = app.registroAbas.travar();
    std::optional<Aba> adotada;
    Dados carregados;
    for (const Aba& candidata : registro->abas) {
      // Open tabs and the calling tab itself are never candidates.
      if (candidata.aberta || candidata.id == aba.id) continue;
      auto pasta = pasta_do_perfil(app.pastaDados, registro->abas, candidata.id);
      if (!pasta) continue;
      auto dados = carregar_preferencias(*pasta);
      if (!dados || !dados->conta || !mesmo_usuario(dados->conta->usuario, usuario)) continue;
      adotada = candidata;
      carregados = std::move(*dados);
      break;
    }
    // No file has been written yet, so returning here leaves profile and register as they were.
    if (!adotada) return std::nullopt;

    {
      // The tab keeps its own login: the caller stores the new one.
      auto dados = aba.dados.travar();
      dados->opcoes = std::move(carregados.opcoes);
      dados->progresso = std::move(carregados.progresso);
      dados->duelos = std::move(carregados.duelos);
      dados->duelos_alvo = std::move(carregados.duelos_alvo);
      dados->npc_trabalho = std::move(carregados.npc_trabalho);
      VELK_TENTAR(salvar_preferencias(*dados, aba.pasta));
    }
    // adotada is a copy, so erasing its row from the register does not invalidate the name read
    // afterwards.
    std::erase_if(registro->abas, [&](const Aba& a) { return a.id == adotada->id; });
    for (Aba& a : registro->abas)
      if (a.id == aba.id) a.nome = adotada->nome;
    VELK_TENTAR(salvar_registro(*registro, app.pastaDados));
    nome = adotada->nome;
  }
  emitir_evento(app, "abas", listar_abas(app));
  return nome;
}

}  // namespace velk
