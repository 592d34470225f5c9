/*
 * Removes a closed account from the tab record and, when asked, deletes its profile folder. The
 * checks, the removal and the save happen under the record lock, and the new listing is emitted
 * before the folder is touched. Deletion is retried a few times, and the returned sentence tells
 * the user which outcome occurred.
 */
#include "aplicacao/desvincular.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "aplicacao/abas.hpp"
#include "aplicacao/estado_app.hpp"
#include "aplicacao/mensagens.hpp"
#include "comum/arquivos.hpp"
#include "modelo/registro.hpp"

namespace velk {

namespace {

// Ten attempts with a pause after each failure: at most about 3 seconds of waiting before the
// partial result is reported.
constexpr int TENTATIVAS_DE_APAGAR = 10;
constexpr auto PAUSA_ENTRE_TENTATIVAS = std::chrono::milliseconds(300);

// Component by component, so "perfis/../x" or a sibling with a common prefix never passes.
bool dentro_de_perfis(const std::filesystem::path& pasta, const std::filesystem::path& dados) {
  return pasta.has_parent_path() && pasta.parent_path() == dados / "perfis" && pasta.filename() != ".." &&
         pasta.filename() != ".";
}

}  // namespace

Resultado<std::string> desvincular_aba(EstadoApp& app, std::string_view id, bool apagar) {
  std::filesystem::path pasta;
  std::string nome;
  {
    auto registro = app.registroAbas.travar();
    auto aba = std::ranges::find(registro->abas, id, &Aba::id);
    if (aba == registro->abas.end()) return falha("Conta não encontrada.");
    if (aba->aberta) return falha("Feche a conta antes de desvincular.");
    // The record's flag and the map of open contexts are both checked, so an account still loaded
    // anywhere is refused.
    if (app.abasAbertas.travar()->contains(id)) return falha("Feche a conta antes de desvincular.");
    if (apagar && aba->id == "principal" && aba->legada)
      return falha(
          "Os dados da primeira conta ficam junto com os do aplicativo e não podem ser apagados por aqui. "
          "Desvincule sem apagar.");
    auto encontrada = pasta_do_perfil(app.pastaDados, registro->abas, id);
    if (!encontrada) return std::unexpected(encontrada.error());
    pasta = std::move(*encontrada);
    nome = aba->nome;
    registro->abas.erase(aba);
    // The record is saved before any file is deleted, so a failed save leaves the folder
    // untouched.
    if (auto ok = salvar_registro(*registro, app.pastaDados); !ok) return std::unexpected(ok.error());
  }
  emitir_evento(app, "abas", listar_abas(app));

  // Without "apagar" the folder is left alone and the path is never checked.
  if (!apagar) return fmt::format("{} saiu das contas salvas. Os dados continuam no computador.", nome);
  if (!dentro_de_perfis(pasta, app.pastaDados)) return falha("Pasta da conta inesperada; nada foi apagado.");

  std::error_code erro;
  for (int tentativa = 0; tentativa < TENTATIVAS_DE_APAGAR; ++tentativa) {
    erro.clear();
    // symlink_status does not follow a link, so a link in place of the folder is removed itself,
    // not its target.
    auto situacao = std::filesystem::symlink_status(pasta, erro);
    // Absent on any attempt counts as success, including after an earlier attempt deleted part of
    // it.
    if (situacao.type() == std::filesystem::file_type::not_found) return fmt::format("{} saiu das contas salvas.", nome);
    // A folder that cannot even be looked at counts as a failed attempt, not as absent.
    if (!erro) std::filesystem::remove_all(pasta, erro);
    if (!erro) return fmt::format("{} saiu das contas salvas e os dados foram apagados do computador.", nome);
    std::this_thread::sleep_for(PAUSA_ENTRE_TENTATIVAS);
  }
  // Reports the last attempt's error and the folder's path so the user can delete it by hand.
  return fmt::format(
      "{} saiu das contas salvas, mas parte dos dados ainda está em uso ({}). Feche e abra o app e apague a pasta "
      "{} se quiser.",
      nome, arquivo::texto_do_sistema(erro.value()), pasta.string());
}

}  // namespace velk
