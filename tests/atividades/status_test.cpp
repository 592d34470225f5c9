/*
 * Tests the Status step in four parts: the pure buy-or-not decision `deve_comprar_status`, the
 * reading of attribute values by `valor_atributo`, the take-back in `desfazer_compra_status`, and
 * the whole `executar_status` run on the character-page double from the support headers. Each
 * table case builds fresh `Opcoes` and `Progresso`, or a fresh `MotorEmTeste` with its page, so
 * nothing carries over between cases. The `executar_status` tests check several things after each
 * run: the log lines, the progress saved to disk against the progress in memory, where
 * `proximoStatus` lands relative to the page's last reading, and the address the tab ends on.
 */
#include "atividades/status.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atividades/apoio_atividades.hpp"
#include "comum/relogio.hpp"

namespace velk {
namespace {

// A fixed "now" handed to `deve_comprar_status`. The timing cases set `proximoStatus` relative to
// it: `agora + 1` blocks the purchase, while exactly `agora` allows it.
constexpr std::uint64_t agora = 1'700'000'000'000;

// The base options turn Status on and queue only endurance (priority 1, target 2); the other
// attributes have priority 0. The cases pin down these rules: 1500 money buys and 1499 does not;
// unreadable or NaN money refuses; `maxStatus` 0 means no limit even at a million purchases; and
// the queue refuses once endurance reaches its target or its priority drops to 0.
TEST(DeveComprarStatus, TodasAsCondicoes) {
  Opcoes base;
  base.status = true;
  // Each entry is name, priority, target count. The "fila vazia" case zeroes the middle field
  // through `prioridade`, and the "fila cumprida" case meets the third by setting two purchases.
  base.statusMetas = {{"attack", 0, 0}, {"endurance", 1, 2}, {"luck", 0, 0}, {"toughness", 0, 0}};
  struct Caso {
    const char* nome;
    // A plain function pointer is enough because every case uses a lambda that captures nothing,
    // and such a lambda converts to a function pointer.
    void (*mudar)(Opcoes&, Progresso&);
    std::optional<double> dinheiro;
    bool esperado;
  } casos[] = {
      {"devido", [](Opcoes&, Progresso&) {}, 1500, true},
      {"dinheiro 1499", [](Opcoes&, Progresso&) {}, 1499, false},
      {"dinheiro ilegivel", [](Opcoes&, Progresso&) {}, std::nullopt, false},
      {"dinheiro NaN", [](Opcoes&, Progresso&) {}, std::nan(""), false},
      {"modo desligado", [](Opcoes& o, Progresso&) { o.status = false; }, 5000, false},
      {"ainda nao chegou a hora", [](Opcoes&, Progresso& p) { p.proximoStatus = agora + 1; }, 5000, false},
      {"exatamente na hora", [](Opcoes&, Progresso& p) { p.proximoStatus = agora; }, 5000, true},
      {"maximo atingido",
       [](Opcoes& o, Progresso& p) {
         o.maxStatus = 1;
         p.statusComprados = 1;
       },
       5000, false},
      {"abaixo do maximo",
       [](Opcoes& o, Progresso& p) {
         o.maxStatus = 2;
         p.statusComprados = 1;
       },
       5000, true},
      {"maximo 0 sem limite", [](Opcoes&, Progresso& p) { p.statusComprados = 1'000'000; }, 5000, true},
      {"fila cumprida", [](Opcoes&, Progresso& p) { p.statusPorAtributo["endurance"] = 2; }, 5000, false},
      {"fila vazia", [](Opcoes& o, Progresso&) { o.statusMetas[1].prioridade = 0; }, 5000, false},
  };
  for (const auto& c : casos) {
    // Each case changes its own copy of `base`, so one case's changes cannot leak into the next.
    Opcoes o = base;
    Progresso p;
    c.mudar(o, p);
    EXPECT_EQ(deve_comprar_status(o, p, c.dinheiro, agora), c.esperado) << c.nome;
  }
}

// Only a non-negative JSON integer under "valor" counts, and 0 is a real value distinct from a
// missing one. The float 3.0, -1, null, the text "7", a missing "valor" and a bare number not
// wrapped in an object all give nullopt.
TEST(ValorAtributo, SoNumerosInteirosNaoNegativos) {
  auto atributos = nlohmann::json::parse(R"({
    "attack": {"valor": 42, "botao": true},
    "endurance": {"valor": 3.0, "botao": true},
    "luck": {"valor": -1, "botao": true},
    "toughness": {"valor": null, "botao": false},
    "texto": {"valor": "7"},
    "zero": {"valor": 0},
    "sem_valor": {"botao": true},
    "solto": 5
  })");
  struct Caso {
    const char* chave;
    std::optional<std::uint64_t> esperado;
  } casos[] = {{"attack", 42},       {"zero", 0},          {"endurance", std::nullopt}, {"luck", std::nullopt},
               {"toughness", std::nullopt}, {"texto", std::nullopt}, {"sem_valor", std::nullopt},
               {"solto", std::nullopt},     {"Attack", std::nullopt}};
  // The key lookup is case-sensitive: "Attack" misses the "attack" entry.
  for (const auto& c : casos) EXPECT_EQ(valor_atributo(atributos, c.chave), c.esperado) << c.chave;
  // Outside the character page the reading has no attributes object.
  EXPECT_EQ(valor_atributo(nlohmann::json(), "attack"), std::nullopt);
  // A reading that is not an object, whether null or an array, yields nullopt instead of failing.
  EXPECT_EQ(valor_atributo(nlohmann::json::array({1}), "attack"), std::nullopt);
}

// Each call removes one purchase from the named attribute. "luck" stays at 0 instead of wrapping,
// and the unknown "toughness" is not added, so the map keeps exactly its two entries.
TEST(DesfazerCompraStatus, UmAMenosSemPassarDeZero) {
  Progresso p;
  p.statusPorAtributo = {{"attack", 2}, {"luck", 0}};
  desfazer_compra_status(p, "attack");
  desfazer_compra_status(p, "luck");
  desfazer_compra_status(p, "toughness");
  EXPECT_EQ(p.statusPorAtributo, (std::map<std::string, std::uint64_t>{{"attack", 1}, {"luck", 0}}));
}


// ---- The step on the page double ----------------------------------------------------------

using namespace std::chrono_literals;
using teste::MotorEmTeste;
using teste::PaginaDoPersonagem;
using teste::Resposta;
using Nomes = std::vector<std::string>;

// Options that queue endurance alone. A `quantidade` of 0 is the "sem limite" case in the opening
// message.
Opcoes so_endurance(std::uint64_t quantidade = 0) {
  Opcoes o;
  o.status = true;
  o.statusMetas = {{"attack", 0, 0}, {"endurance", 1, quantidade}, {"luck", 0, 0}, {"toughness", 0, 0}};
  return o;
}

// These are the first two log lines of a run that reaches the click. The table loop treats
// `COMPRANDO` at index 1 as the sign that the purchase was counted.
const std::string ABRINDO = "Status: abrindo o personagem para comprar +1 de Endurance (0 comprados, sem limite).";
const std::string COMPRANDO = "Status: comprando +1 de Endurance por 1.500.";

// True when the virtual clock recorded at least one sleep of exactly `tempo`. The 6000 ms sleep
// only shows up when a second check of the character page happens.
bool esperou(const MotorEmTeste& m, std::chrono::milliseconds tempo) {
  return std::ranges::count(m.tempo.esperas(), tempo) > 0;
}

// For each outcome the table gives: the expected error; the log; the purchase count, the
// game-point count and the per-attribute count; and a window for `proximoStatus` after the page's
// last reading. A success schedules 8 to 20 s out, a retry 60 s, and a missing button exactly
// 60250 ms. A +2 rise counts 1 purchase but 2 points. An unconfirmed rise or an unsent click gives
// the purchase back. A refused click keeps it counted.
TEST(ExecutarStatus, DesfechosDaCompra) {
  const std::string CONTROLE = "Controle indisponível: subir-status. Confira a tela do jogo.";
  struct Caso {
    const char* nome;
    std::function<void(PaginaDoPersonagem&)> preparar;
    std::string erro;  // empty: the step succeeds
    Nomes registro;
    std::uint64_t comprados, pontos, endurance;
    std::uint64_t proximo_min, proximo_max;  // after the last reading of the character page
    bool segunda_conferencia;
  };
  const std::vector<Caso> casos = {
      {"sobe 1 na primeira conferência", [](PaginaDoPersonagem&) {}, "",
       {ABRINDO, COMPRANDO, "Status: +1 em Endurance, agora 15."}, 1, 1, 1, 8000, 20000, false},
      {"sobe 2: bônus de comida", [](PaginaDoPersonagem& p) { p.subida = 2; }, "",
       {ABRINDO, COMPRANDO,
        "Status: +1 comprado em Endurance; no jogo subiu +2 (bônus de comida ou itens), agora 16."},
       1, 2, 1, 8000, 20000, false},
      {"sobe só na segunda conferência", [](PaginaDoPersonagem& p) { p.subida_na_visita = 2; }, "",
       {ABRINDO, COMPRANDO, "Status: +1 em Endurance, agora 15."}, 1, 1, 1, 8000, 20000, true},
      {"não sobe: a compra volta", [](PaginaDoPersonagem& p) { p.subida_na_visita = 0; }, "",
       {ABRINDO, COMPRANDO,
        "Status: o jogo não confirmou o +1 em Endurance (antes 14, depois 14). Nova tentativa em 1 minuto."},
       0, 0, 0, 60000, 60000, true},
      {"clique não enviado: a compra volta",
       [](PaginaDoPersonagem& p) { p.resposta_compra = Resposta::valor("interrompida"); }, "retomar-nao-enviada",
       {ABRINDO, COMPRANDO}, 0, 0, 0, 60000, 60000, false},
      {"clique recusado: fica contada", [](PaginaDoPersonagem& p) { p.resposta_compra = Resposta::valor(false); },
       CONTROLE, {ABRINDO, COMPRANDO}, 1, 0, 1, 60000, 60000, false},
      {"dinheiro 1.500 compra", [](PaginaDoPersonagem& p) { p.dinheiro = "1.500"; }, "",
       {ABRINDO, COMPRANDO, "Status: +1 em Endurance, agora 15."}, 1, 1, 1, 8000, 20000, false},
      {"dinheiro 1.499 espera", [](PaginaDoPersonagem& p) { p.dinheiro = "1.499"; }, "",
       {ABRINDO, "Status: dinheiro abaixo de 1.500. Aguardando."}, 0, 0, 0, 60000, 60000, false},
      {"dinheiro ilegível espera", [](PaginaDoPersonagem& p) { p.dinheiro = nullptr; }, "",
       {ABRINDO, "Status: dinheiro abaixo de 1.500. Aguardando."}, 0, 0, 0, 60000, 60000, false},
      {"botão que não aparece em 15 s", [](PaginaDoPersonagem& p) { p.botoes = false; }, "",
       {ABRINDO, "Status: o botão de compra não apareceu. Nova tentativa em 1 minuto."}, 0, 0, 0, 60250, 60250,
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDoPersonagem pagina(m);
    c.preparar(pagina);
    bool no_personagem_ao_clicar = false;
    // The page double calls this when the purchase is clicked. It records whether the step had
    // flagged itself as on the character page at that moment; the flag must be cleared again by
    // the end of the run.
    pagina.ao_comprar = [&] { no_personagem_ao_clicar = m.aba->passoPersonagem.load(); };
    auto r = executar_status(*m.aba, so_endurance());
    // An empty string stands for success, so one comparison covers both the ok and the error
    // cases.
    EXPECT_EQ(r ? std::string() : r.error().mensagem(), c.erro);
    EXPECT_EQ(m.mensagens(), c.registro);
    auto salvo = carregar_preferencias(m.aba->pasta);
    ASSERT_TRUE(salvo);
    const Progresso& p = salvo->progresso;
    // The progress on disk must equal the in-memory progress for every outcome, failures included.
    EXPECT_EQ(p, m.aba->dados.travar()->progresso);
    EXPECT_EQ(p.statusComprados, c.comprados);
    EXPECT_EQ(p.statusPontos, c.pontos);
    // A purchase was counted only if the log reached `COMPRANDO`. Only then does
    // `statusPorAtributo` hold an endurance entry, possibly 0 after a take-back; otherwise the map
    // stays empty.
    const bool contou = c.registro.size() > 1 && c.registro[1] == COMPRANDO;
    std::map<std::string, std::uint64_t> por_atributo;
    if (contou) por_atributo["endurance"] = c.endurance;
    EXPECT_EQ(p.statusPorAtributo, por_atributo);
    EXPECT_GE(p.proximoStatus, pagina.lida_em + c.proximo_min);
    EXPECT_LE(p.proximoStatus, pagina.lida_em + c.proximo_max);
    EXPECT_EQ(esperou(m, 6000ms), c.segunda_conferencia);
    // The attribute being bought stays recorded as "endurance" after the step, whatever the
    // outcome.
    EXPECT_EQ(m.aba->situacao.travar()->atributoEmCompra, "endurance");
    EXPECT_FALSE(m.aba->passoPersonagem.load());
    if (contou) {
      EXPECT_TRUE(no_personagem_ao_clicar);
    }
    // Home after a success only.
    EXPECT_EQ(teste::caminho_atual(m), c.erro.empty() ? "/game/godfather" : "/game/character");
  }
}

// With `subida_na_visita` 0 the point never shows up. Each of the three character-page loads is
// followed by a load of the home page, and all the checks together still send only the single
// `subir-status` action, which carries the value from before the purchase (14).
TEST(ExecutarStatus, CadaConferenciaPassaPeloInicio) {
  MotorEmTeste m;
  PaginaDoPersonagem pagina(m);
  pagina.subida_na_visita = 0;
  ASSERT_TRUE(executar_status(*m.aba, so_endurance()));
  Nomes cargas;
  for (const auto& h : m.jogo.historico())
    if (h.starts_with("carregar ")) cargas.push_back(h.substr(h.rfind('/') + 1));
  EXPECT_EQ(cargas, (Nomes{"character", "godfather", "character", "godfather", "character", "godfather"}));
  const Nomes acoes = teste::acoes_feitas(m);
  ASSERT_EQ(acoes.size(), 1u);
  EXPECT_EQ(acoes[0], R"(subir-status {"antes":14,"stat":"endurance"})");
}

// Checks which attribute the queue picks and how the opening message shows the count. With a
// target it shows "1 de 2"; with target 0 it shows "sem limite". Once endurance has met 1 of 1,
// the pick moves to luck (priority 2), and attack and toughness at priority 0 are never picked.
// When the whole queue is met, there is no message, no action and an empty `atributoEmCompra`.
TEST(ExecutarStatus, FilaEContagemNaAbertura) {
  struct Caso {
    const char* nome;
    std::vector<MetaStatus> metas;
    std::map<std::string, std::uint64_t> comprados;
    std::string abertura;  // empty: nothing left to buy
    std::string chave;
  };
  const std::vector<Caso> casos = {
      {"com quantidade", {{"endurance", 1, 2}}, {{"endurance", 1}},
       "Status: abrindo o personagem para comprar +1 de Endurance (1 de 2).", "endurance"},
      {"a fila passa à sorte, sem limite", {{"attack", 0, 0}, {"endurance", 1, 1}, {"luck", 2, 0}, {"toughness", 0, 0}},
       {{"endurance", 1}}, "Status: abrindo o personagem para comprar +1 de Luck (0 comprados, sem limite).", "luck"},
      {"fila cumprida desde o teste", {{"endurance", 1, 1}}, {{"endurance", 1}}, "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MotorEmTeste m;
    PaginaDoPersonagem pagina(m);
    // Seeds the per-attribute purchases before the run, so the queue starts out partly or fully
    // met.
    m.aba->dados.travar()->progresso.statusPorAtributo = c.comprados;
    Opcoes o;
    o.status = true;
    o.statusMetas = c.metas;
    ASSERT_TRUE(executar_status(*m.aba, o));
    const Nomes registro = m.mensagens();
    if (c.abertura.empty()) {
      EXPECT_TRUE(registro.empty());
      EXPECT_TRUE(teste::acoes_feitas(m).empty());
    } else {
      ASSERT_FALSE(registro.empty());
      EXPECT_EQ(registro[0], c.abertura);
    }
    EXPECT_EQ(m.aba->situacao.travar()->atributoEmCompra, c.chave);
    EXPECT_FALSE(m.aba->passoPersonagem.load());
    EXPECT_EQ(teste::caminho_atual(m), "/game/godfather");
  }
}

TEST(ExecutarStatus, DevolucaoNuncaAbaixoDeZero) {
  // The counters reset between the count and a click that was not sent: the take-back stops at 0.
  MotorEmTeste m;
  PaginaDoPersonagem pagina(m);
  pagina.resposta_compra = Resposta::valor("interrompida");
  // The counter is zeroed just as the click goes out; the click then reports "interrompida", which
  // means it was not sent.
  pagina.ao_comprar = [&] { m.aba->dados.travar()->progresso.statusComprados = 0; };
  auto r = executar_status(*m.aba, so_endurance());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "retomar-nao-enviada");
  auto salvo = carregar_preferencias(m.aba->pasta);
  ASSERT_TRUE(salvo);
  // The take-back of one purchase from 0 stays at 0 for both the total and the endurance entry; it
  // does not wrap.
  EXPECT_EQ(salvo->progresso.statusComprados, 0u);
  EXPECT_EQ(salvo->progresso.statusPorAtributo.at("endurance"), 0u);
}

TEST(ExecutarStatus, ModoDeVerificacao) {
  // A confirmed point brings the next one exactly 3 s later; no sleep lasts more than 80 ms.
  MotorEmTeste m(true);
  PaginaDoPersonagem pagina(m);
  pagina.subida_na_visita = 2;
  ASSERT_TRUE(executar_status(*m.aba, so_endurance()));
  // The next purchase is due exactly 3000 ms after the last reading of the character page.
  EXPECT_EQ(m.aba->dados.travar()->progresso.proximoStatus, pagina.lida_em + 3000);
  for (auto espera : m.tempo.esperas()) EXPECT_LE(espera, 80ms);
}

}  // namespace
}  // namespace velk
