// The missions step on the godfather page double with virtual time: the city check, the offers
// read in the city's order, the daily budget in hundredths, the refill when energy is short, the
// re-read, the booking before Start and its refund when Start was not sent.
#include "motor/missoes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_missoes.hpp"
#include "motor/ciclo.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using teste::MotorEmTeste;
using teste::PaginaDeMissoes;
using Nomes = std::vector<std::string>;

const Nomes LEITURA_DAS_TRES = {"personagem sean", "botao Back", "personagem velvet", "botao Back",
                                "personagem vincenzo", "botao Back"};

Nomes mais(Nomes a, const Nomes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

double gasta_salva(const MotorEmTeste& m) {
  auto salvo = carregar_preferencias(m.aba->pasta);
  return salvo ? salvo->progresso.energiaGasta : -1;
}

TEST(ExecutarMissoes, LeAsTresOfertasEIniciaAMelhor) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.ofertas["velvet"] = {"2,5", "1.000", "800", "1:00:00"};
  ASSERT_TRUE(executar_missoes(*m.aba, Opcoes{}));
  EXPECT_EQ(pagina.cliques(), mais(LEITURA_DAS_TRES, {"personagem velvet", "botao Start"}));
  EXPECT_EQ(m.mensagens(), (Nomes{"Iniciando velvet: 400.00 EXP/energia, 320.00 dinheiro/energia, 1h00."}));
  EXPECT_EQ(gasta_salva(m), 2.5);
  auto s = m.aba->situacao.travar();
  EXPECT_EQ(s->xpMissao, 1000);
  EXPECT_EQ(s->reservaEnergia, 2.5);
}

TEST(ExecutarMissoes, Orcamento) {
  struct Caso {
    const char* nome;
    double limite, gasta;
    std::vector<const char*> energias;  // sean, velvet, vincenzo
    std::string iniciada;               // empty: none fits
    double gasta_final;
  };
  const std::vector<Caso> casos = {
      {"sem limite", 0, 500, {"1", "1", "1"}, "sean", 501},
      {"exatamente o restante cabe", 100, 92.5, {"7.5", "7.51", "7.51"}, "sean", 100},
      {"a melhor não cabe, a seguinte sim", 100, 92.5, {"7.51", "7.5", "7.5"}, "velvet", 100},
      {"nada cabe", 100, 92.5, {"7.51", "7.51", "7.51"}, "", 92.5},
      {"gasto acima do limite rebaixado", 50, 60, {"1", "1", "1"}, "", 60},
      {"centésimos exatos", 0, 0.1, {"7.3", "9", "9"}, "sean", 7.4},
      {"meio centésimo arredonda para longe do zero", 100, 99.87, {"0.125", "9", "9"}, "sean", 100},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDeMissoes pagina(m);
    pagina.ofertas["sean"].energia = c.energias[0];
    pagina.ofertas["velvet"].energia = c.energias[1];
    pagina.ofertas["vincenzo"].energia = c.energias[2];
    m.aba->dados.travar()->progresso.energiaGasta = c.gasta;
    m.aba->situacao.travar()->missoesAtivas = true;
    Opcoes opcoes;
    opcoes.limiteEnergia = c.limite;
    ASSERT_TRUE(executar_missoes(*m.aba, opcoes));
    const auto s = *m.aba->situacao.travar();
    if (c.iniciada.empty()) {
      EXPECT_EQ(pagina.cliques(), LEITURA_DAS_TRES);
      EXPECT_EQ(m.mensagens(), (Nomes{"Limite diário de energia atingido: nenhuma oferta cabe no restante. As missões "
                                      "voltam na virada do dia do jogo, às 21h."}));
      EXPECT_FALSE(s.missoesAtivas);
      EXPECT_TRUE(s.missoesPausadas);
      EXPECT_EQ(m.aba->dados.travar()->progresso.energiaGasta, c.gasta_final);
    } else {
      EXPECT_EQ(pagina.cliques(), mais(LEITURA_DAS_TRES, {"personagem " + c.iniciada, "botao Start"}));
      EXPECT_TRUE(s.missoesAtivas);
      EXPECT_FALSE(s.missoesPausadas);
      EXPECT_EQ(gasta_salva(m), c.gasta_final);
    }
  }
}

