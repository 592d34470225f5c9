#include "aplicacao/contexto_app.hpp"

#include <pthread.h>

#include <exception>
#include <string_view>

#include "comum/arquivos.hpp"
#include "configuracao.hpp"

namespace velk {
namespace {

// "maior.menor.correcao", each a plain decimal number.
constexpr std::optional<Versao> ler_versao(std::string_view texto) {
  int partes[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto fim = i < 2 ? texto.find('.') : texto.size();
    if (fim == std::string_view::npos || fim == 0 || fim > 9) return std::nullopt;
    int valor = 0;
    for (char c : texto.substr(0, fim)) {
      if (c < '0' || c > '9') return std::nullopt;
      valor = valor * 10 + (c - '0');
    }
    partes[i] = valor;
    texto.remove_prefix(i < 2 ? fim + 1 : fim);
  }
  return Versao{partes[0], partes[1], partes[2]};
}

// The version comes from the build; a malformed one stops the build rather than the start.
static_assert(ler_versao(config::versao).has_value());

// Scripts, styles, fonts and images come only from the embedded assets, and no page opens a
// connection: host calls go through the views' script message handler, not a network endpoint.
// No page holds a frame: every frame of a panel view reaches the host command's handler, and WebKit
// does not tell the host which frame sent a message (the run's token, held by the top frame alone,
// is the wall behind this one). No script hashes are needed: the pages carry no
// inline script, and what the shell runs in them (its user scripts and event deliveries) comes
// through the view's API, which the page's policy does not govern.
constexpr std::string_view politica =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'none'; frame-src 'none'";

}  // namespace

ContextoApp montar_contexto_app(RecursosEmbutidos recursos) {
  ContextoApp app{
      .nome_produto = "Corvane Automation",
      .versao = config::versao,
      .identificador = "com.pellucar.velk",
      .politica_conteudo = std::string(politica),
      .pacote = {},
      .icone_png = recursos.obter("/logo.png"),
      .recursos = std::move(recursos),
  };
  app.pacote = InfoPacote{
      .nome = app.nome_produto,
      .versao = *ler_versao(config::versao),
      .autores = {},
      .descricao = "Corvane Automation: missões, duelos, Survival, Status e Comida automáticos "
                   "no Corvane",
      .nome_pacote = "pellucar",
  };
  return app;
}

Resultado<std::unique_ptr<ContextoApp>> montar_em_pilha_grande(const std::function<ContextoApp()>& montar) {
  struct Trabalho {
    const std::function<ContextoApp()>* montar;
    std::unique_ptr<ContextoApp> contexto;
    std::string erro;
  } trabalho{&montar, nullptr, {}};
  auto corpo = [](void* p) -> void* {
    auto* t = static_cast<Trabalho*>(p);
    // An exception must not leave this thread: it would abort the whole program.
    try {
      t->contexto = std::make_unique<ContextoApp>((*t->montar)());
    } catch (const std::exception& e) {
      t->erro = e.what();
    } catch (...) {
      t->erro = "erro desconhecido";
    }
    return nullptr;
  };
  pthread_attr_t atributos;
  pthread_attr_init(&atributos);
  pthread_attr_setstacksize(&atributos, std::size_t{8} << 20);
  pthread_t fio;
  int r = pthread_create(&fio, &atributos, corpo, &trabalho);
  pthread_attr_destroy(&atributos);
  if (r != 0) return falha("Não foi possível montar o aplicativo.", arquivo::erro_do_sistema(r));
  pthread_join(fio, nullptr);
  if (!trabalho.contexto) return falha("Não foi possível montar o aplicativo.", Erro(trabalho.erro));
  return std::move(trabalho.contexto);
}

}  // namespace velk
