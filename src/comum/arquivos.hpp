#pragma once
// File work shared by the program: owned descriptors, the system's error text, private folders,
// whole writes and appending.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "comum/erro.hpp"

namespace velk {

// An open file, folder or socket descriptor, closed when dropped.
class DescritorArquivo {
 public:
  DescritorArquivo() = default;
  explicit DescritorArquivo(int fd) : fd_(fd) {}
  DescritorArquivo(DescritorArquivo&& outro) noexcept : fd_(outro.soltar()) {}
  DescritorArquivo& operator=(DescritorArquivo&& outro) noexcept;
  DescritorArquivo(const DescritorArquivo&) = delete;
  DescritorArquivo& operator=(const DescritorArquivo&) = delete;
  ~DescritorArquivo();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int soltar() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes it now, with the system's error when the close reports one (a write that failed late).
  Resultado<void> fechar();

 private:
  int fd_ = -1;
};

}  // namespace velk

namespace velk::arquivo {

// The system's text for an errno value, "<description> (os error N)", as every system failure of
// the program reads.
std::string texto_do_sistema(int codigo);
Erro erro_do_sistema(int codigo);
// A failed write of a file, naming it: the system's text alone does not say which file it was.
// The page sees this sentence, which ends with the cause's own words; the cause stays beneath it.
Erro erro_ao_gravar(const std::filesystem::path& arquivo, const Erro& causa);
// A file that could not be read, or was refused for what it holds, named the same way; an error
// that already names the file is passed on as it is.
Erro erro_ao_ler(const std::filesystem::path& arquivo, const Erro& causa);

// Creates the folder and every missing one above it, each readable by the user alone (0700).
// Each new folder's name is flushed to the disk in its parent, so that a file saved in it later
// is not lost with the folder at a power cut.
Resultado<void> criar_pastas_privadas(const std::filesystem::path& pasta);
// The same, with a failure that names the folder.
Resultado<void> criar_pastas_nomeando(const std::filesystem::path& pasta);

// Flushes the folder's entries to the disk: a rename or a new name in it survives a power cut only
// once its folder is flushed.
Resultado<void> sincronizar_pasta(const std::filesystem::path& pasta);

// The user's home: $HOME when it is an absolute path, else the home of the user's entry in the
// password database; nothing when neither gives one.
std::optional<std::filesystem::path> pasta_pessoal();

// Writes all the bytes to the open descriptor, retrying short and interrupted writes.
Resultado<void> escrever_tudo(int fd, std::string_view texto);
Resultado<void> escrever_tudo(int fd, std::span<const std::uint8_t> bytes);

// Appends the text to the file, creating it (0600) when missing; the folder must exist. A failure
// names the file (erro_ao_gravar).
Resultado<void> acrescentar(const std::filesystem::path& arquivo, std::string_view texto);

}  // namespace velk::arquivo
