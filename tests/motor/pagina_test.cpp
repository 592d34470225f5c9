// The page task and the page readings on the page double with virtual time: readiness, the busy
// flag, the idle refresh, the idle tab's own login, the top bar, the profile balloon and the
// page-alive watchdog; and, in real time, that closing the tab or stopping its tasks wakes the
// task at once.
#include "motor/pagina.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/registros_aba.hpp"
#include "apoio/espera.hpp"
#include "motor/apoio_motor.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using teste::Chamada;
using teste::MotorEmTeste;
using teste::Resposta;
using Nomes = std::vector<std::string>;

Json em(std::string caminho) { return {{"caminho", std::move(caminho)}, {"carregando", false}}; }
Json com_energia(std::string energia, std::string caminho = "/game/godfather") {
  Json l = em(std::move(caminho));
  l["energia"] = std::move(energia);
  return l;
}

// The tab as it is with no run: nothing holds its page; `preparando` while its page opens.
void ociosa(MotorEmTeste& m, bool preparando = false) {
  m.aba->definir_ativo(false);
  m.aba->ocupada.store(false);
  auto s = m.aba->situacao.travar();
  s->executando = false;
  s->carregando = preparando;
}

// Runs the page task on this thread for `tempo` of virtual time, then closes the tab;
// `a_cada_espera` runs as each of the task's waits begins.
void vigiar_por(MotorEmTeste& m, std::chrono::milliseconds tempo, std::function<void()> a_cada_espera = {}) {
  m.tempo.durante_espera = [&m, tempo, a_cada_espera](std::chrono::milliseconds espera) {
    if (a_cada_espera) a_cada_espera();
    if (m.tempo.total() + espera > tempo) m.aba->fechar();
  };
  vigiar_pagina(*m.aba, {});
}

int chamadas_de(const MotorEmTeste& m, const std::string& metodo) {
  int n = 0;
  for (const auto& c : m.jogo.chamadas()) n += c.metodo == metodo;
  return n;
}

TEST(VigiarPagina, PreparandoAteUmaLeituraPronta) {
  MotorEmTeste m;
  ociosa(m, true);
  EXPECT_EQ(estado_da_aba(*m.aba)["carregando"], true);
  Json tela_de_carga = em("/game/godfather");
  tela_de_carga["carregando"] = true;
  m.jogo.ler(std::vector<Json>{tela_de_carga, tela_de_carga, em("/"), Json{{"carregando", false}}, em("/onboard/login")});
  std::vector<bool> preparando;
  m.jogo.responder = [&](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo == "lerPagina") preparando.push_back(m.aba->situacao.travar()->carregando);
    return std::nullopt;
  };
  vigiar_por(m, 2s);
  EXPECT_FALSE(m.aba->situacao.travar()->carregando);
  EXPECT_EQ(estado_da_aba(*m.aba)["carregando"], false);
  // Four readings of a page still opening, 150 ms apart, the ready one, and the first top bar.
  EXPECT_EQ(preparando, (std::vector<bool>{true, true, true, true, true, false}));
  const auto esperas = m.tempo.esperas();
  ASSERT_GE(esperas.size(), 5u);
  EXPECT_EQ(std::vector(esperas.begin(), esperas.begin() + 5),
            (std::vector<std::chrono::milliseconds>{150ms, 150ms, 150ms, 150ms, 1500ms}));
  EXPECT_FALSE(m.aba->ocupada.load());
  // A tab without a saved login on the login page is left alone.
  EXPECT_EQ(chamadas_de(m, "login"), 0);
}

