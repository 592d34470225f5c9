/*
 * Builds the table of host sub-commands and carries a page's call through it. A call's text is
 * checked against its caller, then read into a request whose texts are wiped when it goes. It then
 * runs either as a global row or on the open tab named by "abaId". Global rows act on the
 * application's state (tab record, presets, layout, updates); every other name goes through the
 * per-tab dispatch, which applies the row's Alcance checks and the tab's busy flag.
 * encaminhar_chamada queues each call on its view's sequence and moves rows marked a_parte to the
 * application's tasks, so later calls of that view need not wait.
 */
#include "aplicacao/comandar.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/abas.hpp"
#include "aplicacao/atualizacao.hpp"
#include "aplicacao/desvincular.hpp"
#include "aplicacao/estado_app.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/mensagens.hpp"
#include "aplicacao/portao.hpp"
#include "aplicacao/registros_aba.hpp"
#include "comum/segredo.hpp"
#include "comum/texto.hpp"
#include "modelo/configuracoes.hpp"
#include "modelo/json.hpp"
#include "modelo/registro.hpp"
#include "plataforma/uuid.hpp"

namespace velk {

using Json = nlohmann::json;

namespace {

// The new tab's name counts the tabs before it is pushed: with two tabs in the record it becomes
// "Conta 3". The record is changed and saved first, then the tab is selected, and the answer is
// the listing after both.
Resultado<Json> nova_aba(EstadoApp& app) {
  std::string id = uuid_v4();
  VELK_TENTAR(mudar_e_salvar_registro(app, [&id](Registro& r) {
    r.abas.push_back({id, fmt::format("Conta {}", r.abas.size() + 1), true, false});
  }));
  // Reached only when the record change did not fail, so a failed save selects nothing.
  VELK_TENTAR(selecionar_aba(app, id));
  return listar_abas(app);
}

// The tab renamed is the one the call came from (`aba_id`), not one named in the data; the answer
// is null and the new listing goes out as the "abas" event instead.
Resultado<Json> renomear_aba(EstadoApp& app, const Json& dados, const std::optional<std::string>& aba_id) {
  std::string nome(aparar(json::texto_em(dados, "nome").value_or("")));
  // Characters, not bytes: "  Ana  " trims to "Ana", three characters, which passes; an absent
  // "nome" reads as empty and fails.
  std::size_t tamanho = contar_caracteres(nome);
  if (tamanho == 0 || tamanho > 80) return falha("Nome inválido.");
  VELK_TENTAR(mudar_e_salvar_registro(app, [&](Registro& r) -> Resultado<void> {
    // A call without a tab finds nothing and is refused as "Aba não encontrada" inside the record
    // change.
    auto aba = aba_id ? std::ranges::find(r.abas, *aba_id, &Aba::id) : r.abas.end();
    if (aba == r.abas.end()) return falha("Aba não encontrada");
    aba->nome = std::move(nome);
    return {};
  }));
  emitir_evento(app, "abas", listar_abas(app));
  return Json(nullptr);
}

// An absent "opcoes" member is handed to opcoes_de_valor as null, so that reader alone decides
// whether it is acceptable; its error rides along as the cause of the outer sentence.
Resultado<Json> salvar_preset(EstadoApp& app, const Json& dados) {
  const Json* valor = json::membro(dados, "opcoes");
  auto opcoes = opcoes_de_valor(valor ? *valor : Json(nullptr));
  if (!opcoes) return falha("Configuração inválida.", opcoes.error());
  VELK_OBTER(auto lista,
             salvar_configuracao(app.pastaDados, json::texto_em(dados, "nome").value_or(""), std::move(*opcoes)));
  Json valor_lista = configuracoes_para_valor(lista);
  // The same list is both broadcast as the "configuracoes" event and returned to the caller.
  emitir_evento(app, "configuracoes", valor_lista);
  return valor_lista;
}

Resultado<Json> excluir_preset(EstadoApp& app, const Json& dados) {
  VELK_OBTER(auto lista, excluir_configuracao(app.pastaDados, json::texto_em(dados, "nome").value_or("")));
  Json valor_lista = configuracoes_para_valor(lista);
  emitir_evento(app, "configuracoes", valor_lista);
  return valor_lista;
}

// "selecionar-aba" and "fechar-aba": the tab named by the data's "id", then the new listing.
template <auto operacao>
Resultado<Json> sobre_aba(PedidoComando& p) {
  auto id = json::texto_em(p.dados, "id");
  // A missing or non-text "id" stops here, before the operation runs.
  if (!id) return falha("Aba inválida");
  VELK_TENTAR(operacao(p.app, *id));
  return listar_abas(p.app);
}

Resultado<Json> desvincular(PedidoComando& p) {
  auto id = json::texto_em(p.dados, "id");
  if (!id) return falha("Conta inválida");
  // "apagar" asks for the profile folder to be deleted as well; the reply carries the outcome
  // sentence and the listing after the removal.
  VELK_OBTER(std::string mensagem, desvincular_aba(p.app, *id, json::verdadeiro(p.dados, "apagar")));
  return Json{{"mensagem", std::move(mensagem)}, {"lista", listar_abas(p.app)}};
}

// A change of the layout, answered with the layout it leaves.
Resultado<Json> com_layout(EstadoApp& app, Resultado<void> r) {
  // The error passes on unchanged; only a success is answered with the current layout.
  if (!r) return std::unexpected(r.error());
  return layout_atual(app);
}

Resultado<Json> com_nada(Resultado<void> r) {
  if (!r) return std::unexpected(r.error());
  return Json(nullptr);
}

// The shell's own sub-commands.
std::vector<ComandoHost> comandos_globais() {
  // Rows marked a_parte are the two update rows, which encaminhar_chamada runs off the view's
  // sequence.
  return {
      {.nome = "resumo", .do_mini = true, .executar = [](PedidoComando& p) -> Resultado<Json> {
         return resumir_abas(p.app);
       }},
      {.nome = "listar-abas", .do_mini = true, .executar = [](PedidoComando& p) -> Resultado<Json> {
         return listar_abas(p.app);
       }},
      {.nome = "nova-aba", .executar = [](PedidoComando& p) { return nova_aba(p.app); }},
      {.nome = "selecionar-aba", .executar = sobre_aba<selecionar_aba>},
      {.nome = "fechar-aba", .executar = sobre_aba<fechar_aba>},
      {.nome = "renomear-aba", .executar = [](PedidoComando& p) { return renomear_aba(p.app, p.dados, p.aba_id); }},
      {.nome = "desvincular-aba", .executar = desvincular},
      {.nome = "salvar-configuracao", .executar = [](PedidoComando& p) { return salvar_preset(p.app, p.dados); }},
      {.nome = "excluir-configuracao", .executar = [](PedidoComando& p) { return excluir_preset(p.app, p.dados); }},
      {.nome = "listar-configuracoes", .executar = [](PedidoComando& p) -> Resultado<Json> {
         VELK_OBTER(auto lista, carregar_configuracoes(p.app.pastaDados));
         return configuracoes_para_valor(lista);
       }},
      {.nome = "layout", .do_mini = true, .executar = [](PedidoComando& p) -> Resultado<Json> {
         Json layout = layout_atual(p.app);
         // p.janela holds the calling view's label; executar_comando fills it only on the global
         // path, which is the path these rows take.
         layout["janela"] = p.janela;
         return layout;
       }},
      {.nome = "idioma", .executar = [](PedidoComando& p) {
         return com_layout(p.app, definir_idioma(p.app, json::texto_em(p.dados, "idioma").value_or("")));
       }},
      {.nome = "zoom-jogo", .executar = [](PedidoComando& p) -> Resultado<Json> {
         auto zoom = json::numero_em(p.dados, "zoom");
         if (!zoom) return falha("Zoom inválido.");
         return com_layout(p.app, definir_zoom_jogo(p.app, *zoom));
       }},
      {.nome = "largura-painel", .executar = [](PedidoComando& p) -> Resultado<Json> {
         auto largura = json::numero_em(p.dados, "largura");
         if (!largura) return falha("Largura inválida.");
         // "gravar" is passed through as a flag; the answer is null whatever the outcome, besides
         // the error.
         return com_nada(definir_largura_painel(p.app, *largura, json::verdadeiro(p.dados, "gravar")));
       }},
      {.nome = "abrir-mini", .executar = [](PedidoComando& p) { return com_layout(p.app, abrir_mini(p.app)); }},
      {.nome = "fechar-mini", .do_mini = true, .executar = [](PedidoComando& p) {
         return com_nada(fechar_mini(p.app));
       }},
      {.nome = "destacar-painel", .executar = [](PedidoComando& p) {
         return com_layout(p.app, destacar_painel(p.app, true));
       }},
      {.nome = "recolher-painel", .executar = [](PedidoComando& p) {
         return com_layout(p.app, destacar_painel(p.app, false));
       }},
      {.nome = "mostrar-principal", .do_mini = true, .executar = [](PedidoComando& p) {
         return com_nada(mostrar_principal(p.app));
       }},
      {.nome = "info-versao", .executar = [](PedidoComando& p) -> Resultado<Json> { return info_versao(p.app); }},
      {.nome = "procurar-atualizacao", .a_parte = true, .executar = [](PedidoComando& p) -> Resultado<Json> {
         // The search's own result is not looked at: the answer is the version information read
         // after it.
         procurar_atualizacao(p.app, p.parada);
         return info_versao(p.app);
       }},
      {.nome = "instalar-atualizacao", .a_parte = true, .executar = [](PedidoComando& p) {
         return instalar_atualizacao_oferecida(p.app, {}, p.parada);
       }},
  };
}

}  // namespace

// Global rows only; the table's order is their order in comandos_globais.
TabelaComandos::TabelaComandos() : linhas_(comandos_globais()) {}

// Added rows come after the global ones. A name already present, global or added earlier, throws,
// so no table with a repeated name is ever built; achar returns the first match, which makes that
// uniqueness matter.
TabelaComandos::TabelaComandos(std::vector<ComandoHost> acrescimos) : TabelaComandos() {
  for (auto& linha : acrescimos) {
    if (achar(linha.nome)) throw std::invalid_argument(fmt::format("sub-comando repetido: {}", linha.nome));
    linhas_.push_back(std::move(linha));
  }
}

// Linear search by name; the pointer stays valid because the rows change only in the constructors.
const ComandoHost* TabelaComandos::achar(std::string_view nome) const {
  auto it = std::ranges::find(linhas_, nome, &ComandoHost::nome);
  return it == linhas_.end() ? nullptr : &*it;
}

// Checks run in a fixed order: a closed tab is refused first; rows of scope aba run even while
// automation runs or the tab is busy; then a running automation refuses, aba_parada rows run
// without the busy flag, rows that use the view wait for the game view's label, and finally the
// busy flag is claimed.
Resultado<Json> executar_comando_da_aba(const TabelaComandos& tabela, const std::shared_ptr<ContextoAba>& aba,
                                        std::string_view nome, const Json& dados, std::stop_token parada) {
  ContextoAba& a = *aba;
  if (a.fechada.load()) return falha(TEXTO_ABA_FECHADA);
  const ComandoHost* linha = tabela.achar(nome);
  // A global row reached through a tab counts as no row, so it is answered as an invalid command,
  // but only after the checks below.
  if (linha && linha->alcance == Alcance::global) linha = nullptr;
  PedidoComando pedido{.app = a.app, .dados = dados, .parada = std::move(parada), .aba_id = a.id, .aba = aba};
  if (linha && linha->alcance == Alcance::aba) return linha->executar(pedido);
  if (aba_executando(a)) return falha(TEXTO_PARE_A_AUTOMACAO);
  if (linha && linha->alcance == Alcance::aba_parada) return linha->executar(pedido);
  if (linha && linha->usa_vista && !a.jogo.obter()) return falha(TEXTO_AGUARDE_A_PAGINA);
  // exchange claims the flag atomically: of two calls at once, exactly one sees false and runs,
  // the other is told to wait.
  if (a.ocupada.exchange(true)) return falha(TEXTO_AGUARDE_A_OPERACAO);

  // An unknown name also claims and releases the flag, and its failure is written to the tab's log
  // like any other.
  auto resposta = linha ? linha->executar(pedido) : falha(TEXTO_COMANDO_INVALIDO);
  // A command that sets manter_ocupada leaves the flag raised after it returns.
  if (!pedido.manter_ocupada) a.ocupada.store(false);
  // The panel learns the outcome through the tab's events; the status text stays as it stands
  // (a run started meanwhile may already have written its own).
  if (resposta) publicar_aba(a);
  else (void)registrar_mensagem(a, resposta.error().mensagem(), true);
  return resposta;
}

// The gate runs before any lookup, so global rows pass it too.
Resultado<Json> executar_comando(EstadoApp& app, const Chamador& chamador, std::string_view nome, const Json& dados,
                                 const std::optional<std::string>& aba_id, std::stop_token parada) {
  const TabelaComandos& tabela = app.ganchos.comandos;
  VELK_TENTAR(verificar_chamada(tabela, chamador.rotulo, chamador.uri, chamador.quadro_principal, nome));
  if (const ComandoHost* linha = tabela.achar(nome); linha && linha->alcance == Alcance::global) {
    PedidoComando pedido{
        .app = app, .dados = dados, .parada = std::move(parada), .janela = chamador.rotulo, .aba_id = aba_id};
    return linha->executar(pedido);
  }
  std::shared_ptr<ContextoAba> aba;
  if (aba_id) {
    // The map stays locked only while the shared pointer is copied, so the command runs without
    // that lock and the context lives on even if the tab is removed meanwhile.
    auto abertas = app.abasAbertas.travar();
    if (auto it = abertas->find(*aba_id); it != abertas->end()) aba = it->second;
  }
  if (!aba) {
    // An open tab without a context is one whose record could not be read: say why.
    if (aba_id) VELK_TENTAR(conferir_preferencias_da_aba(app, *aba_id));
    return falha("Selecione uma conta.");
  }
  // A shell without the engine's rows (some tests) has no tab commands at all: nothing to log.
  if (std::ranges::none_of(tabela.linhas(), [](const ComandoHost& l) { return l.alcance != Alcance::global; }))
    return falha(TEXTO_COMANDO_INVALIDO);
  return executar_comando_da_aba(tabela, aba, nome, dados, std::move(parada));
}

namespace {

// A page's request as read from its text: an object whose "nome" is a text. Every text of the
// value is wiped when it goes.
struct PedidoLido {
  Json valor;

