// No freed block of the host keeps a typed password: the login's page call and the typing go
// through buffers that are wiped before they are released, and the automatic login leaves none
// behind on any way out. This program's operator delete looks into every block it releases while
// a test watches.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "aplicacao/abas.hpp"
#include "aplicacao/comandar.hpp"
#include "apoio/espera.hpp"
#include "apoio/legado.hpp"
#include "comum/segredo.hpp"
#include "modelo/cofre.hpp"
#include "modelo/json.hpp"
#include "motor/acoes.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/comandos.hpp"
#include "motor/login.hpp"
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
// window layer does. It plays the game's login page: the form is there, both fields take their
// text, and the submit leads to the game, or to `recusa` shown on the form.
class VistaQueApaga final : public VistaJogo {
 public:
  void avaliar(const std::string&, std::string script, std::function<void(janelas::ResultadoScript)> ao_concluir) override {
    recebeu = recebeu || script.find(SEGREDO) != std::string::npos;
    apagar_texto(script);
    ao_concluir({janelas::TipoResultadoScript::valor, R"({"ok":true,"valor":true})"});
  }
  void chamar(const std::string&, std::string corpo, janelas::ArgumentosDeFuncao argumentos,
              std::function<void(janelas::ResultadoScript)> ao_concluir) override {
    std::string metodo;
    for (auto& [nome, texto] : argumentos) {
      recebeu = recebeu || texto.find(SEGREDO) != std::string::npos;
      if (nome == PARAMETRO_METODO) metodo = texto;
    }
    std::string valor = "true";
    if (metodo == "login") valor = recusa && enviado ? R"({"pronto":true,"erro":"O jogo recusou a senha."})" : R"({"pronto":true,"erro":null})";
    if (metodo == "preparar" && !campos_aceitos) valor = "false";
    if (metodo == "entrar") {
      enviado = true;
      if (!recusa) endereco_ = "http://127.0.0.1:1/game/godfather";
    }
    for (auto& [nome, texto] : argumentos) apagar_texto(texto);
    apagar_texto(corpo);
    ao_concluir({janelas::TipoResultadoScript::valor, R"({"ok":true,"valor":)" + valor + "}"});
  }
  Resultado<std::string> endereco(const std::string&) override { return endereco_; }
  Resultado<void> recarregar(const std::string&) override { return {}; }
  Resultado<janelas::CargaDoJogo> carga(const std::string&) override { return janelas::CargaDoJogo{}; }
  Resultado<void> carregar(const std::string&, const std::string& endereco) override {
    endereco_ = endereco;
    return {};
  }
  void inserir_texto(const std::string&, std::string texto, std::function<void(bool)> ao_concluir) override {
    recebeu = recebeu || texto == SEGREDO;
    apagar_texto(texto);
    ao_concluir(aceita_texto);
  }
  void limpar_dados(const std::string&, std::function<void(bool)> ao_concluir) override { ao_concluir(true); }

  bool recebeu = false;
  bool recusa = false;
  bool campos_aceitos = true;
  bool aceita_texto = true;

 private:
  std::string endereco_ = "http://127.0.0.1:1/onboard/login";
  bool enviado = false;
};

class Segredos : public ::testing::Test {
 protected:
  void vigiar(const std::function<void()>& f, bool deve_receber = true) {
    blocos_com_segredo = 0;
    vigiando = true;
    f();
    vigiando = false;
    EXPECT_EQ(vista.recebeu, deve_receber);
    EXPECT_EQ(blocos_com_segredo.load(), 0);
  }
  teste::MotorEmTeste m;
  VistaQueApaga vista;
  Troca<VistaJogo> troca{m.amb.app->entorno.vista, vista};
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

struct CasoLogin {
  const char* nome;
  bool formato_antigo = false;
  bool recusa = false;
  bool campos_aceitos = true;
  bool aceita_texto = true;
  std::string erro;  // empty: the login got in
  bool recebeu = true;
};

TEST_F(Segredos, OLoginNaoDeixaASenhaNaMemoriaLiberadaEmNenhumaSaida) {
  const std::vector<CasoLogin> casos = {
      {"entrou", false, false, true, true, ""},
      {"senha antiga selada de novo", true, false, true, true, ""},
      {"recusada pelo jogo", false, true, true, true, "O jogo recusou a senha."},
      {"campo indisponível", false, false, false, true, "Campo de login indisponível.", false},
      {"texto não entrou", false, false, true, false, "O campo não recebeu o texto. Tente novamente.", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::MotorEmTeste motor;
    VistaQueApaga pagina;
    Troca<VistaJogo> troca_pagina(motor.amb.app->entorno.vista, pagina);
    pagina.recusa = c.recusa;
    pagina.campos_aceitos = c.campos_aceitos;
    pagina.aceita_texto = c.aceita_texto;
    auto& app = *motor.amb.app;
    auto cifrada = c.formato_antigo ? teste::selar_senha_antiga(app.chave, app.pastaLegada, SEGREDO)
                                    : proteger_senha(app.chave, SEGREDO);
    ASSERT_TRUE(cifrada) << cifrada.error().mensagem();
    motor.aba->dados.travar()->conta =
        Conta{"conta", *cifrada, true, c.formato_antigo ? "" : std::string(formato_senha_atual)};

    blocos_com_segredo = 0;
    vigiando = true;
    auto r = login_automatico(*motor.aba, true);
    vigiando = false;
    EXPECT_EQ(pagina.recebeu, c.recebeu);
    EXPECT_EQ(blocos_com_segredo.load(), 0);
    if (c.erro.empty()) {
      EXPECT_EQ(r, true) << (r ? "" : r.error().mensagem());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), c.erro);
    }
  }
}

// The panel's "salvar-conta" carries the password in the host command's text: the call, its
// parsed value and the command leave no copy of it in freed memory.
TEST_F(Segredos, OPedidoDeSalvarContaNaoDeixaASenhaNaMemoriaLiberada) {
  for (std::string senha : {std::string(SEGREDO), std::string(SEGREDO) + std::string(400, 'x')}) {
    Ganchos ganchos;
    ganchos.comandos = TabelaComandos(comandos_da_aba(PassosDoCiclo{}));
    teste::Ambiente amb(teste::registro_com({"a"}, {"a"}, "a"), teste::INSTANTE_PADRAO, false, std::move(ganchos));
    Troca<VistaJogo> troca_desta(amb.app->entorno.vista, vista);
    auto aba = preparar_aba(*amb.app, "a").value();
    aba->jogo.definir("jogo-a");
    Json pedido = {{"nome", "salvar-conta"},
                   {"dados", {{"usuario", "conta"}, {"senha", senha}, {"automatico", false}}},
                   {"abaId", "a"}};
    std::string texto = pedido.dump();
    json::apagar_textos(pedido);
    apagar_texto(senha);

    blocos_com_segredo = 0;
    vigiando = true;
    encaminhar_chamada(*amb.app, {"painel", "velk://app/index.html", std::move(texto), true},
                       janelas::RespostaComando());
    ASSERT_TRUE(teste::esperar_que([&] { return aba->dados.travar()->conta.has_value() && !aba->ocupada.load(); }));
    amb.app->comandos.juntar();  // the call's task is gone, with all it held
    vigiando = false;
    EXPECT_EQ(blocos_com_segredo.load(), 0);
    EXPECT_EQ(aba->situacao.travar()->mensagem, "Conta salva com a senha cifrada pela chave pessoal guardada neste computador.");
    aba->fechar();
    aba->tarefas.pedir_parada();
    aba->tarefas.juntar();
  }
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
