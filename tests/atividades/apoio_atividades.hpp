#pragma once
// The game pages that the food, Status and work steps visit, on the engine's page double: each
// answers lerPagina by the path the engine went to and plays the game's part in the actions, so
// a step runs through its navigation, waits and clicks as on the real page.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "motor/apoio_motor.hpp"

namespace velk::teste {

// The path of the double's address.
std::string caminho_atual(MotorEmTeste& m);
// The acao calls, each as "tipo value" with the value in compact JSON.
std::vector<std::string> acoes_feitas(const MotorEmTeste& m);

// The character page "/game/character": the four attributes with their buy buttons, the cash of
// the top bar and the three food slots over the inventory. Other paths read as bare pages.
class PaginaDoPersonagem {
 public:
  explicit PaginaDoPersonagem(MotorEmTeste& m);

  nlohmann::json dinheiro = "3.200";
  std::map<std::string, std::uint64_t> valores{{"attack", 10}, {"endurance", 14}, {"luck", 10}, {"toughness", 10}};
  bool botoes = true;
  // A click on a buy button: the game answers true (unless `resposta_compra` says otherwise),
  // and the value shows `subida` more from the `subida_na_visita`-th later visit of the page on
  // (0: it never rises).
  std::optional<Resposta> resposta_compra;
  std::uint64_t subida = 1;
  int subida_na_visita = 1;
  std::function<void()> ao_comprar;  // runs at the click, before the page answers

  nlohmann::json slots = nlohmann::json::array({"power_bar", nullptr, "pasta_1"});
  nlohmann::json inventario = nlohmann::json::array({"coffee_1", "energy_drink", "pasta_1"});
  bool mostra_slots = true;
  bool soltar_preenche = true;  // a drop fills the slot, as the game does
  std::map<std::string, Resposta> respostas_arrasto;  // a drag call answered otherwise than true

  // The clock at the last reading of the character page.
  std::uint64_t lida_em = 0;

 private:
  nlohmann::json ler();
  const Relogio& relogio_;  // the tab's clock
  std::string anterior_;
  std::optional<std::string> comprado_;
  int visitas_desde_compra_ = 0;
};

// The main game page "/game/godfather" with its characters and the work dialog of the one that
// offers work. A dialog closes when the page is left.
class PaginaDoPadrinho {
 public:
  explicit PaginaDoPadrinho(MotorEmTeste& m);

  nlohmann::json personagens = nlohmann::json::array({"sean", "velvet", "vincenzo", "cookie", "rosa"});
  // What a character's dialog shows when it opens: "livre" or "trabalhando"; the others open
  // no work dialog.
  std::map<std::string, std::string> trabalho{{"rosa", "livre"}};
  bool work_inicia = true;  // "Work" starts the work
  bool quit_encerra = true; // acknowledging the last summary ends the work
  // The pay summaries after "Quit", each with its total or none.
  std::vector<std::optional<std::string>> resumos{std::string("1,350")};
  std::function<void(const Chamada&)> ao_agir;  // runs at each acao, before the page answers

 private:
  nlohmann::json ler();
  std::optional<Resposta> agir(const Chamada& c);
  void terminar_resumos();
  std::string aberto_;                 // the character whose dialog is open
  std::optional<std::string> dialogo_;  // the dialog's state
  std::size_t resumo_ = 0;
};

}  // namespace velk::teste
