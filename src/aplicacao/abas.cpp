#include "aplicacao/abas.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/arquivos.hpp"
#include "modelo/dados.hpp"
#include "modelo/registro.hpp"

namespace velk {

namespace {

// The tab's profile folder and its name, read from the register under its lock.
Resultado<std::pair<std::filesystem::path, std::string>> perfil_da_aba(EstadoApp& app, std::string_view id) {
  auto registro = app.registroAbas.travar();
  VELK_OBTER(std::filesystem::path pasta, pasta_do_perfil(app.pastaDados, registro->abas, id));
  auto aba = std::ranges::find(registro->abas, id, &Aba::id);
  return std::pair{std::move(pasta), aba != registro->abas.end() ? aba->nome : std::string(id)};
}

// The tab's "preferencias.json". One that cannot be read names itself and the account, with the
// reader's own words last; it is left as it is, and nothing is written over it.
Resultado<Dados> ler_preferencias_da_aba(const std::filesystem::path& pasta, std::string_view nome) {
  auto dados = carregar_preferencias(pasta);
  if (!dados)
    return falha(fmt::format(fmt::runtime(TEXTO_PREFERENCIAS_ILEGIVEIS), nome, (pasta / "preferencias.json").string(),
                             dados.error().mensagem()));
  return dados;
}

}  // namespace

Resultado<std::shared_ptr<ContextoAba>> preparar_aba(EstadoApp& app, std::string_view id) {
  VELK_OBTER(auto perfil, perfil_da_aba(app, id));
  auto& [pasta, nome] = perfil;

  std::shared_ptr<ContextoAba> aba;
  {
    auto abertas = app.abasAbertas.travar();
    if (auto it = abertas->find(id); it != abertas->end()) return it->second;
    VELK_TENTAR(arquivo::criar_pastas_nomeando(pasta));
    VELK_OBTER(Dados dados, ler_preferencias_da_aba(pasta, nome));
    aba = std::make_shared<ContextoAba>(std::string(id), std::move(pasta), app, std::move(dados));
    abertas->emplace(aba->id, aba);
  }

  enviar_estado_da_aba(app, id);
  if (app.janelas) app.janelas->abrir_webview_do_jogo(*aba);
  return aba;
}

Resultado<void> selecionar_aba(EstadoApp& app, std::string_view id) {
  Resultado<void> desfecho = mudar_e_salvar_registro(app, [id](Registro& r) -> Resultado<void> {
    auto aba = std::ranges::find(r.abas, id, &Aba::id);
    if (aba == r.abas.end()) return falha("Aba não encontrada");
    aba->aberta = true;
    r.ativa = std::string(id);
    return {};
  });
  if (desfecho)
    if (auto aba = preparar_aba(app, id); !aba) desfecho = std::unexpected(aba.error());
  // Whatever the outcome, the register may name a new active tab: the views are laid out for it
  // and every window learns it, so that none goes on showing the account shown before.
  if (app.janelas) app.janelas->dispor_webviews(app);
  enviar_estado_da_aba(app, id);
  return desfecho;
}

Resultado<void> conferir_preferencias_da_aba(EstadoApp& app, std::string_view id) {
  {
    auto registro = app.registroAbas.travar();
    auto aba = std::ranges::find(registro->abas, id, &Aba::id);
    if (aba == registro->abas.end() || !aba->aberta) return {};
  }
  VELK_OBTER(auto perfil, perfil_da_aba(app, id));
  VELK_TENTAR(ler_preferencias_da_aba(perfil.first, perfil.second));
  return {};
}

nlohmann::json listar_abas(EstadoApp& app) {
  auto registro = app.registroAbas.travar();
  auto abertas = app.abasAbertas.travar();
  nlohmann::json abas = nlohmann::json::array();
  for (const Aba& aba : registro->abas) {
    auto it = abertas->find(aba.id);
    bool executando = it != abertas->end() && aba_executando(*it->second);
    abas.push_back(nlohmann::json{{"id", aba.id},
                                  {"nome", aba.nome},
                                  {"aberta", aba.aberta},
                                  {"legada", aba.legada},
                                  {"executando", executando}});
  }
  return {{"ativa", registro->ativa ? nlohmann::json(*registro->ativa) : nlohmann::json(nullptr)},
          {"abas", std::move(abas)},
          {"versao", ++app.versaoAbas}};
}

Resultado<void> fechar_aba(EstadoApp& app, std::string_view id) {
  std::shared_ptr<ContextoAba> fechado;
  {
    auto abertas = app.abasAbertas.travar();
    if (auto it = abertas->find(id); it != abertas->end()) {
      fechado = std::move(it->second);
      abertas->erase(it);
      fechado->fechar();
    }
  }
  // The tab's tasks end first, so none of them is still opening the game view; then the view
  // goes. Both with no lock held: the main thread may be waiting for the tab map itself.
  if (fechado) {
    fechado->tarefas.pedir_parada();
    fechado->tarefas.juntar();
    if (auto rotulo = fechado->jogo.obter(); rotulo && app.janelas) app.janelas->fechar_view_do_jogo(*rotulo);
    fechado.reset();
  }

  {
    auto registro = app.registroAbas.travar();
    auto aba = std::ranges::find(registro->abas, id, &Aba::id);
    if (aba == registro->abas.end()) return falha("Aba não encontrada");
    aba->aberta = false;
    if (registro->ativa && *registro->ativa == id) {
      auto aberta = std::ranges::find_if(registro->abas, &Aba::aberta);
      registro->ativa = aberta != registro->abas.end() ? std::optional<std::string>(aberta->id) : std::nullopt;
    }
    if (auto ok = salvar_registro(*registro, app.pastaDados); !ok) return ok;
  }

  if (app.janelas) app.janelas->dispor_webviews(app);
  emitir_evento(app, "abas", listar_abas(app));

  std::optional<std::string> ativa = app.registroAbas.travar()->ativa;
  if (ativa) enviar_estado_da_aba(app, *ativa);
  return {};
}

}  // namespace velk
