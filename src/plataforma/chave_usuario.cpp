/*
 * Seals and opens data with a per-user 256-bit AES-GCM key kept as a file in a private folder.
 * proteger makes the folder, opens it checking owner and permissions, reads the key or creates it
 * once through a temporary file and a link, then encrypts under a fresh random nonce with the
 * fixed header as associated data. The sealed form is header, then nonce, then ciphertext followed
 * by the tag. desproteger checks the header and length, reads the existing key without ever
 * creating one, and decrypts, so any change to the header, nonce or ciphertext fails the tag. Key
 * and clear text live in BytesSecretos, whose limpar wipes the bytes before freeing them.
 */
#include "plataforma/chave_usuario.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "comum/arquivos.hpp"

namespace velk {

// ---- BytesSecretos ------------------------------------------------------------------------

BytesSecretos::BytesSecretos(std::size_t tamanho) {
  // Zero size leaves dados_ null and tamanho_ zero: an empty buffer owns nothing and limpar has
  // nothing to wipe.
  if (tamanho == 0) return;
  // The trailing () value-initializes, so every byte starts at zero.
  dados_ = new std::uint8_t[tamanho]();
  tamanho_ = tamanho;
}

// Allocation comes from the size constructor; the copy is skipped on empty input because dados_ is
// still null then.
BytesSecretos::BytesSecretos(std::span<const std::uint8_t> origem) : BytesSecretos(origem.size()) {
  if (!origem.empty()) std::memcpy(dados_, origem.data(), origem.size());
}

BytesSecretos::BytesSecretos(BytesSecretos&& outro) noexcept : dados_(outro.dados_), tamanho_(outro.tamanho_) {
  // The source is left null and zero-sized, so its own limpar finds nothing to wipe or free.
  outro.dados_ = nullptr;
  outro.tamanho_ = 0;
}

BytesSecretos& BytesSecretos::operator=(BytesSecretos&& outro) noexcept {
  // Without this check a self-move would wipe and free the buffer, then take back the dangling
  // pointer.
  if (this != &outro) {
    // This object's old bytes are wiped and freed before it takes the other's.
    limpar();
    dados_ = outro.dados_;
    tamanho_ = outro.tamanho_;
    outro.dados_ = nullptr;
    outro.tamanho_ = 0;
  }
  return *this;
}

void BytesSecretos::limpar() noexcept {
  if (dados_) {
    // OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop as a dead store,
    // before delete[] returns the memory to the heap; the object is then empty, so a second call
    // does nothing.
    OPENSSL_cleanse(dados_, tamanho_);
    delete[] dados_;
  }
  dados_ = nullptr;
  tamanho_ = 0;
}

// ---- AES-256-GCM ----------------------------------------------------------------------------

namespace {

// Frees the context on every early return of iniciar and of the cipher functions.
struct LiberaContexto {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Contexto = std::unique_ptr<EVP_CIPHER_CTX, LiberaContexto>;

// EVP takes int lengths; longer inputs go through in slices.
constexpr std::size_t fatia_maxima = std::size_t{1} << 30;

std::unexpected<Erro> falha_cifra() { return falha("Falha da cifra AES-256-GCM."); }

// Checks the sizes, builds a context, sets cipher, key and nonce, then feeds the associated data
// with a null output pointer, which GCM only authenticates; this must happen before any text
// update.
Resultado<Contexto> iniciar(bool cifrar, std::span<const std::uint8_t> chave, std::span<const std::uint8_t> nonce,
                            std::span<const std::uint8_t> associado) {
  if (chave.size() != tamanho_chave_aes || nonce.size() != tamanho_nonce_gcm)
    return falha("Chave ou nonce de tamanho inválido para AES-256-GCM.");
  Contexto ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return falha_cifra();
  int ok = cifrar ? EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), chave.data(), nonce.data(), nullptr)
                  : EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), chave.data(), nonce.data(), nullptr);
  if (ok != 1) return falha_cifra();
  // A 3 GiB input, for example, goes in as three 1 GiB slices, each small enough for an int.
  for (std::size_t i = 0; i < associado.size(); i += fatia_maxima) {
    int n = static_cast<int>(std::min(fatia_maxima, associado.size() - i));
    int saida = 0;
    ok = cifrar ? EVP_EncryptUpdate(ctx.get(), nullptr, &saida, associado.data() + i, n)
                : EVP_DecryptUpdate(ctx.get(), nullptr, &saida, associado.data() + i, n);
    if (ok != 1) return falha_cifra();
  }
  return ctx;
}

}  // namespace

