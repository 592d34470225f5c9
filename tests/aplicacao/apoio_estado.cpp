/*
 * Records every pushed event as the script the panels would run and parses those scripts back into
 * events. It also records the window requests a state makes and builds a windowless application
 * state over a temporary folder and a fixed clock. The events and windows recorders are shared
 * with the state built in Ambiente.
 */
#include "aplicacao/apoio_estado.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace velk::teste {

namespace {
constexpr std::string_view PREFIXO = "window.__receber?.(";
}

void EventosGravados::entregar_nos_paineis(std::string nome, std::string dados) {
  std::lock_guard trava(m_);
  // The name is dumped as a JSON string, so quotes in it are escaped, while dados is inserted as
  // given, already JSON text.
  scripts_.push_back(std::string(PREFIXO) + nlohmann::json(nome).dump() + ", " + dados + ")");
}

std::vector<std::string> EventosGravados::scripts() const {
  std::lock_guard trava(m_);
  return scripts_;
}

std::vector<Evento> EventosGravados::eventos() const {
  std::vector<Evento> lista;
  for (const auto& s : scripts()) {
    // "window.__receber?.(NAME, DATA)": the arguments read back as one JSON array.
    if (!s.starts_with(PREFIXO) || !s.ends_with(")")) std::abort();
    // Wrapping the text between the parentheses in brackets turns "NAME, DATA" into a two-element
    // JSON array.
    auto args = nlohmann::json::parse("[" + s.substr(PREFIXO.size(), s.size() - PREFIXO.size() - 1) + "]");
    lista.push_back({args.at(0).get<std::string>(), args.at(1)});
  }
  return lista;
}

std::vector<std::string> EventosGravados::nomes() const {
  std::vector<std::string> n;
  for (const auto& e : eventos()) n.push_back(e.nome);
  return n;
}

void EventosGravados::limpar() {
  std::lock_guard trava(m_);
  scripts_.clear();
}

void JanelasGravadas::dispor_webviews(EstadoApp& app) {
  ++disposicoes;
  if (ao_dispor) ao_dispor(app);
}

void JanelasGravadas::fechar_view_do_jogo(const std::string& rotulo) {
  std::lock_guard trava(m_);
  fechadas_.push_back(rotulo);
}

void JanelasGravadas::abrir_webview_do_jogo(ContextoAba& aba) {
  {
    std::lock_guard trava(m_);
    abertas_.push_back(aba.id);
  }
  if (ao_abrir) ao_abrir(aba);
}

std::vector<std::string> JanelasGravadas::fechadas() const {
  std::lock_guard trava(m_);
  return fechadas_;
}

std::vector<std::string> JanelasGravadas::abertas() const {
  std::lock_guard trava(m_);
  return abertas_;
}

Registro registro_com(const std::vector<std::string>& ids, const std::vector<std::string>& abertas,
                      std::optional<std::string> ativa) {
  Registro r;
  for (const auto& id : ids)
    r.abas.push_back({id, "Conta " + id, std::ranges::find(abertas, id) != abertas.end(), false});
  r.ativa = std::move(ativa);
  return r;
}

Ambiente::Ambiente(Registro registro, std::uint64_t agora, bool teste, Ganchos ganchos)
    : relogio(agora, -3 * 3600) {
  ParametrosDeInicio p{pasta.caminho() / "dados", pasta.caminho() / "legada", "http://127.0.0.1:1", teste,
                       std::move(ganchos)};
  app = EstadoApp::criar(std::move(p), std::move(registro), eventos, janelas, pasta.caminho() / "chave");
  // Points the state at the fixed clock once it exists, so times it reads come from relogio.
  app->entorno.relogio.store(&relogio);
}

std::shared_ptr<ContextoAba> Ambiente::contexto(const std::string& id, Dados dados) {
  return std::make_shared<ContextoAba>(id, perfil(id), *app, std::move(dados));
}

}  // namespace velk::teste
