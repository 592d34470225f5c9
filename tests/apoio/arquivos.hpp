#pragma once
// Whole files for tests: read as bytes, written with their folders.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace velk::teste {

inline std::string ler(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

inline void escrever(const std::filesystem::path& p, std::string_view texto) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

}  // namespace velk::teste
