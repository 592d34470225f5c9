// The duel step on the page double with virtual time. A small duel page answers the library from
// its own state (the suggestions that "Other opponent" walks through, the player search, the
// comparison of the shown opponent, the fight), so each path of the step is a few lines.
#include "motor/duelos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comum/relogio.hpp"
#include "modelo/dados.hpp"
#include "motor/apoio_motor.hpp"
#include "motor/avaliacao_duelo.hpp"
#include "motor/guarda.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using teste::Chamada;
using teste::Resposta;
using Nomes = std::vector<std::string>;

constexpr const char* MEU_NOME = "Jogador-ficticio";
constexpr const char* PROCURANDO = "Duelo: procurando um adversário dentro dos filtros.";
constexpr const char* INICIANDO = "Iniciando duelo gratuito sem consumíveis.";
constexpr const char* VITORIA = "Duelo concluído: vitória.";
constexpr std::uint64_t HOJE = teste::INSTANTE_PADRAO / MS_POR_DIA;

Json ficha(int valor) {
  return {{"classe", "bully"}, {"equipamentos", {"Faca"}}, {"ataque", valor}, {"resistencia", valor},
          {"sorte", valor},    {"tenacidade", valor}};
}

struct Oponente {
  Json nome;
  std::uint64_t nivel = 5;
  bool gratuito = true;
  std::string cotacao;
  Json comparacao = Json::object();  // merged into the comparison page of this opponent

  std::string href() const { return "/game/duel/compare/" + std::to_string(std::hash<std::string>{}(nome.dump()) % 100000); }
};

