#pragma once
// Support for the tests of the program's windows on real views (files *_test_webkit.cpp, under
// Xvfb): the panel views served from the embedded assets, on top of the shared support.
#include <string>
#include <vector>

#include "apoio/janelas.hpp"
#include "apoio/site.hpp"

namespace velk::teste {

// Starts the loop and configures the panel views once per process (their browser data in a
// temporary folder, the embedded pages, every host command refused); fails the test without a
// display.
void garantir_janelas();

// The names of the host commands that the panel views sent so far in this process, in the order
// they came.
std::vector<std::string> comandos_recebidos();

}  // namespace velk::teste
