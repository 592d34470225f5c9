#pragma once
// A whole application state without windows: a private data folder, a fixed clock, and window
// doors that record what they were asked to do.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "comum/relogio.hpp"
#include "modelo/registro.hpp"

namespace velk::teste {

struct Evento {
  std::string nome;
  nlohmann::json dados;
};

// Keeps every pushed event as the call the page receives, "window.__receber?.(NAME, DATA)";
// reads each back as the event it carries.
class EventosGravados final : public DestinoEventos {
 public:
  void entregar_nos_paineis(std::string nome, std::string dados) override;
  std::vector<std::string> scripts() const;
  std::vector<Evento> eventos() const;
  std::vector<std::string> nomes() const;
  void limpar();

 private:
  mutable std::mutex m_;
  std::vector<std::string> scripts_;
};

// Counts layouts, keeps the labels of closed views and the tabs whose game view was asked for.
// `ao_abrir`, when set, runs in place of the game view task (synchronously).
class JanelasGravadas final : public OperacoesJanela {
 public:
  void dispor_webviews(EstadoApp& app) override;
  void fechar_view_do_jogo(const std::string& rotulo) override;
  void abrir_webview_do_jogo(ContextoAba& aba) override;

  std::atomic<int> disposicoes{0};
  std::vector<std::string> fechadas() const;
  std::vector<std::string> abertas() const;
  std::function<void(EstadoApp&)> ao_dispor;
  std::function<void(ContextoAba&)> ao_abrir;

 private:
  mutable std::mutex m_;
  std::vector<std::string> fechadas_;
  std::vector<std::string> abertas_;
};

// A register of non-legacy tabs; `abertas` marks the open ones, `ativa` the active one.
Registro registro_com(const std::vector<std::string>& ids, const std::vector<std::string>& abertas,
                      std::optional<std::string> ativa);

// 2024-05-10 14:00:00 UTC; the local clock three hours behind (11:00:00).
inline constexpr std::uint64_t INSTANTE_PADRAO = 1715349600000;

struct Ambiente {
  // `teste`: the state is in the verification mode.
  explicit Ambiente(Registro registro = registro_com({"a", "b", "c"}, {"a", "b"}, "a"),
                    std::uint64_t agora = INSTANTE_PADRAO, bool teste = false, Ganchos ganchos = {});

  PastaTemporaria pasta;
  RelogioFixo relogio;  // the state's clock
  std::shared_ptr<EventosGravados> eventos = std::make_shared<EventosGravados>();
  std::shared_ptr<JanelasGravadas> janelas = std::make_shared<JanelasGravadas>();
  std::shared_ptr<EstadoApp> app;

  std::filesystem::path perfil(const std::string& id) const { return app->pastaDados / "perfis" / id; }
  // A context built directly, not in the map.
  std::shared_ptr<ContextoAba> contexto(const std::string& id, Dados dados = {});
};

}  // namespace velk::teste