TEST(ExecutarMissoes, ModoRapidaIniciaAMaisCurta) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.ofertas["vincenzo"].tempo = "00:59";
  Opcoes opcoes;
  opcoes.modo = "rapida";
  ASSERT_TRUE(executar_missoes(*m.aba, opcoes));
  EXPECT_EQ(pagina.cliques().back(), "botao Start");
  EXPECT_EQ(m.mensagens(), (Nomes{"Iniciando vincenzo: 2.00 EXP/energia, 1000.00 dinheiro/energia, 59s."}));
}

TEST(ExecutarMissoes, EnergiaCurtaChamaARecompraSemReservar) {
  // The test is strict: 12 of 12 starts the mission, 11 refills first.
  for (const char* energia : {"11", "12"}) {
    SCOPED_TRACE(energia);
    MotorEmTeste m;
    PaginaDeMissoes pagina(m);
    pagina.ofertas["sean"].energia = "12";
    pagina.ofertas["velvet"].energia = "12";
    pagina.ofertas["vincenzo"].energia = "12";
    pagina.energia = energia;
    ASSERT_TRUE(executar_missoes(*m.aba, Opcoes{}));
    if (std::string(energia) == "11") {
      EXPECT_EQ(pagina.cliques(), LEITURA_DAS_TRES);
      EXPECT_EQ(m.aba->situacao.travar()->energiaNecessaria, 12);
      EXPECT_EQ(m.aba->dados.travar()->progresso.energiaGasta, 0);
      EXPECT_EQ(m.mensagens(), (Nomes{fmt::format(fmt::runtime(TEXTO_MISSOES_AGUARDANDO), "recompra desligada.",
                                                  m.amb.relogio.hora_local(ESPERA_ENERGIA_MISSOES_MS))}));
      EXPECT_FALSE(m.aba->situacao.travar()->reservaEnergia);
    } else {
      EXPECT_EQ(pagina.cliques(), mais(LEITURA_DAS_TRES, {"personagem sean", "botao Start"}));
      EXPECT_EQ(m.aba->situacao.travar()->energiaNecessaria, 0);
      EXPECT_EQ(gasta_salva(m), 12);
    }
  }
}

TEST(ExecutarMissoes, OfertaQueMudouNaoReserva) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.ao_abrir = [&](const std::string& personagem, int vez) {
    if (personagem == "sean" && vez == 2) pagina.ofertas["sean"].tempo = "01:01";
  };
  ASSERT_TRUE(executar_missoes(*m.aba, Opcoes{}));
  EXPECT_EQ(pagina.cliques(), mais(LEITURA_DAS_TRES, {"personagem sean", "botao Back"}));
  EXPECT_EQ(m.mensagens(), (Nomes{"A oferta mudou. Comparando novamente."}));
  EXPECT_EQ(m.aba->dados.travar()->progresso.energiaGasta, 0);
}

