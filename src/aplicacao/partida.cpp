#include "aplicacao/partida.hpp"

#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "aplicacao/abas.hpp"
#include "aplicacao/atualizacao.hpp"
#include "aplicacao/comandar.hpp"
#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/mensagens.hpp"
#include "comum/arquivos.hpp"
#include "comum/segredo.hpp"
#include "modelo/registro.hpp"
#include "plataforma/janelas.hpp"

namespace velk {

namespace j = janelas;

namespace {

// The panels' shared browser data outside the verification mode: a per-user folder named by
// the program's identifier under the XDG data folder.
std::filesystem::path pasta_dos_paineis(const ContextoApp& contexto, const ParametrosDeInicio& p) {
  if (p.teste) return p.pastaDados / "interface-webview2";
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / contexto.identificador;
  return arquivo::pasta_pessoal().value_or("/") / ".local" / "share" / contexto.identificador;
}

// At start the register in memory already holds the remembered tab open and active, as the file
// says: a selection that failed (its save of "abas.json", most often) is told on standard error
// and in the tab's status and log, and the tab still opens when it can, so no failure goes unseen.
void relatar_selecao_falha(EstadoApp& app, const std::string& id, const Erro& erro) {
  const std::string texto = fmt::format("Falha ao abrir a conta: {}", erro.mensagem());
  std::cerr << texto << std::endl;
  auto aba = preparar_aba(app, id);
  if (!aba) return;  // the same cause, already told
  if (app.janelas) app.janelas->dispor_webviews(app);
  (void)registrar_mensagem(**aba, texto, true);
}

}  // namespace

Resultado<std::shared_ptr<EstadoApp>> configurar_app(const ContextoApp& contexto, ParametrosDeInicio parametros,
                                                     Verificacao verificacao) {
  // Whatever stops the start, the message names the file, so the user knows what to mend.
  auto lido = carregar_registro(parametros.pastaDados);
  if (!lido) return std::unexpected(arquivo::erro_ao_ler(parametros.pastaDados / "abas.json", lido.error()));
  Registro registro = std::move(*lido);
  const bool painel_solto = registro.painel_solto;
  const bool teste = parametros.teste;
  std::filesystem::path pasta_paineis = pasta_dos_paineis(contexto, parametros);

  VELK_OBTER(std::shared_ptr<EstadoApp> estado, criar_estado_app(std::move(parametros), std::move(registro),
                                                                 destino_eventos_gtk(), operacoes_janela_gtk()));
  if (!teste) estado->procuraAtualizacao = iniciar_procura_periodica(*estado);

  if (contexto.icone_png) (void)j::definir_icone_padrao(*contexto.icone_png);
  const RecursosEmbutidos* recursos = &contexto.recursos;
  VELK_TENTAR(j::configurar_paineis(
      {pasta_paineis,
       [recursos](std::string_view caminho) -> std::optional<j::RecursoServido> {
         auto r = recursos->servir(caminho);
         if (!r) return std::nullopt;
         return j::RecursoServido{std::string(r->conteudo.begin(), r->conteudo.end()), std::string(r->tipo)};
       },
       contexto.politica_conteudo,
       [app = std::weak_ptr<EstadoApp>(estado)](j::ChamadaComando chamada, j::RespostaComando resposta) {
         if (auto estado = app.lock()) encaminhar_chamada(*estado, std::move(chamada), std::move(resposta));
         else apagar_texto(chamada.mensagem);  // it may carry a password
       }}));

  VELK_TENTAR(j::criar_janela({.rotulo = JANELA_PRINCIPAL,
                               .titulo = contexto.nome_produto,
                               .largura = 1460,
                               .altura = 1000,
                               .largura_minima = 1050,
                               .altura_minima = 740,
                               .visivel = !teste,
                               .focar = !teste}));
  VELK_TENTAR(j::criar_view_painel({.rotulo = VIEW_PAINEL,
                                    .janela = JANELA_PRINCIPAL,
                                    .area = {0, 0, 1460, 1000},
                                    .uri = std::string(j::origem_app) + "/index.html",
                                    .scripts_iniciais = {script_de_idioma(*estado)}}));
  dispor_webviews(*estado);

  // The program ends with its main window.
  VELK_TENTAR(j::observar_janela(JANELA_PRINCIPAL, [estado](const j::EventoJanela& evento) {
    bool seguir = ao_evento_da_janela_principal(estado, evento);
    if (evento.tipo == j::TipoEventoJanela::destruida) j::encerrar_laco(0);
    return seguir;
  }));

  estado->tarefas.iniciar([&app = *estado, painel_solto, verificacao = std::move(verificacao)](std::stop_token) {
    tarefa_inicial(app, painel_solto, verificacao);
  });
  return estado;
}

void tarefa_inicial(EstadoApp& app, bool painel_solto, const Verificacao& verificacao) {
  std::vector<std::string> abertas;
  std::optional<std::string> ativa;
  {
    auto registro = app.registroAbas.travar();
    for (const Aba& aba : registro->abas)
      if (aba.aberta) abertas.push_back(aba.id);
  }
  ativa = app.registroAbas.travar()->ativa;
  if (ativa)
    if (auto ok = selecionar_aba(app, *ativa); !ok) relatar_selecao_falha(app, *ativa, ok.error());
  if (painel_solto)
    if (auto ok = destacar_painel(app, true); !ok)
      std::cerr << "Não foi possível soltar o painel: " << ok.error().mensagem() << std::endl;
  for (const std::string& id : abertas) {
    if (id == ativa) continue;
    if (auto ok = preparar_aba(app, id); !ok)
      std::cerr << "Falha ao preparar a conta: " << ok.error().mensagem() << std::endl;
  }
  if (app.teste && verificacao) verificacao(app);
}

}  // namespace velk