// The JSON string that follows `marca` in a script, read back.
std::optional<std::string> literal_apos(std::string_view script, std::string_view marca) {
  const auto i = script.find(marca);
  if (i == std::string_view::npos) return std::nullopt;
  const std::size_t ini = i + marca.size();
  std::size_t fim = ini + 1;
  while (fim < script.size() && script[fim] != '"') fim += script[fim] == '\\' ? 2 : 1;
  const Json v = Json::parse(script.substr(ini, fim - ini + 1), nullptr, false);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

// A running tab on a duel page, with the run's options.
class Cena {
 public:
  Cena(bool verificacao = false) : m(verificacao) {
    opcoes.missoes = false;
    opcoes.duelos = true;
    m.jogo.responder = [this](const Chamada& c) { return responder(c); };
    m.jogo.responder_script = [this](const std::string& e) { return script(e); };
    m.tempo.durante_espera = [this](std::chrono::milliseconds) {
      if (!reagendado_em && m.status().find(" Próxima tentativa às ") != std::string::npos) reagendado_em = agora();
    };
  }

  teste::MotorEmTeste m;
  Opcoes opcoes;

  // The page.
  std::vector<Oponente> sugestoes;  // "Other opponent" shows the next one; the last one stays
  std::vector<Oponente> jogadores;  // whom the player search finds
  bool troca = true;                // "Other opponent" brings the next suggestion
  bool campo = true;                // the search field is there
  Json nivel_no_menu = 16;
  Json resultado = {{"ganhou", true}};
  bool so_okay = false;                      // the fight shows its Okay without a Skip
  int luta_sem_botoes = 0;                   // readings of the fight that show neither Skip nor Okay
  std::function<void(Cena&)> ao_marcar;      // runs when the consumables box is ticked
  Json ao_comparar = nullptr;                // true: the click is taken but nothing opens; false: refused
  bool comparacao_visivel = true;            // the comparison page shows its comparison
  Nomes buscas;                              // the names the search sent, as the page read them
  Nomes telas;                               // the screens shown, in order
  int trocas = 0;

  std::uint64_t agora() const { return m.amb.relogio.agora_ns() / 1'000'000; }

  Resultado<void> rodar() {
    auto r = executar_duelos(*m.aba, opcoes);
    if (!reagendado_em) reagendado_em = agora();
    return r;
  }

  Dados salvo() const {
    auto d = carregar_preferencias(m.aba->pasta);
    EXPECT_TRUE(d);
    return d ? *d : Dados{};
  }
  Json avaliacao() const { return m.aba->situacao.travar()->avaliacaoDuelo.value_or(Json()); }

  Nomes acoes() const {
    Nomes lista;
    for (const auto& c : m.jogo.acoes()) lista.push_back(c.tipo() + " " + (c.valor().is_string() ? c.valor().get<std::string>() : c.valor().dump()));
    return lista;
  }
  Json iniciado() const {
    for (const auto& c : m.jogo.acoes())
      if (c.tipo() == "iniciar-duelo") return c.valor();
    return nullptr;
  }
  bool recarregou() const {
    for (const auto& h : m.jogo.historico())
      if (h.starts_with("carregar") || h == "recarregar") return true;
    return false;
  }
  std::string tela() const { return tela_; }

  // The moment the duel mode was rescheduled (the end of the step when nothing waited after it).
  std::optional<std::uint64_t> reagendado_em;
  // "{message} Próxima tentativa às {hh:mm:ss}." as logged at that moment for `proximo`.
  std::string reagendamento(std::string_view mensagem, std::uint64_t proximo) const {
    const std::uint64_t t = *reagendado_em;
    // The fixed clock's local time is UTC minus three hours.
    const std::uint64_t s = (t / 1000 + 86400 - 10800 + (proximo - t) / 1000) % 86400;
    char hora[16];
    std::snprintf(hora, sizeof hora, "%02u:%02u:%02u", static_cast<unsigned>(s / 3600), static_cast<unsigned>(s / 60 % 60),
                  static_cast<unsigned>(s % 60));
    return std::string(mensagem) + " Próxima tentativa às " + hora + ".";
  }

  Json comparacao_de(const Oponente& o) const {
    Json d = {{"meuNivel", 16},   {"nivelOponente", o.nivel}, {"meuNome", MEU_NOME}, {"nomeOponente", o.nome},
              {"gratuito", true}, {"habilitado", true},       {"cotacao", ""},       {"eu", ficha(100)},
              {"oponente", ficha(10)}};
    d.merge_patch(o.comparacao);
    return d;
  }
  Oponente& mostrado() { return buscado ? *buscado : sugestoes.at(atual); }

 private:
  std::optional<Resposta> responder(const Chamada& c) {
    if (c.metodo == "lerPagina") return Resposta::valor(leitura());
    if (c.metodo != "acao") return std::nullopt;
    const std::string tipo = c.tipo();
    const Json& valor = c.valor();
    if (tipo == "comparar-duelo") {
      if (!ao_comparar.is_null()) return Resposta::valor(ao_comparar);
      if (tela_ != "duelos" || valor != mostrado().href()) return Resposta::valor(false);
      mostrar("comparacao", mostrado().href());
    } else if (tipo == "sem-consumiveis") {
      marcado = true;
      if (ao_marcar) ao_marcar(*this);
    } else if (tipo == "iniciar-duelo") {
      if (tela_ != "comparacao" || !marcado || valor != Json::parse(comparacao_de(mostrado()).dump()))
        return Resposta::valor(false);
      mostrar("luta", "/game/duel/fight/1");
    } else if (tipo == "botao" && valor == "Other opponent") {
      if (tela_ != "duelos") return Resposta::valor(false);
      ++trocas;
      buscado.reset();
      if (troca && atual + 1 < sugestoes.size()) ++atual;
    } else if (tipo == "botao" && valor == "Skip") {
      pulou = true;
    } else if (tipo == "botao" && valor == "Okay") {
      mostrar("duelos", "/game/duel");
    }
    return Resposta::valor(true);
  }

  Resposta script(const std::string& e) {
    if (auto caminho = literal_apos(e, "const alvo=")) {  // navigation by the page's own link
      mostrar(*caminho == "/game/duel" ? "duelos" : "menu", *caminho);
      return Resposta::valor(true);
    }
    if (e.find("campo.focus()") != std::string::npos) return Resposta::valor(campo);
    if (auto nome = literal_apos(e, "const nome=")) {
      buscas.push_back(*nome);
      const Nomes digitados = m.jogo.textos();
      if (digitados.empty() || digitados.back() != *nome) return Resposta::valor(false);
      for (const auto& j : jogadores)
        if (j.nome.is_string() && normalizar_nome_jogador(j.nome.get<std::string>()) == normalizar_nome_jogador(*nome))
          buscado = j;
      return Resposta::valor(true);
    }
    return Resposta::valor(nullptr);
  }

  Json leitura() {
    Json l = {{"caminho", caminho_}, {"carregando", false}, {"meuNivel", nivel_no_menu}};
    if (tela_ == "duelos") {
      const Oponente& o = mostrado();
      l["sugestaoDuelo"] = {{"nome", o.nome}, {"href", o.href()}, {"nivel", o.nivel}, {"gratuito", o.gratuito},
                            {"cotacao", o.cotacao}};
      l["outroOponente"] = true;
    } else if (tela_ == "comparacao") {
      l["duelo"] = comparacao_visivel ? comparacao_de(mostrado()) : Json();
      l["meuNivel"] = 16;
    } else if (tela_ == "luta") {
      if (luta_sem_botoes > 0) {
        --luta_sem_botoes;
      } else if (pulou || so_okay) {
        l.update(resultado);
        l["okay"] = true;
      } else {
        l["skip"] = true;
      }
    }
    return l;
  }

  void mostrar(std::string tela, std::string caminho) {
    tela_ = std::move(tela);
    caminho_ = std::move(caminho);
    telas.push_back(tela_);
    if (tela_ != "comparacao") marcado = false;
    if (tela_ != "luta") pulou = false;
    m.jogo.definir_endereco(teste::BASE + caminho_);
  }

  std::string tela_ = "menu";
  std::string caminho_ = "/game/godfather";
  std::size_t atual = 0;
  std::optional<Oponente> buscado;
  bool marcado = false;
  bool pulou = false;
};


// The mock page's own story: the level-20 suggestion is skipped without a word, "Other opponent"
// brings a level-5 one, whose comparison passes; the duel is recorded before it starts, the fight
// is skipped to its result, and the beaten opponent is kept to be repeated.
TEST(Duelos, BuscaAleatoriaPulaONivelAltoELutaComOProximo) {
  Cena c;
  c.sugestoes = {{"Forte", 20}, {"Fraco", 5}};
  ASSERT_TRUE(c.rodar()) << c.m.status();

  EXPECT_EQ(c.m.mensagens(), (Nomes{PROCURANDO, INICIANDO,
                                    "Duelo concluído: vitória. Repito Fraco no próximo duelo grátis (1/3 hoje)."}));
  const Oponente fraco = c.sugestoes[1];
  EXPECT_EQ(c.acoes(), (Nomes{"botao Other opponent", "comparar-duelo " + fraco.href(), "sem-consumiveis null",
                              "iniciar-duelo " + c.comparacao_de(fraco).dump(), "botao Skip", "botao Okay"}));
  // The start gets the comparison exactly as the page read it.
  EXPECT_EQ(c.iniciado(), Json::parse(c.comparacao_de(fraco).dump()));
  EXPECT_TRUE(c.buscas.empty());
  EXPECT_EQ(c.tela(), "menu");
  EXPECT_FALSE(c.recarregou());

  const Dados d = c.salvo();
  ASSERT_EQ(d.duelos.count("jogador-ficticio"), 1u);
  const std::uint64_t inicio = d.duelos.at("jogador-ficticio");
  EXPECT_EQ(d.progresso.proximoDuelo, inicio + 603000);
  EXPECT_EQ(d.progresso.dueloGratisEm, inicio + 600000);
  EXPECT_EQ(d.duelos_alvo, (std::map<std::string, DuelosDoDia>{{"fraco", {HOJE, 1}}}));
  EXPECT_EQ(d.progresso.duelosRealizados, 1u);
  EXPECT_EQ(d.progresso.vitoriasDuelo, 1u);
  EXPECT_EQ(d.progresso.derrotasDuelo, 0u);
  EXPECT_EQ(d.progresso.alvoVitoria, "Fraco");

  const Json a = c.avaliacao();
  EXPECT_EQ(a["nome"], "Fraco");
  EXPECT_EQ(a["pontos"], 89.0);
  EXPECT_EQ(a["lutasHoje"], 0);
  EXPECT_EQ(a["maxLutas"], 3);
}

// The exclusive target is searched once and fought whatever the suggestions are; no other player
// is looked at, and a beaten opponent kept from before is neither searched nor repeated.
TEST(Duelos, AlvoExclusivoUmaBuscaSemTrocas) {
  Cena c;
  c.sugestoes = {{"Forte", 20}};
  c.jogadores = {{"Fraco", 5}};
  c.opcoes.alvoDuelo = "FRACO";
  c.m.aba->dados.travar()->progresso.alvoVitoria = "Antigo";
  ASSERT_TRUE(c.rodar()) << c.m.status();

  EXPECT_EQ(c.m.mensagens(), (Nomes{PROCURANDO, INICIANDO, VITORIA}));
  EXPECT_EQ(c.buscas, Nomes{"FRACO"});
  EXPECT_EQ(c.m.jogo.textos(), Nomes{"FRACO"});
  EXPECT_EQ(c.trocas, 0);
  const Dados d = c.salvo();
  EXPECT_EQ(d.duelos_alvo.at("fraco"), (DuelosDoDia{HOJE, 1}));
  EXPECT_EQ(d.progresso.alvoVitoria, "");
  EXPECT_FALSE(c.recarregou());
}

// Every way the step reschedules itself: its message with the time of the next try, the next
// duel time saved, and the tab back on the main game page.
TEST(Duelos, ReagendamentosComMensagemEHorario) {
  struct Caso {
    const char* nome;
    std::function<void(Cena&)> preparar;
    Nomes antes;           // messages between the search's and the rescheduling's
    const char* mensagem;  // of the rescheduling
    std::function<std::uint64_t(const Cena&, std::uint64_t)> proximo;  // from the rescheduling's moment
  } casos[] = {
      {"alvo com 3 duelos hoje",
       [](Cena& c) {
         c.opcoes.alvoDuelo = "Fraco";
         c.m.aba->dados.travar()->duelos_alvo["fraco"] = {HOJE, 3};
       },
       {}, "O alvo exclusivo já recebeu 3 duelos hoje. Aguardando a virada do dia do jogo, às 21h.",
       [](const Cena&, std::uint64_t) { return (HOJE + 1) * MS_POR_DIA + 3000; }},
      {"alvo não encontrado", [](Cena& c) { c.opcoes.alvoDuelo = "Ninguem"; }, {},
       "Alvo exclusivo não encontrado. Aguardando sem atacar outro jogador.",
       [](const Cena&, std::uint64_t t) { return t + 60000; }},
      {"sugestão paga sem contagem", [](Cena& c) { c.sugestoes[0].gratuito = false; }, {}, "Aguardando o duelo gratuito.",
       [](const Cena&, std::uint64_t t) { return t + 63000; }},
      {"sugestão paga com contagem",
       [](Cena& c) {
         c.sugestoes[0].gratuito = false;
         c.sugestoes[0].cotacao = "625 Free of charge in: 4:10";
       },
       {}, "Aguardando o duelo gratuito.", [](const Cena&, std::uint64_t t) { return t + 253000; }},
      {"outro adversário não vem",
       [](Cena& c) {
         c.sugestoes = {{"Forte", 20}};
         c.troca = false;
       },
       {}, "O jogo não trouxe outro adversário. Nova busca em um minuto; os demais modos continuam.",
       [](const Cena&, std::uint64_t t) { return t + 60000; }},
      {"400000 ms após o último duelo gratuito",
       [](Cena& c) { c.m.aba->dados.travar()->duelos["jogador-ficticio"] = teste::INSTANTE_PADRAO - 400000; }, {},
       "Aguardando a próxima tentativa gratuita.",
       [](const Cena&, std::uint64_t) { return teste::INSTANTE_PADRAO - 400000 + 603000; }},
      {"último duelo gratuito no futuro",
       [](Cena& c) { c.m.aba->dados.travar()->duelos["jogador-ficticio"] = teste::INSTANTE_PADRAO + 3600000; }, {},
       "Aguardando a próxima tentativa gratuita.", [](const Cena&, std::uint64_t t) { return t + 603000; }},
      {"comparação paga sem contagem", [](Cena& c) { c.sugestoes[0].comparacao = {{"gratuito", false}}; }, {},
       "Aguardando a próxima tentativa gratuita.", [](const Cena&, std::uint64_t t) { return t + 63000; }},
      {"comparação paga com contagem",
       [](Cena& c) { c.sugestoes[0].comparacao = {{"gratuito", false}, {"cotacao", "Free of charge in: 0:05:00"}}; }, {},
       "Aguardando a próxima tentativa gratuita.", [](const Cena&, std::uint64_t t) { return t + 303000; }},
      {"alvo recusado pelos filtros",
       [](Cena& c) {
         c.opcoes.alvoDuelo = "Fraco";
         c.opcoes.classeDuelo = "rogue";
         c.jogadores = {{"Fraco", 5}};
       },
       {"Adversário ignorado: Classe fora das escolhidas ou não reconhecida."},
       "Nenhum adversário atendeu aos requisitos. Nova busca em um minuto.",
       [](const Cena&, std::uint64_t t) { return t + 60000; }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Cena c;
    c.sugestoes = {{"Fraco", 5}};
    caso.preparar(c);
    const auto alvos_antes = c.m.aba->dados.travar()->duelos_alvo;
    ASSERT_TRUE(c.rodar()) << c.m.status();

    const Dados d = c.salvo();
    const std::uint64_t proximo = caso.proximo(c, *c.reagendado_em);
    EXPECT_EQ(d.progresso.proximoDuelo, proximo);
    Nomes esperadas{PROCURANDO};
    esperadas.insert(esperadas.end(), caso.antes.begin(), caso.antes.end());
    esperadas.push_back(c.reagendamento(caso.mensagem, proximo));
    EXPECT_EQ(c.m.mensagens(), esperadas);
    EXPECT_EQ(c.tela(), "menu");
    EXPECT_EQ(d.progresso.duelosRealizados, 0u);
    EXPECT_EQ(d.duelos_alvo, alvos_antes);
    EXPECT_EQ(c.iniciado(), nullptr);
    EXPECT_FALSE(c.recarregou());
  }
}

TEST(Duelos, ContagemDoJogoGuardaODueloGratisEm) {
  Cena c;
  c.sugestoes = {{"Fraco", 5, false, "625 Free of charge in: 4:10"}};
  ASSERT_TRUE(c.rodar());
  EXPECT_EQ(c.salvo().progresso.dueloGratisEm, *c.reagendado_em + 250000);
  EXPECT_EQ(c.salvo().progresso.proximoDuelo, *c.reagendado_em + 253000);
}

// With the exhausted exclusive target the duel page is never opened.
TEST(Duelos, AlvoEsgotadoNaoAbreAPaginaDeDuelos) {
  Cena c;
  c.sugestoes = {{"Fraco", 5}};
  c.opcoes.alvoDuelo = "Fraco";
  c.m.aba->dados.travar()->duelos_alvo["fraco"] = {HOJE, 4};
  ASSERT_TRUE(c.rodar());
  EXPECT_TRUE(c.telas.empty());
  EXPECT_TRUE(c.m.jogo.acoes().empty());
  EXPECT_TRUE(c.buscas.empty());
}

// "Other opponent" that brings no one is given up after 15 s in both modes (the click's own pause
// and one poll come on top).
TEST(Duelos, OutroAdversarioQueNaoVemEsperaSeuLimite) {
  for (const auto& [verificacao, limite] : {std::pair{false, 15000u}, std::pair{true, 15000u}}) {
    SCOPED_TRACE(verificacao);
    Cena c(verificacao);
    c.sugestoes = {{"Forte", 20}};
    c.troca = false;
    ASSERT_TRUE(ir_para(*c.m.aba, "/game/duel"));
    const std::uint64_t antes = c.agora();
    auto r = pedir_outro_oponente(*c.m.aba, Json{{"href", c.sugestoes[0].href()}});
    ASSERT_TRUE(r) << r.error().mensagem();
    EXPECT_FALSE(*r);
    EXPECT_EQ(c.trocas, 1);
    EXPECT_GE(c.agora() - antes, limite);
    EXPECT_LE(c.agora() - antes, limite + (verificacao ? 200 : 2000));
  }
}

// The fifteenth rejected candidate is followed by one more "Other opponent"; then the search
// gives up for a minute. Candidates rejected by the comparison go back to the duel page first.
TEST(Duelos, QuinzeCandidatosNoMaximo) {
  Cena c;
  for (int i = 1; i <= 20; ++i) c.sugestoes.push_back({"Rival-" + std::to_string(i), 20});
  ASSERT_TRUE(c.rodar());
  EXPECT_EQ(c.trocas, 15);
  EXPECT_EQ(c.m.mensagens().back(),
            c.reagendamento("Nenhum adversário atendeu aos requisitos. Nova busca em um minuto.", *c.reagendado_em + 60000));

  Cena sem_nivel;  // own level unknown: every candidate reaches its comparison
  sem_nivel.nivel_no_menu = nullptr;
  for (int i = 1; i <= 20; ++i) sem_nivel.sugestoes.push_back({"Rival-" + std::to_string(i), 20});
  ASSERT_TRUE(sem_nivel.rodar());
  EXPECT_EQ(sem_nivel.trocas, 15);
  const Nomes msgs = sem_nivel.m.mensagens();
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), "Adversário ignorado: O nível do adversário está fora da faixa escolhida."),
            15);
  EXPECT_EQ(sem_nivel.salvo().progresso.duelosRealizados, 0u);
}