TEST(VigiarPagina, AOcupacaoEDeQuemAPegaPrimeiro) {
  MotorEmTeste m;
  ociosa(m, true);
  m.jogo.definir_endereco("http://127.0.0.1:1/onboard/login");
  std::vector<bool> ocupada_na_leitura;
  m.jogo.responder = [&](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo == "lerPagina") ocupada_na_leitura.push_back(m.aba->ocupada.load());
    return Resposta::valor(em("/onboard/login"));
  };
  // A command holds the page: the task leaves it alone and the tab stays "being prepared".
  m.aba->ocupada.store(true);
  vigiar_por(m, 10s);
  EXPECT_TRUE(ocupada_na_leitura.empty());
  EXPECT_TRUE(m.aba->situacao.travar()->carregando);
  EXPECT_TRUE(m.aba->ocupada.load());

  // Free again: the task holds the page for its reading, and lets go of it afterwards.
  MotorEmTeste n;
  ociosa(n, true);
  n.jogo.responder = [&](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo == "lerPagina") ocupada_na_leitura.push_back(n.aba->ocupada.load());
    return std::nullopt;
  };
  vigiar_por(n, 1s);
  EXPECT_EQ(ocupada_na_leitura, (std::vector<bool>{true, false}));  // the readiness read, the idle refresh
  EXPECT_FALSE(n.aba->ocupada.load());
  EXPECT_FALSE(n.aba->situacao.travar()->carregando);

  // A running tab's page belongs to its loop: neither read is made.
  MotorEmTeste e;
  e.aba->situacao.travar()->carregando = true;
  vigiar_por(e, 30s);
  EXPECT_EQ(chamadas_de(e, "lerPagina"), 0);
}

TEST(VigiarPagina, LeituraOciosaACada15s) {
  MotorEmTeste m;
  ociosa(m);
  m.jogo.ler(std::vector<Json>{com_energia("10"), com_energia("11"), com_energia("12"), com_energia("13")});
  std::vector<std::uint64_t> momentos;
  const std::uint64_t inicio = m.amb.relogio.agora_ms();
  m.jogo.responder = [&](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo == "lerPagina") momentos.push_back(m.amb.relogio.agora_ms() - inicio);
    return std::nullopt;
  };
  vigiar_por(m, 40s);
  EXPECT_EQ(momentos, (std::vector<std::uint64_t>{0, 15000, 30000}));
  EXPECT_EQ(m.aba->situacao.travar()->energiaJogo, 12);
  // Each change of the top bar is pushed to the panel.
  int estados = 0;
  for (const auto& e : m.amb.eventos->eventos()) estados += e.nome == "estado";
  EXPECT_EQ(estados, 3);

  // Outside the game's pages nothing is read.
  MotorEmTeste n;
  ociosa(n);
  n.jogo.definir_endereco("http://127.0.0.1:1/onboard/login");
  vigiar_por(n, 40s);
  EXPECT_EQ(chamadas_de(n, "lerPagina"), 0);
}

// An idle tab whose saved account logs in by itself, on the game's login page.
struct ContaOciosa {
  ContaOciosa() {
    ociosa(m);
    m.aba->dados.travar()->conta = teste::conta_selada(*m.amb.app);
  }
  MotorEmTeste m;
  teste::PaginaDeLogin pagina{m};
};

TEST(VigiarPagina, ContaOciosaEntraSozinha) {
  ContaOciosa t;
  MotorEmTeste& m = t.m;
  t.pagina.no_jogo = com_energia("77");
  t.pagina.ao_chamar = [&](const Chamada& c) {
    // The task holds the page for the readiness read and the login, not for the idle refresh.
    if (c.metodo != "lerPagina" || !t.pagina.enviado) {
      EXPECT_TRUE(m.aba->ocupada.load()) << c.metodo;
    }
  };
  vigiar_por(m, 20s);
  EXPECT_EQ(m.mensagens(), (Nomes{"Entrando na conta configurada…", "Login automático concluído."}));
  EXPECT_FALSE(m.aba->loginFalhou.load());
  EXPECT_FALSE(m.aba->ocupada.load());
  EXPECT_EQ(m.aba->situacao.travar()->energiaJogo, 77);
  EXPECT_EQ(chamadas_de(m, "entrar"), 1);
}

