// Reading the three record files from disk: links that lead nowhere, names that are not regular
// files, files above the size cap, and the memory a damaged file costs before it is refused. This executable counts every heap
// allocation, so the memory checks measure what reading really takes.
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <new>

#include <gtest/gtest.h>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "modelo/configuracoes.hpp"
#include "modelo/dados.hpp"
#include "modelo/registro.hpp"

namespace {

std::atomic<std::size_t> em_uso{0};
std::atomic<std::size_t> pico{0};

void* reservar(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  std::size_t agora = em_uso.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t maior = pico.load();
  while (agora > maior && !pico.compare_exchange_weak(maior, agora)) {
  }
  return p;
}

void liberar(void* p) {
  if (!p) return;
  em_uso.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return reservar(n); }
void* operator new[](std::size_t n) { return reservar(n); }
void operator delete(void* p) noexcept { liberar(p); }
void operator delete[](void* p) noexcept { liberar(p); }
void operator delete(void* p, std::size_t) noexcept { liberar(p); }
void operator delete[](void* p, std::size_t) noexcept { liberar(p); }

namespace velk {
namespace {

using teste::escrever;
using teste::PastaTemporaria;
namespace fs = std::filesystem;

// Heap bytes taken at the peak while `f` runs, above what was in use before.
std::size_t pico_durante(const std::function<void()>& f) {
  std::size_t antes = em_uso.load();
  pico.store(antes);
  f();
  return pico.load() - antes;
}

// Each record file with its loader; the answer is the error's text, or "ok".
struct ArquivoDeRegistro {
  const char* nome;
  std::string (*carregar)(const fs::path& pasta);
  bool nomeia = false;  // puts the file's name before a reader's text that does not give it
};

// The loader's answer for a reader's text that names no file.
std::string sem_nome_no_texto(const ArquivoDeRegistro& a, const fs::path& alvo, const std::string& texto) {
  return a.nomeia ? "Não foi possível ler o arquivo " + alvo.string() + ": " + texto : texto;
}

template <class R>
std::string texto_do_resultado(const Resultado<R>& r) {
  return r ? "ok" : r.error().mensagem();
}

const ArquivoDeRegistro arquivos[] = {
    {"abas.json", [](const fs::path& p) { return texto_do_resultado(carregar_registro(p)); }},
    {"preferencias.json", [](const fs::path& p) { return texto_do_resultado(carregar_preferencias(p)); }},
    {"configuracoes.json", [](const fs::path& p) { return texto_do_resultado(carregar_configuracoes(p)); }, true},
};

TEST(LeituraArquivos, AcimaDoLimiteRecusadoSemSerLido) {
  constexpr off_t limite = 16 << 20;
  for (const auto& a : arquivos) {
    SCOPED_TRACE(a.nome);
    PastaTemporaria tmp;
    auto caminho = tmp.caminho() / a.nome;
    escrever(caminho, "");
    ASSERT_EQ(::truncate(caminho.c_str(), limite + 1), 0);  // sparse: costs no disk
    std::string r;
    std::size_t gasto = pico_durante([&] { r = a.carregar(tmp.caminho()); });
    EXPECT_EQ(r, "Arquivo grande demais (mais de 16 MiB): " + caminho.string());
    EXPECT_LT(gasto, 64u << 10);

    // At the cap the file is read, and is refused for what it holds.
    ASSERT_EQ(::truncate(caminho.c_str(), limite), 0);
    EXPECT_EQ(a.carregar(tmp.caminho()), sem_nome_no_texto(a, caminho, "expected value at line 1 column 1"));
  }
}

TEST(LeituraArquivos, UmaListaLongaCustaPoucasVezesOTamanho) {
  // "abas.json" of one long array, and the same array as the register's tabs: both refused,
  // reading within a small multiple of the file's size.
  std::string lista = "[0";
  for (int i = 1; i < (1 << 20); ++i) lista += ",0";
  lista += ']';
  for (const std::string& texto : {lista, "{\"abas\": " + lista + "}"}) {
    PastaTemporaria tmp;
    escrever(tmp.caminho() / "abas.json", texto);
    std::string r;
    std::size_t gasto = pico_durante([&] { r = arquivos[0].carregar(tmp.caminho()); });
    EXPECT_NE(r, "ok");
    EXPECT_LT(gasto, 12 * texto.size()) << r;
  }
}

// A name that is there but holds no regular file to read is an error, never "no file" (a new file
// would replace it at the next save). A FIFO put at the name would hold the reader (the start, on
// the main thread) until someone wrote to it; a folder, a socket or a device is no record either:
// each is refused at once, saying what it is.
TEST(LeituraArquivos, NomeSemArquivoComumEErro) {
  struct Caso {
    const char* descricao;
    std::function<void(const fs::path& alvo)> preparar;
    std::string esperado;  // empty: the loader's defaults
  };
  const Caso casos[] = {
      {"nada com esse nome", [](const fs::path&) {}, ""},
      {"link para um arquivo que existe",
       [](const fs::path& alvo) {
         escrever(alvo.parent_path() / "real.json", alvo.filename() == "configuracoes.json" ? "[]" : "{\"abas\": []}");
         fs::create_symlink("real.json", alvo);
       },
       ""},
      {"link para nada", [](const fs::path& alvo) { fs::create_symlink("sumiu.json", alvo); },
       "O link simbólico aponta para um arquivo que não existe: "},
      {"link em laço", [](const fs::path& alvo) { fs::create_symlink(alvo.filename(), alvo); },
       "Too many levels of symbolic links (os error 40)"},
      {"pasta", [](const fs::path& alvo) { fs::create_directory(alvo); }, "É uma pasta, não um arquivo comum: "},
      {"FIFO", [](const fs::path& alvo) { ASSERT_EQ(::mkfifo(alvo.c_str(), 0600), 0); },
       "É um FIFO, não um arquivo comum: "},
      {"link para um FIFO",
       [](const fs::path& alvo) {
         ASSERT_EQ(::mkfifo((alvo.parent_path() / "fila").c_str(), 0600), 0);
         fs::create_symlink("fila", alvo);
       },
       "É um FIFO, não um arquivo comum: "},
      {"socket",
       [](const fs::path& alvo) {
         int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un endereco{};
         endereco.sun_family = AF_UNIX;
         std::strncpy(endereco.sun_path, alvo.c_str(), sizeof endereco.sun_path - 1);
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0) << alvo;
         ::close(s);
       },
       "É um socket, não um arquivo comum: "},
      {"dispositivo", [](const fs::path& alvo) { fs::create_symlink("/dev/zero", alvo); },
       "É um dispositivo, não um arquivo comum: "},
  };
  for (const auto& a : arquivos) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(a.nome) + ": " + c.descricao);
      PastaTemporaria tmp;
      auto alvo = tmp.caminho() / a.nome;
      c.preparar(alvo);
      auto antes = fs::symlink_status(alvo).type();
      auto leitura = std::async(std::launch::async, [&] { return a.carregar(tmp.caminho()); });
      if (leitura.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the reader waits on the name";
        // A writer lets a reader held on a FIFO go, so the test can end.
        ::close(::open(alvo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      }
      std::string r = leitura.get();
      if (c.esperado.empty()) {
        EXPECT_EQ(r, "ok");
      } else if (!c.esperado.ends_with(": ")) {
        EXPECT_EQ(r, sem_nome_no_texto(a, alvo, c.esperado));
      } else {
        EXPECT_TRUE(r.starts_with(c.esperado)) << r;
        if (c.esperado.ends_with(": ")) {
          EXPECT_EQ(r, c.esperado + alvo.string());
        }
      }
      EXPECT_EQ(fs::symlink_status(alvo).type(), antes);  // nothing replaced what is there
      EXPECT_FALSE(fs::exists(alvo.string() + ".tmp"));
    }
  }
}

}  // namespace
}  // namespace velk
