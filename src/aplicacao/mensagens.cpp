#include "aplicacao/mensagens.hpp"

#include <fmt/format.h>

#include "aplicacao/abas.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/arquivos.hpp"
#include "comum/perfil.hpp"
#include "comum/relogio.hpp"
#include "modelo/json.hpp"

namespace velk {

namespace {

// Adds the line to the log in memory and to the file. The caller holds the tab's SituacaoAba
// lock, so the lines of one tab reach both in the same order.
Resultado<void> anotar(const ContextoAba& aba, SituacaoAba& situacao, std::string_view mensagem) {
  situacao.registro.insert(situacao.registro.begin(), fmt::format("{} {}", aba.relogio().hora_local(0), mensagem));
  limitar_registro(situacao.registro);
  return arquivo::acrescentar(aba.pasta / ARQUIVO_DO_REGISTRO, fmt::format("{} {}\n", aba.relogio().hora_local(0), mensagem));
}

bool e_a_aba_ativa(EstadoApp& app, std::string_view id) {
  auto registro = app.registroAbas.travar();
  return registro->ativa && *registro->ativa == id;
}

}  // namespace

void limitar_registro(std::vector<std::string>& registro) {
  if (registro.size() > LINHAS_DO_REGISTRO) registro.resize(LINHAS_DO_REGISTRO);
}

Resultado<void> anotar_no_registro(ContextoAba& aba, std::string_view mensagem) {
  auto situacao = aba.situacao.travar();
  return anotar(aba, *situacao, mensagem);
}

Resultado<void> registrar_mensagem(ContextoAba& aba, std::string_view mensagem, bool com_registro) {
  perfil::marco("passo", mensagem);
  {
    auto situacao = aba.situacao.travar();
    situacao->mensagem = mensagem;
    if (com_registro)
      if (auto ok = anotar(aba, *situacao, mensagem); !ok) return ok;
  }
  publicar_aba(aba);
  return {};
}

void publicar_aba(ContextoAba& aba) {
  if (aba.fechada.load()) return;
  EstadoApp& app = aba.app;
  // The Registro lock is released before "estado" takes the tab's own locks.
  if (e_a_aba_ativa(app, aba.id)) emitir_evento(app, "estado", estado_da_aba(aba));
  emitir_evento(app, "abas", listar_abas(app));
}

void emitir_evento(EstadoApp& app, std::string_view nome, const nlohmann::json& valor) {
  if (!app.eventos) return;
  app.eventos->entregar_nos_paineis(std::string(nome), json::compacto(valor));
}

void enviar_estado_da_aba(EstadoApp& app, std::string_view id) {
  if (e_a_aba_ativa(app, id)) {
    auto abertas = app.abasAbertas.travar();
    if (auto it = abertas->find(id); it != abertas->end()) {
      emitir_evento(app, "preferencias", preferencias_da_aba(*it->second));
      emitir_evento(app, "estado", estado_da_aba(*it->second));
    }
  }
  emitir_evento(app, "abas", listar_abas(app));
}

nlohmann::json resumir_aba(const Aba& aba, const std::shared_ptr<ContextoAba>& contexto) {
  return {{"id", aba.id},
          {"nome", aba.nome},
          {"estado", contexto ? registro_da_aba(*contexto, FormaDoRegistro::resumo) : nlohmann::json(nullptr)}};
}

nlohmann::json resumir_abas(EstadoApp& app) {
  std::vector<Aba> abas = app.registroAbas.travar()->abas;
  nlohmann::json lista = nlohmann::json::array();
  {
    auto abertas = app.abasAbertas.travar();
    for (const Aba& aba : abas) {
      if (!aba.aberta) continue;
      auto it = abertas->find(aba.id);
      lista.push_back(resumir_aba(aba, it != abertas->end() ? it->second : nullptr));
    }
  }
  // A tab without a context may be one whose profile cannot be read: its card says why, as the
  // panel does. Read with no lock held (the check takes the register's).
  for (nlohmann::json& item : lista) {
    if (json::presente(item, "estado")) continue;
    if (auto ok = conferir_preferencias_da_aba(app, json::texto_de(item, "id")); !ok)
      item["erro"] = ok.error().mensagem();
  }
  return lista;
}

}  // namespace velk
