#pragma once
// A mock game server on its own thread for the tests, stopped by shutting its listener down.
#include <cstdint>
#include <string>
#include <thread>

#include "verificacao/servidor_teste.hpp"

namespace velk::teste {

class ServidorEmTeste {
 public:
  // `servidor` without its listener: a fresh one on 127.0.0.1 is opened here.
  explicit ServidorEmTeste(ServidorPaginaTeste servidor);
  ~ServidorEmTeste();
  ServidorEmTeste(const ServidorEmTeste&) = delete;
  ServidorEmTeste& operator=(const ServidorEmTeste&) = delete;

  uint16_t porta() const { return porta_; }
  // "http://127.0.0.1:<port>"
  std::string origem() const { return "http://127.0.0.1:" + std::to_string(porta_); }

 private:
  uint16_t porta_ = 0;
  int fd_ = -1;
  std::thread thread_;
};

}  // namespace velk::teste
