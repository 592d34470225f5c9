#pragma once
// The mock game server of the verification mode: every request on the loopback listener gets
// the mock game page. Its only logic is the hold of the opening scenario.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "comum/arquivos.hpp"
#include "comum/erro.hpp"

namespace velk {

// The times of the server; tests shorten them.
struct TemposServidorTeste {
  std::chrono::milliseconds limite_espera{15000};   // longest hold of a godfather request
  std::chrono::milliseconds intervalo_marcador{30};  // poll of the release marker
  std::chrono::milliseconds tempo_leitura{2000};     // receive time-out of a connection
  std::chrono::milliseconds tempo_calado{100};       // silence after which a queued connection goes first
  std::chrono::milliseconds tempo_descarte{2000};    // longest wait for the client's close after an answer
};

struct ServidorPaginaTeste {
  std::string pagina;               // the page with its constants filled in, UTF-8
  DescritorArquivo ouvinte;                // bound to 127.0.0.1 and listening
  std::filesystem::path marcador;   // "liberar-pagina" in the run's data folder
  bool segurar = false;             // "--cenario=abertura"
  TemposServidorTeste tempos;
};

struct OuvinteLocal {
  DescritorArquivo ouvinte;
  std::string endereco;  // "127.0.0.1:<port>"
};

// A TCP listener on 127.0.0.1 (backlog 128), on `porta`, or on a port the system chooses when 0.
Resultado<OuvinteLocal> abrir_ouvinte_local(std::uint16_t porta = 0);

// The reply to every request: status line, headers and the page.
std::string resposta_pagina_teste(std::string_view pagina);

// The server thread's body. Serves one connection at a time until `parada` asks it to stop (which
// shuts the listener down and ends a hold at once) or accepting fails, then closes the listener
// and returns.
void servidor_pagina_teste(ServidorPaginaTeste servidor, std::stop_token parada = {});

}  // namespace velk