Resultado<std::vector<std::uint8_t>> cifrar_aes_gcm(std::span<const std::uint8_t> chave, std::span<const std::uint8_t> nonce,
                                                    std::span<const std::uint8_t> claro,
                                                    std::span<const std::uint8_t> associado) {
  auto ctx = iniciar(true, chave, nonce, associado);
  if (!ctx) return std::unexpected(ctx.error());
  // GCM ciphertext is as long as the clear text, so each slice is written at the same offset and
  // the tag fits right after; an empty input gives just the tag.
  std::vector<std::uint8_t> saida(claro.size() + tamanho_tag_gcm);
  for (std::size_t i = 0; i < claro.size(); i += fatia_maxima) {
    int n = static_cast<int>(std::min(fatia_maxima, claro.size() - i));
    int escritos = 0;
    // GCM writes exactly what it is given, so any other count is treated as a failure.
    if (EVP_EncryptUpdate(ctx->get(), saida.data() + i, &escritos, claro.data() + i, n) != 1 || escritos != n)
      return falha_cifra();
  }
  int final = 0;
  // The final step of GCM produces no bytes; the tag is then written into the space left after the
  // ciphertext.
  if (EVP_EncryptFinal_ex(ctx->get(), saida.data() + claro.size(), &final) != 1 || final != 0) return falha_cifra();
  if (EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tamanho_tag_gcm), saida.data() + claro.size()) != 1)
    return falha_cifra();
  return saida;
}

Resultado<BytesSecretos> decifrar_aes_gcm(std::span<const std::uint8_t> chave, std::span<const std::uint8_t> nonce,
                                          std::span<const std::uint8_t> cifrado_e_tag,
                                          std::span<const std::uint8_t> associado) {
  // Input shorter than the tag cannot hold one and is refused before any key is read.
  if (cifrado_e_tag.size() < tamanho_tag_gcm) return falha("Dados cifrados sem a etiqueta de autenticação.");
  auto ctx = iniciar(false, chave, nonce, associado);
  if (!ctx) return std::unexpected(ctx.error());
  const std::size_t n_cifrado = cifrado_e_tag.size() - tamanho_tag_gcm;
  // The clear text is written before the tag is checked: it lives in a wiped buffer from the start.
  BytesSecretos claro(n_cifrado);
  for (std::size_t i = 0; i < n_cifrado; i += fatia_maxima) {
    int n = static_cast<int>(std::min(fatia_maxima, n_cifrado - i));
    int escritos = 0;
    if (EVP_DecryptUpdate(ctx->get(), claro.data() + i, &escritos, cifrado_e_tag.data() + i, n) != 1 || escritos != n)
      return falha_cifra();
  }
  std::uint8_t tag[tamanho_tag_gcm];
  // The tag is copied to a local array because the control call takes a non-const pointer.
  std::memcpy(tag, cifrado_e_tag.data() + n_cifrado, tamanho_tag_gcm);
  if (EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tamanho_tag_gcm), tag) != 1)
    return falha_cifra();
  // The final step compares the tag in constant time.
  std::uint8_t resto[16];
  // resto only receives whatever GCM's final step could write, which is nothing.
  int final = 0;
  // On a mismatch the decrypted bytes are dropped with claro and never reach the caller.
  if (EVP_DecryptFinal_ex(ctx->get(), resto, &final) != 1) return falha("A etiqueta de autenticação não confere.");
  return claro;
}