// A comparison that fails the filters in the random search: back to the duel page, the next
// opponent, and the fight.
TEST(Duelos, RecusadoNaComparacaoPedeOutroAdversario) {
  Cena c;
  c.nivel_no_menu = nullptr;
  c.sugestoes = {{"Forte", 20}, {"Fraco", 5}};
  ASSERT_TRUE(c.rodar()) << c.m.status();
  EXPECT_EQ(c.m.mensagens(),
            (Nomes{PROCURANDO, "Adversário ignorado: O nível do adversário está fora da faixa escolhida.", INICIANDO,
                   "Duelo concluído: vitória. Repito Fraco no próximo duelo grátis (1/3 hoje)."}));
  EXPECT_EQ(c.acoes().front(), "comparar-duelo " + c.sugestoes[0].href());
  EXPECT_EQ(c.avaliacao()["nome"], "Fraco");
}

TEST(Duelos, SugestaoComTresDuelosHojeETrocada) {
  Cena c;
  Oponente sem_nome{7, 5};  // a name that is not a text
  c.sugestoes = {{"Cansado", 5}, sem_nome, {"Fraco", 5}};
  {
    auto d = c.m.aba->dados.travar();
    d->duelos_alvo["cansado"] = {HOJE, 3};
    d->duelos_alvo[""] = {HOJE, 3};
  }
  ASSERT_TRUE(c.rodar()) << c.m.status();
  EXPECT_EQ(c.m.mensagens(),
            (Nomes{PROCURANDO, "Cansado já recebeu 3 duelos hoje. Trocando de adversário.",
                   "O adversário já recebeu 3 duelos hoje. Trocando de adversário.", INICIANDO,
                   "Duelo concluído: vitória. Repito Fraco no próximo duelo grátis (1/3 hoje)."}));
  EXPECT_EQ(c.trocas, 2);
}

