#include "motor/acoes.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "comum/relogio.hpp"
#include "comum/segredo.hpp"
#include "motor/canal_unico.hpp"
#include "motor/ponte.hpp"
#include "motor/tempo.hpp"
#include "motor/vista_jogo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

std::chrono::milliseconds sorteio(const ContextoAba& aba, std::uint64_t de, std::uint64_t ate) {
  return std::chrono::milliseconds(aba.relogio().aleatorio_entre(de, ate));
}

// A pause that a stop cuts short; false when the run is no longer wanted afterwards.
bool pausa_humana(ContextoAba& aba, std::uint64_t de, std::uint64_t ate) {
  return pausar(aba, pausa_da_aba(aba, sorteio(aba, de, ate)));
}

// Posts a main-thread job that answers true or false through a reply slot, and waits for it.
template <class Iniciar>
Resultado<bool> esperar_confirmacao(ContextoAba& aba, Iniciar&& iniciar, std::chrono::milliseconds limite,
                                    const char* texto_tempo) {
  CanalUnico<bool> canal;
  iniciar([vaga = canal.vaga()](bool ok) { vaga->entregar(ok); });
  return canal.receber(temporizador(aba.app), limite, texto_tempo);
}

}  // namespace

std::chrono::milliseconds pausa_da_aba(const ContextoAba& aba, std::chrono::milliseconds pausa) {
  return aba.app.teste ? std::min(pausa, PAUSA_MAXIMA_EM_TESTE) : pausa;
}

Resultado<void> executar_acao(ContextoAba& aba, std::string_view tipo, const Json& valor) {
  if (!execucao_desejada(aba)) return falha(TEXTO_INTERROMPIDO);
  if (!pausa_humana(aba, 400, 1200)) return falha(TEXTO_INTERROMPIDO);
  auto resposta = chamar_biblioteca(aba, "acao", Json::array({tipo, valor}));
  if (!resposta) return std::unexpected(resposta.error());
  if (*resposta == "interrompida") return falha(TEXTO_RETOMAR_NAO_ENVIADA);
  if (*resposta != true) return falha(fmt::format(fmt::runtime(TEXTO_CONTROLE_INDISPONIVEL), tipo));
  // The click stays sent whatever happens next.
  if (!pausa_humana(aba, 700, 1500)) return falha(TEXTO_INTERROMPIDO);
  return {};
}

Resultado<void> digitar_texto(ContextoAba& aba, std::string_view texto) {
  auto rotulo = webview_da_aba(aba);
  if (!rotulo) return std::unexpected(rotulo.error());
  // The view takes this buffer and wipes it on every path.
  auto copia = TextoSecreto::com_capacidade(texto.size());
  copia += texto;
  auto ok = esperar_confirmacao(
      aba, [&](auto concluir) { vista_jogo(aba.app).inserir_texto(*rotulo, copia.soltar(), std::move(concluir)); },
      LIMITE_DA_DIGITACAO, TEXTO_PRAZO_ESGOTADO);
  if (!ok) return std::unexpected(ok.error());
  if (!*ok) return falha(TEXTO_CAMPO_SEM_TEXTO);
  return {};
}

Resultado<bool> limpar_dados_navegador(ContextoAba& aba, std::chrono::milliseconds limite, const char* texto_tempo) {
  auto rotulo = webview_da_aba(aba);
  if (!rotulo) return std::unexpected(rotulo.error());
  return esperar_confirmacao(
      aba, [&](auto concluir) { vista_jogo(aba.app).limpar_dados(*rotulo, std::move(concluir)); }, limite, texto_tempo);
}

}  // namespace velk