TEST(VigiarPagina, SenhaRecusadaNaoETentadaDeNovo) {
  const std::string RECUSA = "O jogo recusou a senha. Confira a senha salva na conta configurada.";
  ContaOciosa t;
  MotorEmTeste& m = t.m;
  t.pagina.recusa = RECUSA;
  vigiar_por(m, 5min);
  EXPECT_TRUE(m.aba->loginFalhou.load());
  EXPECT_EQ(m.status(), RECUSA);
  EXPECT_EQ(m.mensagens(), (Nomes{"Entrando na conta configurada…", RECUSA}));
  EXPECT_EQ(chamadas_de(m, "entrar"), 1);
  EXPECT_EQ(chamadas_de(m, "lerPagina"), 1);
}

TEST(VigiarPagina, UmaTentativaPorMinuto) {
  ContaOciosa t;
  MotorEmTeste& m = t.m;
  const std::uint64_t inicio = m.amb.relogio.agora_ms();
  m.aba->ultimoLogin.store(inicio - 30000);
  std::uint64_t tentou_em = 0;
  t.pagina.ao_chamar = [&](const Chamada& c) {
    if (c.metodo == "login" && !tentou_em) tentou_em = m.amb.relogio.agora_ms() - inicio;
  };
  vigiar_por(m, 2min);
  // Read as ready at once, then the login page is only watched until the minute has passed.
  EXPECT_GE(tentou_em, 30000u);
  EXPECT_LT(tentou_em, 32000u);
  EXPECT_EQ(chamadas_de(m, "entrar"), 1);
}

TEST(VigiarPagina, FecharDuranteOLoginNaoMarcaFalha) {
  ContaOciosa t;
  MotorEmTeste& m = t.m;
  t.pagina.formulario = false;
  t.pagina.ao_ver_formulario = [&] { m.aba->fechar(); };
  vigiar_pagina(*m.aba, {});
  EXPECT_FALSE(m.aba->loginFalhou.load());
  EXPECT_EQ(m.mensagens(), (Nomes{"Entrando na conta configurada…"}));
  EXPECT_FALSE(m.aba->ocupada.load());
}

// The page being prepared whose load failed: what the task says, and when it loads it again.
std::string nao_carregou(const std::string& motivo, int segundos) {
  return "Não foi possível carregar a página do jogo: " + motivo + ". Nova tentativa em " + std::to_string(segundos) +
         " s.";
}
const std::string RECUSADA = "Could not connect to 127.0.0.1: Connection refused";

TEST(VigiarPagina, PaginaQueNaoCarregouTentaDeNovoComEsperasCrescentes) {
  const std::string SEM_NOME = "Error resolving “corvane.game”: Name or service not known.";
  MotorEmTeste m;
  ociosa(m, true);
  m.jogo.falhar_carga();
  const std::uint64_t inicio = m.amb.relogio.agora_ms();
  std::vector<std::uint64_t> recargas;
  std::vector<std::string> status;
  m.jogo.ao_recarregar = [&] {
    recargas.push_back(m.amb.relogio.agora_ms() - inicio);
    status.push_back(m.status());
    EXPECT_TRUE(m.aba->ocupada.load());  // the page is held for the reload
    EXPECT_EQ(estado_da_aba(*m.aba)["cargaFalhou"], true);
    m.jogo.falhar_carga(recargas.size() < 2 ? RECUSADA : SEM_NOME);  // the address still gives no page
  };
  vigiar_por(m, 6min);
  // Each later failure comes with its reload and is seen at the task's next pass, 1.5 s on.
  std::vector<std::uint64_t> esperado{5000};
  for (std::uint64_t segundos : {15, 30, 60, 120, 120}) esperado.push_back(esperado.back() + 1500 + segundos * 1000);
  EXPECT_EQ(recargas, esperado);
  const std::string sem_nome = SEM_NOME.substr(0, SEM_NOME.size() - 1);
  EXPECT_EQ(status, (Nomes{nao_carregou(RECUSADA, 5), nao_carregou(RECUSADA, 15), nao_carregou(sem_nome, 30),
                           nao_carregou(sem_nome, 60), nao_carregou(sem_nome, 120), nao_carregou(sem_nome, 120)}));
  // A log line for the first failure and one for the new cause; the failed page is never read.
  EXPECT_EQ(m.mensagens(), (Nomes{nao_carregou(RECUSADA, 5), nao_carregou(sem_nome, 30)}));
  EXPECT_EQ(chamadas_de(m, "lerPagina"), 0);
  EXPECT_TRUE(m.aba->situacao.travar()->carregando);
  EXPECT_FALSE(m.aba->ocupada.load());

  // A command that holds the page goes first: the failure is told, the reload waits.
  MotorEmTeste n;
  ociosa(n, true);
  n.jogo.falhar_carga();
  n.aba->ocupada.store(true);
  vigiar_por(n, 30s);
  EXPECT_EQ(n.jogo.recargas(), 0);
  EXPECT_EQ(n.status(), nao_carregou(RECUSADA, 5));
  EXPECT_EQ(estado_da_aba(*n.aba)["cargaFalhou"], true);
}