// The opponent beaten before: searched first and repeated until its third duel of the day; dropped
// when it has three already, is not found, or leaves the filters, with the random search in the
// same step.
TEST(Duelos, RepeticaoDoVencido) {
  const std::string estranho = "Zé \"Aspas\" \\ \u2028 & 'x' {}";
  struct Caso {
    const char* nome;
    std::string vencido;
    std::uint32_t lutas;  // today's duels against "Fraco" before the step
    std::function<void(Cena&)> preparar;
    Nomes mensagens;  // after the search's
    Nomes buscas;
    int trocas;
    std::string depois;  // alvoVitoria after the step
  } casos[] = {
      {"repete", "Fraco", 1, nullptr,
       {"Duelo: repetindo Fraco, vencido antes.", INICIANDO,
        "Duelo concluído: vitória. Repito Fraco no próximo duelo grátis (2/3 hoje)."},
       {"Fraco"}, 0, "Fraco"},
      {"terceira luta volta à busca", "Fraco", 2, nullptr,
       {"Duelo: repetindo Fraco, vencido antes.", INICIANDO, VITORIA}, {"Fraco"}, 0, ""},
      {"já com 3 duelos hoje", "Fraco", 3, nullptr,
       {"Fraco já recebeu 3 duelos hoje. Voltando à busca aleatória.", INICIANDO,
        "Duelo concluído: vitória. Repito Medio no próximo duelo grátis (1/3 hoje)."},
       {}, 1, "Medio"},
      {"sumiu da busca", "Sumido", 0, nullptr,
       {"Sumido não apareceu na busca. Voltando à busca aleatória.", INICIANDO,
        "Duelo concluído: vitória. Repito Medio no próximo duelo grátis (1/3 hoje)."},
       {"Sumido"}, 1, "Medio"},
      {"fora da faixa de nível", "Fraco", 1, [](Cena& c) { c.opcoes.abaixoMax = 10; },
       {"Duelo: repetindo Fraco, vencido antes.", "Fraco saiu dos filtros. Voltando à busca aleatória.", INICIANDO,
        "Duelo concluído: vitória. Repito Medio no próximo duelo grátis (1/3 hoje)."},
       {"Fraco"}, 1, "Medio"},
      {"recusado na comparação", "Fraco", 1,
       [](Cena& c) {
         c.opcoes.classeDuelo = "rogue";
         c.sugestoes[1].comparacao = {{"oponente", {{"classe", "rogue"}}}};
       },
       {"Duelo: repetindo Fraco, vencido antes.", "Adversário ignorado: Classe fora das escolhidas ou não reconhecida.",
        "Fraco saiu dos filtros. Voltando à busca aleatória.", INICIANDO,
        "Duelo concluído: vitória. Repito Medio no próximo duelo grátis (1/3 hoje)."},
       {"Fraco"}, 1, "Medio"},
      {"derrota esquece", "Fraco", 0, [](Cena& c) { c.resultado = {{"perdeu", true}}; },
       {"Duelo: repetindo Fraco, vencido antes.", INICIANDO, "Duelo concluído: derrota."}, {"Fraco"}, 0, ""},
      {"nome com aspas e barras", estranho, 0,
       [estranho](Cena& c) { c.jogadores = {{estranho, 5}}; },
       {"Duelo: repetindo " + estranho + ", vencido antes.", INICIANDO,
        "Duelo concluído: vitória. Repito " + estranho + " no próximo duelo grátis (1/3 hoje)."},
       {estranho}, 0, estranho},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Cena c;
    c.sugestoes = {{"Forte", 20}, {"Medio", 10}};
    c.jogadores = {{"Fraco", 5}};
    {
      auto d = c.m.aba->dados.travar();
      d->progresso.alvoVitoria = caso.vencido;
      if (caso.lutas) d->duelos_alvo["fraco"] = {HOJE, caso.lutas};
    }
    if (caso.preparar) caso.preparar(c);
    ASSERT_TRUE(c.rodar()) << c.m.status();
    Nomes esperadas{PROCURANDO};
    esperadas.insert(esperadas.end(), caso.mensagens.begin(), caso.mensagens.end());
    EXPECT_EQ(c.m.mensagens(), esperadas);
    EXPECT_EQ(c.buscas, caso.buscas);
    EXPECT_EQ(c.trocas, caso.trocas);
    EXPECT_EQ(c.salvo().progresso.alvoVitoria, caso.depois);
    EXPECT_FALSE(c.recarregou());
  }
}

