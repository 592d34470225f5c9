#include "aplicacao/webview_jogo.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "plataforma/uuid.hpp"

namespace velk {

namespace {

struct EsquemaEspecial {
  std::string_view nome;
  unsigned porta;
};
constexpr std::array<EsquemaEspecial, 5> ESQUEMAS{{{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

char minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string em_minusculas(std::string_view s) {
  std::string r(s);
  std::ranges::transform(r, r.begin(), minuscula);
  return r;
}

bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digito(char c) { return c >= '0' && c <= '9'; }

// Only plain ASCII host names and bracketed IPv6 literals; anything that a browser would have
// to decode or convert first has no origin here, so it never matches the base address.
bool host_aceito(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    return std::ranges::all_of(host.substr(1, host.size() - 2),
                               [](char c) { return digito(c) || letra(c) || c == ':' || c == '.'; });
  }
  return std::ranges::all_of(host, [](char c) { return digito(c) || letra(c) || c == '-' || c == '.' || c == '_'; });
}

std::string origem_especial(std::string_view esquema, unsigned porta_padrao, std::string_view resto) {
  // The special schemes take any run of slashes, forward or back, before the authority.
  std::size_t i = 0;
  while (i < resto.size() && (resto[i] == '/' || resto[i] == '\\')) ++i;
  std::string_view autoridade = resto.substr(i);
  autoridade = autoridade.substr(0, autoridade.find_first_of("/\\?#"));
  if (auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos) autoridade.remove_prefix(arroba + 1);
  if (autoridade.empty()) return "null";

  std::string_view host = autoridade;
  std::string_view porta;
  if (autoridade.front() == '[') {
    std::size_t fim_host = autoridade.find(']');
    if (fim_host == std::string_view::npos) return "null";
    host = autoridade.substr(0, fim_host + 1);
    std::string_view depois = autoridade.substr(fim_host + 1);
    if (!depois.empty()) {
      if (depois.front() != ':') return "null";
      porta = depois.substr(1);
    }
  } else if (auto dois_pontos = autoridade.find(':'); dois_pontos != std::string_view::npos) {
    host = autoridade.substr(0, dois_pontos);
    porta = autoridade.substr(dois_pontos + 1);
  }
  if (!host_aceito(host)) return "null";

  std::optional<unsigned> numero;
  if (!porta.empty()) {
    if (!std::ranges::all_of(porta, digito)) return "null";
    std::size_t zeros = porta.find_first_not_of('0');
    std::string_view significativa = zeros == std::string_view::npos ? "0" : porta.substr(zeros);
    if (significativa.size() > 5) return "null";
    unsigned n = 0;
    std::from_chars(significativa.data(), significativa.data() + significativa.size(), n);
    if (n > 65535) return "null";
    numero = n;
  }
  std::string origem = fmt::format("{}://{}", esquema, em_minusculas(host));
  if (numero && *numero != porta_padrao) origem += fmt::format(":{}", *numero);
  return origem;
}

class CriadorGtk final : public CriadorViewJogo {
 public:
  Resultado<void> criar(const janelas::OpcoesView& view, const janelas::OpcoesJogo& jogo) override {
    if (!janelas::existe_janela(view.janela)) return falha("Janela fechada");
    return janelas::criar_view_jogo(view, jogo);
  }
  Resultado<void> definir_zoom(const std::string& rotulo, double zoom) override {
    return janelas::definir_zoom(rotulo, zoom);
  }
  void fechar(const std::string& rotulo) override { (void)janelas::destruir_view(rotulo); }
};

}  // namespace

std::string origem_de(std::string_view endereco) {
  std::size_t dois_pontos = endereco.find(':');
  if (dois_pontos == std::string_view::npos || dois_pontos == 0 || !letra(endereco.front())) return "null";
  std::string_view nome = endereco.substr(0, dois_pontos);
  if (!std::ranges::all_of(nome, [](char c) { return letra(c) || digito(c) || c == '+' || c == '-' || c == '.'; }))
    return "null";
  std::string esquema = em_minusculas(nome);
  std::string_view resto = endereco.substr(dois_pontos + 1);
  // A blob address has the origin of the address inside it.
  if (esquema == "blob") {
    std::string interna = origem_de(resto);
    return interna.starts_with("http://") || interna.starts_with("https://") ? interna : "null";
  }
  for (const auto& e : ESQUEMAS) {
    if (esquema == e.nome) return origem_especial(e.nome, e.porta, resto);
  }
  return "null";
}

bool mesma_origem_do_jogo(std::string_view url_base, std::string_view endereco) {
  std::string origem = origem_de(endereco);
  return origem != "null" && origem == url_base;
}

std::string caminho_inicial(ContextoAba& aba) {
  std::error_code erro;
  std::filesystem::directory_iterator pasta(aba.pasta / PASTA_DA_WEBVIEW, erro);
  if (!erro) return std::string(CAMINHO_DO_JOGO);
  auto dados = aba.dados.travar();
  bool sozinho = dados->conta && dados->conta->automatico;
  return std::string(sozinho ? CAMINHO_DO_LOGIN : CAMINHO_DO_JOGO);
}

std::shared_ptr<CriadorViewJogo> criador_view_jogo_gtk() { return std::make_shared<CriadorGtk>(); }

void executar_abertura_do_jogo(ContextoAba& aba, CriadorViewJogo& criador) {
  if (aba.fechada.load()) return;
  EstadoApp& app = aba.app;
  std::string rotulo = fmt::format("jogo-{}-{}", aba.id, uuid_v4());

  enum class Desfecho { aberta, fechada_no_caminho };
  auto abrir = [&]() -> Resultado<Desfecho> {
    std::string endereco = app.urlBase + caminho_inicial(aba);
    if (origem_de(endereco) == "null") return falha(fmt::format("Endereço inválido: {}", endereco));

    janelas::OpcoesView view;
    view.rotulo = rotulo;
    view.janela = "principal";
    view.area = AREA_INICIAL_DO_JOGO;
    view.uri = endereco;
    janelas::OpcoesJogo jogo;
    // The throttling of hidden pages, which the browser arguments of other platforms turn
    // off, is turned off by the window layer for every view.
    jogo.pasta_dados = aba.pasta / PASTA_DA_WEBVIEW;
    // The view's own (top-frame) navigations must stay on the game's origin, and a refused one
    // sends nothing; frames inside the page load freely.
    jogo.origem = app.urlBase;
    jogo.filtro = [base = app.urlBase](std::string_view uri) { return mesma_origem_do_jogo(base, uri); };
    jogo.sem_resposta = LIMITE_SEM_RESPOSTA_DO_JOGO;
    {
      std::unique_lock vez(app.criacaoDeViews, std::defer_lock);
      while (!vez.try_lock_for(std::chrono::milliseconds(100))) {
        if (aba.fechada.load()) return Desfecho::fechada_no_caminho;
      }
      if (aba.fechada.load()) return Desfecho::fechada_no_caminho;
      if (auto ok = criador.criar(view, jogo); !ok) return std::unexpected(ok.error());
    }

    // From here on a failure closes the new view: left in the window it would run the
    // account's game unseen, out of reach of the tab that no longer knows it.
    if (aba.fechada.load()) {
      criador.fechar(rotulo);
      return Desfecho::fechada_no_caminho;
    }
    double zoom = app.registroAbas.travar()->zoom_jogo;
    if (zoom != 1.0) {
      if (auto ok = criador.definir_zoom(rotulo, zoom); !ok) {
        criador.fechar(rotulo);
        return std::unexpected(ok.error());
      }
    }
    if (!aba.jogo.definir(rotulo)) {
      criador.fechar(rotulo);
      return falha("A página já existe.");
    }
    // Closing the tab reads the slot after it marks the tab closed: either it saw this view and
    // closes it, or this check sees the mark.
    if (aba.fechada.load()) {
      criador.fechar(rotulo);
      return Desfecho::fechada_no_caminho;
    }
    return Desfecho::aberta;
  };

  auto desfecho = abrir();
  if (!desfecho) {
    aba.situacao.travar()->carregando = false;
    (void)registrar_mensagem(aba, fmt::format("Não foi possível abrir o jogo: {}", desfecho.error().mensagem()),
                             true);
    return;
  }
  if (*desfecho == Desfecho::fechada_no_caminho) return;

  if (app.janelas) app.janelas->dispor_webviews(app);

  if (auto& tarefa = app.ganchos.tarefa_da_pagina)
    aba.tarefas.iniciar([tarefa, &aba](std::stop_token parada) { tarefa(aba, std::move(parada)); });
}

void abrir_webview_do_jogo(ContextoAba& aba) {
  // The window layer is reached through labels only.
  aba.tarefas.iniciar([&aba](std::stop_token) {
    auto criador = criador_view_jogo_gtk();
    executar_abertura_do_jogo(aba, *criador);
  });
}

}  // namespace velk