std::string carregando_de_novo(const std::string& motivo) {
  return "Não foi possível carregar a página do jogo: " + motivo + ". Carregando de novo…";
}

// A try that the server answers slowly, or never, is waited for until it ends: with a document, or
// with the view's own limit of 60 s; only then is the next try due, after the next delay. While it
// is under way the status says so.
TEST(VigiarPagina, UmaCargaEmCursoNuncaECortada) {
  const std::string SEM_RESPOSTA = "o endereço do jogo não respondeu em 60 s";
  struct Caso {
    const char* nome;
    std::uint64_t duracao;  // of each load a try starts, in ms
    bool documento;         // it ends with a document; else the view gives it up
    std::chrono::milliseconds tempo;
    std::vector<std::uint64_t> recargas;  // since the first failure
    Nomes status;                         // each status text, in order
    Nomes registro;
  };
  const std::vector<Caso> casos = {
      {"o servidor responde em 40 s", 40000, true, 2min, {5000},
       {nao_carregou(RECUSADA, 5), carregando_de_novo(RECUSADA), MENSAGEM_INICIAL},
       {nao_carregou(RECUSADA, 5)}},
      // Each failure is seen at the task's next pass, 1.5 s on.
      {"o servidor nunca responde", 60000, false, 8min, {5000, 81500, 173000, 294500, 476000},
       {nao_carregou(RECUSADA, 5), carregando_de_novo(RECUSADA), nao_carregou(SEM_RESPOSTA, 15),
        carregando_de_novo(SEM_RESPOSTA), nao_carregou(SEM_RESPOSTA, 30), carregando_de_novo(SEM_RESPOSTA),
        nao_carregou(SEM_RESPOSTA, 60), carregando_de_novo(SEM_RESPOSTA), nao_carregou(SEM_RESPOSTA, 120),
        carregando_de_novo(SEM_RESPOSTA)},
       {nao_carregou(RECUSADA, 5), nao_carregou(SEM_RESPOSTA, 15)}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    ociosa(m, true);
    m.jogo.falhar_carga();
    const std::uint64_t inicio = m.amb.relogio.agora_ms();
    std::optional<std::uint64_t> fim_da_carga;
    std::vector<std::uint64_t> recargas;
    m.jogo.ao_recarregar = [&] {
      recargas.push_back(m.amb.relogio.agora_ms() - inicio);
      m.jogo.iniciar_carga();
      fim_da_carga = m.amb.relogio.agora_ms() + c.duracao;
    };
    Nomes status;
    vigiar_por(m, c.tempo, [&] {
      if (fim_da_carga && m.amb.relogio.agora_ms() >= *fim_da_carga) {
        fim_da_carga.reset();
        if (c.documento) {
          m.jogo.confirmar_carga();
        } else {
          m.jogo.falhar_carga(SEM_RESPOSTA);
        }
      }
      if (status.empty() || status.back() != m.status()) status.push_back(m.status());
    });
    EXPECT_EQ(recargas, c.recargas);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(m.mensagens(), c.registro);
    EXPECT_EQ(m.aba->situacao.travar()->carregando, !c.documento);
  }
}

// A tab that had shown the game and later stands on a failed load (its page moved by itself, a
// click in the game, the page's process ended): it is tried again by itself as a first load is,
// it is neither ready nor read meanwhile, and it is as it was once a document commits, its
// automatic login too.
TEST(VigiarPagina, AbaQueJaMostrouOJogoVoltaDeUmaCargaFalha) {
  const std::string ANTES = "Automação parada. Os contadores foram preservados.";
  for (const bool login : {false, true}) {
    SCOPED_TRACE(login ? "na página de login, com login salvo" : "no jogo");
    MotorEmTeste m;
    ociosa(m);
    teste::PaginaDeLogin pagina{m};
    if (login) {
      m.aba->dados.travar()->conta = teste::conta_selada(*m.amb.app);
    } else {
      m.jogo.definir_endereco(teste::BASE + "/game/godfather");
    }
    // Read once: as if the login or the run of a minute ago had been the last thing done.
    m.aba->ultimoLogin.store(m.amb.relogio.agora_ms());
    ASSERT_TRUE(registrar_mensagem(*m.aba, ANTES, false));
    m.jogo.falhar_carga();
    const std::uint64_t inicio = m.amb.relogio.agora_ms();
    std::vector<std::uint64_t> recargas;
    std::vector<Json> estados;
    m.jogo.ao_recarregar = [&] {
      recargas.push_back(m.amb.relogio.agora_ms() - inicio);
      estados.push_back(estado_da_aba(*m.aba));
      // The first try fails again; the second brings a document.
      if (recargas.size() == 1) {
        m.jogo.falhar_carga();
      } else {
        m.jogo.confirmar_carga();
      }
    };
    int leituras_na_falha = 0;
    pagina.ao_chamar = [&](const Chamada& c) { leituras_na_falha += c.metodo == "lerPagina" && recargas.size() < 2; };
    vigiar_por(m, 2min);

    EXPECT_EQ(recargas, (std::vector<std::uint64_t>{5000, 21500}));
    EXPECT_EQ(leituras_na_falha, 0);
    for (const Json& e : estados) {
      EXPECT_EQ(e["mensagem"], nao_carregou(RECUSADA, 5 + 10 * (&e - estados.data())));
      // Not ready: the commands that use the page wait, Reload game does not.
      EXPECT_EQ(e["carregando"], true);
      EXPECT_EQ(e["cargaFalhou"], true);
    }
    EXPECT_EQ(estado_da_aba(*m.aba)["carregando"], false);
    EXPECT_EQ(estado_da_aba(*m.aba)["cargaFalhou"], false);
    EXPECT_FALSE(m.aba->situacao.travar()->carregando);
    Nomes registro{nao_carregou(RECUSADA, 5)};
    if (login) {
      registro.insert(registro.end(), {"Entrando na conta configurada…", "Login automático concluído."});
      EXPECT_EQ(m.status(), "Login automático concluído.");
    } else {
      EXPECT_EQ(m.status(), ANTES);
      EXPECT_EQ(chamadas_de(m, "login"), 0);
    }
    EXPECT_EQ(m.mensagens(), registro);
  }
}

// A document that commits while the page is read can be the server's error page, whose reading
// looks like the game's: the page is not ready then, and the next pass tells the failure.
TEST(VigiarPagina, LeituraDeUmaPaginaDeErroNaoTerminaOPreparo) {
  const std::string ERRO_502 = "o servidor do jogo respondeu 502";
  MotorEmTeste m;
  ociosa(m, true);
  m.jogo.responder = [&](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo == "lerPagina" && chamadas_de(m, "lerPagina") == 1) m.jogo.falhar_carga(ERRO_502);
    return std::nullopt;
  };
  vigiar_por(m, 10s);
  EXPECT_TRUE(m.aba->situacao.travar()->carregando);
  EXPECT_EQ(chamadas_de(m, "lerPagina"), 1);
  EXPECT_EQ(m.mensagens(), (Nomes{nao_carregou(ERRO_502, 5)}));
  EXPECT_EQ(m.jogo.recargas(), 1);
}

