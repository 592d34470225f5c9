// The main window hidden off-screen instead of minimised, and brought back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "aplicacao/janela_escondida.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Instante = std::chrono::steady_clock::time_point;

// A window that only records what is done to it.
class JanelaFalsa final : public ColocadorJanela {
 public:
  // The placement every test starts from: 120,80, 1460 by 1000, not maximised; restores are
  // compared against it.
  std::optional<Colocacao> lugar = Colocacao{120, 80, 1460, 1000, false};
  // Cleared to act as a destroyed window: ler then yields nothing and devolver fails before
  // logging.
  bool existe = true;
  // Each call is recorded in order, so tests can assert the exact sequence.
  std::vector<std::string> feito;

  std::optional<Colocacao> ler() override {
    if (!existe) return std::nullopt;
    return lugar;
  }
  void por_fora_da_tela() override {
    feito.push_back("fora");
    // Moves to POSICAO_FORA_DA_TELA, which the tests expect as -30000, keeping the width and
    // height.
    lugar = Colocacao{POSICAO_FORA_DA_TELA, POSICAO_FORA_DA_TELA, lugar->largura, lugar->altura, false};
  }
  bool devolver(const Colocacao& c) override {
    if (!existe) return false;
    feito.push_back("devolver");
    lugar = c;
    return true;
  }
  void trazer_a_frente() override { feito.push_back("frente"); }
};

struct Fixture : ::testing::Test {
  // Time moves only when a test adds to it, so the 800 ms threshold is hit exactly.
  Instante agora{};
  EsconderijoJanela esconderijo{[this] { return agora; }};
  JanelaFalsa janela;

  // Whether a saved placement is held, read under the hider's lock.
  bool escondida() { return esconderijo.travar()->has_value(); }
};

TEST_F(Fixture, FocoAntesDe800msNaoRestauraDepoisSim) {
  esconderijo.esconder(janela);
  EXPECT_EQ(janela.feito, (std::vector<std::string>{"fora"}));
  EXPECT_EQ(janela.lugar->x, -30000);
  EXPECT_EQ(janela.lugar->largura, 1460);  // size kept
  ASSERT_TRUE(escondida());

  agora += 799ms;
  esconderijo.restaurar(janela, false);
  EXPECT_EQ(janela.lugar->x, -30000);
  EXPECT_TRUE(escondida());

  agora += 1ms;  // 800 ms exactly
  esconderijo.restaurar(janela, false);
  EXPECT_EQ(janela.lugar, (Colocacao{120, 80, 1460, 1000, false}));
  EXPECT_EQ(janela.feito, (std::vector<std::string>{"fora", "devolver", "frente"}));
  EXPECT_FALSE(escondida());
}

// A forced restore ignores elapsed time, here zero, and brings back the maximised flag with the
// placement.
TEST_F(Fixture, ForcadoRestauraNaHoraEMaximizadaVoltaMaximizada) {
  janela.lugar = Colocacao{0, 0, 1920, 1200, true};
  esconderijo.esconder(janela);
  esconderijo.restaurar(janela, true);
  EXPECT_EQ(janela.lugar, (Colocacao{0, 0, 1920, 1200, true}));
  EXPECT_FALSE(escondida());
}

// With nothing saved, restoring does nothing, forced or not.
TEST_F(Fixture, SemRegistroNadaSeMoveNemVemAFrente) {
  esconderijo.restaurar(janela, false);
  esconderijo.restaurar(janela, true);
  EXPECT_TRUE(janela.feito.empty());

  // A window that is gone is neither hidden nor restored.
  janela.existe = false;
  esconderijo.esconder(janela);
  EXPECT_FALSE(escondida());
  EXPECT_TRUE(janela.feito.empty());
}

// The second hide reads the off-screen spot, yet the restore below returns 120,80, so the first
// placement is kept. The 800 ms count restarts, so 500 ms leaves the window hidden and 800 ms
// restores it.
TEST_F(Fixture, MinimizarDeNovoGuardaOLugarVerdadeiroERenovaOMomento) {
  esconderijo.esconder(janela);
  agora += 5s;
  esconderijo.esconder(janela);  // now reads as off-screen
  EXPECT_EQ(janela.feito, (std::vector<std::string>{"fora", "fora"}));

  agora += 500ms;
  esconderijo.restaurar(janela, false);  // within 800 ms of the second hide
  EXPECT_TRUE(escondida());
  agora += 300ms;
  esconderijo.restaurar(janela, false);
  EXPECT_EQ(janela.lugar, (Colocacao{120, 80, 1460, 1000, false}));
}

// devolver fails on the vanished window, so the record is dropped and trazer_a_frente never runs;
// the log holds only the hide.
TEST_F(Fixture, JanelaQueSumiuPerdeORegistroSemVirAFrente) {
  esconderijo.esconder(janela);
  janela.existe = false;
  esconderijo.restaurar(janela, true);
  EXPECT_FALSE(escondida());
  EXPECT_EQ(janela.feito, (std::vector<std::string>{"fora"}));
}

}  // namespace
}  // namespace velk
