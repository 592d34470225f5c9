#pragma once
// A mock game server on a thread of its own for the tests, stopped and joined with the object.
#include <cstdint>
#include <string>

#include "comum/tarefas.hpp"
#include "verificacao/servidor_teste.hpp"

namespace velk::teste {

class ServidorEmTeste {
 public:
  // `servidor` with its listener (bound to 127.0.0.1 and listening), or without one: a fresh one
  // on 127.0.0.1 is opened here.
  explicit ServidorEmTeste(ServidorPaginaTeste servidor);
  ServidorEmTeste(const ServidorEmTeste&) = delete;
  ServidorEmTeste& operator=(const ServidorEmTeste&) = delete;

  uint16_t porta() const { return porta_; }
  // "http://127.0.0.1:<port>"
  std::string origem() const { return "http://127.0.0.1:" + std::to_string(porta_); }

 private:
  uint16_t porta_ = 0;
  Tarefas tarefas_;
};

// The mock game page as a verification run without scenario switches serves it: from the first
// call until the process ends, or on `ouvinte` for as long as the server object lives.
ServidorEmTeste& jogo_de_teste();
ServidorPaginaTeste jogo_sem_chaves(DescritorArquivo ouvinte = {});

}  // namespace velk::teste
