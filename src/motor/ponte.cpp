#include "motor/ponte.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "aplicacao/recursos.hpp"
#include "comum/perfil.hpp"
#include "comum/segredo.hpp"
#include "modelo/json.hpp"
#include "motor/vista_jogo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;
namespace j = janelas;

// The page's own thrown texts carry this cause, which is never shown.
constexpr const char* MARCA_DA_PAGINA = "Erro lançado pelo script da página.";

bool hexa(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The UTF-16 unit of the escape "\uXXXX" starting at `i`, or -1.
long unidade_em(const std::string& t, std::size_t i) {
  if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return -1;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (!hexa(t[k])) return -1;
  return std::strtol(t.substr(i + 2, 4).c_str(), nullptr, 16);
}

bool alto(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool baixo(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

Resultado<Json> ler_resposta(j::ResultadoScript resultado) {
  switch (resultado.tipo) {
    case j::TipoResultadoScript::falha:
      return falha(std::move(resultado.texto));
    case j::TipoResultadoScript::nulo:
    case j::TipoResultadoScript::indefinido:
      // No result: the evaluation did not complete in the page, which went away or was replaced.
      return falha(TEXTO_PAGINA_MUDOU);
    case j::TipoResultadoScript::excecao:
      // Only a script that escapes the envelope gets here; what it threw is the page's.
      return std::unexpected(erro_da_pagina(std::move(resultado.texto)));
    case j::TipoResultadoScript::valor:
      break;
  }
  trocar_substitutos_soltos(resultado.texto);
  auto lida = json::valor_de_texto(resultado.texto);
  if (!lida) return falha(TEXTO_LEITURA_NAO_RECONHECIDA, std::move(lida.error()));
  Json resposta = std::move(*lida);
  if (resposta.is_null()) return falha(TEXTO_PAGINA_MUDOU);
  if (resposta.is_object()) {
    auto ok = resposta.find("ok");
    if (ok != resposta.end() && *ok == true) {
      auto valor = resposta.find("valor");
      return valor == resposta.end() ? Json(nullptr) : std::move(*valor);
    }
    auto erro = resposta.find("erro");
    if (erro != resposta.end() && erro->is_string()) return std::unexpected(erro_da_pagina(erro->get<std::string>()));
  }
  return falha(TEXTO_ERRO_DE_LEITURA);
}

}  // namespace

Erro erro_da_pagina(std::string texto) { return Erro(std::move(texto), Erro(MARCA_DA_PAGINA)); }

bool veio_da_pagina(const Erro& erro) { return erro.causa() && erro.causa()->mensagem() == MARCA_DA_PAGINA; }

std::string_view texto_da_biblioteca() {
  static const std::string texto = [] {
    auto bytes = recursos_embutidos().obter("/dom.js");
    if (!bytes) {
      // The library is compiled into the program; without it the build itself is broken.
      std::fputs("A biblioteca da página (/dom.js) não está embutida no programa.\n", stderr);
      std::abort();
    }
    return std::string(bytes->begin(), bytes->end());
  }();
  return texto;
}

Resultado<std::string> webview_da_aba(const ContextoAba& aba) {
  auto rotulo = aba.jogo.obter();
  if (!rotulo) return falha(TEXTO_PAGINA_EM_PREPARO);
  return std::move(*rotulo);
}

void receber_resultado_script(VagaResultadoScript& vaga, j::ResultadoScript resultado) {
  vaga.entregar(std::move(resultado));
}

namespace {

// Hands the tab's game view one job through `enviar` (its label and the completion) and waits
// for the reply, at most the bridge's limit.
Resultado<Json> esperar_pagina(
    ContextoAba& aba, const std::function<void(const std::string&, std::function<void(j::ResultadoScript)>)>& enviar) {
  perfil::Trecho trecho(perfil::Parte::leitura);
  if (aba.fechada.load()) return falha(TEXTO_ABA_FECHADA);
  auto rotulo = webview_da_aba(aba);
  if (!rotulo) return std::unexpected(rotulo.error());
  CanalUnico<j::ResultadoScript> canal;
  // The completion owns the slot from here on.
  enviar(*rotulo, [vaga = canal.vaga()](j::ResultadoScript r) { receber_resultado_script(*vaga, std::move(r)); });
  auto resultado = canal.receber(temporizador(aba.app), LIMITE_DA_PONTE, TEXTO_JOGO_NAO_RESPONDEU);
  if (!resultado) return std::unexpected(resultado.error());
  return ler_resposta(std::move(*resultado));
}

}  // namespace

Resultado<Json> avaliar_script(ContextoAba& aba, std::string_view expressao) {
  return esperar_pagina(aba, [&](const std::string& rotulo, std::function<void(j::ResultadoScript)> concluir) {
    auto script =
        TextoSecreto::com_capacidade(ABERTURA_DO_ENVELOPE.size() + expressao.size() + FECHO_DO_ENVELOPE.size());
    script += ABERTURA_DO_ENVELOPE;
    script += expressao;
    script += FECHO_DO_ENVELOPE;
    // The script's buffer goes to the view, which wipes it.
    vista_jogo(aba.app).avaliar(rotulo, script.soltar(), std::move(concluir));
  });
}

std::string_view corpo_da_biblioteca() {
  static const std::string corpo = [] {
    std::string c = "return ";
    c += ABERTURA_DO_ENVELOPE;
    c += "(";
    c += texto_da_biblioteca();
    c += ")[" + std::string(PARAMETRO_METODO) + "](...JSON.parse(" + std::string(PARAMETRO_ARGUMENTOS) + "))";
    c += FECHO_DO_ENVELOPE;
    c += ";";
    return c;
  }();
  return corpo;
}

Resultado<Json> chamar_biblioteca(ContextoAba& aba, std::string_view metodo, const Json& argumentos) {
  if (!argumentos.is_array()) return falha(TEXTO_ARGUMENTOS_INVALIDOS);
  auto valor = esperar_pagina(aba, [&](const std::string& rotulo, std::function<void(j::ResultadoScript)> concluir) {
    // Room for the usual arguments; a longer text grows, wiping the buffer it leaves.
    auto lista = TextoSecreto::com_capacidade(256);
    lista += "[";
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
      if (i > 0) lista += ",";
      json::escrever_compacto(lista, argumentos[i]);
    }
    lista += "]";
    j::ArgumentosDeFuncao parametros;
    parametros.reserve(2);
    parametros.emplace_back(PARAMETRO_METODO, metodo);
    // The list's buffer goes to the view, which wipes it.
    parametros.emplace_back(PARAMETRO_ARGUMENTOS, lista.soltar());
    vista_jogo(aba.app).chamar(rotulo, std::string(corpo_da_biblioteca()), std::move(parametros), std::move(concluir));
  });
  if (valor || valor.error().mensagem() != TEXTO_PAGINA_MUDOU || veio_da_pagina(valor.error())) return valor;

  if (metodo == "lerPagina") {
    auto rotulo = webview_da_aba(aba);
    if (!rotulo) return std::unexpected(rotulo.error());
    auto endereco = vista_jogo(aba.app).endereco(*rotulo);
    if (!endereco) return std::unexpected(endereco.error());
    return Json{{"caminho", caminho_do_endereco(*endereco)}, {"carregando", true}};
  }
  if (metodo == "login") return Json{{"pronto", false}, {"erro", nullptr}};
  return valor;
}

std::string caminho_do_endereco(std::string_view endereco) {
  std::string_view resto;
  if (auto esquema = endereco.find("://"); esquema != std::string_view::npos) {
    resto = endereco.substr(esquema + 3);
    auto barra = resto.find_first_of("/?#");
    if (barra == std::string_view::npos || resto[barra] != '/') return "/";
    resto.remove_prefix(barra);
  } else if (auto dois_pontos = endereco.find(':'); dois_pontos != std::string_view::npos) {
    resto = endereco.substr(dois_pontos + 1);
  } else {
    resto = endereco;
  }
  return std::string(resto.substr(0, resto.find_first_of("?#")));
}

void trocar_substitutos_soltos(std::string& t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '\\') continue;
    long u = unidade_em(t, i);
    if (u < 0) {
      ++i;  // an escape of another kind: skip its second character ("\\" included)
      continue;
    }
    if (alto(u) && baixo(unidade_em(t, i + 6))) {
      i += 11;  // a whole pair
      continue;
    }
    if (alto(u) || baixo(u)) t.replace(i + 2, 4, "fffd");
    i += 5;
  }
}

}  // namespace velk
