// The end of an installation with the window loop running: every tab stopped, the new version
// started with "--apos-atualizar" and this program's loop ended with status 0. The "running
// program" is a stand-in file, and the new version a script that writes down its arguments.
#include "aplicacao/atualizacao.hpp"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "aplicacao/contexto_aba.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio_atualizacao.hpp"
#include "apoio_estado.hpp"
#include "apoio_janelas.hpp"
#include "plataforma/janelas.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
namespace j = janelas;
using namespace std::chrono_literals;

TEST(Reabertura, NovaVersaoAbreComAposAtualizarEOLacoTerminaComZero) {
  std::promise<bool> pronto;
  std::promise<int> saida;
  // The window loop runs on its own thread: "pronto" says whether the window layer started, so the
  // test stops with its hint when there is no display, and "saida" carries the loop's exit status
  // once the installation ends it.
  std::thread([&] {
    auto r = j::iniciar();
    pronto.set_value(r.has_value());
    if (r) saida.set_value(j::executar_laco());
  }).detach();
  ASSERT_TRUE(pronto.get_future().get()) << "sem tela X11 (rode sob xvfb-run)";
  auto fim_do_laco = saida.get_future();

  teste::PastaTemporaria tmp;
  const fs::path programa = tmp.caminho() / "corvane-automation";
  const fs::path argumentos = tmp.caminho() / "argumentos";
  teste::escrever(programa, "#!/bin/sh\nexit 0\n");
  // The new version takes the mode of the file it replaces, so this file must be runnable for the
  // reopening to start it.
  fs::permissions(programa, fs::perms::owner_all);
  const std::string nova_versao = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argumentos.string() + "'\n";

  teste::ChaveDeTeste chave;
  teste::ServidorHttp servidor{[&](const teste::PedidoHttp&) { return teste::RespostaHttp{200, nova_versao}; }};
  ::setenv("BRASK_SERVIDOR", servidor.origem().c_str(), 1);
  teste::Ambiente amb;
  for (const char* id : {"a", "b"}) {
    auto aba = amb.contexto(id);
    aba->ativo = true;
    amb.app->abasAbertas.travar()->emplace(id, aba);
  }
  // The signature covers exactly the bytes the server sends, so the download is proved and
  // installed.
  amb.app->infoVersao.travar()->atualizacao = {{"versao", "9.9.9"}, {"assinatura", chave.assinar(nova_versao)}};

  auto r = instalar_atualizacao_oferecida(*amb.app, {.chave_publica = chave.publica(), .programa = programa});
  ASSERT_TRUE(r) << r.error().cadeia();
  EXPECT_EQ((*r)["instalando"], "Versão 9.9.9 instalada. Reabrindo…");
  {
    auto abertas = amb.app->abasAbertas.travar();
    for (const auto& [id, aba] : *abertas) {
      EXPECT_FALSE(aba->ativo.load()) << id;
    }
  }

  // The installation stops the loop without being waited on, so its end comes here, with a limit.
  ASSERT_EQ(fim_do_laco.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(fim_do_laco.get(), 0);
  // The new version runs as a process of its own: wait for the newline that closes its written
  // arguments before reading them in full.
  ASSERT_TRUE(teste::esperar_que([&] { return teste::ler(argumentos).ends_with("\n"); }, 30s));
  EXPECT_EQ(teste::ler(argumentos), "--apos-atualizar\n");
  EXPECT_EQ(teste::ler(programa), nova_versao);
}

}  // namespace
}  // namespace velk