// The result decides the counters and the repeat: a win at the second duel of the day is
// repeated, at the third not; both texts count as a win; the repeat keeps the shown name's case
// without its tag.
TEST(Duelos, ResultadoContadoresERepeticao) {
  struct Caso {
    const char* nome;
    std::uint32_t lutas;
    Json resultado;
    bool so_okay;
    const char* mensagem;
    std::uint64_t vitorias, derrotas;
    const char* depois;
  } casos[] = {
      {"vitória no 2º duelo", 1, {{"ganhou", true}}, false,
       "Duelo concluído: vitória. Repito Fraco no próximo duelo grátis (2/3 hoje).", 1, 0, "Fraco"},
      {"vitória no 3º duelo", 2, {{"ganhou", true}}, false, VITORIA, 1, 0, ""},
      {"derrota", 0, {{"perdeu", true}}, false, "Duelo concluído: derrota.", 0, 1, ""},
      {"as duas palavras", 0, {{"ganhou", true}, {"perdeu", true}}, true,
       "Duelo concluído: vitória. Repito Fraco no próximo duelo grátis (1/3 hoje).", 1, 0, "Fraco"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Cena c;
    c.sugestoes = {{"  Fraco <Família> ", 5}};
    c.resultado = caso.resultado;
    c.so_okay = caso.so_okay;
    if (caso.lutas) c.m.aba->dados.travar()->duelos_alvo["fraco"] = {HOJE, caso.lutas};
    ASSERT_TRUE(c.rodar()) << c.m.status();
    EXPECT_EQ(c.m.mensagens().back(), caso.mensagem);
    const Dados d = c.salvo();
    EXPECT_EQ(d.progresso.duelosRealizados, 1u);
    EXPECT_EQ(d.progresso.vitoriasDuelo, caso.vitorias);
    EXPECT_EQ(d.progresso.derrotasDuelo, caso.derrotas);
    EXPECT_EQ(d.progresso.alvoVitoria, caso.depois);
    EXPECT_EQ(d.duelos_alvo.at("fraco").quantidade, caso.lutas + 1);
    const Nomes a = c.acoes();
    EXPECT_EQ(std::count(a.begin(), a.end(), "botao Skip"), caso.so_okay ? 0 : 1);
    EXPECT_EQ(a.back(), "botao Okay");
  }
}

// A fight without a recognisable result: the duel stays recorded, no counter moves, Okay stays
// on the page.
TEST(Duelos, ResultadoNaoReconhecido) {
  Cena c;
  c.sugestoes = {{"Fraco", 5}};
  c.resultado = Json::object();
  auto r = c.rodar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Resultado não reconhecido.");
  const Dados d = c.salvo();
  EXPECT_EQ(d.progresso.duelosRealizados, 0u);
  EXPECT_EQ(d.progresso.vitoriasDuelo + d.progresso.derrotasDuelo, 0u);
  EXPECT_EQ(d.duelos_alvo.at("fraco").quantidade, 1u);
  EXPECT_NE(d.progresso.proximoDuelo, 0u);
  EXPECT_EQ(c.acoes().back(), "botao Skip");
  EXPECT_EQ(c.m.mensagens(), (Nomes{PROCURANDO, INICIANDO}));
}

// The comparison changed once the consumables were ticked: the step fails with the rejection and
// records nothing.
TEST(Duelos, RecusaDepoisDosConsumiveisEErroDoPasso) {
  Cena c;
  c.sugestoes = {{"Fraco", 5}};
  c.ao_marcar = [](Cena& cena) { cena.mostrado().comparacao = {{"gratuito", false}}; };
  auto r = c.rodar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "O jogo não confirmou duelo gratuito.");
  EXPECT_EQ(c.m.mensagens(), Nomes{PROCURANDO});
  EXPECT_EQ(c.iniciado(), nullptr);
  const Dados d = c.salvo();
  EXPECT_EQ(d.progresso.proximoDuelo, 0u);
  EXPECT_TRUE(d.duelos.empty());
  EXPECT_TRUE(d.duelos_alvo.empty());
}