  explicit PedidoLido(Json v) : valor(std::move(v)) {}
  PedidoLido(PedidoLido&&) = default;
  // Move construction is kept so the request can travel inside Resultado; a moved-from nlohmann
  // value is null, so its destructor wipes nothing twice.
  PedidoLido& operator=(PedidoLido&&) = delete;
  ~PedidoLido() { json::apagar_textos(valor); }

  // at() and get_ref throw when "nome" is missing or not text; ler_pedido checked both before the
  // request is handed out.
  const std::string& nome() const { return valor.at("nome").get_ref<const std::string&>(); }
};

// The caller is checked before the text is read at all; the root must be an object and "nome" a
// text, or the answer is "Pedido inválido.".
Resultado<PedidoLido> ler_pedido(const Chamador& chamador, std::string_view mensagem) {
  // A caller that may not call learns nothing of how its request would have been read.
  if (auto ok = verificar_origem(chamador.rotulo, chamador.uri, chamador.quadro_principal); !ok)
    return std::unexpected(ok.error());
  // Read by the program's own reader, which copies nothing of the text, rather than nlohmann's,
  // whose lexer leaves each token in buffers it frees unwiped.
  auto documento = json::analisar(mensagem);
  if (!documento || documento->raiz().tipo() != json::No::Tipo::objeto) return falha("Pedido inválido.");
  // The value goes into PedidoLido at once, so the wipe on destruction covers every text read,
  // including on the refusal below.
  PedidoLido pedido(json::valor_do_no(documento->raiz()));
  if (auto nome = pedido.valor.find("nome"); nome == pedido.valor.end() || !nome->is_string())
    return falha("Pedido inválido.");
  return pedido;
}

Resultado<Json> executar_pedido(EstadoApp& app, const Chamador& chamador, const PedidoLido& pedido,
                                std::stop_token parada) {
  // A shared null value stands for a missing "dados", so commands always receive a reference.
  static const Json sem_dados;
  auto dados = pedido.valor.find("dados");
  const Json& valor_dados = dados != pedido.valor.end() ? *dados : sem_dados;
  std::optional<std::string> aba_id;
  // A non-text "abaId" is treated as absent, which later yields "Selecione uma conta." for tab
  // commands.
  if (auto it = pedido.valor.find("abaId"); it != pedido.valor.end() && it->is_string())
    aba_id = it->get<std::string>();
  auto r = executar_comando(app, chamador, pedido.nome(), valor_dados, aba_id, std::move(parada));
  // Causes are dropped here: a wrapped error reaches the page as its first sentence alone.
  if (!r) return falha(r.error().mensagem());  // only the outermost sentence reaches the page
  return r;
}

void responder(janelas::RespostaComando& resposta, const Resultado<Json>& r) {
  // A success goes back as compact JSON text; a failure as its message.
  if (r) resposta.responder(json::compacto(*r));
  else resposta.recusar(r.error().mensagem());
}

// A call whose row runs apart from its view's sequence, on a thread of the application's own.
struct ChamadaAParte {
  Chamador chamador;
  // Owned through the shared pointer, so the started task keeps the request, and with it the wipe,
  // until it answers.
  PedidoLido pedido;
  janelas::RespostaComando resposta;
};

}  // namespace

Resultado<Json> comandar(EstadoApp& app, const Chamador& chamador, std::string_view mensagem, std::stop_token parada) {
  // The request is wiped when this function returns, after the command has run.
  VELK_OBTER(const PedidoLido pedido, ler_pedido(chamador, mensagem));
  return executar_pedido(app, chamador, pedido, std::move(parada));
}

void encaminhar_chamada(EstadoApp& app, janelas::ChamadaComando chamada, janelas::RespostaComando resposta) {
  // Copied first: the lambda below moves `chamada`, and the order in which the call's arguments
  // are evaluated is unspecified.
  std::string rotulo = chamada.rotulo;
  // Wiped with the task, whether it runs or is dropped. The state ends these calls before it goes.
  TextoSecreto mensagem(std::move(chamada.mensagem));
  app.comandos.postar(rotulo, [&app, chamada = std::move(chamada), mensagem = std::move(mensagem),
                               resposta = std::move(resposta)](std::stop_token parada) mutable {
    Chamador chamador{chamada.rotulo, chamada.uri, chamada.quadro_principal};
    // Read on the view's sequence, with the caller check of ler_pedido repeated there.
    auto pedido = ler_pedido(chamador, mensagem.vista());
    if (!pedido) return resposta.recusar(pedido.error().mensagem());
    const ComandoHost* linha = app.ganchos.comandos.achar(pedido->nome());
    // Unknown names and ordinary rows run right here, in the view's turn; an unknown name gets its
    // error from executar_pedido.
    if (!linha || !linha->a_parte) return responder(resposta, executar_pedido(app, chamador, *pedido, std::move(parada)));
    // Its reply still answers this call; the view's later calls need not wait for it.
    auto a_parte = std::make_shared<ChamadaAParte>(std::move(chamador), std::move(*pedido), std::move(resposta));
    // The task runs with the stop token that app.tarefas gives it, not the sequence's one.
    auto iniciada = app.tarefas.iniciar([&app, a_parte](std::stop_token parar) {
      responder(a_parte->resposta, executar_pedido(app, a_parte->chamador, a_parte->pedido, std::move(parar)));
    });
    // A task that cannot start still answers the call, with that failure's message.
    if (!iniciada) a_parte->resposta.recusar(iniciada.error().mensagem());
  });
}

}  // namespace velk