// RAND_bytes takes an int length, so the buffer is filled in slices; an empty span succeeds
// without a call.
Resultado<void> bytes_aleatorios(std::span<std::uint8_t> destino) {
  for (std::size_t i = 0; i < destino.size(); i += fatia_maxima) {
    int n = static_cast<int>(std::min(fatia_maxima, destino.size() - i));
    if (RAND_bytes(destino.data() + i, n) != 1) return falha("O gerador aleatório do sistema falhou.");
  }
  return {};
}

// ---- The key file ---------------------------------------------------------------------------

namespace {

// Begins every sealed blob and is authenticated as associated data; changing it makes every blob
// sealed before refuse to open.
constexpr std::uint8_t cabecalho[] = {'C', 'V', 'K', 1};
constexpr std::size_t tamanho_cabecalho = sizeof cabecalho;

using arquivo::texto_do_sistema;

// Another user's folder, or one others may write in, could have its key file swapped.
Resultado<DescritorArquivo> abrir_pasta(const std::filesystem::path& pasta) {
  // O_NOFOLLOW refuses a symbolic link as the folder and O_DIRECTORY anything but a directory; the
  // descriptor then anchors every openat, so the folder checked is the one used.
  DescritorArquivo fd(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    int e = errno;
    if (e == ENOENT) return falha(fmt::format("A chave do usuário não existe em {}.", pasta.string()));
    return falha(fmt::format("Não foi possível abrir a pasta da chave {}: {}", pasta.string(), texto_do_sistema(e)));
  }
  struct stat st {};
  // fstat on the descriptor checks the opened folder itself, not a path that could point elsewhere
  // by now.
  if (::fstat(fd.get(), &st) != 0)
    return falha(fmt::format("Não foi possível abrir a pasta da chave {}: {}", pasta.string(), texto_do_sistema(errno)));
  if (st.st_uid != ::geteuid())
    return falha(fmt::format("A pasta da chave {} pertence a outro usuário.", pasta.string()));
  // Group or other write bits are refused: mode 0775 fails, while 0700 or 0755 pass.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return falha(fmt::format("A pasta da chave {} pode ser alterada por outros usuários.", pasta.string()));
  return fd;
}

Resultado<void> criar_pasta(const std::filesystem::path& pasta) {
  // Only proteger creates the folder; desproteger reports it missing instead.
  if (auto ok = arquivo::criar_pastas_privadas(pasta); !ok)
    return falha(fmt::format("Não foi possível criar a pasta da chave {}: {}", pasta.string(), ok.error().mensagem()));
  return {};
}

// The key, or nothing when the file does not exist. Only a regular 0600-style file of this
// user holding exactly 32 bytes is accepted.
Resultado<std::optional<BytesSecretos>> ler_chave(int pasta_fd, const std::filesystem::path& pasta) {
  const std::string nome(ChaveUsuario::nome_arquivo);
  const std::string caminho = (pasta / nome).string();
  // With O_NOFOLLOW a symbolic link fails with ELOOP, which gets its own message below.
  DescritorArquivo fd(::openat(pasta_fd, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    int e = errno;
    // A missing file is not an error: the empty optional lets proteger create the key.
    if (e == ENOENT) return std::optional<BytesSecretos>{};
    if (e == ELOOP) return falha(fmt::format("O arquivo da chave {} é um link simbólico.", caminho));
    return falha(fmt::format("Não foi possível abrir o arquivo da chave {}: {}", caminho, texto_do_sistema(e)));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return falha(fmt::format("Não foi possível ler o arquivo da chave {}: {}", caminho, texto_do_sistema(errno)));
  if (!S_ISREG(st.st_mode)) return falha(fmt::format("O arquivo da chave {} não é um arquivo comum.", caminho));
  if (st.st_uid != ::geteuid()) return falha(fmt::format("O arquivo da chave {} pertence a outro usuário.", caminho));
  // Any group or other bit is refused: mode 0640 leaves 040 under the mask, and the message shows
  // 640.
  if ((st.st_mode & 077) != 0)
    return falha(fmt::format("O arquivo da chave {} está aberto a outros usuários (permissões {:o}).", caminho,
                             st.st_mode & 0777));
  if (st.st_size != static_cast<off_t>(tamanho_chave_aes))
    return falha(fmt::format("O arquivo da chave {} está corrompido.", caminho));
  // One byte of room to notice a file that grew after the check.
  BytesSecretos chave(tamanho_chave_aes + 1);
  std::size_t lidos = 0;
  // Reads until the buffer is full or the file ends, retrying calls interrupted by a signal.
  while (lidos < chave.size()) {
    ssize_t n = ::read(fd.get(), chave.data() + lidos, chave.size() - lidos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return falha(fmt::format("Não foi possível ler o arquivo da chave {}: {}", caminho, texto_do_sistema(errno)));
    if (n == 0) break;
    lidos += static_cast<std::size_t>(n);
  }
  // A file that grew after fstat fills the extra byte and gives 33; one that shrank gives fewer;
  // both are refused.
  if (lidos != tamanho_chave_aes) return falha(fmt::format("O arquivo da chave {} está corrompido.", caminho));
  // Only the first 32 bytes go into a buffer of exactly the key's size.
  return std::optional<BytesSecretos>(BytesSecretos(chave.bytes().first(tamanho_chave_aes)));
}

// Writes a new key to a private temporary name and links it in place. A link never replaces
// an existing file, so when two threads or processes race, the first link wins and everyone
// then reads that one key; a reader never sees a half-written key.
Resultado<void> criar_chave(int pasta_fd, const std::filesystem::path& pasta) {
  BytesSecretos chave(tamanho_chave_aes);
  std::uint8_t sufixo[8];
  if (auto ok = bytes_aleatorios(chave.bytes()); !ok) return ok;
  if (auto ok = bytes_aleatorios(sufixo); !ok) return ok;
  // Eight random bytes give sixteen hex digits, so concurrent writers pick different dot-prefixed
  // temporary names.
  std::string temporario = fmt::format(".{}.", ChaveUsuario::nome_arquivo);
  for (std::uint8_t b : sufixo) temporario += fmt::format("{:02x}", b);
  temporario += ".tmp";
  const std::string nome(ChaveUsuario::nome_arquivo);
  auto erro = [&](std::string_view etapa, int e) {
    return falha(fmt::format("Não foi possível criar a chave do usuário em {} ({}): {}", pasta.string(), etapa,
                             texto_do_sistema(e)));
  };
  // O_EXCL fails if the name exists and O_NOFOLLOW refuses a link; the file is asked for with mode
  // 0600.
  DescritorArquivo fd(::openat(pasta_fd, temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return erro("criação", errno);
  auto escrito = arquivo::escrever_tudo(fd.get(), chave.bytes());
  // The key bytes are flushed to disk before the name that readers open can point at them.
  if (escrito && ::fsync(fd.get()) != 0) escrito = std::unexpected(arquivo::erro_do_sistema(errno));
  if (!escrito) {
    ::unlinkat(pasta_fd, temporario.c_str(), 0);
    return falha(fmt::format("Não foi possível criar a chave do usuário em {} (escrita): {}", pasta.string(),
                             escrito.error().mensagem()));
  }
  int ligado = ::linkat(pasta_fd, temporario.c_str(), pasta_fd, nome.c_str(), 0);
  // errno is saved at once because the unlinkat below may change it.
  int e = errno;
  ::unlinkat(pasta_fd, temporario.c_str(), 0);
  // EEXIST means another writer linked first; that counts as success, and the caller's second read
  // gets the winning key.
  if (ligado != 0 && e != EEXIST) return erro("link", e);
  ::fsync(pasta_fd);
  return {};
}

}  // namespace

Resultado<std::filesystem::path> pasta_chave_padrao() {
  std::filesystem::path base;
  // XDG_CONFIG_HOME is used only when absolute, otherwise HOME followed by .config: with
  // XDG_CONFIG_HOME unset and HOME=/home/u the key lives under /home/u/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* casa = std::getenv("HOME"); casa && casa[0] == '/') {
    base = std::filesystem::path(casa) / ".config";
  } else {
    return falha("Não encontrei a pasta de configuração do usuário (XDG_CONFIG_HOME e HOME indisponíveis).");
  }
  return base / "corvane-automation" / "chave";
}

Resultado<std::vector<std::uint8_t>> ChaveUsuario::proteger(std::span<const std::uint8_t> claro) const {
  // pasta_ holds the folder or the error met when finding it; that error is returned unchanged.
  if (!pasta_) return std::unexpected(pasta_.error());
  const std::filesystem::path& pasta = *pasta_;
  // The folder must exist before abrir_pasta, which fails on a missing one.
  if (auto ok = criar_pasta(pasta); !ok) return std::unexpected(ok.error());
  auto pasta_fd = abrir_pasta(pasta);
  if (!pasta_fd) return std::unexpected(pasta_fd.error());
  auto chave = ler_chave(pasta_fd->get(), pasta);
  if (!chave) return std::unexpected(chave.error());
  if (!*chave) {
    if (auto ok = criar_chave(pasta_fd->get(), pasta); !ok) return std::unexpected(ok.error());
    // The key is read back through the same checks, so a key linked first by a racing writer is
    // the one used.
    chave = ler_chave(pasta_fd->get(), pasta);
    if (!chave) return std::unexpected(chave.error());
    if (!*chave) return falha(fmt::format("A chave do usuário sumiu de {} logo após ser criada.", pasta.string()));
  }
  // Each call draws a fresh random nonce; GCM must never reuse a nonce under one key.
  std::uint8_t nonce[tamanho_nonce_gcm];
  if (auto ok = bytes_aleatorios(nonce); !ok) return std::unexpected(ok.error());
  auto cifrado = cifrar_aes_gcm((*chave)->bytes(), nonce, claro, cabecalho);
  if (!cifrado) return std::unexpected(cifrado.error());
  std::vector<std::uint8_t> selado;
  selado.reserve(tamanho_cabecalho + tamanho_nonce_gcm + cifrado->size());
  selado.insert(selado.end(), std::begin(cabecalho), std::end(cabecalho));
  selado.insert(selado.end(), std::begin(nonce), std::end(nonce));
  selado.insert(selado.end(), cifrado->begin(), cifrado->end());
  return selado;
}

Resultado<BytesSecretos> ChaveUsuario::desproteger(std::span<const std::uint8_t> selado) const {
  // The shortest valid blob seals an empty text: header, nonce and tag with no ciphertext between
  // them.
  if (selado.size() < tamanho_cabecalho + tamanho_nonce_gcm + tamanho_tag_gcm ||
      std::memcmp(selado.data(), cabecalho, tamanho_cabecalho) != 0)
    return falha("Os dados protegidos não estão no formato desta chave.");
  if (!pasta_) return std::unexpected(pasta_.error());
  const std::filesystem::path& pasta = *pasta_;
  auto pasta_fd = abrir_pasta(pasta);
  if (!pasta_fd) return std::unexpected(pasta_fd.error());
  auto chave = ler_chave(pasta_fd->get(), pasta);
  if (!chave) return std::unexpected(chave.error());
  if (!*chave) return falha(fmt::format("A chave do usuário não existe em {}.", pasta.string()));
  // The nonce follows the header and everything after the nonce is ciphertext plus tag; the header
  // goes back in as associated data, matching proteger.
  return decifrar_aes_gcm((*chave)->bytes(), selado.subspan(tamanho_cabecalho, tamanho_nonce_gcm),
                          selado.subspan(tamanho_cabecalho + tamanho_nonce_gcm), selado.first(tamanho_cabecalho));
}

}  // namespace velk
