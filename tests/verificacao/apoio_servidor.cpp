#include "verificacao/apoio_servidor.hpp"

#include <stdexcept>

#include "aplicacao/inicio.hpp"
#include "verificacao/pagina_teste.hpp"

namespace velk::teste {

ServidorEmTeste::ServidorEmTeste(ServidorPaginaTeste servidor) {
  auto ouvinte = abrir_ouvinte_local();
  if (!ouvinte) throw std::runtime_error(ouvinte.error().cadeia());
  porta_ = static_cast<uint16_t>(std::stoi(ouvinte->endereco.substr(ouvinte->endereco.rfind(':') + 1)));
  servidor.ouvinte = std::move(ouvinte->ouvinte);
  tarefas_.iniciar([servidor = std::move(servidor)](std::stop_token parada) mutable {
    servidor_pagina_teste(std::move(servidor), std::move(parada));
  });
}

ServidorEmTeste& jogo_de_teste() {
  static ServidorEmTeste servidor([] {
    ServidorPaginaTeste jogo;
    jogo.pagina = pagina_de_teste_servida(pagina_teste(), Chaves{});
    return jogo;
  }());
  return servidor;
}

}  // namespace velk::teste
