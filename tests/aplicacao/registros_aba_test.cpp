/*
 * Tests how a tab's state and preferences become JSON for the panel. estado_da_aba is compared
 * with golden files and checked in three ways: its record numbering under a concurrent writer, the
 * day rollover of the budget counters, and derived flags such as loading and survival waiting for
 * energy. teto_falhas_survival_atingido, preferencias_da_aba and salvar_dados_da_aba are checked
 * directly. Every tab is built through teste::Ambiente, whose fixed clock starts at
 * INSTANTE_PADRAO.
 */
#include "aplicacao/registros_aba.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aplicacao/apoio_estado.hpp"
#include "modelo/dados.hpp"

namespace velk {
namespace {

using nlohmann::json;
using teste::Ambiente;
using teste::INSTANTE_PADRAO;

// The game day of the fixed start instant, to which the budget counters below are dated.
const std::uint64_t HOJE = dia_do_jogo(INSTANTE_PADRAO);

// Golden files are read from the source tree, and one trailing newline is dropped so the text
// compares equal to a dump, which ends without one.
std::string ler_golden(const std::string& nome) {
  std::ifstream f(std::string(VELK_FONTES) + "/tests/aplicacao/golden/" + nome, std::ios::binary);
  std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (texto.ends_with('\n')) texto.pop_back();
  return texto;
}

// A run under way: counters of today, readings of the page, a duel comparison.
std::shared_ptr<ContextoAba> aba_executando_agora(Ambiente& amb) {
  // Options and progress go into the tab's stored data; the situation set below holds what the run
  // read from the page.
  Dados d;
  d.opcoes.survival = true;
  d.opcoes.comida = true;
  d.opcoes.comidas = {"coffee_1"};
  d.opcoes.maxFalhasSurvival = 3;
  d.opcoes.tipoFalhasSurvival = "acumuladas";
  Progresso& p = d.progresso;
  p.concluidas = 7;
  p.energiaGasta = 55.5;
  p.recompras = 1;
  p.ouroGasto = 30;
  // Dated today so that the budget counters are shown; the rollover test later moves the clock
  // past this day.
  p.diaOrcamento = HOJE;
  p.duelosRealizados = 3;
  p.vitoriasDuelo = 2;
  p.derrotasDuelo = 1;
  p.proximoDuelo = INSTANTE_PADRAO + 600000;
  p.dueloGratisEm = INSTANTE_PADRAO + 300000;
  p.survivalsRealizados = 4;
  p.vitoriasSurvival = 1;
  p.derrotasSurvival = 3;
  p.proximoSurvival = INSTANTE_PADRAO + 60000;
  p.falhasSurvival = 3;
  p.falhasSurvivalConsecutivas = 1;
  p.survivalRetomarEm = INSTANTE_PADRAO + 3600000;
  p.statusComprados = 4;
  p.statusPontos = 10;
  p.statusPorAtributo = {{"luck", 1}, {"attack", 3}};
  p.comidasEquipadas = 2;
  p.proximoStatus = INSTANTE_PADRAO + 120000;
  auto aba = amb.contexto("a", d);
  aba->ativo = true;
  // The situation lock taken here is released when s goes out of scope at the return.
  auto s = aba->situacao.travar();
  s->executando = true;
  s->carregando = false;
  s->missoesAtivas = true;
  s->mensagem = "Missão concluída: +120 XP…";
  s->registro = {"11:00:00 Missão concluída: +120 XP…", "10:59:40 Automação retomada. Contadores e limites preservados."};
  s->energiaJogo = 24;
  s->reservaEnergia = 5;
  s->energiaMaxima = 120;
  s->dinheiro = 1234567.5;
  s->statusInicio = 6;  // counters reset after the run started
  s->statusPontosInicio = 7;
  s->inicioSessao = INSTANTE_PADRAO - 20000;
  s->avaliacaoDuelo = json{{"nome", "Zé"}, {"pontuacao", 1.5}, {"vantagem", -2}};
  return aba;
}

TEST(RegistrosAba, EstadoDeUmaAbaRecemAbertaComoNoArquivo) {
  Ambiente amb;
  auto aba = amb.contexto("a");
  EXPECT_EQ(estado_da_aba(*aba).dump(), ler_golden("estado-ociosa.json"));
}

TEST(RegistrosAba, EstadoDeUmaAbaEmExecucaoComoNoArquivo) {
  Ambiente amb;
  auto aba = aba_executando_agora(amb);
  auto e = estado_da_aba(*aba);
  // The state has 43 keys, so a field added or removed is reported here before the whole-text
  // comparison.
  EXPECT_EQ(e.size(), 43u);
  EXPECT_EQ(e.dump(), ler_golden("estado-executando.json"));
}

// The panel keeps the record with the highest number for a tab, so the number must follow the
// state it shows: builders racing a writer never see a higher number with an older count, and a
// tab reopened under the same id goes on from where its last record was.
TEST(RegistrosAba, EstadoNumeradoNaOrdemEmQueFoiMontado) {
  Ambiente amb;
  auto aba = amb.contexto("a");
  // One list of (record number, completed count) pairs per reader thread.
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> lidos(4);
  {
    // The writer bumps the completed count under the data lock until stopped. At the end of the
    // block the readers are joined first, then the writer's jthread is asked to stop and joined.
    std::jthread escritor([&](std::stop_token parar) {
      while (!parar.stop_requested()) ++aba->dados.travar()->progresso.concluidas;
    });
    std::vector<std::jthread> leitores;
    for (auto& meus : lidos) {
      leitores.emplace_back([&aba, &meus] {
        for (int i = 0; i < 3000; ++i) {
          const json e = estado_da_aba(*aba);
          meus.emplace_back(e.at("versao").get<std::uint64_t>(), e.at("concluidas").get<std::uint64_t>());
        }
      });
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> todos;
  for (const auto& meus : lidos) todos.insert(todos.end(), meus.begin(), meus.end());
  // Once sorted by record number, every number must be unique and the count must never drop as the
  // number rises.
  std::ranges::sort(todos);
  for (std::size_t i = 1; i < todos.size(); ++i) {
    ASSERT_LT(todos[i - 1].first, todos[i].first);
    ASSERT_LE(todos[i - 1].second, todos[i].second) << "record " << todos[i].first;
  }
  // A context opened again under id a must number its record past every record already handed out.
  EXPECT_GT(estado_da_aba(*amb.contexto("a")).at("versao").get<std::uint64_t>(), todos.back().first);
}

TEST(RegistrosAba, EstadoViraODiaDoOrcamentoEDaOcupacao) {
  Ambiente amb;
  auto aba = aba_executando_agora(amb);
  // The last instant of the budget's day still counts it; the next one reads 0.
  amb.relogio.definir_ms((HOJE + 1) * MS_POR_DIA - 1);
  EXPECT_EQ(estado_da_aba(*aba)["recompras"], 1);
  // At the first millisecond of the next day the budget counters read 0, and the energy spent is
  // dumped as 0.0, so it stays a floating value.
  amb.relogio.definir_ms((HOJE + 1) * MS_POR_DIA);
  auto e = estado_da_aba(*aba);
  EXPECT_EQ(e["energiaGasta"].dump(), "0.0");
  EXPECT_EQ(e["recompras"], 0);
  EXPECT_EQ(e["ouroGasto"], 0);

  // A command that uses the page outside a run shows as loading; inside a run it does not.
  aba->ativo = false;
  aba->ocupada = true;
  EXPECT_FALSE(estado_da_aba(*aba)["carregando"]);
  // Only once executando is false does a busy tab show as loading.
  aba->situacao.travar()->executando = false;
  EXPECT_TRUE(estado_da_aba(*aba)["carregando"]);
  aba->ocupada = false;
  EXPECT_FALSE(estado_da_aba(*aba)["carregando"]);
}

TEST(RegistrosAba, SurvivalAguardaEnergia) {
  struct Caso {
    bool survival;
    bool pendente;
    bool segue;
    std::optional<double> energia;
    std::optional<double> reserva;
    bool aguarda;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each row gives survival on, pending, continuing, game energy, reserve and the expected flag.
  // The cases put the bar at 20 plus the reserve: 24 with a reserve of 5 waits and 25 does not;
  // with no reserve, 19.9 waits and 20 does not. Missing or NaN energy waits, and survival off,
  // pending or continuing never waits.
  const std::vector<Caso> casos{
      {true, false, false, 24, 5, true},   {true, false, false, 25, 5, false},
      {true, false, false, 19.9, {}, true}, {true, false, false, 20, {}, false},
      {true, false, false, {}, 5, true},   {true, false, false, nan, {}, true},
      {false, false, false, {}, {}, false}, {true, true, false, 0, {}, false},
      {true, false, true, 0, {}, false},
  };
  Ambiente amb;
  for (const auto& c : casos) {
    Dados d;
    d.opcoes.survival = c.survival;
    d.progresso.survivalPendente = c.pendente;
    auto aba = amb.contexto("a", d);
    {
      auto s = aba->situacao.travar();
      s->survivalSegue = c.segue;
      s->energiaJogo = c.energia;
      s->reservaEnergia = c.reserva;
    }
    EXPECT_EQ(estado_da_aba(*aba)["survivalAguardaEnergia"], c.aguarda)
        << c.survival << c.pendente << c.segue << " " << c.energia.value_or(-1) << " " << c.reserva.value_or(-1);
  }
}

TEST(RegistrosAba, TetoDeFalhasDoSurvival) {
  struct Caso {
    std::uint32_t maximo;
    const char* tipo;
    bool atingido;
  };
  // Three failures in total and one in a row, the same for every case.
  Progresso p;
  p.falhasSurvival = 3;
  p.falhasSurvivalConsecutivas = 1;
  // With acumuladas the maximum is compared with the total; with any other text it is compared
  // with the run of consecutive failures; a maximum of 0 never counts as reached.
  for (const Caso& c : std::vector<Caso>{{3, "acumuladas", true},
                                         {3, "consecutivas", false},
                                         {1, "consecutivas", true},
                                         {4, "acumuladas", false},
                                         {1, "Acumuladas", true},  // any other text counts failures in a row
                                         {0, "acumuladas", false}}) {
    Opcoes o;
    o.maxFalhasSurvival = c.maximo;
    o.tipoFalhasSurvival = c.tipo;
    EXPECT_EQ(teto_falhas_survival_atingido(o, p), c.atingido) << c.maximo << " " << c.tipo;
  }
}

TEST(RegistrosAba, PreferenciasNuncaLevamASenha) {
  Ambiente amb;
  auto sem_conta = amb.contexto("a");
  auto p = preferencias_da_aba(*sem_conta);
  EXPECT_EQ(p["abaId"], "a");
  EXPECT_TRUE(p["conta"].is_null());
  EXPECT_EQ(p["opcoes"], opcoes_para_valor(Opcoes{}));

  Dados d;
  // The account carries a stored password, but the preferences show only the user, the automatic
  // flag and senhaSalva.
  d.conta = Conta{"Zé", "c2VsYWRh", true, "dpapi-velk-v1"};
  auto com_conta = amb.contexto("b", d);
  EXPECT_EQ(preferencias_da_aba(*com_conta)["conta"].dump(),
            R"({"automatico":true,"senhaSalva":true,"usuario":"Zé"})");
}

TEST(RegistrosAba, SalvarDadosDaAba) {
  Ambiente amb;
  Dados d;
  d.progresso.concluidas = 9;
  auto aba = amb.contexto("a", d);
  // The profile folder does not exist yet: the save makes it.
  ASSERT_TRUE(salvar_dados_da_aba(*aba));
  auto lido = carregar_preferencias(aba->pasta);
  ASSERT_TRUE(lido);
  // Only the progress is compared; it must come back equal after the round trip through the file.
  EXPECT_EQ(lido->progresso, d.progresso);

  // A file where the folder should be: the write's error comes back.
  auto perdida = std::make_shared<ContextoAba>("x", aba->pasta / "preferencias.json", *amb.app, Dados{});
  EXPECT_FALSE(salvar_dados_da_aba(*perdida));
  // A tab whose run was never started is not reported as executing.
  EXPECT_FALSE(aba_executando(*aba));
}

}  // namespace
}  // namespace velk
