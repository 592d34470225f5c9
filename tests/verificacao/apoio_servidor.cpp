/*
 * Runs a mock game page server on a task of its own. The port is learned either from a listener
 * the caller already bound, through getsockname, or from a fresh local listener whose address text
 * ends in ":port". jogo_de_teste keeps one keyless server in a function-local static, started on
 * first call and living until the process ends.
 */
#include "verificacao/apoio_servidor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>

#include "aplicacao/inicio.hpp"
#include "verificacao/pagina_teste.hpp"

namespace velk::teste {

ServidorEmTeste::ServidorEmTeste(ServidorPaginaTeste servidor) {
  if (servidor.ouvinte) {
    sockaddr_in endereco{};
    socklen_t tamanho = sizeof endereco;
    if (::getsockname(servidor.ouvinte.get(), reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
      throw std::runtime_error("getsockname");
    porta_ = ntohs(endereco.sin_port);
  } else {
    auto ouvinte = abrir_ouvinte_local();
    if (!ouvinte) throw std::runtime_error(ouvinte.error().cadeia());
    porta_ = static_cast<uint16_t>(std::stoi(ouvinte->endereco.substr(ouvinte->endereco.rfind(':') + 1)));
    servidor.ouvinte = std::move(ouvinte->ouvinte);
  }
  // The server is moved into the task together with its listener; the stop token lets Tarefas end
  // it when this object goes.
  tarefas_.iniciar([servidor = std::move(servidor)](std::stop_token parada) mutable {
    servidor_pagina_teste(std::move(servidor), std::move(parada));
  });
}

ServidorPaginaTeste jogo_sem_chaves(DescritorArquivo ouvinte) {
  ServidorPaginaTeste jogo;
  jogo.pagina = pagina_de_teste_servida(pagina_teste(), Chaves{});
  jogo.ouvinte = std::move(ouvinte);
  return jogo;
}

ServidorEmTeste& jogo_de_teste() {
  static ServidorEmTeste servidor(jogo_sem_chaves());
  return servidor;
}

}  // namespace velk::teste
