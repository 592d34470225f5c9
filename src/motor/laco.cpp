#include "motor/laco.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "aplicacao/mensagens.hpp"
#include "comum/relogio.hpp"
#include "motor/acoes.hpp"
#include "motor/ponte.hpp"
#include "motor/tempo.hpp"
#include "motor/vista_jogo.hpp"

namespace velk {

namespace {

constexpr unsigned LIMITE_DE_TENTATIVAS = ESPERAS_NOVA_TENTATIVA.size();
constexpr std::uint64_t FATIA_MS = 500;

// Why the loop ended: `ativo` found clear (no error), or the error that ended it.
struct Fim {
  std::optional<Erro> erro;
  DesfechoDaFalha desfecho = DesfechoDaFalha::parar;
};

Fim por_erro(Erro erro) {
  DesfechoDaFalha d = classificar_falha(erro);
  return {std::move(erro), d};
}

void terminar(ContextoAba& aba, const Fim& fim) {
  aba.definir_ativo(false);
  {
    auto situacao = aba.situacao.travar();
    situacao->executando = false;
    situacao->fimSessao = aba.relogio().agora_ms();
  }
  std::string mensagem = !fim.erro                                       ? TEXTO_PARADA_PRESERVADA
                         : fim.desfecho == DesfechoDaFalha::interrompido ? TEXTO_PARADA
                                                                          : fmt::format(fmt::runtime(TEXTO_PARADO), fim.erro->mensagem());
  // Reported before the tab is free again: a new run started right after must not have its
  // first message replaced by this one.
  (void)registrar_mensagem(aba, mensagem, true);
  aba.ocupada.store(false);
  // The push above still showed the tab busy (being prepared); the panel learns it is free.
  publicar_aba(aba);
}

// Whether a top-frame load of the tab's page is under way; false when it cannot be told.
bool carga_em_curso(ContextoAba& aba, const std::string& rotulo) {
  auto carga = vista_jogo(aba.app).carga(rotulo);
  return carga && carga->em_curso;
}

// A temporary failure: report, wait, reload. Nothing when the loop goes on; else why it ends. A
// load under way (a slow server, the page's own navigation) is the retry already: reloading
// would cut it, so the report says a reload only when none is under way, and the one said is
// made unless a load began meanwhile, which is then logged.
std::optional<Fim> nova_tentativa(ContextoAba& aba, const Erro& erro, unsigned falhas) {
  if (falhas > LIMITE_DE_TENTATIVAS)
    return por_erro(Erro(fmt::format(fmt::runtime(TEXTO_SEM_SUCESSO), erro.mensagem(), LIMITE_DE_TENTATIVAS)));
  const auto espera = ESPERAS_NOVA_TENTATIVA[falhas - 1];
  auto rotulo = webview_da_aba(aba);
  const bool recarregar = !(rotulo && carga_em_curso(aba, *rotulo));
  const char* modelo = recarregar ? TEXTO_FALHA_TEMPORARIA : TEXTO_FALHA_TEMPORARIA_CARREGANDO;
  auto aviso = registrar_mensagem(aba,
                                  fmt::format(fmt::runtime(modelo), falhas, LIMITE_DE_TENTATIVAS, erro.mensagem(),
                                              espera.count() / 1000),
                                  true);
  if (!aviso) return por_erro(aviso.error());
  dormir_interrompivel(aba, static_cast<std::uint64_t>(espera.count()));
  if (!aba.ativo.load()) return Fim{};
  if (!rotulo) return por_erro(rotulo.error());
  if (!recarregar) return std::nullopt;
  if (carga_em_curso(aba, *rotulo)) {
    if (auto ok = registrar_mensagem(aba, TEXTO_RECARGA_DISPENSADA, true); !ok) return por_erro(ok.error());
    return std::nullopt;
  }
  if (auto ok = vista_jogo(aba.app).recarregar(*rotulo); !ok) return por_erro(ok.error());
  return std::nullopt;
}

Fim rodar(ContextoAba& aba, const Opcoes& opcoes, const CicloDoMotor& ciclo) {
  if (auto ok = registrar_mensagem(aba, TEXTO_AUTOMACAO_RETOMADA, true); !ok) return por_erro(ok.error());
  if (!aba.app.teste) dormir_interrompivel(aba, aba.relogio().aleatorio_entre(2000, 15000));
  std::uint64_t ultimaEtapa = aba.relogio().agora_ms();
  unsigned falhas = 0;
  while (aba.ativo.load()) {
    auto resultado = ciclo(aba, opcoes, ultimaEtapa);
    if (resultado) {
      falhas = 0;
    } else {
      switch (classificar_falha(resultado.error())) {
        case DesfechoDaFalha::retomar:
          if (auto ok = registrar_mensagem(aba, TEXTO_INTERRUPCAO_RESOLVIDA, true); !ok) return por_erro(ok.error());
          ultimaEtapa = aba.relogio().agora_ms();
          break;
        case DesfechoDaFalha::temporaria:
          if (auto fim = nova_tentativa(aba, resultado.error(), ++falhas)) return *fim;
          ultimaEtapa = aba.relogio().agora_ms();
          break;
        case DesfechoDaFalha::interrompido:
        case DesfechoDaFalha::parar:
          return por_erro(std::move(resultado.error()));
      }
    }
    pausar(aba, pausa_da_aba(aba, std::chrono::milliseconds(aba.relogio().aleatorio_entre(1500, 3500))));
  }
  return Fim{};
}

}  // namespace

DesfechoDaFalha classificar_falha(const Erro& erro) {
  const std::string& texto = erro.mensagem();
  // What the page threw is shown as it stands but never steers the loop as a marker.
  const bool da_pagina = veio_da_pagina(erro);
  if (!da_pagina && texto.starts_with("retomar")) return DesfechoDaFalha::retomar;
  for (std::string_view prefixo : FALHAS_TEMPORARIAS)
    if (texto.starts_with(prefixo)) return DesfechoDaFalha::temporaria;
  if (!da_pagina && texto == TEXTO_INTERROMPIDO) return DesfechoDaFalha::interrompido;
  return DesfechoDaFalha::parar;
}

bool etapa_nao_confirmada(const Erro& erro) { return erro.mensagem().starts_with(TEXTO_ETAPA_NAO_CONFIRMADA); }

void dormir_interrompivel(ContextoAba& aba, std::uint64_t ms) {
  const std::uint64_t fatias = ms / FATIA_MS + (ms % FATIA_MS != 0 ? 1 : 0);
  const auto fatia = pausa_da_aba(aba, std::chrono::milliseconds(FATIA_MS));
  for (std::uint64_t i = 0; i < fatias; ++i) {
    if (!pausar(aba, fatia)) return;
  }
}

void laco_do_motor(ContextoAba& aba, Opcoes opcoes, const CicloDoMotor& ciclo) {
  terminar(aba, rodar(aba, opcoes, ciclo));
}

}  // namespace velk
