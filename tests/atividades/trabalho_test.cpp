// Work at a character on the page double: finding the city's work character, starting the work
// and checking it, the review time, and the stop with its pay summaries. A start ends with its
// save and its report, so the virtual clock after it is the time of that save.
#include "atividades/trabalho.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "atividades/apoio_atividades.hpp"
#include "comum/relogio.hpp"
#include "modelo/dados.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;
using teste::MotorEmTeste;
using teste::PaginaDoPadrinho;
using Nomes = std::vector<std::string>;
using Mapa = std::map<std::string, std::string>;

const std::string TRABALHANDO_20 = "Trabalhando no NPC enquanto a energia volta a 20. Duelos, Status e Comida continuam.";

Opcoes na_cidade(std::string cidade = "nova-york") {
  Opcoes o;
  o.trabalhar = true;
  o.cidade = std::move(cidade);
  return o;
}

// The profile as saved, which is also the one in memory.
Dados salvo(const MotorEmTeste& m) {
  auto dados = carregar_preferencias(m.aba->pasta);
  EXPECT_TRUE(dados);
  EXPECT_EQ(dados.value_or(Dados{}), *m.aba->dados.travar());
  return dados.value_or(Dados{});
}

// The characters opened, in order.
Nomes abertos(const MotorEmTeste& m) {
  Nomes lista;
  for (const auto& c : m.jogo.acoes())
    if (c.tipo() == "personagem") lista.push_back(c.valor().get<std::string>());
  return lista;
}

Nomes botoes(const MotorEmTeste& m) {
  Nomes lista;
  for (const auto& c : m.jogo.acoes())
    if (c.tipo() == "botao") lista.push_back(c.valor().get<std::string>());
  return lista;
}

