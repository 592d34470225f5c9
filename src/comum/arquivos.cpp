/*
 * Wraps POSIX file calls in the program's result type. DescritorArquivo owns one descriptor and
 * closes it on drop or on request, with the close's error reported by fechar. Errors carry the
 * system text for errno, and the file wrappers put the path in front while keeping the cause
 * beneath. Folder creation makes each missing level private and flushes the parent, and appending
 * writes through a short-lived descriptor that is closed with its error checked.
 */
#include "comum/arquivos.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace velk {

DescritorArquivo& DescritorArquivo::operator=(DescritorArquivo&& outro) noexcept {
  // Self-move keeps the descriptor; otherwise the held one is closed before the other's is taken,
  // so none leaks.
  if (this != &outro) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = outro.soltar();
  }
  return *this;
}

DescritorArquivo::~DescritorArquivo() {
  if (fd_ >= 0) ::close(fd_);
}

Resultado<void> DescritorArquivo::fechar() {
  if (fd_ < 0) return {};
  // The descriptor is gone after close even when it fails: never closed twice.
  if (::close(soltar()) != 0) return std::unexpected(arquivo::erro_do_sistema(errno));
  return {};
}

}  // namespace velk

namespace velk::arquivo {

// Example: ENOENT reads "No such file or directory (os error 2)" on common systems.
std::string texto_do_sistema(int codigo) { return fmt::format("{} (os error {})", std::strerror(codigo), codigo); }

Erro erro_do_sistema(int codigo) { return Erro(texto_do_sistema(codigo)); }

Erro erro_ao_gravar(const std::filesystem::path& arquivo, const Erro& causa) {
  return Erro(fmt::format("Não foi possível gravar o arquivo {}: {}", arquivo.string(), causa.mensagem()), causa);
}

Erro erro_ao_ler(const std::filesystem::path& arquivo, const Erro& causa) {
  // An error that already holds the path is passed on, so the file is not named twice.
  if (causa.mensagem().find(arquivo.string()) != std::string::npos) return causa;
  return Erro(fmt::format("Não foi possível ler o arquivo {}: {}", arquivo.string(), causa.mensagem()), causa);
}

Resultado<void> criar_pastas_nomeando(const std::filesystem::path& pasta) {
  if (auto ok = criar_pastas_privadas(pasta); !ok)
    return falha(fmt::format("Não foi possível criar a pasta {}: {}", pasta.string(), ok.error().mensagem()));
  return {};
}

Resultado<void> criar_pastas_privadas(const std::filesystem::path& pasta) {
  // An empty path has nothing to create.
  if (pasta.empty()) return {};
  struct stat st {};
  if (::stat(pasta.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    // An existing non-folder at the path is refused with ENOTDIR.
    return std::unexpected(erro_do_sistema(ENOTDIR));
  }
  // A bare relative name gets "." as its parent; at the root the parent equals the path, which
  // stops the recursion.
  const std::filesystem::path pai = pasta.has_parent_path() ? pasta.parent_path() : std::filesystem::path(".");
  if (pai != pasta)
    if (auto ok = criar_pastas_privadas(pai); !ok) return ok;
  // Mode 0700 is further narrowed by the process umask.
  if (::mkdir(pasta.c_str(), 0700) != 0) {
    if (errno == EEXIST) return {};  // made meanwhile by someone else, who flushes it
    return std::unexpected(erro_do_sistema(errno));
  }
  // The new name lives in the parent's entries, so the parent is the folder flushed.
  return sincronizar_pasta(pai);
}

Resultado<void> sincronizar_pasta(const std::filesystem::path& pasta) {
  // O_DIRECTORY makes the open fail on a path that is not a folder; the descriptor closes on
  // return.
  DescritorArquivo fd(::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(erro_do_sistema(errno));
  if (::fsync(fd.get()) != 0) return std::unexpected(erro_do_sistema(errno));
  return {};
}

std::optional<std::filesystem::path> pasta_pessoal() {
  // An empty or relative $HOME is ignored.
  if (const char* casa = std::getenv("HOME"); casa && *casa == '/') return std::filesystem::path(casa);
  const passwd* usuario = ::getpwuid(::getuid());
  if (usuario && usuario->pw_dir && *usuario->pw_dir == '/') return std::filesystem::path(usuario->pw_dir);
  return std::nullopt;
}

Resultado<void> escrever_tudo(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t escrito = 0;
  while (escrito < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + escrito, bytes.size() - escrito);
    if (n < 0) {
      // An interrupted write is retried; a short write advances the offset and writes the rest.
      if (errno == EINTR) continue;
      return std::unexpected(erro_do_sistema(errno));
    }
    escrito += static_cast<std::size_t>(n);
  }
  return {};
}

Resultado<void> escrever_tudo(int fd, std::string_view texto) {
  return escrever_tudo(fd, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
}

Resultado<void> acrescentar(const std::filesystem::path& arquivo, std::string_view texto) {
  auto nomear = [&arquivo](const Erro& e) { return std::unexpected(erro_ao_gravar(arquivo, e)); };
  // O_NOFOLLOW refuses a symbolic link as the last path part; 0600 applies only when the file is
  // created.
  DescritorArquivo fd(::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return nomear(erro_do_sistema(errno));
  if (auto ok = escrever_tudo(fd.get(), texto); !ok) return nomear(ok.error());
  // Closed explicitly so that a write error reported only at close is returned.
  if (auto ok = fd.fechar(); !ok) return nomear(ok.error());
  return {};
}

}  // namespace velk::arquivo
