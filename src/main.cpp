// Program entry: one instance per user, the data folders, the older edition's import, then the
// window shell with the panel; or, with "--teste-local", the verification mode against a mock
// game page served on the loopback.
//
// The exit path. The program ends with its main window: the window's end ends the event loop,
// and then, in this order,
//   1. the single-instance listener is shut down and joined (a later start no longer asks us);
//   2. every thread of the application is stopped and joined (encerrar_tarefas): the host-command
//      calls, the start-up task and window work, then each open tab's tasks (its game view task,
//      its page task, its engine loop); a worker still waiting for the main thread is told at
//      once that the program is ending, and the files they write are complete when they end;
//   3. the mock game server of the verification mode is stopped and joined;
// then the standard streams are flushed and the process ends with _exit, so no static destructor
// runs under a library (GTK, WebKit) that is still alive.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aplicacao/contexto_app.hpp"
#include "aplicacao/inicio.hpp"
#include "aplicacao/janelas_app.hpp"
#include "aplicacao/partida.hpp"
#include "aplicacao/recursos.hpp"
#include "atividades/comida.hpp"
#include "atividades/status.hpp"
#include "atividades/survival.hpp"
#include "atividades/trabalho.hpp"
#include "comum/arquivos.hpp"
#include "comum/tarefas.hpp"
#include "configuracao.hpp"
#include "modelo/importacao.hpp"
#include "motor/ciclo.hpp"
#include "motor/comandos.hpp"
#include "motor/duelos.hpp"
#include "motor/missoes.hpp"
#include "motor/pagina.hpp"
#include "motor/recompra.hpp"
#include "plataforma/instancia_unica.hpp"
#include "plataforma/janelas.hpp"
#include "plataforma/uuid.hpp"
#include "verificacao/pagina_teste.hpp"
#include "verificacao/servidor_teste.hpp"
#include "verificacao/verificacao.hpp"

