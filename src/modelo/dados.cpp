/*
 * Gives the JSON layout of the profile file: descriptors tie each field to its key, and
 * DuelosDoDia gets its own reader and writer as a two-element array. It also holds two decisions
 * over Opcoes and Progresso, the Survival failure ceiling and whether a Status point is due.
 * carregar_preferencias loads the file, falls back to defaults when it is missing, then checks the
 * options and the energy counter before handing the data out.
 */
#include "modelo/dados.hpp"

#include <cmath>

#include "modelo/validacao.hpp"

namespace velk {

using json::campo;
using json::Presenca;

const json::Descritor<Progresso>& Progresso::descritor() {
  using P = Progresso;
  static const json::Descritor<P> d{
      "struct Progresso",
      {campo<&P::concluidas>("concluidas"), campo<&P::energiaGasta>("energiaGasta"),
       campo<&P::recompras>("recompras"), campo<&P::ouroGasto>("ouroGasto"),
       campo<&P::duelosRealizados>("duelosRealizados"), campo<&P::vitoriasDuelo>("vitoriasDuelo"),
       campo<&P::derrotasDuelo>("derrotasDuelo"), campo<&P::proximoDuelo>("proximoDuelo"),
       campo<&P::dueloGratisEm>("dueloGratisEm"), campo<&P::survivalsRealizados>("survivalsRealizados"),
       campo<&P::vitoriasSurvival>("vitoriasSurvival"), campo<&P::derrotasSurvival>("derrotasSurvival"),
       campo<&P::proximoSurvival>("proximoSurvival"), campo<&P::survivalPendente>("survivalPendente"),
       campo<&P::falhasSurvival>("falhasSurvival"),
       campo<&P::falhasSurvivalConsecutivas>("falhasSurvivalConsecutivas"),
       campo<&P::survivalRetomarEm>("survivalRetomarEm"), campo<&P::statusComprados>("statusComprados"),
       campo<&P::statusPontos>("statusPontos"), campo<&P::statusPorAtributo>("statusPorAtributo"),
       campo<&P::proximoStatus>("proximoStatus"), campo<&P::comidasEquipadas>("comidasEquipadas"),
       campo<&P::proximaMissao>("proximaMissao"), campo<&P::proximaComida>("proximaComida"),
       campo<&P::diaOrcamento>("diaOrcamento"), campo<&P::alvoVitoria>("alvoVitoria"),
       campo<&P::trabalhando>("trabalhando"), campo<&P::diaTrabalho>("diaTrabalho"),
       campo<&P::energiaTrabalho>("energiaTrabalho"), campo<&P::proximoTrabalho>("proximoTrabalho"),
       campo<&P::revisarTrabalhoEm>("revisarTrabalhoEm")}};
  return d;
}

const json::Descritor<Conta>& Conta::descritor() {
  // Of Conta's fields, only formato lacks the obrigatorio mark.
  static const json::Descritor<Conta> d{"struct Conta",
                                        {campo<&Conta::usuario>("usuario", Presenca::obrigatorio),
                                         campo<&Conta::cifrada>("cifrada", Presenca::obrigatorio),
                                         campo<&Conta::automatico>("automatico", Presenca::obrigatorio),
                                         campo<&Conta::formato>("formato")}};
  return d;
}

const json::Descritor<Dados>& Dados::descritor() {
  static const json::Descritor<Dados> d{"struct Dados",
                                        {campo<&Dados::opcoes>("opcoes"), campo<&Dados::progresso>("progresso"),
                                         campo<&Dados::conta>("conta"), campo<&Dados::duelos>("duelos"),
                                         campo<&Dados::duelos_alvo>("duelos_alvo"),
                                         campo<&Dados::npc_trabalho>("npc_trabalho")}};
  return d;
}

namespace json {

Leitura<void> Tipo<DuelosDoDia>::ler(const No& no, DuelosDoDia& v) {
  constexpr std::string_view esperado = "tuple struct DuelosDoDia";
  // Only a JSON array is accepted. Fewer than two elements fails at the array's end position.
  if (no.tipo() != No::Tipo::lista) return std::unexpected(tipo_invalido(no, esperado));
  const std::size_t tamanho = no.tamanho();
  if (tamanho < 2)
    return std::unexpected(FalhaLeitura{
        "invalid length " + std::to_string(tamanho) + ", expected tuple struct DuelosDoDia with 2 elements", no.fim()});
  auto item = no.itens().begin();
  const No dia = *item;
  const No quantidade = *++item;
  if (tamanho > 2) {
    // When the node carries positions, the error points at the start of the third element; without
    // them it carries no position.
    if (no.inicio() != sem_posicao) return std::unexpected(FalhaLeitura{"trailing characters", (*++item).inicio()});
    return std::unexpected(FalhaLeitura{
        "invalid length " + std::to_string(tamanho) + ", expected fewer elements in array", sem_posicao});
  }
  // The values are read into a fresh value and assigned only when both succeed, so `v` stays
  // unchanged on any failure.
  DuelosDoDia novo;
  if (auto ok = Tipo<std::uint64_t>::ler(dia, novo.dia); !ok) return ok;
  if (auto ok = Tipo<std::uint32_t>::ler(quantidade, novo.quantidade); !ok) return ok;
  v = novo;
  return {};
}

void Tipo<DuelosDoDia>::escrever(Escritor& e, const DuelosDoDia& v) {
  e.abrir_lista();
  e.inteiro(v.dia);
  e.inteiro(v.quantidade);
  e.fechar_lista();
}

// The same [dia, quantidade] shape that escrever writes.
nlohmann::json Tipo<DuelosDoDia>::valor(const DuelosDoDia& v) { return nlohmann::json::array({v.dia, v.quantidade}); }

}  // namespace json

bool teto_falhas_survival_atingido(const Opcoes& opcoes, const Progresso& progresso) {
  if (opcoes.maxFalhasSurvival == 0) return false;
  // Example: with maxFalhasSurvival 3 and tipo "acumuladas", falhasSurvival 3 reaches the ceiling.
  // With any other tipo, falhasSurvivalConsecutivas 2 does not.
  std::uint64_t falhas =
      opcoes.tipoFalhasSurvival == "acumuladas" ? progresso.falhasSurvival : progresso.falhasSurvivalConsecutivas;
  return falhas >= opcoes.maxFalhasSurvival;
}

bool deve_comprar_status(const Opcoes& opcoes, const Progresso& progresso, std::optional<double> dinheiro,
                         std::uint64_t agora_ms) {
  // Checks run from cheapest to dearest. For example, agora_ms 999 against proximoStatus 1000
  // returns false before the queue is built.
  if (!opcoes.status || agora_ms < progresso.proximoStatus) return false;
  if (opcoes.maxStatus != 0 && progresso.statusComprados >= opcoes.maxStatus) return false;
  if (!proximo_atributo_status(fila_status(opcoes.statusMetas), progresso.statusPorAtributo)) return false;
  // Cash that was never read (nullopt) counts as not enough.
  return dinheiro && *dinheiro >= PRECO_STATUS;
}

Resultado<Dados> carregar_preferencias(const std::filesystem::path& pasta) {
  auto lido = json::ler_json<Dados>(pasta / "preferencias.json");
  // A read or parse error passes through as it is; unlike the presets, it is not wrapped with the
  // file name.
  if (!lido) return std::unexpected(lido.error());
  // The defaults go through the same validation as loaded data.
  Dados dados = *lido ? std::move(**lido) : Dados{};
  if (auto ok = validar_opcoes(dados.opcoes); !ok) return std::unexpected(ok.error());
  double gasta = dados.progresso.energiaGasta;
  // NaN, an infinite value or any value below zero is refused.
  if (!std::isfinite(gasta) || gasta < 0) return falha("Contadores salvos inválidos.");
  return dados;
}

Resultado<void> salvar_preferencias(const Dados& dados, const std::filesystem::path& pasta) {
  return json::gravar_json(pasta / "preferencias.json", dados);
}

}  // namespace velk