// A comparison that never opens, vanishes before it is read, or whose link is missing ends the
// step with an error the engine loop retries; the next duel time stays, so the next cycle tries
// again, and nothing is recorded.
TEST(Duelos, ComparacaoQueFalhaEErroDoPasso) {
  struct Caso {
    const char* nome;
    std::function<void(Cena&)> preparar;
    const char* erro;  // the error's beginning
  } casos[] = {
      {"não abre", [](Cena& c) { c.ao_comparar = true; }, "O jogo não confirmou a etapa em 15 s. Tela: /game/duel;"},
      {"some antes da leitura",
       [](Cena& c) {
         c.m.tempo.durante_espera = [&c](std::chrono::milliseconds t) {
           if (t == 900ms) c.comparacao_visivel = false;  // during the pause after the comparison loaded
         };
       },
       "Comparação não carregou."},
      {"sem o link", [](Cena& c) { c.ao_comparar = false; }, "Controle indisponível: comparar-duelo."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Cena c;
    c.sugestoes = {{"Fraco", 5}};
    caso.preparar(c);
    auto r = c.rodar();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().mensagem().starts_with(caso.erro)) << r.error().mensagem();
    EXPECT_EQ(c.m.mensagens(), Nomes{PROCURANDO});
    const Dados d = c.salvo();
    EXPECT_EQ(d.progresso.proximoDuelo, 0u);
    EXPECT_TRUE(d.duelos.empty());
    EXPECT_TRUE(d.duelos_alvo.empty());
    EXPECT_FALSE(c.recarregou());
  }
}

