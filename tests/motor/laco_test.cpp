// The engine loop driven by scripted cycle outcomes: its messages, retry waits and reloads, how
// it ends, and how a stop wakes its waits.
#include "motor/laco.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/ponte.hpp"

namespace velk {
namespace {

using teste::MotorEmTeste;
using Nomes = std::vector<std::string>;

// One cycle's outcome: success, an error of the engine, or an error the page threw.
struct Volta {
  std::optional<std::string> erro;
  bool da_pagina = false;
};
const Volta OK{};
Volta erro(std::string texto) { return {std::move(texto)}; }
Volta da_pagina(std::string texto) { return {std::move(texto), true}; }

const std::string SEM_RESPOSTA = "O jogo não respondeu à leitura";
const Volta T = erro(SEM_RESPOSTA);

std::string falha_temporaria(int n, const std::string& texto, int segundos) {
  return fmt::format("Falha temporária ({}/5): {} Recarregando e tentando de novo em {} s.", n, texto, segundos);
}

// Runs the loop on the tab until the scripted outcomes are spent; the cycle after the last one
// finds nothing left to do and clears `ativo`, as the real cycle does. Returns the moments at
// which the cycles began.
std::vector<std::uint64_t> rodar(MotorEmTeste& m, std::vector<Volta> voltas,
                                 std::vector<std::uint64_t>* etapas = nullptr,
                                 std::function<void(std::uint64_t&)> em_cada = {}) {
  std::vector<std::uint64_t> inicios;
  laco_do_motor(*m.aba, Opcoes{}, [&](ContextoAba& aba, const Opcoes&, std::uint64_t& ultima) {
    inicios.push_back(m.amb.relogio.agora_ms());
    if (etapas) etapas->push_back(ultima);
    if (em_cada) em_cada(ultima);
    const std::size_t i = inicios.size() - 1;
    if (i >= voltas.size()) {
      aba.trocar_ativo(false);
      return Resultado<void>{};
    }
    if (!voltas[i].erro) return Resultado<void>{};
    if (voltas[i].da_pagina) return Resultado<void>(std::unexpected(erro_da_pagina(*voltas[i].erro)));
    return Resultado<void>(falha(*voltas[i].erro));
  });
  return inicios;
}

struct CasoLaco {
  const char* nome;
  std::vector<Volta> voltas;
  Nomes mensagens;                  // the log after "Automação retomada. …"
  std::vector<int> esperas;         // retry wait before each later cycle, in seconds (0: none)
};

TEST(Laco, CadaDesfechoDoCiclo) {
  const std::string PRESERVADA = "Automação parada. Os contadores foram preservados.";
  const std::string RESOLVIDA = "Interrupção resolvida. Retomando sem zerar os dados.";
  const std::string CONTROLE = "Controle indisponível: botao. Confira a tela do jogo.";
  const std::vector<CasoLaco> casos = {
      {"ciclos sem falha", {OK, OK}, {PRESERVADA}, {0, 0}},
      {"um sucesso depois de quatro falhas zera a contagem",
       {T, T, T, T, OK, T},
       {falha_temporaria(1, SEM_RESPOSTA, 5), falha_temporaria(2, SEM_RESPOSTA, 15),
        falha_temporaria(3, SEM_RESPOSTA, 30), falha_temporaria(4, SEM_RESPOSTA, 60),
        falha_temporaria(1, SEM_RESPOSTA, 5), PRESERVADA},
       {5, 15, 30, 60, 0, 5}},
      {"a sexta falha seguida para",
       {T, T, T, T, T, T},
       {falha_temporaria(1, SEM_RESPOSTA, 5), falha_temporaria(2, SEM_RESPOSTA, 15),
        falha_temporaria(3, SEM_RESPOSTA, 30), falha_temporaria(4, SEM_RESPOSTA, 60),
        falha_temporaria(5, SEM_RESPOSTA, 120),
        "Parado: O jogo não respondeu à leitura (5 novas tentativas sem sucesso)"},
       {5, 15, 30, 60, 120}},
      {"retomar entre falhas mantém a contagem",
       {T, erro("retomar"), T},
       {falha_temporaria(1, SEM_RESPOSTA, 5), RESOLVIDA, falha_temporaria(2, SEM_RESPOSTA, 15), PRESERVADA},
       {5, 0, 15}},
      {"retomar-nao-enviada também retoma", {erro("retomar-nao-enviada"), OK}, {RESOLVIDA, PRESERVADA}, {0, 0}},
      {"interrompido para sem mostrar erro", {erro("interrompido")}, {"Automação parada."}, {}},
      {"outro erro para e é mostrado", {erro("Aviso não reconhecido")}, {"Parado: Aviso não reconhecido"}, {}},
      {"Controle indisponível é temporária", {erro(CONTROLE)}, {falha_temporaria(1, CONTROLE, 5), PRESERVADA}, {5}},
      {"Controle sozinho não é", {erro("Controle")}, {"Parado: Controle"}, {}},
      {"texto da página não retoma", {da_pagina("retomar")}, {"Parado: retomar"}, {}},
      {"texto da página não interrompe", {da_pagina("interrompido")}, {"Parado: interrompido"}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    const std::uint64_t inicio = m.amb.relogio.agora_ms();
    auto inicios = rodar(m, c.voltas);

    Nomes esperadas{"Automação retomada. Contadores e limites preservados."};
    esperadas.insert(esperadas.end(), c.mensagens.begin(), c.mensagens.end());
    EXPECT_EQ(m.mensagens(), esperadas);
    int recargas = 0;
    for (int s : c.esperas) recargas += s > 0;
    EXPECT_EQ(m.jogo.recargas(), recargas);
    // A random start delay, then each retry wait and a pause of 1.5 to 3.5 s between cycles.
    ASSERT_GE(inicios.size(), 1u);
    EXPECT_GE(inicios[0] - inicio, 2000u);
    EXPECT_LE(inicios[0] - inicio, 15000u);
    ASSERT_EQ(inicios.size(), c.esperas.size() + 1);
    for (std::size_t i = 0; i < c.esperas.size(); ++i) {
      const std::uint64_t intervalo = inicios[i + 1] - inicios[i];
      EXPECT_GE(intervalo, c.esperas[i] * 1000u + 1500) << "before cycle " << i + 2;
      EXPECT_LE(intervalo, c.esperas[i] * 1000u + 3500) << "before cycle " << i + 2;
    }
    // The run is over: flags clear, end stamped.
    EXPECT_FALSE(m.aba->ativo.load());
    EXPECT_FALSE(m.aba->ocupada.load());
    auto s = m.aba->situacao.travar();
    EXPECT_FALSE(s->executando);
    EXPECT_EQ(s->fimSessao, m.amb.relogio.agora_ms());
    EXPECT_EQ(s->mensagem, esperadas.back());
  }
}

// A load still under way (a slow server, the page's own navigation) is the retry already: a reload
// would cut it, and a server slower than the wait would never be waited for. The log says a reload
// only when one is made.
TEST(Laco, UmaCargaEmCursoNaoECortadaPelaNovaTentativa) {
  const std::string CARREGANDO = "Falha temporária (1/5): " + SEM_RESPOSTA +
                                 " A página ainda está carregando; nova tentativa em 5 s.";
  {
    SCOPED_TRACE("uma carga em curso quando a falha é dita");
    MotorEmTeste m;
    rodar(m, {T, T}, nullptr, [&](std::uint64_t&) {
      if (m.jogo.carga("jogo-a")->em_curso) {
        m.jogo.confirmar_carga();
      } else {
        m.jogo.iniciar_carga();
      }
    });
    EXPECT_EQ(m.mensagens(), (Nomes{"Automação retomada. Contadores e limites preservados.", CARREGANDO,
                                    falha_temporaria(2, SEM_RESPOSTA, 15),
                                    "Automação parada. Os contadores foram preservados."}));
    // Only the second wait, which began with no load under way, reloads.
    EXPECT_EQ(m.jogo.recargas(), 1);
  }
  {
    SCOPED_TRACE("uma carga que começa durante a espera");
    MotorEmTeste m;
    bool comecou = false;
    m.tempo.durante_espera = [&](std::chrono::milliseconds) {
      if (comecou || !m.status().starts_with("Falha temporária")) return;
      comecou = true;
      m.jogo.iniciar_carga();
    };
    rodar(m, {T});
    EXPECT_EQ(m.mensagens(), (Nomes{"Automação retomada. Contadores e limites preservados.",
                                    falha_temporaria(1, SEM_RESPOSTA, 5), TEXTO_RECARGA_DISPENSADA,
                                    "Automação parada. Os contadores foram preservados."}));
    EXPECT_EQ(m.jogo.recargas(), 0);
  }
}

TEST(Laco, ClassificacaoDasFalhas) {
  // The producers' own texts, written out here: a wrong prefix in the engine's table must fail.
  const char* const temporarias[] = {
      "O jogo não respondeu à leitura",
      "Leitura da página não reconhecida",
      "A página mudou durante a leitura.",
      "O jogo apresentou um erro.",
      "A página não terminou de carregar",
      "A página não estabilizou",
      "O jogo não confirmou a etapa",
      "Controle indisponível",
      "Comparação não carregou.",
  };
  for (std::string_view prefixo : temporarias) {
    EXPECT_EQ(classificar_falha(Erro(std::string(prefixo) + " e mais")), DesfechoDaFalha::temporaria) << prefixo;
    EXPECT_EQ(classificar_falha(Erro(std::string(prefixo))), DesfechoDaFalha::temporaria) << prefixo;
  }
  EXPECT_EQ(classificar_falha(Erro("Controle")), DesfechoDaFalha::parar);
  EXPECT_EQ(classificar_falha(Erro("retomar")), DesfechoDaFalha::retomar);
  EXPECT_EQ(classificar_falha(Erro("retomarX")), DesfechoDaFalha::retomar);
  EXPECT_EQ(classificar_falha(Erro("interrompido")), DesfechoDaFalha::interrompido);
  EXPECT_EQ(classificar_falha(Erro("interrompido.")), DesfechoDaFalha::parar);
  EXPECT_EQ(classificar_falha(Erro("o jogo não respondeu à leitura")), DesfechoDaFalha::parar);
  // A sentence of its own on top of an error hides the inner one.
  EXPECT_EQ(classificar_falha(Erro("Duelo: falhou", Erro("retomar"))), DesfechoDaFalha::parar);
}

TEST(Laco, UltimaEtapaEDoLacoEVoltaAoAgoraDepoisDeRetomarOuRecarregar) {
  MotorEmTeste m;
  std::vector<std::uint64_t> etapas;
  auto inicios = rodar(m, {OK, T, erro("retomar"), OK}, &etapas, [&](std::uint64_t& ultima) {
    if (etapas.size() == 1) ultima = 111;  // the first cycle confirms a step
  });
  ASSERT_EQ(etapas.size(), 5u);
  EXPECT_EQ(etapas[0], inicios[0]);              // set when the cycles begin
  EXPECT_EQ(etapas[1], 111u);                    // kept across a successful cycle
  EXPECT_GE(etapas[2], inicios[1] + 5000);       // set after the reload
  EXPECT_LT(etapas[2], inicios[2]);
  EXPECT_EQ(etapas[3], inicios[2]);              // set when "retomar" came
  EXPECT_EQ(etapas[4], etapas[3]);
}

TEST(Laco, ModoDeVerificacaoSemAtrasoEPausasDe80ms) {
  MotorEmTeste m(true);
  const std::uint64_t inicio = m.amb.relogio.agora_ms();
  auto inicios = rodar(m, {T});
  EXPECT_EQ(inicios[0], inicio);
  // The 5 s retry wait in ten slices of 80 ms, then the pause of 80 ms.
  EXPECT_EQ(m.tempo.esperas(), std::vector<std::chrono::milliseconds>(11, 80ms));
  EXPECT_EQ(inicios[1] - inicios[0], 880u);
  EXPECT_EQ(m.jogo.recargas(), 1);
}

TEST(Laco, PararDuranteAEsperaDaNovaTentativaTerminaSemRecarregar) {
  MotorEmTeste m;
  std::optional<std::uint64_t> parou_em;
  int fatias = 0;
  m.tempo.durante_espera = [&](std::chrono::milliseconds) {
    if (m.status().starts_with("Falha temporária") && ++fatias == 4) {
      parou_em = m.amb.relogio.agora_ms();
      m.aba->definir_ativo(false);  // "parar"
    }
  };
  rodar(m, {T, T});
  ASSERT_TRUE(parou_em);
  EXPECT_EQ(m.jogo.recargas(), 0);
  EXPECT_EQ(m.mensagens().back(), "Automação parada. Os contadores foram preservados.");
  // The slice under way ended at once: no time passed after the stop.
  EXPECT_EQ(m.aba->situacao.travar()->fimSessao, *parou_em);
}

TEST(Laco, AMensagemFinalSaiAntesDeLiberarAAba) {
  MotorEmTeste m;
  rodar(m, {erro("Aviso não reconhecido")});
  // "carregando" of "estado" shows a tab that is busy while no run goes on: the final message
  // goes out while the tab is still held, and one more record tells it is free again.
  std::vector<nlohmann::json> estados;
  for (const auto& e : m.amb.eventos->eventos())
    if (e.nome == "estado") estados.push_back(e.dados);
  ASSERT_GE(estados.size(), 2u);
  const auto& final = estados[estados.size() - 2];
  EXPECT_EQ(final["mensagem"], "Parado: Aviso não reconhecido");
  EXPECT_EQ(final["carregando"], true);
  EXPECT_EQ(estados.back()["mensagem"], "Parado: Aviso não reconhecido");
  EXPECT_EQ(estados.back()["carregando"], false);
  EXPECT_FALSE(m.aba->ocupada.load());
}

TEST(Laco, FalhaAoEscreverORegistroTerminaOLaco) {
  MotorEmTeste m;
  std::filesystem::remove_all(m.aba->pasta);  // "missoes.log" can no longer be written
  auto inicios = rodar(m, {OK});
  EXPECT_TRUE(inicios.empty());
  EXPECT_FALSE(m.aba->ativo.load());
  EXPECT_FALSE(m.aba->ocupada.load());
  EXPECT_TRUE(m.status().starts_with("Parado: ")) << m.status();
}

TEST(Laco, DormirInterrompivelEmFatias) {
  for (const auto& [verificacao, ms, fatias] :
       {std::tuple{false, 0u, 0u}, {false, 1u, 1u}, {false, 500u, 1u}, {false, 501u, 2u}, {true, 5000u, 10u}}) {
    MotorEmTeste m(verificacao);
    dormir_interrompivel(*m.aba, ms);
    EXPECT_EQ(m.tempo.esperas().size(), fatias) << ms;
    EXPECT_EQ(m.tempo.total(), fatias * (verificacao ? 80ms : 500ms)) << ms;
  }
  MotorEmTeste parada;
  parada.aba->definir_ativo(false);
  dormir_interrompivel(*parada.aba, 120000);
  EXPECT_TRUE(parada.tempo.esperas().empty());
}

TEST(Laco, EtapaNaoConfirmadaToleradaSoPeloComeco) {
  auto de = [](const char* texto) { return Resultado<int>(falha(texto)); };
  auto r = tolerar_etapa_nao_confirmada(de("O jogo não confirmou a etapa em 15 s. Tela: /game/duel; …"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
  r = tolerar_etapa_nao_confirmada(Resultado<int>(7));
  ASSERT_TRUE(r);
  EXPECT_EQ(**r, 7);
  for (const char* outro : {"O jogo não confirmou", "interrompido", "Controle indisponível: modal. Confira a tela do jogo."}) {
    r = tolerar_etapa_nao_confirmada(de(outro));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensagem(), outro);
  }
}

// Real threads and real waits, made a thousand times longer: the loop can only end in time if
// "parar" wakes the wait it sleeps in.
class TempoLento final : public Temporizador {
 public:
  bool esperar(std::unique_lock<std::mutex>& trava, std::condition_variable& cv, std::chrono::milliseconds tempo,
               const std::function<bool()>& pronto) override {
    ++esperas;
    esperas.notify_all();
    return cv.wait_for(trava, tempo * 1000, pronto);
  }
  std::atomic<int> esperas{0};
};

TEST(Laco, PararAcordaAEsperaEmOutraThread) {
  MotorEmTeste m(true);
  TempoLento lento;
  Troca<Temporizador> troca(m.amb.app->entorno.temporizador, lento);
  auto fim = std::async(std::launch::async, [&] { rodar(m, {T}); });
  lento.esperas.wait(0);  // the loop sleeps in the retry wait
  m.aba->definir_ativo(false);
  ASSERT_EQ(fim.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(m.jogo.recargas(), 0);
  EXPECT_EQ(m.mensagens().back(), "Automação parada. Os contadores foram preservados.");
}

}  // namespace
}  // namespace velk
