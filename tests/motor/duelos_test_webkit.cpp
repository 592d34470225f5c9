// The duel step in a real game view against the mock game page: a tab of the real shell (its
// "principal" realized but never shown, as in the verification mode) logs in by itself, then
// the test holds the tab as a run does and calls the step, case after case, with the account's
// duel records reset before each one. The page is never loaded again by the step.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "aplicacao/registros_aba.hpp"
#include "apoio/janelas.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_jogo_real.hpp"
#include "motor/duelos.hpp"
#include "motor/guarda.hpp"
#include "motor/ponte.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class DuelosReais : public ::testing::Test {
 protected:
  void SetUp() override { teste::garantir_laco(); }

  // Tab "a" logged in by its page task, then held as a run holds it: the page task stays off
  // the page.
  void abrir_e_assumir() {
    ASSERT_NO_FATAL_FAILURE(conta.abrir("chave-simulada-prova"));
    aba = conta.aba;
    ASSERT_TRUE(teste::esperar_que([&] { return estado_da_aba(*aba)["energiaJogo"].is_number(); }, 60s))
        << aba->situacao.travar()->mensagem;
    ASSERT_TRUE(teste::esperar_que([&] { return !aba->ocupada.exchange(true); }));
    aba->situacao.travar()->executando = true;
    aba->definir_ativo(true);
  }

  Json pagina(const std::string& expressao) {
    auto r = avaliar_script(*aba, expressao);
    EXPECT_TRUE(r) << r.error().mensagem();
    return r ? *r : Json();
  }
  int contador(const char* chave) {
    return std::stoi(pagina("sessionStorage.getItem('" + std::string(chave) + "')||'0'").get<std::string>());
  }

  // A fresh case: the page suggests opponent 2 again with its counters at zero, the account has
  // no duel records, and the tab is on the main game page.
  void novo_caso(const std::string& pago = "0") {
    pagina("(()=>{sessionStorage.setItem('alvo','2');sessionStorage.setItem('trocas','0');"
           "sessionStorage.setItem('buscas','0');sessionStorage.setItem('pago','" + pago + "');return true})()");
    {
      auto d = aba->dados.travar();
      d->progresso = Progresso{};
      d->progresso.diaOrcamento = dia_do_jogo(relogio_do_sistema().agora_ms());
      d->duelos.clear();
      d->duelos_alvo.clear();
    }
    ASSERT_TRUE(ir_para(*aba, "/game/godfather"));
  }

  Dados salvo() {
    auto d = carregar_preferencias(aba->pasta);
    EXPECT_TRUE(d);
    return d ? *d : Dados{};
  }

  std::string ultima_mensagem() { return aba->situacao.travar()->mensagem; }

  teste::ContaNoJogoReal conta;
  std::shared_ptr<ContextoAba> aba;
};

TEST_F(DuelosReais, AlvoBuscaAleatoriaRepeticaoESugestaoPaga) {
  abrir_e_assumir();
  const int carregamentos = contador("carregamentos");
  const int duelos_antes = contador("duelos");
  const int comparacoes = contador("comparacoes");
  Opcoes opcoes;
  opcoes.missoes = false;
  opcoes.duelos = true;

  {
    SCOPED_TRACE("alvo exclusivo");
    novo_caso();
    opcoes.alvoDuelo = "Adversario-1";
    auto r = executar_duelos(*aba, opcoes);
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_EQ(ultima_mensagem(), "Duelo concluído: vitória.");
    EXPECT_EQ(contador("buscas"), 1);
    EXPECT_EQ(contador("trocas"), 0);
    const Dados d = salvo();
    EXPECT_EQ(d.progresso.duelosRealizados, 1u);
    EXPECT_EQ(d.duelos.count("jogador-ficticio"), 1u);
    EXPECT_EQ(d.duelos_alvo.at("adversario-1").quantidade, 1u);
    EXPECT_EQ(d.progresso.alvoVitoria, "");
    const Json avaliacao = estado_da_aba(*aba)["avaliacaoDuelo"];
    EXPECT_EQ(avaliacao["nome"], "Adversario-1");
    EXPECT_GT(avaliacao["pontos"].get<double>(), 60);
  }
  {
    SCOPED_TRACE("busca aleatória");
    novo_caso();
    opcoes.alvoDuelo.clear();
    auto r = executar_duelos(*aba, opcoes);
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_EQ(ultima_mensagem(), "Duelo concluído: vitória. Repito Adversario-1 no próximo duelo grátis (1/3 hoje).");
    EXPECT_EQ(contador("buscas"), 0);
    EXPECT_EQ(contador("trocas"), 1);
    // The level-20 suggestion is passed over before its comparison opens.
    EXPECT_EQ(contador("comparacoes"), comparacoes + 2);
    EXPECT_EQ(salvo().progresso.alvoVitoria, "Adversario-1");
  }
  {
    SCOPED_TRACE("repetição do vencido");
    novo_caso();
    {
      auto d = aba->dados.travar();
      d->progresso.alvoVitoria = "Adversario-1";
      d->duelos_alvo["adversario-1"] = {dia_do_jogo(relogio_do_sistema().agora_ms()), 1};
    }
    auto r = executar_duelos(*aba, opcoes);
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_EQ(ultima_mensagem(), "Duelo concluído: vitória. Repito Adversario-1 no próximo duelo grátis (2/3 hoje).");
    EXPECT_EQ(contador("buscas"), 1);
    EXPECT_EQ(contador("trocas"), 0);
  }
  {
    SCOPED_TRACE("sugestão paga");
    novo_caso("1");
    const std::uint64_t antes = relogio_do_sistema().agora_ms();
    auto r = executar_duelos(*aba, opcoes);
    const std::uint64_t depois = relogio_do_sistema().agora_ms();
    ASSERT_TRUE(r) << r.error().mensagem();
    const std::uint64_t proximo = salvo().progresso.proximoDuelo;
    EXPECT_GE(proximo, antes + 63000);
    EXPECT_LE(proximo, depois + 63000);
    EXPECT_TRUE(ultima_mensagem().starts_with("Aguardando o duelo gratuito. Próxima tentativa às ")) << ultima_mensagem();
    EXPECT_EQ(caminho_da_vista(*aba), "/game/godfather");
  }
  EXPECT_EQ(contador("duelos"), duelos_antes + 3);
  EXPECT_EQ(contador("carregamentos"), carregamentos);
}

// A name with quotes, a backslash, a closing script tag, U+2028 and markup reaches the search
// field exactly and the search is sent with "Buscar"; nobody of that name is shown.
TEST_F(DuelosReais, NomeComCaracteresEspeciaisNaBusca) {
  abrir_e_assumir();
  const std::string nome = "Zé \"Aspas\" \\ </script>\u2028<b onclick=\"x()\">y</b>";
  novo_caso();
  ASSERT_TRUE(ir_para(*aba, "/game/duel"));
  // Enter would search too: the search must come from the "Buscar" button.
  pagina("(()=>{document.addEventListener('keydown',(e)=>{if(e.key==='Enter')sessionStorage.setItem('enter','1')},"
         "true);sessionStorage.setItem('enter','0');return true})()");
  auto r = buscar_jogador_duelo(*aba, nome);
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_FALSE(*r);
  EXPECT_EQ(contador("buscas"), 1);
  EXPECT_EQ(contador("enter"), 0);
  const std::string literal = Json(nome).dump(-1, ' ', true);
  EXPECT_EQ(pagina("document.querySelector('input[placeholder=\"Enter name of player\"]').value===" + literal), true);
}

}  // namespace
}  // namespace velk
