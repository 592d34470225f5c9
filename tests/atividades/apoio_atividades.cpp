/*
 * Implements the two page doubles. Each installs a responder on the engine double's game when
 * constructed. Each answers lerPagina with a JSON page built from its public fields and the
 * current path. Each also plays the game's side of acao calls and returns nullopt where the page
 * has nothing of its own to answer. The character page counts visits since a buy to decide when
 * the bought value rises. The godfather page walks its dialog through livre, trabalhando and the
 * summaries, then back to livre.
 */
#include "atividades/apoio_atividades.hpp"

#include <algorithm>

#include "aplicacao/webview_jogo.hpp"
#include "comum/relogio.hpp"
#include "motor/ponte.hpp"

namespace velk::teste {

namespace {

using Json = nlohmann::json;

Json pagina(const std::string& caminho) { return {{"caminho", caminho}, {"carregando", false}}; }

}  // namespace

// An address the double cannot give reads as an empty path.
std::string caminho_atual(MotorEmTeste& m) { return caminho_do_endereco(m.jogo.endereco("").value_or("")); }

std::vector<std::string> acoes_feitas(const MotorEmTeste& m) {
  std::vector<std::string> lista;
  for (const auto& c : m.jogo.acoes()) lista.push_back(c.tipo() + " " + c.valor().dump());
  return lista;
}

PaginaDoPersonagem::PaginaDoPersonagem(MotorEmTeste& m) : relogio_(m.amb.relogio) {
  // The responder captures this and m, so the page object must outlive every call that reaches it.
  m.jogo.responder = [this, &m](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo == "lerPagina") {
      const std::string caminho = caminho_atual(m);
      // Leaving the character page records the path, so the next reading there counts as a new
      // visit.
      if (caminho != "/game/character") {
        anterior_ = caminho;
        Json l = pagina(caminho);
        l["dinheiro"] = dinheiro;
        return Resposta::valor(l);
      }
      return Resposta::valor(ler());
    }
    if (c.metodo != "acao") return std::nullopt;
    const std::string tipo = c.tipo();
    if (auto r = respostas_arrasto.find(tipo); r != respostas_arrasto.end()) return r->second;
    // With soltar_preenche off the slot keeps its old content, which lets a test see an
    // unconfirmed drop.
    if (tipo == "comida-soltar" && soltar_preenche) slots[c.valor()["slot"].get<std::size_t>()] = c.valor()["comida"];
    if (tipo == "subir-status") {
      if (ao_comprar) ao_comprar();
      if (resposta_compra) return resposta_compra;
      comprado_ = c.valor()["stat"].get<std::string>();
      // Visits are counted from the buy on. For example, with subida_na_visita 1 the first later
      // reading that comes from another path shows subida more. A value of 0 never matches,
      // because the count starts at 1.
      visitas_desde_compra_ = 0;
    }
    return std::nullopt;
  };
}

Json PaginaDoPersonagem::ler() {
  // A reading counts as a visit only when the previous reading was on another path, so rereads on
  // this page do not advance the count.
  if (anterior_ != "/game/character" && comprado_ && ++visitas_desde_compra_ == subida_na_visita)
    valores[*comprado_] += subida;
  anterior_ = "/game/character";
  lida_em = relogio_.agora_ms();
  Json atributos = Json::object();
  for (const auto& [chave, valor] : valores) atributos[chave] = {{"valor", valor}, {"botao", botoes}};
  Json l = pagina("/game/character");
  l["dinheiro"] = dinheiro;
  l["atributos"] = atributos;
  // Hidden slots read as JSON null.
  l["comida"] = mostra_slots ? Json{{"slots", slots}, {"inventario", inventario}} : Json();
  return l;
}

PaginaDoPadrinho::PaginaDoPadrinho(MotorEmTeste& m) {
  m.jogo.responder = [this, &m](const Chamada& c) -> std::optional<Resposta> {
    if (c.metodo == "lerPagina") {
      if (caminho_atual(m) != std::string(CAMINHO_DO_JOGO)) {
        // Any path but the main page drops the dialog state, so coming back shows no dialog until
        // a character is clicked again.
        dialogo_.reset();
        return Resposta::valor(pagina(caminho_atual(m)));
      }
      return Resposta::valor(ler());
    }
    if (c.metodo != "acao") return std::nullopt;
    if (ao_agir) ao_agir(c);
    return agir(c);
  };
}

Json PaginaDoPadrinho::ler() {
  Json l = pagina(std::string(CAMINHO_DO_JOGO));
  l["personagens"] = personagens;
  l["trabalho"] = dialogo_ ? Json(*dialogo_) : Json();
  l["trabalhoTotal"] = nullptr;
  // trabalhoTotal stays null unless a summary is showing and its entry has a total.
  if (dialogo_ == "resumo" && resumos[resumo_]) l["trabalhoTotal"] = *resumos[resumo_];
  return l;
}

void PaginaDoPadrinho::terminar_resumos() {
  dialogo_.reset();
  if (quit_encerra) trabalho[aberto_] = "livre";
}

std::optional<Resposta> PaginaDoPadrinho::agir(const Chamada& c) {
  const std::string tipo = c.tipo();
  const Json& valor = c.valor();
  const auto recusa = Resposta::valor(false);
  if (tipo == "personagem") {
    if (std::ranges::find(personagens, valor) == personagens.end()) return recusa;
    aberto_ = valor.get<std::string>();
    // A character absent from trabalho opens no dialog and leaves dialogo_ as it was.
    if (auto t = trabalho.find(aberto_); t != trabalho.end()) dialogo_ = t->second;
    return std::nullopt;
  }
  if (tipo != "botao") return std::nullopt;
  if (valor == "Close" && dialogo_ == "livre") {
    dialogo_.reset();
    return std::nullopt;
  }
  if (valor == "Work" && dialogo_ == "livre") {
    // With work_inicia off the dialog closes but the character stays livre.
    if (work_inicia) trabalho[aberto_] = "trabalhando";
    dialogo_.reset();
    return std::nullopt;
  }
  if (valor == "Quit" && dialogo_ == "trabalhando") {
    resumo_ = 0;
    dialogo_ = "resumo";
    // With no summaries, Quit ends the work at once.
    if (resumos.empty()) terminar_resumos();
    return std::nullopt;
  }
  if (valor == "Okay" && dialogo_ == "resumo") {
    // Each Okay moves one summary on, and after the last one the work ends. With the single
    // default summary, the first Okay ends it.
    if (++resumo_ == resumos.size()) terminar_resumos();
    return std::nullopt;
  }
  // Any other button, or a button pressed in the wrong dialog state, is answered false.
  return recusa;
}

}  // namespace velk::teste
