// Samples of the host's literals. "Uma frase em comentário não conta."
#include "nao/conta.hpp"
/* Nem esta: "Frase em bloco de comentário." */
namespace velk {
constexpr const char* sem_linha = "Uma frase nova do host sem linha.";
Erro juntas() { return Erro("Automação " "parada."); }
auto falha_formatada(int a, int b) {
  return fmt::format("Falha temporária ({}/{}): {} Recarregando e tentando de novo em {} s.", a, b, "x", 5);
}
auto formato_com_precisao(double x) { return fmt::format("Iniciando {}: {:.2} EXP/energia, {:.2} dinheiro/energia, {}.", "a", x, x, "b"); }
auto solta = std::string("Fechando notificação: ") + rotulo;
auto pedaco_sem_linha = "Prefixo não previsto: " + rotulo;
const char aspas = '"';
auto bruta = R"(Texto cru "com aspas" sem linha.)";
auto conta = "Conta bloqueada";
auto numero = "Conta 3";
auto codigo = "nova-aba";
auto ingles = "invalid type: {}, expected {}";
auto separador = 1'000'000;
auto saida_padrao = "Não foi possível montar o aplicativo.";
}
