// Build-time generator of the embedded asset table: Brotli-compresses every file of the panel's
// folder (plus any extra files named on the command line) and writes a C++ source holding the
// compressed bytes, sorted by path, so the installed program reads no front-end file from disk.
//
// Usage: velk_gerar_recursos SAIDA.cpp PASTA [/caminho=ARQUIVO ...]
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entrada {
  std::string caminho;  // path in the table, with a leading "/"
  fs::path origem;
};

std::optional<std::string> ler(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

BrotliEncoderMode modo_para(const std::string& caminho) {
  for (const char* texto : {".html", ".js", ".css", ".svg", ".txt"}) {
    if (caminho.ends_with(texto)) return BROTLI_MODE_TEXT;
  }
  if (caminho.ends_with(".woff2")) return BROTLI_MODE_FONT;
  return BROTLI_MODE_GENERIC;
}

std::optional<std::string> comprimir(const std::string& bytes, BrotliEncoderMode modo) {
  // The bound is 0 only for inputs too large to bound; an empty input still needs a few bytes.
  std::size_t limite = BrotliEncoderMaxCompressedSize(bytes.size());
  if (limite == 0) return std::nullopt;
  std::string saida(limite, '\0');
  std::size_t tamanho = saida.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, modo, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &tamanho,
                             reinterpret_cast<uint8_t*>(saida.data()))) {
    return std::nullopt;
  }
  saida.resize(tamanho);
  return saida;
}

// A C++ string literal for any path: every byte outside a safe set becomes a three-digit octal
// escape, so a quote, a backslash or a "??" trigraph in a file name cannot break the source.
std::string literal(const std::string& texto) {
  std::string saida = "\"";
  for (unsigned char c : texto) {
    bool seguro = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '/' || c == '.' || c == '-' || c == '_';
    if (seguro) {
      saida += static_cast<char>(c);
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      saida += esc;
    }
  }
  return saida + "\"";
}

void escrever_bytes(std::ostream& out, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    if (i % 24 == 23) out << '\n';
  }
  // A zero-length array is not valid C++; the size kept in the entry is what counts.
  if (bytes.empty()) out << '0';
  out << '\n';
}

int falhar(const std::string& mensagem) {
  std::cerr << "velk_gerar_recursos: " << mensagem << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return falhar("uso: velk_gerar_recursos SAIDA.cpp PASTA [/caminho=ARQUIVO ...]");
  const fs::path saida = argv[1];
  const fs::path pasta = argv[2];

  std::vector<Entrada> entradas;
  std::error_code ec;
  fs::recursive_directory_iterator it(pasta, ec), fim;
  if (ec) return falhar("não foi possível ler " + pasta.string() + ": " + ec.message());
  for (; it != fim; it.increment(ec)) {
    if (ec) return falhar("não foi possível ler " + pasta.string() + ": " + ec.message());
    if (!it->is_regular_file()) continue;
    entradas.push_back({"/" + it->path().lexically_relative(pasta).generic_string(), it->path()});
  }
  if (ec) return falhar("não foi possível ler " + pasta.string() + ": " + ec.message());
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    auto igual = arg.find('=');
    if (igual == std::string::npos || !arg.starts_with('/')) {
      return falhar("argumento inválido: " + arg);
    }
    entradas.push_back({arg.substr(0, igual), arg.substr(igual + 1)});
  }

  std::sort(entradas.begin(), entradas.end(),
            [](const Entrada& a, const Entrada& b) { return a.caminho < b.caminho; });
  for (std::size_t i = 1; i < entradas.size(); ++i) {
    if (entradas[i].caminho == entradas[i - 1].caminho) {
      return falhar("caminho repetido: " + entradas[i].caminho);
    }
  }

  std::ostringstream out;
  out << "// Generated at build time by velk_gerar_recursos; do not edit.\n"
         "#include \"aplicacao/recursos.hpp\"\n\n"
         "namespace velk {\nnamespace {\n\n";
  std::vector<std::size_t> tamanhos;
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    auto bytes = ler(entradas[i].origem);
    if (!bytes) return falhar("não foi possível ler " + entradas[i].origem.string());
    auto comprimido = comprimir(*bytes, modo_para(entradas[i].caminho));
    if (!comprimido) return falhar("não foi possível comprimir " + entradas[i].origem.string());
    tamanhos.push_back(bytes->size());
    out << "constexpr unsigned char dados_" << i << "[] = {\n";
    escrever_bytes(out, *comprimido);
    out << "};\nconstexpr std::size_t comprimido_" << i << " = " << comprimido->size() << ";\n\n";
  }
  out << "constexpr EntradaRecurso tabela[] = {\n";
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    out << "    {" << literal(entradas[i].caminho) << ", {dados_" << i << ", comprimido_" << i
        << "}, " << tamanhos[i] << "},\n";
  }
  if (entradas.empty()) out << "    {\"\", {}, 0},\n";
  out << "};\n\n}  // namespace\n\n"
         "std::span<const EntradaRecurso> entradas_embutidas() {\n"
         "  return std::span<const EntradaRecurso>(tabela).first("
      << entradas.size() << ");\n}\n\n}  // namespace velk\n";

  // Written beside the target and renamed over it, so a failed run never leaves half a table.
  fs::path temporario = saida;
  temporario += ".tmp";
  {
    std::ofstream arquivo(temporario, std::ios::binary | std::ios::trunc);
    arquivo << out.str();
    arquivo.close();
    if (!arquivo) return falhar("não foi possível escrever " + temporario.string());
  }
  fs::rename(temporario, saida, ec);
  if (ec) return falhar("não foi possível escrever " + saida.string() + ": " + ec.message());
  return 0;
}
