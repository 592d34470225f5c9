#pragma once
// The error value of the whole program: one Portuguese sentence, optionally on top of an
// inner error. Only the outermost sentence ever reaches a page, a status line or a log.
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace velk {

class Erro {
 public:
  explicit Erro(std::string mensagem) : mensagem_(std::move(mensagem)) {}
  Erro(std::string mensagem, Erro causa)
      : mensagem_(std::move(mensagem)), causa_(std::make_shared<const Erro>(std::move(causa))) {}

  // The sentence shown to the user.
  const std::string& mensagem() const { return mensagem_; }
  const Erro* causa() const { return causa_.get(); }
  // The whole chain, "outer: inner: …", for standard error at a stop. A sentence's own full stop
  // gives way to the colon that brings in its cause; a sentence that already ends with its cause's
  // words (a file named before the system's text) does not repeat them.
  std::string cadeia() const {
    std::string texto = mensagem_;
    for (const Erro* e = causa(); e; e = e->causa()) {
      if (texto.ends_with(e->mensagem_)) continue;
      if (texto.ends_with('.')) texto.pop_back();
      texto += ": " + e->mensagem_;
    }
    return texto;
  }
  bool comeca_com(std::string_view prefixo) const { return mensagem_.starts_with(prefixo); }

 private:
  std::string mensagem_;
  std::shared_ptr<const Erro> causa_;
};

template <class T = void>
using Resultado = std::expected<T, Erro>;

inline std::unexpected<Erro> falha(std::string mensagem) {
  return std::unexpected<Erro>(Erro(std::move(mensagem)));
}
inline std::unexpected<Erro> falha(std::string mensagem, Erro causa) {
  return std::unexpected<Erro>(Erro(std::move(mensagem), std::move(causa)));
}

// Puts a sentence on top of the error of a result, keeping the inner one as its cause.
template <class T>
Resultado<T> com_contexto(Resultado<T> r, std::string mensagem) {
  if (r) return r;
  return std::unexpected<Erro>(Erro(std::move(mensagem), std::move(r.error())));
}

}  // namespace velk

// Passes a failure on in one line, from a function whose result is any Resultado:
//   VELK_TENTAR(salvar_registro(registro, pasta));           // the value, if any, is dropped
//   VELK_OBTER(auto dados, carregar_preferencias(pasta));  // declares `dados` with the value
// VELK_OBTER is more than one statement: never the body of an if without braces.
#define VELK_TENTAR(expressao)                                                              \
  do {                                                                                      \
    if (auto velk_resultado_ = (expressao); !velk_resultado_)                               \
      return std::unexpected<::velk::Erro>(std::move(velk_resultado_).error());             \
  } while (false)
#define VELK_OBTER(declaracao, expressao) VELK_OBTER_(declaracao, expressao, __LINE__)
#define VELK_OBTER_(declaracao, expressao, linha) VELK_OBTER__(declaracao, expressao, linha)
#define VELK_OBTER__(declaracao, expressao, linha)                                                \
  auto velk_resultado_##linha = (expressao);                                                      \
  if (!velk_resultado_##linha) return std::unexpected<::velk::Erro>(std::move(velk_resultado_##linha).error()); \
  declaracao = std::move(*velk_resultado_##linha)
