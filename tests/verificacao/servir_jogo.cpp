// The mock game page alone, for benchmarks that run the real program against it:
// servir_jogo PORT [page switches as the program takes them, such as --teste-recompra].
// Serves on 127.0.0.1:PORT until it is killed.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "aplicacao/inicio.hpp"
#include "verificacao/pagina_teste.hpp"
#include "verificacao/servidor_teste.hpp"

int main(int argc, char** argv) {
  using namespace velk;
  std::vector<std::string> argumentos(argv, argv + argc);
  std::uint16_t porta = 0;
  const std::string_view texto = argc > 1 ? argv[1] : "";
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), porta);
  if (erro != std::errc{} || fim != texto.data() + texto.size() || porta == 0) {
    std::fprintf(stderr, "uso: servir_jogo PORTA [--teste-recompra] [--teste-interrupcoes] ...\n");
    return 2;
  }
  auto ouvinte = abrir_ouvinte_local(porta);
  if (!ouvinte) {
    std::fprintf(stderr, "servir_jogo: %s\n", ouvinte.error().cadeia().c_str());
    return 1;
  }
  std::printf("servir_jogo: http://%s\n", ouvinte->endereco.c_str());
  std::fflush(stdout);
  ServidorPaginaTeste servidor{pagina_de_teste_servida(pagina_teste(), ler_chaves(argumentos)),
                               std::move(ouvinte->ouvinte), {}, false, {}};
  servidor_pagina_teste(std::move(servidor));
  return 0;
}
