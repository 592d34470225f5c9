/*
 * Checks the gate a host command passes before it runs: verificar_chamada takes the command table,
 * the view's label, the page address, whether the call came from the top frame, and the command
 * name, and either allows the call or returns an error whose message the cases compare. At the
 * end, the two small helpers exigir_aba and exigir are checked: each turns an empty optional into
 * an error and passes a filled one's value through.
 */
#include "aplicacao/portao.hpp"

#include <gtest/gtest.h>

namespace velk {
namespace {

// Each case gives its expected result as the message, with "ok" for success. The label must match
// exactly, so "Painel" and a game view's label are refused. The address must use the velk scheme
// with host app exactly, as the other-host, userinfo, other-scheme and empty cases show.
TEST(Portao, RotuloOrigemEListaDoMini) {
  struct Caso {
    const char* rotulo;
    const char* uri;
    const char* nome;
    const char* resultado;
    // Defaults to true, so only the last two cases model a call made from a frame below the top
    // one.
    bool quadro_principal = true;
  } casos[] = {
      {"painel", "velk://app/index.html", "idioma", "ok"},
      {"controle", "velk://app/index.html#x", "nova-aba", "ok"},
      {"mini", "velk://app/mini.html", "layout", "ok"},
      {"mini", "velk://app/mini.html", "fechar-mini", "ok"},
      {"mini", "velk://app/mini.html", "mostrar-principal", "ok"},
      {"mini", "velk://app/mini.html", "idioma", "Comando não disponível no mini painel."},
      {"mini", "velk://app/mini.html", "sem-linha", "Comando não disponível no mini painel."},
      {"painel", "velk://app/index.html", "sem-linha", "ok"},
      {"jogo-principal-0b7c2a94-2f7e-4c1e-9a51-3d2f6f0e8b11", "velk://app/index.html", "layout", "Origem inválida."},
      {"Painel", "velk://app/index.html", "layout", "Origem inválida."},
      {"painel", "https://corvane.game/game/godfather", "layout", "Origem inválida."},
      {"painel", "velk://app.example/index.html", "layout", "Origem inválida."},
      {"painel", "velk://app@evil/index.html", "layout", "Origem inválida."},
      {"painel", "velk://other/index.html", "layout", "Origem inválida."},
      {"painel", "http://app/index.html", "layout", "Origem inválida."},
      {"painel", "", "layout", "Origem inválida."},
      {"mini", "https://corvane.game/", "idioma", "Origem inválida."},
      // A frame inside a panel page: the right view and address, without the top frame's token.
      {"painel", "velk://app/index.html", "layout", "Origem inválida.", false},
      {"mini", "velk://app/mini.html", "idioma", "Origem inválida.", false},
  };
  // A default-built table is enough: the cases show the mini page accepting only layout,
  // fechar-mini and mostrar-principal, while the panel labels pass every name tried, sem-linha
  // included.
  const TabelaComandos tabela;
  for (const auto& c : casos) {
    auto r = verificar_chamada(tabela, c.rotulo, c.uri, c.quadro_principal, c.nome);
    // All cases share one assertion, so the streamed fields name the case that failed.
    EXPECT_EQ(r ? "ok" : r.error().mensagem(), c.resultado)
        << c.rotulo << " " << c.uri << " " << c.nome << " " << c.quadro_principal;
  }
  // An empty optional yields the tab-not-found error, and a filled one gives back its value
  // unchanged.
  EXPECT_EQ(exigir_aba(std::optional<int>{}).error().mensagem(), "Aba não encontrada");
  EXPECT_EQ(exigir(std::optional<int>{4}, "x").value(), 4);
}

}  // namespace
}  // namespace velk
