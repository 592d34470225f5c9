#include "verificacao/apoio_servidor.hpp"

#include <sys/socket.h>

#include <stdexcept>

namespace velk::teste {

ServidorEmTeste::ServidorEmTeste(ServidorPaginaTeste servidor) {
  auto ouvinte = abrir_ouvinte_local();
  if (!ouvinte) throw std::runtime_error(ouvinte.error().cadeia());
  porta_ = static_cast<uint16_t>(std::stoi(ouvinte->endereco.substr(ouvinte->endereco.rfind(':') + 1)));
  fd_ = ouvinte->ouvinte.get();
  servidor.ouvinte = std::move(ouvinte->ouvinte);
  thread_ = std::thread(servidor_pagina_teste, std::move(servidor));
}

ServidorEmTeste::~ServidorEmTeste() {
  // Makes the blocked accept fail, which ends the server; it then closes the listener itself.
  shutdown(fd_, SHUT_RDWR);
  thread_.join();
}

}  // namespace velk::teste