TEST(Duelos, ParadaDuranteAEsperaDaLuta) {
  Cena c;
  c.sugestoes = {{"Fraco", 5}};
  c.luta_sem_botoes = 1000;
  c.m.tempo.durante_espera = [&](std::chrono::milliseconds) {
    if (c.tela() == "luta") c.m.aba->definir_ativo(false);
  };
  auto r = c.rodar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "interrompido");
  EXPECT_EQ(c.salvo().progresso.duelosRealizados, 0u);
}

// The player search alone: its own errors, the wait's errors dropped as "not found" unless the
// page moved under it or the run stopped, and its time limit.
TEST(BuscarJogador, ErrosETempo) {
  struct Caso {
    const char* nome;
    bool verificacao;
    std::function<void(Cena&)> preparar;
    const char* erro;  // nullptr: not found
    std::uint64_t minimo_ms, maximo_ms;
  } casos[] = {
      {"sem campo", false, [](Cena& c) { c.campo = false; }, "Campo de busca indisponível.", 0, 0},
      {"ninguém com esse nome", false, [](Cena&) {}, nullptr, 8000, 9000},
      {"página lança durante a espera", false,
       [](Cena& c) {
         c.m.jogo.responder = [](const Chamada& ch) -> std::optional<Resposta> {
           if (ch.metodo == "lerPagina") return Resposta::lancar("Cannot read properties of undefined");
           return std::nullopt;
         };
       },
       nullptr, 0, 9000},
      {"página fora das áreas", false,
       [](Cena& c) {
         c.m.jogo.responder = [n = 0](const Chamada& ch) mutable -> std::optional<Resposta> {
           if (ch.metodo != "lerPagina") return std::nullopt;
           return Resposta::valor({{"caminho", n++ == 0 ? "/game/missions" : "/game/godfather"}, {"carregando", false}});
         };
       },
       "retomar", 0, 9000},
      {"parada", false,
       [](Cena& c) {
         c.m.tempo.durante_espera = [&c](auto) {
           if (!c.buscas.empty()) c.m.aba->definir_ativo(false);
         };
       },
       "interrompido", 0, 9000},
      {"modo de verificação", true, [](Cena&) {}, nullptr, 1500, 2000},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Cena c(caso.verificacao);
    c.sugestoes = {{"Forte", 20}};
    caso.preparar(c);
    const std::uint64_t antes = c.agora();
    auto r = buscar_jogador_duelo(*c.m.aba, "Ninguem");
    const std::uint64_t passou = c.agora() - antes;
    if (caso.erro) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().mensagem(), caso.erro);
    } else {
      ASSERT_TRUE(r) << r.error().mensagem();
      EXPECT_FALSE(*r);
    }
    EXPECT_GE(passou, caso.minimo_ms);
    EXPECT_LE(passou, caso.maximo_ms);
  }

  Cena enviada;
  enviada.jogadores = {{"Fraco", 5}};
  enviada.sugestoes = {{"Forte", 20}};
  enviada.m.jogo.responder_script = [](const std::string& e) {
    return Resposta::valor(e.find("campo.focus()") != std::string::npos);  // the send answers false
  };
  auto r = buscar_jogador_duelo(*enviada.m.aba, "Fraco");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), "Busca não enviada.");
}

