#pragma once
// The godfather page of the game on the page double, for the missions step and the energy
// re-buy: mission characters whose offers open and close by Back, a Start that launches the
// mission, and a drinks character whose panel shows its price when pointed at and delivers (or
// swallows, or refuses for lack of gold) the drink it sells. Every click goes through acao, so
// the double's history keeps them; readings follow the state:
//
//   teste::MotorEmTeste m;
//   teste::PaginaDeMissoes pagina(m);
//   pagina.energia = "11";
//   pagina.ofertas["sean"].energia = "12";
//   ASSERT_TRUE(executar_missoes(*m.aba, opcoes));
//   EXPECT_EQ(pagina.cliques(), (Nomes{"personagem sean", "botao Back", …}));
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "motor/apoio_motor.hpp"

namespace velk::teste {

struct OfertaNaPagina {
  nlohmann::json energia = "1.00";
  nlohmann::json xp = "10";
  nlohmann::json cash = "100";
  nlohmann::json tempo = "01:00";
};

class PaginaDeMissoes {
 public:
  enum class Compra { entrega, engole, sem_ouro };

  explicit PaginaDeMissoes(MotorEmTeste& m);

  // The godfather page: the characters shown, their offers, the top bar's energy text.
  std::vector<std::string> personagens = {"sean", "velvet", "vincenzo", "cookie"};
  std::map<std::string, OfertaNaPagina> ofertas = {
      {"sean", {"1.00", "12", "100", "01:00"}},
      {"velvet", {"1.00", "10", "800", "01:00"}},
      {"vincenzo", {"1.00", "2", "1000", "01:00"}},
  };
  nlohmann::json energia = "100";
  std::string aberto;                // the character whose offer dialog is open
  nlohmann::json resposta_start = true;  // what the page answers to Start ("interrompida": not sent)
  // Runs when a character's offer opens, with how often it opened so far (1 the first time).
  std::function<void(const std::string& personagem, int vez)> ao_abrir;

  // The drinks character ("cookie", or the button "Talk to Cookie"): its panel.
  std::string npc = "cookie";
  std::string falar = "Talk to Cookie";
  bool bebidas_abertas = false;
  nlohmann::json bebida_energia = 20;
  nlohmann::json preco = 125;      // shown once the drinks button is pointed at (`mostra_preco`)
  nlohmann::json hoje = 0;
  nlohmann::json maximo = 10;
  int familia = 0;                 // free family drinks left
  bool habilitado = true;
  Compra compra = Compra::entrega;
  bool mostra_preco = false;

  // The acao calls as "tipo valor" (the value as compact JSON text, a text without quotes).
  std::vector<std::string> cliques() const;

 private:
  nlohmann::json leitura() const;
  nlohmann::json acao(const Chamada& c);

  MotorEmTeste& m_;
  std::map<std::string, int> aberturas_;
  bool missao_ = false;
  nlohmann::json aviso_;
};

}  // namespace velk::teste
