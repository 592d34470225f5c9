#pragma once
// What the panel is told about one tab: the "estado" record (run state, counters, deadlines,
// options in force) and the "preferencias" record (options and the saved login without its
// password), and two small operations on a tab's run flag and its profile file.
#include <nlohmann/json.hpp>

#include "aplicacao/contexto_aba.hpp"
#include "comum/erro.hpp"
#include "modelo/dados.hpp"
#include "modelo/opcoes.hpp"

namespace velk {

// Takes the tab's Dados lock, then its SituacaoAba lock: the caller holds neither.
nlohmann::json estado_da_aba(ContextoAba& aba);
// Takes the tab's Dados lock.
nlohmann::json preferencias_da_aba(ContextoAba& aba);

// `executando` of the tab's SituacaoAba, read under its lock.
bool aba_executando(ContextoAba& aba);

// Writes the tab's Dados to its "preferencias.json", holding the Dados lock for the write.
Resultado<void> salvar_dados_da_aba(ContextoAba& aba);


}  // namespace velk