// A name with quotes, a backslash, a closing script tag, U+2028 and markup reaches the page as a
// JSON value, typed exactly, and is compared with what the page shows.
TEST(BuscarJogador, NomeComCaracteresEspeciais) {
  const std::string nome = "Zé \"Aspas\" \\ </script>\u2028<b onclick=alert(1)>x</b>";
  Cena c;
  c.sugestoes = {{"Forte", 20}};
  c.jogadores = {{nome, 5}};
  c.opcoes.alvoDuelo = nome;
  ASSERT_TRUE(c.rodar()) << c.m.status();
  EXPECT_EQ(c.m.jogo.textos(), Nomes{nome});
  EXPECT_EQ(c.buscas, Nomes{nome});
  // The send script holds the name once, as its ASCII-only JSON text.
  const std::string literal = Json(nome).dump(-1, ' ', true);
  int com_o_nome = 0;
  for (const auto& e : c.m.jogo.expressoes()) {
    EXPECT_EQ(e.find("\u2028"), std::string::npos);
    com_o_nome += e.find("const nome=" + literal + ";") != std::string::npos;
  }
  EXPECT_EQ(com_o_nome, 1);
  EXPECT_EQ(c.avaliacao()["nome"], nome);
  EXPECT_EQ(c.salvo().duelos_alvo.count(normalizar_nome_jogador(nome)), 1u);
  EXPECT_EQ(c.m.mensagens().back(), VITORIA);
}

}  // namespace
}  // namespace velk