namespace {

using namespace velk;
namespace j = janelas;

// A stop at start-up: the message and its causes on standard error, exit status 101.
[[noreturn]] void parar(const Erro& erro) {
  std::cerr << erro.cadeia() << std::endl;
  std::_Exit(101);
}

// The application state, once the setup step has built it, held until the exit path is done:
// a second start asks for its window.
std::mutex trava_app;
std::shared_ptr<EstadoApp> app_em_execucao;

void trazer_para_frente() {
  j::postar([] {
    std::shared_ptr<EstadoApp> app;
    {
      std::lock_guard t(trava_app);
      app = app_em_execucao;
    }
    if (app) (void)mostrar_principal(*app);
  });
}

// Held until the process ends. Nothing when another start of this user holds it; an error when
// the lock cannot be had at all.
Resultado<std::unique_ptr<InstanciaUnica>> garantir_instancia_unica(bool apos_atualizar) {
  VELK_OBTER(auto pasta, pasta_de_execucao());
  if (apos_atualizar) {
    // The old program is still ending: wait for it without touching its window.
    for (int tentativa = 0; tentativa < 40; ++tentativa) {
      VELK_OBTER(auto instancia, InstanciaUnica::garantir(pasta, false, trazer_para_frente));
      if (instancia) return instancia;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  // A copy that is still ending shows no window and answers no one: this start waits for it.
  return InstanciaUnica::garantir(pasta, true, trazer_para_frente, {.ao_esperar = [] {
                                    std::cerr << "Outra cópia do programa ainda está fechando; esperando que termine."
                                              << std::endl;
                                  }});
}

// The mock game page is served by `servidor` until the exit path stops it.
ParametrosDeInicio partida_de_verificacao(const Chaves& chaves, Tarefas& servidor) {
  std::filesystem::path raiz = config::raiz_verificacao;
  std::filesystem::path dados = raiz / "dados-teste-velk" / uuid_v4();
  if (auto ok = arquivo::criar_pastas_privadas(dados); !ok) parar(Erro("Falha no cenário local", ok.error()));
  auto ouvinte = abrir_ouvinte_local();
  if (!ouvinte) parar(Erro("Falha no cenário local", ouvinte.error()));
  ServidorPaginaTeste pagina{pagina_de_teste_servida(pagina_teste(), chaves), std::move(ouvinte->ouvinte),
                             dados / "liberar-pagina", chaves.cenario_abertura, {}};
  auto iniciado = servidor.iniciar([pagina = std::move(pagina)](std::stop_token parada) mutable {
    servidor_pagina_teste(std::move(pagina), std::move(parada));
  });
  if (!iniciado) parar(Erro("Falha no cenário local", iniciado.error()));
  return {dados, raiz / "dados-teste", "http://" + ouvinte->endereco, true};
}

}  // namespace

int main(int argc, char** argv) {
  j::preparar_processo();
  std::vector<std::string> argumentos(argv, argv + argc);
  const Chaves chaves = ler_chaves(argumentos);

  std::unique_ptr<InstanciaUnica> instancia;
  Tarefas servidor_de_teste;
  ParametrosDeInicio parametros;
  if (chaves.teste_local) {
    parametros = partida_de_verificacao(chaves, servidor_de_teste);
  } else {
    auto unica = garantir_instancia_unica(chaves.apos_atualizar);
    // Like a lock that another start holds, the program does not start; but it says why.
    if (!unica) {
      std::cerr << Erro("Não foi possível garantir uma só cópia do programa.", unica.error()).cadeia() << std::endl;
      return 0;
    }
    instancia = std::move(*unica);
    if (!instancia) return 0;
    auto pastas = resolver_pastas([](const char* nome) { return std::getenv(nome); });
    if (!pastas) parar(pastas.error());
    std::error_code ec;
    if (auto programa = std::filesystem::read_symlink("/proc/self/exe", ec); !ec) apagar_sobras_de_atualizacao(programa);
    importar_dados_antigos(pastas->dados, pastas->legada, std::cerr);
    parametros = {pastas->dados, pastas->legada, config::url_jogo, false};
  }
  // The engine's work in the shell: each open tab's page task, and the per-tab commands, whose
  // runs play the activity steps of this table. A step left empty ends a run with an error that
  // names it when its turn comes.
  parametros.ganchos.tarefa_da_pagina = vigiar_pagina;
  parametros.ganchos.comandos = TabelaComandos(comandos_da_aba(PassosDoCiclo{.missoes = executar_missoes,
                                                                             .duelos = executar_duelos,
                                                                             .survival = executar_survival,
                                                                             .status = executar_status,
                                                                             .comida = executar_comida,
                                                                             .iniciar_trabalho = iniciar_trabalho,
                                                                             .parar_trabalho = encerrar_trabalho,
                                                                             .repor_energia = repor_energia}));

  auto montado = montar_em_pilha_grande([] { return montar_contexto_app(recursos_embutidos()); });
  if (!montado) parar(montado.error());
  std::unique_ptr<ContextoApp> contexto = std::move(*montado);
  if (auto ok = j::iniciar(); !ok) parar(Erro("Não foi possível abrir o aplicativo.", ok.error()));

  j::postar([&contexto, &argumentos, parametros = std::move(parametros)]() mutable {
    auto app = configurar_app(*contexto, std::move(parametros), [&argumentos](EstadoApp& app) {
      executar_verificacao(app, argumentos);
    });
    if (!app) parar(app.error());
    std::lock_guard t(trava_app);
    app_em_execucao = *app;
  });
  int status = j::executar_laco();

  // The exit path (see the head of this file).
  instancia.reset();
  std::shared_ptr<EstadoApp> app;
  {
    std::lock_guard t(trava_app);
    app = app_em_execucao;
  }
  if (app) encerrar_tarefas(*app);
  servidor_de_teste.pedir_parada();
  servidor_de_teste.juntar();
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(status);
}