TEST(VigiarPagina, UmDocumentoQueChegaRecomecaAsEsperas) {
  MotorEmTeste m;
  ociosa(m, true);
  m.jogo.falhar_carga();
  int recargas = 0;
  std::vector<std::string> status;
  m.jogo.ao_recarregar = [&] {
    status.push_back(m.status());
    // The first reload fails again; the next ones bring a document.
    if (++recargas == 1) {
      m.jogo.falhar_carga();
    } else {
      m.jogo.confirmar_carga();
    }
  };
  Json abrindo = em("/game/godfather");
  abrindo["carregando"] = true;
  int leituras = 0;
  m.jogo.responder = [&](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo != "lerPagina") return std::nullopt;
    if (++leituras == 1) {
      // The first document is read as it opens, with the tab back to its first state; then its
      // connection drops.
      EXPECT_EQ(m.status(), MENSAGEM_INICIAL);
      EXPECT_EQ(estado_da_aba(*m.aba)["cargaFalhou"], false);
      m.jogo.falhar_carga("Connection reset by peer");
    }
    return Resposta::valor(recargas < 3 ? abrindo : em("/game/godfather"));
  };
  vigiar_por(m, 2min);
  EXPECT_EQ(status, (Nomes{nao_carregou(RECUSADA, 5), nao_carregou(RECUSADA, 15),
                           nao_carregou("Connection reset by peer", 5)}));
  EXPECT_EQ(recargas, 3);
  EXPECT_FALSE(m.aba->situacao.travar()->carregando);
  EXPECT_EQ(estado_da_aba(*m.aba)["cargaFalhou"], false);
  EXPECT_EQ(m.status(), MENSAGEM_INICIAL);
  EXPECT_EQ(m.mensagens(), (Nomes{nao_carregou(RECUSADA, 5), nao_carregou("Connection reset by peer", 5)}));
}

