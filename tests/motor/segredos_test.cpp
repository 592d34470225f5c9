// No freed block of the host keeps a typed password: the login's page call and the typing go
// through buffers that are wiped before they are released. This program's operator delete
// looks into every block it releases while a test watches.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "comum/segredo.hpp"
#include "motor/acoes.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/ponte.hpp"

namespace {

constexpr const char* SEGREDO = "Senha-Secreta-7f3a9";
std::atomic<bool> vigiando{false};
std::atomic<int> blocos_com_segredo{0};

void conferir(void* p) {
  if (!p || !vigiando.load()) return;
  if (memmem(p, malloc_usable_size(p), SEGREDO, strlen(SEGREDO))) ++blocos_com_segredo;
}

}  // namespace

// The pair replaced together, over malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  conferir(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  conferir(p);
  std::free(p);
}
#pragma GCC diagnostic pop

namespace velk {
namespace {

using Json = nlohmann::json;

// A game view that checks that the secret reached it and wipes what it was handed, as the
// window layer does.
class VistaQueApaga final : public VistaJogo {
 public:
  void avaliar(const std::string&, std::string script, std::function<void(janelas::ResultadoScript)> ao_concluir) override {
    recebeu = script.find(SEGREDO) != std::string::npos;
    apagar_texto(script);
    ao_concluir({janelas::TipoResultadoScript::valor, R"({"ok":true,"valor":true})"});
  }
  Resultado<std::string> endereco(const std::string&) override { return std::string(); }
  Resultado<void> recarregar(const std::string&) override { return {}; }
  void inserir_texto(const std::string&, std::string texto, std::function<void(bool)> ao_concluir) override {
    recebeu = texto == SEGREDO;
    apagar_texto(texto);
    ao_concluir(true);
  }
  void limpar_dados(const std::string&, std::function<void(bool)> ao_concluir) override { ao_concluir(true); }
  bool recebeu = false;
};

class Segredos : public ::testing::Test {
 protected:
  void vigiar(const std::function<void()>& f) {
    blocos_com_segredo = 0;
    vigiando = true;
    f();
    vigiando = false;
    EXPECT_TRUE(vista.recebeu);
    EXPECT_EQ(blocos_com_segredo.load(), 0);
  }
  teste::MotorEmTeste m;
  VistaQueApaga vista;
  TrocaDeVistaJogo troca{vista};
};

TEST_F(Segredos, AChamadaDoLoginNaoDeixaASenhaNaMemoriaLiberada) {
  // A password that fits the call's buffer, and one that makes it grow.
  for (std::string senha : {std::string(SEGREDO), std::string(SEGREDO) + std::string(400, 'x')}) {
    const Json argumentos = Json::array({{{"usuario", "conta"}, {"senha", senha}}, "http://127.0.0.1:1"});
    vigiar([&] { EXPECT_EQ(chamar_biblioteca(*m.aba, "entrar", argumentos), Json(true)); });
  }
}

TEST_F(Segredos, ADigitacaoNaoDeixaOTextoNaMemoriaLiberada) {
  vigiar([&] { EXPECT_TRUE(digitar_texto(*m.aba, SEGREDO)); });
}

TEST_F(Segredos, OVigiaVeUmTextoLiberadoSemApagar) {
  blocos_com_segredo = 0;
  vigiando = true;
  {
    std::string copia = std::string(SEGREDO) + std::string(100, 'y');
    asm volatile("" : : "r"(copia.data()) : "memory");
  }
  vigiando = false;
  EXPECT_GE(blocos_com_segredo.load(), 1);
}

}  // namespace
}  // namespace velk
