#include "comum/arquivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace velk::arquivo {

Erro erro_do_sistema(int codigo) { return Erro(fmt::format("{} (os error {})", std::strerror(codigo), codigo)); }

Resultado<void> criar_pastas_privadas(const std::filesystem::path& pasta) {
  if (pasta.empty()) return {};
  struct stat st {};
  if (::stat(pasta.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(erro_do_sistema(ENOTDIR));
  }
  if (pasta.has_parent_path() && pasta.parent_path() != pasta)
    if (auto ok = criar_pastas_privadas(pasta.parent_path()); !ok) return ok;
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(erro_do_sistema(errno));
  return {};
}

Resultado<void> escrever_tudo(int fd, std::string_view texto) {
  std::size_t escrito = 0;
  while (escrito < texto.size()) {
    ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(erro_do_sistema(errno));
    }
    escrito += static_cast<std::size_t>(n);
  }
  return {};
}

Resultado<void> acrescentar(const std::filesystem::path& arquivo, std::string_view texto) {
  int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(erro_do_sistema(errno));
  if (auto ok = escrever_tudo(fd, texto); !ok) {
    ::close(fd);
    return ok;
  }
  if (::close(fd) != 0) return std::unexpected(erro_do_sistema(errno));
  return {};
}

}  // namespace velk::arquivo