TEST(ExecutarMissoes, StartNaoEnviadoDevolveAReservaExata) {
  struct Caso {
    const char* nome;
    double gasta;
    const char* energia;
  };
  // 0.015 is booked as 0.02: the refund takes back exactly what was booked.
  const std::vector<Caso> casos = {{"7.3 sobre 0.1", 0.1, "7.3"}, {"fora dos centésimos", 0.1, "0.015"}, {"do zero", 0, "1"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDeMissoes pagina(m);
    pagina.ofertas["sean"].energia = c.energia;
    pagina.ofertas["sean"].xp = "1000";
    pagina.resposta_start = "interrompida";
    m.aba->dados.travar()->progresso.energiaGasta = c.gasta;
    auto r = executar_missoes(*m.aba, Opcoes{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), "retomar-nao-enviada");
    EXPECT_EQ(gasta_salva(m), c.gasta);
    EXPECT_EQ(m.mensagens().size(), 1u);  // the start was logged
    EXPECT_FALSE(m.aba->situacao.travar()->xpMissao);
    EXPECT_FALSE(m.aba->situacao.travar()->reservaEnergia);
  }
}

TEST(ExecutarMissoes, StartQueFalhouDeOutroModoMantemAReserva) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.resposta_start = false;
  auto r = executar_missoes(*m.aba, Opcoes{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Controle indisponível: botao. Confira a tela do jogo.");
  EXPECT_EQ(gasta_salva(m), 1);
  EXPECT_FALSE(m.aba->situacao.travar()->xpMissao);
}

TEST(ExecutarMissoes, ContaEmOutraCidadePausaAsMissoesDoRun) {
  // The characters get 10 s to show, in the verification mode too.
  for (const bool verificacao : {false, true}) {
    SCOPED_TRACE(verificacao);
    MotorEmTeste m(verificacao);
    PaginaDeMissoes pagina(m);
    m.aba->situacao.travar()->missoesAtivas = true;
    Opcoes opcoes;
    opcoes.cidade = "miami";
    ASSERT_TRUE(executar_missoes(*m.aba, opcoes));
    EXPECT_TRUE(pagina.cliques().empty());
    EXPECT_EQ(m.mensagens(), (Nomes{"Missões pausadas: a conta não está em Miami. Viaje no jogo ou troque a cidade "
                                    "no card de Missões. Duelos e Survival continuam."}));
    EXPECT_GE(m.tempo.total(), 10s);
    EXPECT_LT(m.tempo.total(), 11s);
    const auto s = *m.aba->situacao.travar();
    EXPECT_FALSE(s.missoesAtivas);
    EXPECT_FALSE(s.missoesPausadas);
  }
}

TEST(ExecutarMissoes, PersonagensQueAparecemDepoisSeguem) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.personagens = {"sean", "velvet"};
  m.tempo.durante_espera = [&](auto) {
    if (m.tempo.total() >= 2s) pagina.personagens = {"cookie", "vincenzo", "velvet", "sean"};
  };
  ASSERT_TRUE(executar_missoes(*m.aba, Opcoes{}));
  EXPECT_EQ(pagina.cliques().back(), "botao Start");
}

TEST(ExecutarMissoes, DialogoAbertoFechaAntes) {
  MotorEmTeste m;
  PaginaDeMissoes pagina(m);
  pagina.aberto = "velvet";
  ASSERT_TRUE(executar_missoes(*m.aba, Opcoes{}));
  EXPECT_EQ(pagina.cliques(), mais({"botao Back"}, mais(LEITURA_DAS_TRES, {"personagem sean", "botao Start"})));
}

TEST(ExecutarMissoes, FalhasDeLeituraParamSemReservar) {
  struct Caso {
    const char* nome;
    std::function<void(PaginaDeMissoes&)> preparar;
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {"cronômetro inválido", [](PaginaDeMissoes& p) { p.ofertas["velvet"].tempo = "1:60"; }, "Tempo inválido"},
      {"energia da página ilegível", [](PaginaDeMissoes& p) { p.energia = nullptr; }, "Número não reconhecido"},
      {"personagem que some", [](PaginaDeMissoes& p) { p.ofertas.erase("vincenzo"); },
       "Controle indisponível: personagem. Confira a tela do jogo."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDeMissoes pagina(m);
    c.preparar(pagina);
    auto r = executar_missoes(*m.aba, Opcoes{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), c.erro);
    EXPECT_EQ(m.aba->dados.travar()->progresso.energiaGasta, 0);
    EXPECT_TRUE(m.mensagens().empty());
  }
}

}  // namespace
}  // namespace velk
