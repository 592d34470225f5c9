// The page library against the mock game page in a real WebKit view, served by the real mock
// server: what each screen of the page reads as and what each action does there. The library is
// called the way the page bridge calls it: its whole text in parentheses, a method, compact JSON
// arguments, inside the bridge's reply envelope.
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "aplicacao/inicio.hpp"
#include "apoio/espera.hpp"
#include "verificacao/apoio_servidor.hpp"
#include "verificacao/apoio_navegador.hpp"
#include "verificacao/pagina_teste.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using teste::NavegadorTeste;
using teste::ServidorEmTeste;

std::string ler_arquivo(const std::string& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  std::stringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

const std::string& biblioteca() {
  static const std::string texto = ler_arquivo(VELK_FONTES "/interface/dom.js");
  return texto;
}

// Expected values are compared as subsets: an object names only the members it checks. {"=": v}
// asks for v exactly, and "*numero*" for any number. Each difference is one line in `saida`.
void comparar(const json& atual, const json& esperado, const std::string& onde, std::vector<std::string>& saida) {
  if (esperado.is_object() && esperado.size() == 1 && esperado.contains("=")) {
    if (atual != esperado["="]) saida.push_back(onde + " is " + atual.dump() + ", not " + esperado["="].dump());
  } else if (esperado.is_object()) {
    if (!atual.is_object()) {
      saida.push_back(onde + ": an object was expected, got " + atual.dump());
      return;
    }
    for (const auto& [chave, valor] : esperado.items()) {
      if (!atual.contains(chave)) saida.push_back(onde + "." + chave + " is missing in " + atual.dump());
      else comparar(atual[chave], valor, onde + "." + chave, saida);
    }
  } else if (esperado == "*numero*") {
    if (!atual.is_number()) saida.push_back(onde + " is no number: " + atual.dump());
  } else if (atual != esperado) {
    saida.push_back(onde + " is " + atual.dump() + ", not " + esperado.dump());
  }
}

std::vector<std::string> diferencas(const json& atual, const json& esperado) {
  std::vector<std::string> saida;
  comparar(atual, esperado, "value", saida);
  return saida;
}

// One step of a case table: load a path, let the page run, type, run a page script, call the
// library; the value of the call (or of the script, when there is no call) is checked. A step that
// waits reads its value again until it is the expected one (or the waits' limit passes) and then
// checks it: what the page does a moment later (its timers, a click it defers) is waited for, not
// read at once.
struct Passo {
  std::string abrir;
  std::chrono::milliseconds espera{0};
  std::optional<std::string> digitar;
  std::string script;
  std::string metodo;
  json argumentos = json::array();
  std::optional<json> esperado;
  bool aguardar = false;
};

Passo abre(std::string caminho) { return {.abrir = std::move(caminho)}; }
Passo espera(std::chrono::milliseconds t) { return {.espera = t}; }
Passo digita(std::string texto) { return {.digitar = std::move(texto)}; }
Passo roda(std::string script) { return {.script = std::move(script)}; }
Passo confere(std::string script, json esperado) { return {.script = std::move(script), .esperado = std::move(esperado)}; }
Passo aguarda(std::string script, json esperado) {
  return {.script = std::move(script), .esperado = std::move(esperado), .aguardar = true};
}
Passo ler(json esperado) { return {.metodo = "lerPagina", .esperado = std::move(esperado)}; }
Passo aguarda_leitura(json esperado) { return {.metodo = "lerPagina", .esperado = std::move(esperado), .aguardar = true}; }
Passo acao(std::string tipo, json valor, json esperado) {
  return {.metodo = "acao", .argumentos = json::array({std::move(tipo), std::move(valor)}), .esperado = std::move(esperado)};
}
Passo chama(std::string metodo, json argumentos, json esperado) {
  return {.metodo = std::move(metodo), .argumentos = std::move(argumentos), .esperado = std::move(esperado)};
}
// An action and the reading of the page in the same turn of the page, so that none of the page's
// timers can run between them: for a state the action's own timer ends a moment later.
Passo acao_e_leitura(std::string tipo, json valor, json esperado, json leitura) {
  return confere("(()=>{const b=(" + biblioteca() + ");return {acao:b.acao(" + json(std::move(tipo)).dump() + "," +
                     valor.dump() + "),leitura:b.lerPagina()};})()",
                 {{"acao", std::move(esperado)}, {"leitura", std::move(leitura)}});
}

std::string descrever(const Passo& p) {
  if (!p.metodo.empty()) return p.metodo + p.argumentos.dump();
  if (!p.script.empty()) return p.script.substr(0, 120);
  if (!p.abrir.empty()) return "open " + p.abrir;
  if (p.digitar) return "type " + *p.digitar;
  return "wait";
}

// The step's value: its call of the library, or else its script's.
Resultado<json> avaliar(NavegadorTeste& nav, const Passo& p) {
  if (p.metodo.empty()) return nav.avaliar(p.script);
  std::string argumentos;
  for (const auto& a : p.argumentos) argumentos += (argumentos.empty() ? "" : ",") + a.dump();
  return nav.avaliar("(" + biblioteca() + ")." + p.metodo + "(" + argumentos + ")");
}

void executar(NavegadorTeste& nav, const std::string& origem, const std::vector<Passo>& passos) {
  for (std::size_t i = 0; i < passos.size(); ++i) {
    const Passo& p = passos[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + descrever(p));
    if (!p.abrir.empty()) {
      auto r = nav.abrir(origem + p.abrir);
      ASSERT_TRUE(r) << r.error().mensagem();
    }
    if (p.espera.count() > 0) nav.esperar(p.espera);
    if (p.digitar) {
      auto r = nav.digitar(*p.digitar);
      ASSERT_TRUE(r) << r.error().mensagem();
    }
    if (p.script.empty() && p.metodo.empty()) continue;
    Resultado<json> r;
    const auto ler_passo = [&] {
      r = avaliar(nav, p);
      return r && p.esperado && diferencas(*r, *p.esperado).empty();
    };
    if (p.aguardar) teste::esperar_que(ler_passo);
    else ler_passo();
    ASSERT_TRUE(r) << r.error().mensagem();
    if (p.esperado) {
      for (const auto& d : diferencas(*r, *p.esperado)) ADD_FAILURE() << d;
    }
  }
}

const json kPersonagens = {"sean", "velvet", "vincenzo", "cookie", "rosa"};

json ficha(int valor) {
  return {{"classe", "bully"}, {"equipamentos", json::array()}, {"ataque", valor},
          {"resistencia", valor}, {"sorte", valor}, {"tenacidade", valor}};
}

json comparacao_com(int nivel_oponente, std::string nome_oponente) {
  return {{"meuNivel", 16}, {"nivelOponente", nivel_oponente}, {"eu", ficha(100)}, {"oponente", ficha(10)},
          {"meuNome", "Jogador-ficticio"}, {"nomeOponente", std::move(nome_oponente)},
          {"gratuito", true}, {"habilitado", true}, {"cotacao", ""}};
}

json atributos(int ataque, int resistencia, int sorte, int tenacidade) {
  auto a = [](int v) { return json{{"valor", v}, {"botao", true}}; };
  return {{"=", {{"attack", a(ataque)}, {"endurance", a(resistencia)}, {"luck", a(sorte)}, {"toughness", a(tenacidade)}}}};
}

struct Aviso {
  std::string titulo;
  std::string texto;
  std::vector<std::string> botoes;
  std::optional<std::string> escolha;  // the label the page clicks, or none when nothing is safe
  bool com_campo = false;
};

// The shared notice cases: their title and text, buttons, fields, and the label both the host
// and the page choose (null: none is safe).
std::vector<Aviso> avisos_compartilhados() {
  std::vector<Aviso> lista;
  for (const auto& c : json::parse(ler_arquivo(VELK_FONTES "/tests/apoio/avisos.json"))) {
    Aviso a{c["titulo"], c["texto"], c["botoes"], std::nullopt, c.value("temCampos", false)};
    if (c["escolha"].is_string()) a.escolha = c["escolha"].get<std::string>();
    lista.push_back(std::move(a));
  }
  return lista;
}

// Shows the notice, checks how it reads, that it blocks other actions, and that "modal" clicks
// only the label the page itself would choose.
void passos_do_aviso(std::vector<Passo>& passos, const Aviso& a) {
  std::string mostrar = "(()=>{const s=aviso(" + json(a.titulo).dump() + "," + json(a.texto).dump() + "," +
                        json(a.botoes).dump() + ");";
  if (a.com_campo) mostrar += "s.append(document.createElement('input'));";
  passos.push_back(roda(mostrar + "return true;})()"));
  const bool tem_okay = std::find(a.botoes.begin(), a.botoes.end(), "Okay") != a.botoes.end();
  passos.push_back(ler({{"aviso", {{"botoes", a.botoes}, {"temCampos", a.com_campo}}}, {"modalOkay", tem_okay}}));
  passos.push_back(confere("(" + biblioteca() + ").lerPagina().aviso.texto.startsWith(" +
                               json(a.titulo + " " + a.texto).dump() + ")", true));
  passos.push_back(acao("botao", a.botoes.front(), "interrompida"));
  if (!a.escolha) {
    for (const auto& b : a.botoes) passos.push_back(acao("modal", b, "interrompida"));
    passos.push_back(roda("(()=>{document.querySelectorAll('[aria-modal=\"true\"]').forEach(e=>e.remove());return true;})()"));
    return;
  }
  for (const auto& b : a.botoes) {
    if (b != *a.escolha) passos.push_back(acao("modal", b, "interrompida"));
  }
  passos.push_back(acao("modal", *a.escolha, true));
  passos.push_back(confere("sessionStorage.getItem(" + json("botao:" + a.titulo).dump() + ")", *a.escolha));
  passos.push_back(ler({{"aviso", nullptr}, {"modal", nullptr}}));
}

class PaginaDom : public ::testing::Test {
 protected:
  // The value of `expressao` once it is no longer `antes`, or after 5 s; an error's text when the
  // page cannot be read.
  static json ler_quando_mudar(const std::string& expressao, const json& antes) {
    json r = antes;
    teste::esperar_que(
        [&] {
          auto v = navegador_->avaliar(expressao);
          r = v ? *v : json(v.error().mensagem());
          return r != antes;
        },
        5s);
    return r;
  }

  // The path and the login form's error once the page has answered a sent login.
  static json depois_do_envio() {
    return ler_quando_mudar("location.pathname+' '+(document.getElementById('erro-login')?.textContent||'')",
                            "/onboard/login ");
  }

  static void SetUpTestSuite() {
    navegador_ = new NavegadorTeste();
    ServidorPaginaTeste jogo;
    jogo.pagina = pagina_de_teste_servida(pagina_teste(), Chaves{});
    servidor_ = new ServidorEmTeste(std::move(jogo));
  }
  static void TearDownTestSuite() {
    delete navegador_;
    delete servidor_;
  }

  static NavegadorTeste* navegador_;
  static ServidorEmTeste* servidor_;
};
NavegadorTeste* PaginaDom::navegador_ = nullptr;
ServidorEmTeste* PaginaDom::servidor_ = nullptr;

TEST_F(PaginaDom, UmaSoExpressaoTerminadaEmCrLf) {
  const std::string& texto = biblioteca();
  ASSERT_TRUE(texto.ends_with("})()\r\n"));
  auto r = navegador_->avaliar("Object.keys(" + biblioteca() + ").join()");
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(*r, "lerPagina,acao,login,preparar,entrar");
}

TEST_F(PaginaDom, LeituraTemAsQuarentaChavesNaOrdem) {
  executar(*navegador_, servidor_->origem(), {abre("/game/godfather")});
  auto r = navegador_->avaliar("Object.keys((" + biblioteca() + ").lerPagina()).join()");
  ASSERT_TRUE(r) << r.error().mensagem();
  EXPECT_EQ(*r,
            "caminho,entradaSurvival,survival,meuNivel,login,carregando,duelo,candidatoDuelo,sugestaoDuelo,"
            "outroOponente,energia,dinheiro,atributos,recursos,energiaMaxima,bebida,modal,aviso,policia,"
            "modalOkay,erro,captcha,personagens,comida,botoesVisiveis,start,back,esperando,skip,okay,ganhou,"
            "perdeu,final,falarNpc,finalBloqueado,trabalho,quadros,trabalhoTotal,perfil,oferta");
}

TEST_F(PaginaDom, TelasDoJogoFalso) {
  const std::string origem = servidor_->origem();
  std::vector<Passo> passos = {
      // The godfather menu and the top bar.
      abre("/game/godfather"),
      roda("(()=>{sessionStorage.clear();sessionStorage.setItem('dinheiro','3200');barra();return true;})()"),
      ler({{"caminho", "/game/godfather"}, {"login", false}, {"carregando", false}, {"personagens", kPersonagens},
           {"dinheiro", "3200"}, {"energia", "100"}, {"energiaMaxima", nullptr}, {"meuNivel", 16},
           {"recursos", {{"=", {{"cash", "3200"}, {"gold", "3.865"}, {"rank", "651"}}}}}, {"quadros", "*numero*"},
           {"aviso", nullptr}, {"modal", nullptr}, {"modalOkay", false}, {"oferta", nullptr}, {"start", false},
           {"esperando", false}, {"bebida", nullptr}, {"atributos", nullptr}, {"comida", nullptr},
           {"policia", nullptr}, {"erro", false}, {"captcha", false}, {"perfil", nullptr}, {"trabalho", nullptr},
           {"duelo", nullptr}, {"sugestaoDuelo", nullptr}, {"entradaSurvival", nullptr}, {"survival", nullptr},
           {"final", false}, {"finalBloqueado", false}, {"falarNpc", nullptr}, {"ganhou", false}, {"perdeu", false}}),
      // A mission offer: its icons belong to the offer, not to the top bar.
      acao("personagem", "sean", true),
      ler({{"oferta", {{"=", {{"energia", "1.00"}, {"xp", "12"}, {"cash", "100"}, {"tempo", "01:00"}}}}},
           {"start", true}, {"back", true}, {"dinheiro", "3200"},
           {"recursos", {{"=", {{"cash", "3200"}, {"gold", "3.865"}, {"rank", "651"}}}}}}),
      acao("botao", "Back", true),
      ler({{"start", false}, {"oferta", nullptr}, {"personagens", kPersonagens}}),
      acao("personagem", "velvet", true),
      ler({{"oferta", {{"xp", "10"}, {"cash", "800"}}}}),
      acao("botao", "Back", true),
      acao("personagem", "ninguem", false),
      // The drinks character: a paid drink, then the family's free ones.
      acao("personagem", "cookie", true),
      ler({{"bebida", {{"=", {{"energia", 20}, {"preco", 125}, {"hoje", 0}, {"maximo", 10}, {"botao", "Drinks"},
                              {"familia", false}, {"familiaRestantes", nullptr}, {"habilitado", true}}}}}}),
      acao("cotacao", nullptr, true),
      roda("(()=>{document.getElementById('preco').textContent='grátis';return true;})()"),
      ler({{"bebida", {{"preco", 0}, {"familiaRestantes", nullptr}}}}),
      acao("botao", "Drinks", true),
      ler({{"energia", "120"}, {"bebida", {{"hoje", 1}}}}),
      roda("(()=>{sessionStorage.setItem('familia','2');menu();return true;})()"),
      acao("personagem", "cookie", true),
      ler({{"bebida", {{"=", {{"energia", 20}, {"preco", nullptr}, {"hoje", 1}, {"maximo", 10},
                              {"botao", "FREE FAMILY DRINK"}, {"familia", true}, {"familiaRestantes", 2},
                              {"habilitado", true}}}}}}),
      acao("botao", "Free family drink", true),
      ler({{"energia", "140"}, {"bebida", {{"familiaRestantes", 1}, {"hoje", 1}}}}),
      confere("[sessionStorage.getItem('familiaUsada'),sessionStorage.getItem('pagos')]", {"1", "1"}),
      roda("(()=>{sessionStorage.setItem('familia','0');return true;})()"),
      acao("botao", "Close", true),
      ler({{"bebida", nullptr}, {"personagens", kPersonagens}}),
      // Work at the character "rosa": offer, working, two summaries.
      acao("personagem", "rosa", true),
      ler({{"trabalho", "livre"}, {"trabalhoTotal", nullptr}}),
      acao("botao", "Work", true),
      ler({{"trabalho", nullptr}, {"personagens", kPersonagens}}),
      acao("personagem", "rosa", true),
      ler({{"trabalho", "trabalhando"}}),
      acao("botao", "Quit", true),
      ler({{"trabalho", "resumo"}, {"trabalhoTotal", "1,350"}}),
      acao("botao", "Okay", true),
      ler({{"trabalho", "resumo"}}),
      acao("botao", "Okay", true),
      ler({{"trabalho", nullptr}}),
      confere("[sessionStorage.getItem('trabalhos'),sessionStorage.getItem('saidas'),sessionStorage.getItem('trabalhando')]",
              {"1", "1", nullptr}),
      // A mission and its final fight.
      acao("personagem", "sean", true),
      acao_e_leitura("botao", "Start", true, {{"esperando", true}, {"start", false}, {"energia", "139"}}),
      acao("personagem", "vincenzo", false),
      aguarda_leitura({{"final", true}, {"esperando", false}}),
      acao("final", nullptr, true),
      ler({{"caminho", "/game/godfather/duel"}, {"skip", true}, {"final", false}}),
      acao("botao", "Skip", true),
      ler({{"ganhou", true}, {"perdeu", false}, {"okay", true}}),
      acao("botao", "Okay", true),
      ler({{"caminho", "/game/godfather"}, {"personagens", kPersonagens}}),
      // The final fight without energy: Okay locked, the drinks character offered.
      roda("(()=>{energia=0;sessionStorage.setItem('finalSemEnergia','1');barra();menu();return true;})()"),
      acao("personagem", "sean", true),
      acao("botao", "Start", true),
      aguarda_leitura({{"finalBloqueado", true}, {"falarNpc", "Talk to Cookie"}, {"okay", false}, {"final", false}}),
      acao("botao", "Talk to Cookie", true),
      acao("botao", "Drinks", true),
      acao("botao", "Close", true),
      ler({{"final", true}, {"finalBloqueado", false}, {"energia", "19"}}),
      roda("(()=>{sessionStorage.removeItem('finalSemEnergia');return true;})()"),
      // The character page: attributes with the food bonuses, a purchase, the food slots.
      abre("/game/character"),
      ler({{"caminho", "/game/character"}, {"atributos", atributos(12, 14, 11, 11)},
           {"comida", {{"=", {{"slots", {"power_bar", "energy_drink", "pasta_1"}},
                              {"inventario", {"coffee_1", "power_bar", "energy_drink", "pasta_1"}}}}}}}),
      roda("(()=>{document.querySelector('[aria-label=\"Remove active food\"]').click();return true;})()"),
      ler({{"atributos", atributos(11, 13, 10, 10)}, {"comida", {{"slots", {nullptr, "energy_drink", "pasta_1"}}}}}),
      acao("subir-status", {{"stat", "endurance"}, {"antes", 14}}, false),
      acao("subir-status", {{"stat", "endurance"}, {"antes", 13}}, true),
      ler({{"atributos", {{"endurance", {{"valor", 14}}}}}, {"dinheiro", "1700"}}),
      confere("sessionStorage.getItem('attr-endurance')", "11"),
      acao("subir-status", {{"stat", "strength"}, {"antes", 10}}, false),
      // The food drag into the empty slot.
      acao("comida-pegar", {{"comida", "coffee_1"}, {"slot", 0}}, true),
      acao("comida-pegar", {{"comida", "coffee_1"}, {"slot", 0}}, false),
      acao("comida-mover", {{"comida", "coffee_1"}, {"slot", 0}}, true),
      acao("comida-soltar", {{"comida", "coffee_1"}, {"slot", 0}}, true),
      ler({{"comida", {{"=", {{"slots", {"coffee_1", "energy_drink", "pasta_1"}},
                              {"inventario", {"coffee_1", "power_bar", "energy_drink", "pasta_1"}}}}}}}),
      confere("[sessionStorage.getItem('comidasEquipadas'),JSON.parse(sessionStorage.getItem('comidaInv')).coffee_1]",
              {"1", 4}),
      acao("comida-soltar", nullptr, false),
      acao("comida-pegar", {{"comida", "power_bar"}, {"slot", 0}}, false),
      // A drag that is cancelled changes nothing.
      roda("(()=>{document.querySelectorAll('[aria-label=\"Remove active food\"]')[2].click();return true;})()"),
      acao("comida-pegar", {{"comida", "carrot_1"}, {"slot", 2}}, false),
      acao("comida-pegar", {{"comida", "power_bar"}, {"slot", 2}}, true),
      acao("comida-mover", nullptr, true),
      acao("comida-cancelar", nullptr, true),
      ler({{"comida", {{"slots", {"coffee_1", "energy_drink", nullptr}}}}}),
      confere("[sessionStorage.getItem('comidasEquipadas'),window.__arrastoComida===undefined]", {"1", true}),
      acao("comida-cancelar", nullptr, true),
      // A slot filled while the drag goes on stops it.
      acao("comida-pegar", {{"comida", "power_bar"}, {"slot", 2}}, true),
      roda("(()=>{const s=JSON.parse(sessionStorage.getItem('comidaSlots'));s[2]='pasta_2';"
           "sessionStorage.setItem('comidaSlots',JSON.stringify(s));telaPersonagem();return true;})()"),
      acao("comida-mover", nullptr, false),
      acao("comida-soltar", nullptr, false),
      acao("comida-cancelar", nullptr, true),
      ler({{"comida", {{"slots", {"coffee_1", "energy_drink", "pasta_2"}}}}}),
      // Food ids come from the image's file name, its hash and query left out.
      roda("(()=>{for(const src of ['/assets/coffee_2-Ab12Cd.webp?v=1','/assets/water-Ab12Cd.svg']){"
           "const i=document.createElement('div');i.setAttribute('aria-roledescription','draggable');"
           "i.innerHTML='<img src=\"'+src+'\">';document.getElementById('inventario').append(i);}return true;})()"),
      ler({{"comida", {{"inventario", {"coffee_1", "power_bar", "energy_drink", "pasta_1", "coffee_2"}}}}}),
      // The profile balloon opens on hover and closes when the pointer leaves.
      acao("perfil", nullptr, true),
      ler({{"perfil", {{"=", {{"nivel", 16}, {"xp", "1,000"}, {"falta", "500"}}}}}}),
      acao("perfil-sair", nullptr, true),
      ler({{"perfil", nullptr}}),
      // The duel lobby, another opponent, the comparison and a fight.
      abre("/game/duel"),
      ler({{"caminho", "/game/duel"}, {"meuNivel", 16}, {"candidatoDuelo", "/game/duel/compare/2"},
           {"sugestaoDuelo", {{"=", {{"nome", "Adversario-2"}, {"href", "/game/duel/compare/2"}, {"nivel", 20},
                                     {"gratuito", true}, {"cotacao", ""}}}}},
           {"outroOponente", true}, {"entradaSurvival", {{"=", {{"habilitado", true}, {"gratuito", true}, {"cotacao", ""}}}}},
           {"atributos", nullptr}, {"comida", nullptr}, {"personagens", json::array()}}),
      acao("personagem", "sean", "interrompida"),
      acao("comida-pegar", {{"comida", "coffee_1"}, {"slot", 2}}, false),
      roda("(()=>{sessionStorage.setItem('pago','1');telaDuelos();return true;})()"),
      ler({{"sugestaoDuelo", {{"gratuito", false}, {"cotacao", ""}}}}),
      roda("(()=>{sessionStorage.removeItem('pago');telaDuelos();return true;})()"),
      acao_e_leitura("botao", "Other opponent", true, {{"sugestaoDuelo", {{"nome", "Adversario-2"}}}}),
      aguarda_leitura({{"outroOponente", true}, {"candidatoDuelo", "/game/duel/compare/1"},
                       {"sugestaoDuelo", {{"nome", "Adversario-1"}, {"nivel", 5}, {"href", "/game/duel/compare/1"}}}}),
      acao("comparar-duelo", "/game/duel/compare/1", true),
      ler({{"caminho", "/game/duel/compare/1"}, {"meuNivel", 16}, {"duelo", {{"=", comparacao_com(5, "Adversario-1")}}}}),
      // The page refuses the fight while consumables are on.
      acao("iniciar-duelo", comparacao_com(5, "Adversario-1"), true),
      ler({{"caminho", "/game/duel/compare/1"}}),
      confere("sessionStorage.getItem('duelos')", nullptr),
      acao("sem-consumiveis", nullptr, true),
      acao("sem-consumiveis", nullptr, true),
      confere("document.querySelector('input[type=checkbox]').checked", true),
      acao("iniciar-duelo", comparacao_com(6, "Adversario-1"), false),
      acao("iniciar-duelo", comparacao_com(5, "Adversario-2"), false),
      acao("iniciar-duelo", [] {
        auto c = comparacao_com(5, "Adversario-1");
        c["oponente"]["ataque"] = 11;
        return c;
      }(), false),
      acao("iniciar-duelo", comparacao_com(5, "Adversario-1"), true),
      ler({{"caminho", "/game/duel/fight/1"}, {"skip", true}, {"okay", false}}),
      acao("botao", "Skip", true),
      ler({{"ganhou", true}, {"okay", true}}),
      acao("botao", "Okay", true),
      ler({{"caminho", "/game/duel"}, {"sugestaoDuelo", {{"nome", "Adversario-1"}}}}),
      confere("sessionStorage.getItem('duelos')", "1"),
      roda("(()=>{sessionStorage.setItem('semAtributos','1');return true;})()"),
      acao("comparar-duelo", "/game/duel/compare/1", true),
      ler({{"duelo", {{"eu", {{"=", {{"classe", nullptr}, {"equipamentos", json::array()}}}}},
                      {"oponente", {{"=", {{"classe", nullptr}, {"equipamentos", json::array()}}}}}}}}),
      roda("(()=>{sessionStorage.removeItem('semAtributos');history.pushState({},'','/game/duel');telaDuelos();return true;})()"),
      // Survival: a paid or disabled entry is not opened; the cost beside the attack button.
      roda("(()=>{sessionStorage.setItem('survivalPago','1');telaDuelos();return true;})()"),
      ler({{"entradaSurvival", {{"=", {{"habilitado", true}, {"gratuito", false}, {"cotacao", "625 Free of charge in: 02:00"}}}}}}),
      acao("abrir-survival", nullptr, false),
      // A price on show is never taken for a free attempt.
      roda("(()=>{document.querySelector('a[href=\"/game/duel/survival\"]').setAttribute('aria-expanded','false');return true;})()"),
      ler({{"entradaSurvival", {{"gratuito", false}, {"cotacao", "625 Free of charge in: 02:00"}}}}),
      roda("(()=>{sessionStorage.setItem('survivalPago','0');sessionStorage.setItem('entradaAtrasada','2');telaDuelos();return true;})()"),
      ler({{"entradaSurvival", {{"habilitado", false}, {"gratuito", true}}}}),
      acao("abrir-survival", nullptr, false),
      roda("(()=>{sessionStorage.setItem('entradaAtrasada','0');telaDuelos();return true;})()"),
      acao("abrir-survival", nullptr, true),
      ler({{"caminho", "/game/duel/survival"}, {"entradaSurvival", nullptr},
           {"survival", {{"=", {{"botao", "Attack"}, {"energia", 3}, {"habilitado", true}}}}},
           {"recursos", {{"=", {{"cash", "1700"}, {"gold", "3.865"}, {"rank", "651"}}}}}}),
      confere("sessionStorage.getItem('entradasSurvival')", "1"),
      acao("survival-resultado", "Okay", false),
      roda("(()=>{sessionStorage.setItem('survivalCusto','5');sessionStorage.setItem('survivalNovo','1');telaSurvival();return true;})()"),
      ler({{"survival", {{"=", {{"botao", "A new attempt"}, {"energia", 5}, {"habilitado", true}}}}}}),
      acao("atacar-survival", {{"botao", "A new attempt"}, {"energia", 3}}, false),
      acao("atacar-survival", {{"botao", "Attack"}, {"energia", 5}}, false),
      acao("atacar-survival", {{"botao", "A new attempt"}, {"energia", 5}}, true),
      ler({{"caminho", "/game/duel/survival/fight"}, {"survival", nullptr}}),
      // Each round's Skip is enabled a moment after the round shows.
      aguarda_leitura({{"skip", true}}),
      acao("survival-resultado", "Skip", true),
      aguarda_leitura({{"skip", true}}),
      acao("survival-resultado", "Skip", true),
      aguarda_leitura({{"skip", true}}),
      acao("survival-resultado", "Skip", true),
      ler({{"ganhou", true}, {"okay", true}, {"skip", false}}),
      acao("survival-resultado", "Okay", true),
      ler({{"caminho", "/game/duel/survival"}, {"energia", "95"}}),
      confere("[sessionStorage.getItem('survivalSkips'),sessionStorage.getItem('survivalResgates')]", {"3", "1"}),
      roda("(()=>{sessionStorage.setItem('survivalCusto','625');sessionStorage.setItem('survivalNovo','0');telaSurvival();return true;})()"),
      ler({{"survival", {{"=", {{"botao", "Attack"}, {"energia", 625}, {"habilitado", false}}}}}}),
      roda("(()=>{sessionStorage.setItem('survivalCusto','3');sessionStorage.setItem('survivalSemAtaque','1');telaSurvival();return true;})()"),
      ler({{"caminho", "/game/duel/survival"}, {"survival", nullptr}}),
      roda("(()=>{sessionStorage.removeItem('survivalSemAtaque');return true;})()"),
      // Notices, each with the label the page picks for it.
      abre("/game/godfather"),
  };
  // The notices the host's choice is checked against too (tests/motor/avisos_test.cpp).
  for (const auto& a : avisos_compartilhados()) passos_do_aviso(passos, a);
  // A lone surrogate in a notice (half of an emoji) reads as U+FFFD, and the label that carries
  // it still clicks.
  passos.insert(passos.end(), {
      roda(R"((()=>{aviso('Sorteio \uD83D','Spin the wheel now',['Close','Spin \uD83C']);return true;})())"),
      ler({{"aviso", {{"botoes", {"Close", "Spin \xEF\xBF\xBD"}}}}}),
      confere("(" + biblioteca() + ").lerPagina().aviso.texto.startsWith('Sorteio \\uFFFD Spin the wheel now')", true),
      acao("modal", "Close", "interrompida"),
      acao("modal", "Spin \xEF\xBF\xBD", true),
      ler({{"aviso", nullptr}}),
  });
  // The login form, a refused password, and the game after a good login.
  const json errada = {{"usuario", "conta-ficticia"}, {"senha", "senha-errada"}};
  passos.insert(passos.end(), {
      confere("sessionStorage.getItem('pagamentoOuView')", nullptr),
      abre("/onboard/login"),
      ler({{"caminho", "/onboard/login"}, {"login", true}}),
      chama("login", json::array(), {{"=", {{"pronto", true}, {"erro", nullptr}}}}),
      chama("preparar", {"usuario", "http://127.0.0.1:1"}, false),
      chama("preparar", {"conta", origem}, false),
      chama("preparar", {"usuario", origem}, true),
      digita("conta-ficticia"),
      chama("preparar", {"senha", origem}, true),
      digita("senha-errada"),
      espera(120ms),
      chama("entrar", {{{"usuario", "conta-ficticia"}, {"senha", "chave-simulada-prova"}}, origem}, false),
      chama("entrar", {errada, "http://127.0.0.1:1"}, false),
      chama("entrar", {errada, origem}, true),
  });
  executar(*navegador_, origem, passos);
  EXPECT_EQ(depois_do_envio(), "/onboard/login Invalid password");
  executar(*navegador_, origem, {
      chama("login", json::array(),
            {{"=", {{"pronto", true}, {"erro", "O jogo recusou a senha. Confira a senha salva na conta configurada."}}}}),
      chama("entrar", {errada, origem}, false),
      abre("/onboard/login"),
      chama("preparar", {"usuario", origem}, true),
      digita("segunda-conta-ficticia"),
      chama("preparar", {"senha", origem}, true),
      digita("chave-simulada-prova"),
      espera(120ms),
      chama("entrar", {{{"usuario", "segunda-conta-ficticia"}, {"senha", "chave-simulada-prova"}}, origem}, true),
  });
  EXPECT_EQ(depois_do_envio(), "/game/godfather ");
  executar(*navegador_, origem, {
      ler({{"caminho", "/game/godfather"}, {"login", false}, {"personagens", kPersonagens}}),
      confere("sessionStorage.getItem('usuario')", "segunda-conta-ficticia"),
  });
}

// A fight's address loaded anew (a reload in the middle of the fight) shows that fight again, so
// the engine can finish it.
TEST_F(PaginaDom, EnderecoDeLutaRecarregadoMostraALuta) {
  executar(*navegador_, servidor_->origem(), {
      abre("/game/godfather/duel"),
      ler({{"caminho", "/game/godfather/duel"}, {"skip", true}, {"personagens", json::array()}}),
      acao("botao", "Skip", true),
      ler({{"ganhou", true}, {"okay", true}}),
      abre("/game/duel/fight/1"),
      ler({{"caminho", "/game/duel/fight/1"}, {"skip", true}, {"personagens", json::array()}}),
      acao("botao", "Skip", true),
      ler({{"ganhou", true}, {"okay", true}}),
      abre("/game/police"),
      ler({{"caminho", "/game/police"}, {"policia", {{"encontro", true}, {"atacar", true}}}}),
      roda("(sessionStorage.setItem('survivalLuta','2'),true)"),
      abre("/game/duel/survival/fight?fightId=rodada-ficticia"),
      aguarda_leitura({{"caminho", "/game/duel/survival/fight"}, {"skip", true}}),
      confere("[...document.querySelectorAll('h2')].map(h=>h.textContent).includes('Survival fight 2')", true),
      acao("survival-resultado", "Skip", true),
      confere("sessionStorage.getItem('survivalLuta')", "3"),
      // Reloaded on its result, the round shows the result again.
      roda("(sessionStorage.setItem('survivalLuta','4'),true)"),
      abre("/game/duel/survival/fight?fightId=rodada-ficticia"),
      ler({{"ganhou", true}, {"okay", true}, {"skip", false}}),
  });
}

// Back from an expired session mid-mission: after the login the final fight waits, and with the
// notices on, the mission's notice chain still comes.
TEST_F(PaginaDom, LoginDepoisDaExpiracaoTrazALutaEOsAvisos) {
  Chaves chaves;
  chaves.interrupcoes = true;
  chaves.expiracao = true;
  ServidorPaginaTeste jogo;
  jogo.pagina = pagina_de_teste_servida(pagina_teste(), chaves);
  ServidorEmTeste servidor(std::move(jogo));
  const std::string origem = servidor.origem();
  executar(*navegador_, origem, {
      abre("/onboard/login"),
      roda("(sessionStorage.setItem('viagem','1'),true)"),
      chama("preparar", {"usuario", origem}, true),
      digita("conta-ficticia"),
      chama("preparar", {"senha", origem}, true),
      digita("chave-simulada-prova"),
      espera(120ms),
      chama("entrar", {{{"usuario", "conta-ficticia"}, {"senha", "chave-simulada-prova"}}, origem}, true),
  });
  EXPECT_EQ(depois_do_envio(), "/game/godfather ");
  executar(*navegador_, origem, {
      confere("!!document.querySelector('a[href=\"/game/godfather/duel\"]')", true),
  });
  EXPECT_EQ(ler_quando_mudar("document.querySelector('[aria-modal=true]')?.firstChild.textContent??null", nullptr),
            "Family war");
}

// A page held up by a busy machine right after the password is typed: the form takes the value
// 50 ms after its input event, and that timer is due but has not run when the login call comes.
// The click must come after it, or the form sends the value it had before.
TEST_F(PaginaDom, LoginDeUmaPaginaAtrasadaEnviaOQueFoiDigitado) {
  const std::string origem = servidor_->origem();
  executar(*navegador_, origem, {
      abre("/onboard/login"),
      chama("preparar", {"usuario", origem}, true),
      digita("conta-ficticia"),
      chama("preparar", {"senha", origem}, true),
      roda("(document.querySelector('input[type=password]').addEventListener('input',()=>setTimeout(()=>{"
           "const t=performance.now();while(performance.now()-t<300);},30)),true)"),
      digita("chave-simulada-prova"),
      espera(80ms),
      chama("entrar", {{{"usuario", "conta-ficticia"}, {"senha", "chave-simulada-prova"}}, origem}, true),
  });
  EXPECT_EQ(depois_do_envio(), "/game/godfather ");
}

// Pages that the mock game page never shows, each served by a server of its own.
TEST_F(PaginaDom, PaginasAvulsas) {
  auto servidor_de = [](const char* arquivo) {
    ServidorPaginaTeste s;
    s.pagina = ler_arquivo(std::string(VELK_FONTES "/tests/verificacao/paginas/") + arquivo);
    return std::make_unique<ServidorEmTeste>(std::move(s));
  };
  auto sem_corpo = servidor_de("sem_corpo.html");
  executar(*navegador_, sem_corpo->origem(), {
      abre("/game/godfather"),
      ler({{"=", {{"caminho", "/game/godfather"}, {"carregando", true}}}}),
      acao("botao", "Okay", "interrompida"),
      acao("comida-cancelar", nullptr, "interrompida"),
      chama("login", json::array(), {{"=", {{"pronto", false}, {"erro", nullptr}}}}),
  });

  auto carregando = servidor_de("carregando.html");
  executar(*navegador_, carregando->origem(), {
      abre("/game/godfather"),
      ler({{"carregando", true}, {"caminho", "/game/godfather"},
           {"botoesVisiveis", {"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "B11", "B12", "B13", "B14", "B15"}}}),
      // Two buttons named Okay, one by its text and one by its label: nothing is clicked.
      acao("botao", "okay", false),
      acao("botao", "b3", true),
  });

  auto policia = servidor_de("policia.html");
  executar(*navegador_, policia->origem(), {
      abre("/game/police"),
      ler({{"policia", {{"=", {{"encontro", true}, {"resultado", nullptr}, {"atacar", true}, {"escapar", true},
                               {"confirmar", false}}}}},
           {"skip", true}}),
      acao("botao", "Attack", "interrompida"),
      acao("personagem", "sean", "interrompida"),
      acao("botao", "Skip", true),
      confere("sessionStorage.getItem('pulou')", "1"),
      acao("policia-resultado", "Okay", false),
      acao("policia-encontro", "Attack", true),
      ler({{"policia", {{"=", {{"encontro", nullptr}, {"resultado", true}, {"atacar", false}, {"escapar", false},
                               {"confirmar", true}}}}}}),
      acao("policia-resultado", "Okay", true),
  });

  auto login = servidor_de("login_captcha.html");
  const json dados = {{"usuario", "u"}, {"senha", "s"}};
  executar(*navegador_, login->origem(), {
      abre("/onboard/login"),
      ler({{"login", true}, {"captcha", true}}),
      chama("login", json::array(),
            {{"=", {{"pronto", true},
                    {"erro", "O jogo recusou os dados de login. Confira usuário e senha da conta configurada."}}}}),
      chama("preparar", {"usuario", login->origem()}, true),
      confere("document.activeElement.id", "usuario"),
      roda("(()=>{document.getElementById('usuario').value='u';document.getElementById('senha').value='s';return true;})()"),
      chama("entrar", {dados, login->origem()}, false),
      confere("sessionStorage.getItem('enviado')", nullptr),
      // Either word, in any case, marks the frame.
      roda("(()=>{document.querySelector('iframe').src='data:text/html,ReCAPTCHA';return true;})()"),
      ler({{"captcha", true}}),
      chama("entrar", {dados, login->origem()}, false),
      roda("(()=>{document.querySelector('iframe').src='data:text/html,Security-Challenge';return true;})()"),
      ler({{"captcha", true}}),
      chama("entrar", {dados, login->origem()}, false),
      confere("sessionStorage.getItem('enviado')", nullptr),
      roda("(()=>{document.querySelector('iframe').remove();return true;})()"),
      chama("entrar", {dados, login->origem()}, true),
      // The click comes on the page's next turn.
      aguarda("[sessionStorage.getItem('enviado'),document.getElementById('entrar').getAttribute('data-login-enviado')]",
              {"1", "true"}),
      chama("entrar", {dados, login->origem()}, false),
  });

  // The diagnostics cut long HTML by characters: an emoji that straddles the cut stays whole, so
  // the answer still reads as JSON and holds exactly the limit in characters.
  auto longo = servidor_de("diagnostico_longo.html");
  std::vector<Passo> passos = {abre("/game/godfather")};
  for (const auto& [tipo, id, limite] :
       {std::tuple{"topo-html", "topo", 3000}, {"perfil-html", "retrato", 1500}}) {
    passos.push_back(roda(fmt::format(
        "(()=>{{const t=document.getElementById('{}'),p=t.querySelector('.enchimento');p.textContent='#';"
        "const i=t.outerHTML.replace(/\\s+/g,' ').indexOf('#');"
        "p.textContent='x'.repeat({}-1-i)+'\\u{{1F600}}'+'y'.repeat(10);return true;}})()",
        id, limite)));
    passos.push_back({.metodo = "acao", .argumentos = json::array({tipo, nullptr})});
    passos.push_back(confere(fmt::format("(()=>{{const r=({}).acao('{}',null);"
                                         "return [Array.from(r).length,r.endsWith('x\\u{{1F600}}')];}})()",
                                         biblioteca(), tipo),
                             {limite, true}));
  }
  executar(*navegador_, longo->origem(), passos);
}

}  // namespace
}  // namespace velk
