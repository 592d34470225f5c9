#include "aplicacao/comandar.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/abas.hpp"
#include "aplicacao/atualizacao.hpp"
#include "aplicacao/desvincular.hpp"
#include "aplicacao/estado_app.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/mensagens.hpp"
#include "aplicacao/portao.hpp"
#include "comum/segredo.hpp"
#include "comum/texto.hpp"
#include "modelo/configuracoes.hpp"
#include "modelo/json.hpp"
#include "modelo/registro.hpp"
#include "plataforma/uuid.hpp"

namespace velk {

using Json = nlohmann::json;

namespace {

// A key of the command's data; missing, or of another JSON type, counts as absent.
const Json* membro(const Json& dados, const char* chave) {
  if (!dados.is_object()) return nullptr;
  auto it = dados.find(chave);
  return it == dados.end() ? nullptr : &*it;
}

std::optional<std::string> texto(const Json& dados, const char* chave) {
  const Json* v = membro(dados, chave);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> numero(const Json& dados, const char* chave) {
  const Json* v = membro(dados, chave);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

bool verdadeiro(const Json& dados, const char* chave) {
  const Json* v = membro(dados, chave);
  return v && v->is_boolean() && v->get<bool>();
}

Resultado<Json> nova_aba(EstadoApp& app) {
  std::string id = uuid_v4();
  {
    auto registro = app.registroAbas.travar();
    std::string nome = fmt::format("Conta {}", registro->abas.size() + 1);
    registro->abas.push_back({id, nome, true, false});
    VELK_TENTAR(salvar_registro(*registro, app.pastaDados));
  }
  VELK_TENTAR(selecionar_aba(app, id));
  return listar_abas(app);
}

Resultado<Json> renomear_aba(EstadoApp& app, const Json& dados, const std::optional<std::string>& aba_id) {
  std::string nome(aparar(texto(dados, "nome").value_or("")));
  std::size_t tamanho = contar_caracteres(nome);
  if (tamanho == 0 || tamanho > 80) return falha("Nome inválido.");
  {
    auto registro = app.registroAbas.travar();
    auto aba = aba_id ? std::ranges::find(registro->abas, *aba_id, &Aba::id) : registro->abas.end();
    if (aba == registro->abas.end()) return falha("Aba não encontrada");
    aba->nome = std::move(nome);
    VELK_TENTAR(salvar_registro(*registro, app.pastaDados));
  }
  emitir_evento(app, "abas", listar_abas(app));
  return Json(nullptr);
}

Resultado<Json> salvar_preset(EstadoApp& app, const Json& dados) {
  const Json* valor = membro(dados, "opcoes");
  auto opcoes = opcoes_de_valor(valor ? *valor : Json(nullptr));
  if (!opcoes) return falha("Configuração inválida.", opcoes.error());
  VELK_OBTER(auto lista, salvar_configuracao(app.pastaDados, texto(dados, "nome").value_or(""), std::move(*opcoes)));
  Json valor_lista = configuracoes_para_valor(lista);
  emitir_evento(app, "configuracoes", valor_lista);
  return valor_lista;
}

Resultado<Json> excluir_preset(EstadoApp& app, const Json& dados) {
  VELK_OBTER(auto lista, excluir_configuracao(app.pastaDados, texto(dados, "nome").value_or("")));
  Json valor_lista = configuracoes_para_valor(lista);
  emitir_evento(app, "configuracoes", valor_lista);
  return valor_lista;
}

// The global sub-commands; nothing when `nome` is not one of them.
std::optional<Resultado<Json>> comando_global(EstadoApp& app, const Chamador& chamador, std::string_view nome,
                                              const Json& dados, const std::optional<std::string>& aba_id) {
  auto nada = [](Resultado<void> r) -> Resultado<Json> {
    if (!r) return std::unexpected(r.error());
    return Json(nullptr);
  };
  auto abas = [&](Resultado<void> r) -> Resultado<Json> {
    if (!r) return std::unexpected(r.error());
    return listar_abas(app);
  };
  if (nome == "resumo") return resumir_abas(app);
  if (nome == "listar-abas") return listar_abas(app);
  if (nome == "nova-aba") return nova_aba(app);
  if (nome == "selecionar-aba" || nome == "fechar-aba") {
    auto id = texto(dados, "id");
    if (!id) return falha("Aba inválida");
    return abas(nome == "fechar-aba" ? fechar_aba(app, *id) : selecionar_aba(app, *id));
  }
  if (nome == "renomear-aba") return renomear_aba(app, dados, aba_id);
  if (nome == "desvincular-aba") {
    auto id = texto(dados, "id");
    if (!id) return falha("Conta inválida");
    auto mensagem = desvincular_aba(app, *id, verdadeiro(dados, "apagar"));
    if (!mensagem) return std::unexpected(mensagem.error());
    return Json{{"mensagem", *mensagem}, {"lista", listar_abas(app)}};
  }
  if (nome == "salvar-configuracao") return salvar_preset(app, dados);
  if (nome == "excluir-configuracao") return excluir_preset(app, dados);
  if (nome == "listar-configuracoes") {
    auto lista = carregar_configuracoes(app.pastaDados);
    if (!lista) return std::unexpected(lista.error());
    return configuracoes_para_valor(*lista);
  }
  if (nome == "layout") {
    Json layout = layout_atual(app);
    layout["janela"] = chamador.rotulo;
    return layout;
  }
  auto layout = [&](Resultado<void> r) -> Resultado<Json> {
    if (!r) return std::unexpected(r.error());
    return layout_atual(app);
  };
  if (nome == "idioma") return layout(definir_idioma(app, texto(dados, "idioma").value_or("")));
  if (nome == "zoom-jogo") {
    auto zoom = numero(dados, "zoom");
    if (!zoom) return falha("Zoom inválido.");
    return layout(definir_zoom_jogo(app, *zoom));
  }
  if (nome == "largura-painel") {
    auto largura = numero(dados, "largura");
    if (!largura) return falha("Largura inválida.");
    return nada(definir_largura_painel(app, *largura, verdadeiro(dados, "gravar")));
  }
  if (nome == "abrir-mini") return layout(abrir_mini(app));
  if (nome == "fechar-mini") return nada(fechar_mini(app));
  if (nome == "destacar-painel") return layout(destacar_painel(app, true));
  if (nome == "recolher-painel") return layout(destacar_painel(app, false));
  if (nome == "mostrar-principal") return nada(mostrar_principal(app));
  if (nome == "info-versao") return info_versao(app);
  if (nome == "procurar-atualizacao") {
    procurar_atualizacao(app);
    return info_versao(app);
  }
  if (nome == "instalar-atualizacao") return instalar_atualizacao_oferecida(app);
  return std::nullopt;
}

}  // namespace

Resultado<Json> executar_comando(EstadoApp& app, const Chamador& chamador, std::string_view nome, const Json& dados,
                                 const std::optional<std::string>& aba_id, std::stop_token parada) {
  if (auto ok = verificar_chamada(chamador.rotulo, chamador.uri, chamador.quadro_principal, nome); !ok)
    return std::unexpected(ok.error());
  if (auto r = comando_global(app, chamador, nome, dados, aba_id)) return std::move(*r);
  std::shared_ptr<ContextoAba> aba;
  if (aba_id) {
    auto abertas = app.abasAbertas.travar();
    if (auto it = abertas->find(*aba_id); it != abertas->end()) aba = it->second;
  }
  if (!aba) {
    // An open tab without a context is one whose record could not be read: say why.
    if (aba_id) VELK_TENTAR(conferir_preferencias_da_aba(app, *aba_id));
    return falha("Selecione uma conta.");
  }
  if (!app.ganchos.comando_da_aba) return falha("Comando inválido.");
  return app.ganchos.comando_da_aba(aba, nome, dados, std::move(parada));
}

Resultado<Json> comandar(EstadoApp& app, const Chamador& chamador, std::string_view mensagem, std::stop_token parada) {
  // A caller that may not call learns nothing of how its request would have been read.
  if (auto ok = verificar_origem(chamador.rotulo, chamador.uri, chamador.quadro_principal); !ok)
    return std::unexpected(ok.error());
  // Read by the program's own reader, which copies nothing of the text, rather than nlohmann's,
  // whose lexer leaves each token in buffers it frees unwiped.
  auto documento = json::analisar(mensagem);
  if (!documento || documento->raiz().tipo() != json::No::Tipo::objeto) return falha("Pedido inválido.");
  Json pedido = json::valor_do_no(documento->raiz());
  struct Apagar {
    Json& valor;
    ~Apagar() { json::apagar_textos(valor); }
  } apagar{pedido};
  auto nome = pedido.find("nome");
  if (nome == pedido.end() || !nome->is_string()) return falha("Pedido inválido.");
  static const Json sem_dados;
  auto dados = pedido.find("dados");
  const Json& valor_dados = dados != pedido.end() ? std::as_const(*dados) : sem_dados;
  std::optional<std::string> aba_id;
  if (auto it = pedido.find("abaId"); it != pedido.end() && it->is_string()) aba_id = it->get<std::string>();
  auto r = executar_comando(app, chamador, nome->get_ref<const std::string&>(), valor_dados, aba_id, std::move(parada));
  if (!r) return falha(r.error().mensagem());  // only the outermost sentence reaches the page
  return r;
}

void encaminhar_chamada(EstadoApp& app, janelas::ChamadaComando chamada, janelas::RespostaComando resposta) {
  std::string rotulo = chamada.rotulo;
  // Wiped with the task, whether it runs or is dropped. The state ends these calls before it goes.
  TextoSecreto mensagem(std::move(chamada.mensagem));
  app.comandos.postar(rotulo, [&app, chamada = std::move(chamada), mensagem = std::move(mensagem),
                               resposta = std::move(resposta)](std::stop_token parada) mutable {
    auto r = comandar(app, {chamada.rotulo, chamada.uri, chamada.quadro_principal}, mensagem.vista(),
                      std::move(parada));
    if (r) resposta.responder(r->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    else resposta.recusar(r.error().mensagem());
  });
}

}  // namespace velk
