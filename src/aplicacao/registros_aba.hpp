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

// What the panel pages are told of a tab's run, in one of two forms that share most of their
// keys: the "estado" record of the panel, and the summary of the mini window ("resumo").
// Takes the tab's Dados lock, then its SituacaoAba lock: the caller holds neither.
enum class FormaDoRegistro { estado, resumo };
nlohmann::json registro_da_aba(ContextoAba& aba, FormaDoRegistro forma);
// The "estado" form, numbered by `versaoEstados` of the application: a record of the tab built
// later carries a higher `versao`.
nlohmann::json estado_da_aba(ContextoAba& aba);
// Takes the tab's Dados lock.
nlohmann::json preferencias_da_aba(ContextoAba& aba);

// `executando` of the tab's SituacaoAba, read under its lock.
bool aba_executando(ContextoAba& aba);

// Writes the tab's Dados to its "preferencias.json", holding the Dados lock for the write.
Resultado<void> salvar_dados_da_aba(ContextoAba& aba);


}  // namespace velk