TEST(IniciarTrabalho, DescobertaDoNpcDaCidade) {
  struct Caso {
    const char* nome;
    std::string cidade;
    Json personagens;
    Nomes abertos;  // the characters opened, in order
    Mapa npc;       // npc_trabalho afterwards
    Nomes registro;
  };
  const std::vector<Caso> casos = {
      {"só rosa é candidata em Nova York", "nova-york", {"sean", "velvet", "vincenzo", "cookie", "rosa"},
       {"rosa", "rosa", "rosa"}, {{"nova-york", "rosa"}}, {TRABALHANDO_20}},
      {"em Miami sean é candidato, abre sem trabalho e passa", "miami", {"isabel", "sean", "carlos", "rosa", "jose"},
       {"sean", "rosa", "rosa", "rosa"}, {{"miami", "rosa"}}, {TRABALHANDO_20}},
      {"nenhum candidato", "nova-york", {"sean", "velvet", "vincenzo", "cookie"}, {}, {},
       {"Trabalho: NPC de trabalho não encontrado em Nova York. Nova tentativa em 30 minutos."}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDoPadrinho pagina(m);
    pagina.personagens = c.personagens;
    std::optional<Mapa> salvo_ao_trabalhar;
    pagina.ao_agir = [&](const teste::Chamada& ch) {
      if (ch.valor() == "Work") salvo_ao_trabalhar = carregar_preferencias(m.aba->pasta)->npc_trabalho;
    };
    auto r = iniciar_trabalho(*m.aba, na_cidade(c.cidade), 20);
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_EQ(abertos(m), c.abertos);
    EXPECT_EQ(m.mensagens(), c.registro);
    const Dados d = salvo(m);
    EXPECT_EQ(d.npc_trabalho, c.npc);
    EXPECT_EQ(d.progresso.trabalhando, !c.npc.empty());
    if (c.npc.empty()) {
      EXPECT_EQ(d.progresso.proximoTrabalho, m.amb.relogio.agora_ms() + 1800000);
    } else {
      // Remembered before the work was started.
      EXPECT_EQ(salvo_ao_trabalhar, c.npc);
    }
  }
}

TEST(IniciarTrabalho, NpcQueNaoAbreEEsquecido) {
  MotorEmTeste m;
  PaginaDoPadrinho pagina(m);
  pagina.personagens = {"sean"};
  m.aba->dados.travar()->npc_trabalho = {{"nova-york", "rosa"}, {"miami", "dwayne_x"}};
  ASSERT_TRUE(iniciar_trabalho(*m.aba, na_cidade(), 20));
  EXPECT_EQ(m.mensagens(), (Nomes{R"(Trabalho: rosa não está na tela (personagens: ["sean"]).)",
                                  "Trabalho: o NPC não abriu. Nova tentativa em 30 minutos."}));
  const Dados d = salvo(m);
  EXPECT_EQ(d.npc_trabalho, (Mapa{{"miami", "dwayne_x"}}));
  EXPECT_EQ(d.progresso.proximoTrabalho, m.amb.relogio.agora_ms() + 1800000);
  EXPECT_FALSE(d.progresso.trabalhando);
}

TEST(IniciarTrabalho, ASegundaAberturaDecide) {
  struct Caso {
    const char* nome;
    std::string estado;  // what rosa's dialog shows at first
    bool work_inicia;
    Nomes botoes;
    bool trabalhando;
    std::string mensagem;
  };
  const std::vector<Caso> casos = {
      // The working screen has no Close or Back: it is left for the duels page.
      {"livre: Work, e depois trabalhando", "livre", true, {"Work", "Close", "Back", "Close", "Back"}, true,
       TRABALHANDO_20},
      {"já trabalhando: sem Work", "trabalhando", true, {"Close", "Back", "Close", "Back"}, true, TRABALHANDO_20},
      {"Work que não inicia", "livre", false, {"Work", "Close", "Back", "Close"}, false,
       "Trabalho: o jogo não confirmou o início. Nova tentativa em 30 minutos."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDoPadrinho pagina(m);
    pagina.trabalho["rosa"] = c.estado;
    pagina.work_inicia = c.work_inicia;
    m.aba->dados.travar()->npc_trabalho = {{"nova-york", "rosa"}};
    ASSERT_TRUE(iniciar_trabalho(*m.aba, na_cidade(), 20));
    EXPECT_EQ(abertos(m), (Nomes{"rosa", "rosa"}));
    EXPECT_EQ(botoes(m), c.botoes);
    EXPECT_EQ(m.mensagens(), (Nomes{c.mensagem}));
    const Dados d = salvo(m);
    EXPECT_EQ(d.progresso.trabalhando, c.trabalhando);
    EXPECT_EQ(d.progresso.proximoTrabalho, c.trabalhando ? 0 : m.amb.relogio.agora_ms() + 1800000);
  }
}

TEST(IniciarTrabalho, RevisaoEAlvo) {
  const std::string ATE_A_VIRADA =
      "Trabalhando no NPC até a virada do dia do jogo, às 21h. Duelos, Status e Comida continuam.";
  struct Caso {
    const char* nome;
    std::optional<double> gold;
    double alvo;
    bool revisa;
    std::string mensagem;
  };
  const std::vector<Caso> casos = {
      {"gold 100: nenhuma bebida, sem revisão", 100, 20, false, TRABALHANDO_20},
      {"gold 125", 125, 20, true, TRABALHANDO_20},
      {"gold não lido", std::nullopt, 20, true, TRABALHANDO_20},
      {"alvo 0: até a virada", std::nullopt, 0, false, ATE_A_VIRADA},
      {"alvo fracionário", std::nullopt, 12.5, true,
       "Trabalhando no NPC enquanto a energia volta a 12.5. Duelos, Status e Comida continuam."},
      {"alvo grande sem expoente", std::nullopt, 1e21, true,
       "Trabalhando no NPC enquanto a energia volta a 1000000000000000000000. Duelos, Status e Comida continuam."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDoPadrinho pagina(m);
    m.aba->dados.travar()->npc_trabalho = {{"nova-york", "rosa"}};
    m.aba->situacao.travar()->gold = c.gold;
    ASSERT_TRUE(iniciar_trabalho(*m.aba, na_cidade(), c.alvo));
    EXPECT_EQ(m.mensagens(), (Nomes{c.mensagem}));
    const Progresso p = salvo(m).progresso;
    EXPECT_TRUE(p.trabalhando);
    EXPECT_EQ(p.diaTrabalho, dia_do_jogo(m.amb.relogio.agora_ms()));
    EXPECT_EQ(p.energiaTrabalho, c.alvo);
    EXPECT_EQ(p.revisarTrabalhoEm, c.revisa ? m.amb.relogio.agora_ms() + 1800000 : 0);
  }
}

TEST(EncerrarTrabalho, Saidas) {
  struct Caso {
    const char* nome;
    std::string estado;  // what rosa's dialog shows
    std::vector<std::optional<std::string>> resumos;
    bool quit_encerra;
    Nomes botoes;
    Nomes registro;
  };
  const std::string RECEBEU = "Trabalho encerrado: recebeu 1,350. Voltando às missões.";
  const std::string ENCERRADO = "Trabalho encerrado. Voltando às missões.";
  const std::string QUIT = "Trabalho: encerrando (Quit).";
  const std::vector<Caso> casos = {
      {"dois resumos: cada um com Okay, o último total vale", "trabalhando", {"1,200", "1,350"}, true,
       {"Quit", "Okay", "Okay", "Close"}, {QUIT, RECEBEU}},
      {"o último resumo sem total", "trabalhando", {"1,200", std::nullopt}, true, {"Quit", "Okay", "Okay", "Close"},
       {QUIT, ENCERRADO}},
      {"segue trabalhando: duas tentativas, e encerra nos registros", "trabalhando", {"1,350"}, false,
       {"Quit", "Okay", "Quit", "Okay"}, {QUIT, QUIT, RECEBEU}},
      {"não estava trabalhando: fecha sem Quit", "livre", {}, true, {"Close"}, {ENCERRADO}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDoPadrinho pagina(m);
    pagina.trabalho["rosa"] = c.estado;
    pagina.resumos = c.resumos;
    pagina.quit_encerra = c.quit_encerra;
    {
      auto d = m.aba->dados.travar();
      d->npc_trabalho = {{"nova-york", "rosa"}};
      d->progresso.trabalhando = true;
      d->progresso.proximaMissao = 123;
      d->progresso.diaTrabalho = 5;
      d->progresso.energiaTrabalho = 20;
      d->progresso.revisarTrabalhoEm = 77;
      d->progresso.proximoTrabalho = 99;
    }
    m.aba->situacao.travar()->pararTrabalho = true;
    auto r = encerrar_trabalho(*m.aba, na_cidade());
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_EQ(botoes(m), c.botoes);
    EXPECT_EQ(m.mensagens(), c.registro);
    const Progresso p = salvo(m).progresso;
    EXPECT_FALSE(p.trabalhando);
    EXPECT_EQ(p.proximaMissao, 0u);
    EXPECT_EQ(p.diaTrabalho, 5u);
    EXPECT_EQ(p.energiaTrabalho, 20);
    EXPECT_EQ(p.revisarTrabalhoEm, 77u);
    EXPECT_EQ(p.proximoTrabalho, 99u);
    EXPECT_FALSE(m.aba->situacao.travar()->pararTrabalho);
  }
}

TEST(EncerrarTrabalho, SemNpcConhecidoSoOsRegistros) {
  MotorEmTeste m;
  m.aba->dados.travar()->progresso.trabalhando = true;
  m.aba->dados.travar()->npc_trabalho = {{"miami", "rosa"}};
  ASSERT_TRUE(encerrar_trabalho(*m.aba, na_cidade()));
  EXPECT_TRUE(m.jogo.historico().empty());
  EXPECT_EQ(m.mensagens(), (Nomes{"Trabalho encerrado. Voltando às missões."}));
  EXPECT_FALSE(salvo(m).progresso.trabalhando);
}

TEST(EncerrarTrabalho, ErroDaPaginaMantemOTrabalho) {
  MotorEmTeste m;
  PaginaDoPadrinho pagina(m);
  m.jogo.falha_endereco = "A janela do jogo sumiu.";
  m.aba->dados.travar()->npc_trabalho = {{"nova-york", "rosa"}};
  m.aba->dados.travar()->progresso.trabalhando = true;
  auto r = encerrar_trabalho(*m.aba, na_cidade());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "A janela do jogo sumiu.");
  EXPECT_TRUE(m.aba->dados.travar()->progresso.trabalhando);
  EXPECT_TRUE(m.mensagens().empty());
}

}  // namespace
}  // namespace velk