struct CasoTopo {
  const char* nome;
  Json leitura;
  std::optional<double> energia, maxima, dinheiro, gold, rank;
  std::optional<std::uint64_t> nivel;
  bool publicou;
};

TEST(AtualizarTopo, OQueCadaLeituraMuda) {
  // Before each case the tab shows energy 50/100, money 1000, level 7, gold 5 and rank 9.
  auto leitura = [](Json membros) {
    Json l = {{"caminho", "/game/godfather"}, {"energia", "50"}, {"energiaMaxima", "100"}, {"dinheiro", "1.000"},
              {"meuNivel", 7}, {"recursos", {{"gold", "5"}, {"rank", "9"}, {"cash", "1.000"}}}};
    for (auto& [k, v] : membros.items()) {
      if (v.is_null()) l.erase(k);
      else l[k] = v;
    }
    return l;
  };
  const std::vector<CasoTopo> casos = {
      {"a mesma leitura", leitura({}), 50, 100, 1000, 5, 9, 7, false},
      {"energia nova", leitura({{"energia", "49"}}), 49, 100, 1000, 5, 9, 7, true},
      {"sem energia legível: nada muda", leitura({{"energia", "?"}, {"dinheiro", "3"}}), 50, 100, 1000, 5, 9, 7, false},
      {"sem dinheiro: fica o último", leitura({{"dinheiro", nullptr}}), 50, 100, 1000, 5, 9, 7, false},
      {"sem energia máxima: apagada", leitura({{"energiaMaxima", nullptr}}), 50, std::nullopt, 1000, 5, 9, 7, true},
      {"dinheiro com milhares", leitura({{"dinheiro", "12.345.678"}}), 50, 100, 12345678, 5, 9, 7, true},
      {"nível que não é número inteiro", leitura({{"meuNivel", "8"}}), 50, 100, 1000, 5, 9, 7, false},
      {"nível 8", leitura({{"meuNivel", 8}}), 50, 100, 1000, 5, 9, 8, true},
      {"sem recursos: ouro e rank ficam", leitura({{"recursos", nullptr}}), 50, 100, 1000, 5, 9, 7, false},
      {"rank sem nome: o primeiro outro recurso",
       leitura({{"recursos", {{"gold", "6"}, {"brain", "1"}, {"zz", "2"}, {"medalha", "1.234"}}}}), 50, 100, 1000, 6, 1234,
       7, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    ociosa(m);
    atualizar_topo(*m.aba, leitura({}));
    m.amb.eventos->limpar();
    atualizar_topo(*m.aba, c.leitura);
    {
      auto s = m.aba->situacao.travar();
      EXPECT_EQ(s->energiaJogo, c.energia);
      EXPECT_EQ(s->energiaMaxima, c.maxima);
      EXPECT_EQ(s->dinheiro, c.dinheiro);
      EXPECT_EQ(s->gold, c.gold);
      EXPECT_EQ(s->rank, c.rank);
      EXPECT_EQ(s->nivel, c.nivel);
    }
    EXPECT_EQ(!m.amb.eventos->eventos().empty(), c.publicou);
    EXPECT_TRUE(m.mensagens().empty());
  }
}

TEST(AtualizarTopo, PrimeiroTopoDaExecucao) {
  MotorEmTeste m;  // a run
  const Json l = {{"energia", "5"}, {"dinheiro", "20"}, {"meuNivel", 3}, {"recursos", {{"gold", "1"}, {"cash", "20"}}}};
  atualizar_topo(*m.aba, l);
  atualizar_topo(*m.aba, l);
  EXPECT_EQ(m.mensagens(), (Nomes{R"(Topo do jogo: {"cash":"20","gold":"1"})"}));
  auto s = m.aba->situacao.travar();
  EXPECT_EQ(s->nivelInicio, 3u);
  EXPECT_EQ(s->dinheiroInicio, 20);
  EXPECT_EQ(s->ultimaLeituraOciosa, m.amb.relogio.agora_ms());
}

TEST(PaginaViva, ContadorDeQuadros) {
  MotorEmTeste m;
  const Json q1 = {{"quadros", 1}};
  const Json q2 = {{"quadros", 2}};
  EXPECT_TRUE(pagina_viva(*m.aba, Json{{"quadros", "1"}}));
  EXPECT_TRUE(pagina_viva(*m.aba, q1));
  m.amb.relogio.avancar_ms(2999);
  EXPECT_TRUE(pagina_viva(*m.aba, q1));
  m.amb.relogio.avancar_ms(1);
  EXPECT_FALSE(pagina_viva(*m.aba, q1));
  EXPECT_TRUE(pagina_viva(*m.aba, q2));

  MotorEmTeste v(true);
  EXPECT_TRUE(pagina_viva(*v.aba, q1));
  v.amb.relogio.avancar_ms(60000);
  EXPECT_TRUE(pagina_viva(*v.aba, q1));
}

TEST(LerTopoEPerfil, OBalaoDoPerfil) {
  MotorEmTeste m;
  m.aba->situacao.travar()->gold = 4;
  Json balao = em("/game/godfather");
  balao["perfil"] = {{"nivel", 16}, {"xp", "1,000"}, {"falta", "500"}};
  m.jogo.ler(std::vector<Json>{em("/game/godfather"), em("/game/godfather"), balao});
  ASSERT_TRUE(ler_topo_e_perfil(*m.aba));
  {
    auto s = m.aba->situacao.travar();
    EXPECT_EQ(s->xp, 1000);
    EXPECT_EQ(s->xpFalta, 500);
    EXPECT_EQ(s->nivel, 16u);
    EXPECT_EQ(s->xpInicio, 1000);
    EXPECT_EQ(s->nivelInicio, 16u);
    EXPECT_EQ(s->proximaLeituraPerfil, m.amb.relogio.agora_ms() - m.tempo.total().count() + 120000);
  }
  Nomes acoes;
  for (const auto& c : m.jogo.acoes()) acoes.push_back(c.tipo());
  EXPECT_EQ(acoes, (Nomes{"perfil", "perfil-sair"}));
  EXPECT_TRUE(m.mensagens().empty());
}

TEST(LerTopoEPerfil, OBalaoQueNaoApareceEOOuroQueFalta) {
  MotorEmTeste m;
  m.jogo.responder = [](const Chamada& c) -> std::optional<Resposta> {
    if (c.tipo() == "topo-html") return Resposta::valor("<div>topo</div>");
    if (c.tipo() == "perfil-html") return Resposta::lancar("sem página");
    return std::nullopt;
  };
  ASSERT_TRUE(ler_topo_e_perfil(*m.aba));
  EXPECT_EQ(m.mensagens(), (Nomes{R"(Ouro/rank não reconhecidos no topo: "<div>topo</div>")",
                                  "XP: o balão do perfil não apareceu; o XP ganho fica só com as missões. Topo: null"}));
  EXPECT_TRUE(m.aba->situacao.travar()->perfilFalhou);
  EXPECT_GE(m.tempo.total(), 5s);
  // Once per run: the next miss is quiet.
  ASSERT_TRUE(ler_topo_e_perfil(*m.aba));
  EXPECT_EQ(m.mensagens().size(), 2u);

  // Any other error of the guard is the outcome.
  MotorEmTeste n;
  n.aba->situacao.travar()->gold = 1;
  n.jogo.ler(Json{{"caminho", "/"}, {"carregando", false}});
  auto r = ler_topo_e_perfil(*n.aba);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Entre na conta antes de iniciar.");
}

// Real time, where a wait ends only when something wakes it (or after a minute, which the test
// reports): closing the tab and stopping its tasks must both wake the page task.
class TempoQueSoAcorda final : public Temporizador {
 public:
  bool esperar(std::unique_lock<std::mutex>& trava, std::condition_variable& cv, std::chrono::milliseconds,
               const std::function<bool()>& pronto) override {
    esperando = true;
    const auto fim = std::chrono::steady_clock::now() + 60s;
    while (!pronto()) {
      if (cv.wait_until(trava, fim) == std::cv_status::timeout) {
        sem_despertar = true;
        return pronto();
      }
    }
    return true;
  }
  std::atomic<bool> esperando{false};
  std::atomic<bool> sem_despertar{false};
};

TEST(VigiarPagina, FecharOuPararAcordaATarefa) {
  for (bool fechar : {true, false}) {
    SCOPED_TRACE(fechar ? "a aba fechada" : "as tarefas paradas");
    teste::Ambiente amb;
    teste::JogoFalso jogo(*amb.app);
    TempoQueSoAcorda tempo;
    Troca<Temporizador> troca(amb.app->entorno.temporizador, tempo);
    auto aba = amb.contexto("a");
    aba->jogo.definir("jogo-a");
    aba->situacao.travar()->carregando = false;
    ASSERT_TRUE(aba->tarefas.iniciar([&dona = *aba](std::stop_token parada) { vigiar_pagina(dona, std::move(parada)); }));
    ASSERT_TRUE(teste::esperar_que([&] { return tempo.esperando.load(); }));
    if (fechar) aba->fechar();
    aba->tarefas.pedir_parada();
    aba->tarefas.juntar();
    EXPECT_FALSE(tempo.sem_despertar.load());
  }
}

}  // namespace
}  // namespace velk
