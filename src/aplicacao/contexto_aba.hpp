#pragma once
// One open tab at run time: its id and profile folder, its game view once it exists, the
// account's Dados and the run state SituacaoAba each under a lock, the flags that tasks test
// between steps without a lock, and the tasks themselves.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplicacao/estado_app.hpp"
#include "comum/tarefas.hpp"
#include "comum/travas.hpp"
#include "modelo/dados.hpp"

namespace velk {

inline constexpr const char* MENSAGEM_INICIAL = "Pronto. Configure a conta e clique em Iniciar.";

// The run state of one open tab. Optional readings stay absent until the page or the profile
// was read; times are Unix milliseconds.
struct SituacaoAba {
  std::optional<double> energiaJogo;
  std::optional<double> dinheiro;
  std::optional<double> energiaMaxima;
  std::optional<std::uint64_t> nivel;
  std::optional<std::uint64_t> nivelInicio;
  std::optional<double> dinheiroInicio;
  std::optional<double> xpMissao;
  std::optional<double> reservaEnergia;
  std::optional<double> xp;
  std::optional<double> xpInicio;
  std::optional<double> xpFalta;
  std::optional<double> gold;
  std::optional<double> rank;
  std::optional<double> quadros;
  // Daily drink count that the game showed before an unconfirmed purchase, and its gold cost.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> bebidaPendente;
  std::string mensagem = MENSAGEM_INICIAL;
  std::vector<std::string> registro;  // newest first, at most 80
  std::string atributoEmCompra;
  std::optional<std::vector<std::string>> comidasAtivas;
  std::optional<nlohmann::json> avaliacaoDuelo;
  std::uint64_t ultimaLeituraOciosa = 0;
  std::uint64_t inicioSessao = 0;
  std::uint64_t fimSessao = 0;
  std::uint64_t statusInicio = 0;
  std::uint64_t statusPontosInicio = 0;
  double xpSessao = 0;
  double energiaNecessaria = 0;
  std::uint64_t proximaLeituraPerfil = 0;
  std::uint64_t quadrosMudaramEm = 0;
  std::uint32_t bebidasNaoConfirmadas = 0;
  bool executando = false;
  bool carregando = true;
  bool cargaFalhou = false;  // an idle tab's page stands on a failed load; it is tried again
  bool missoesAtivas = false;
  bool survivalAtivo = false;
  bool missoesPausadas = false;
  bool survivalPausado = false;
  bool finalAguardaBebida = false;
  bool perfilFalhou = false;
  bool topoRegistrado = false;
  bool ouroRegistrado = false;
  bool pararTrabalho = false;
  bool semOuro = false;
  bool survivalSegue = false;
};

// A value that is set once and never changes afterwards; readers may wait for it.
template <class T>
class VagaUnica {
 public:
  // False (and nothing changes) when a value is already there.
  bool definir(T valor) {
    {
      std::lock_guard trava(m_);
      if (valor_) return false;
      valor_.emplace(std::move(valor));
    }
    cv_.notify_all();
    return true;
  }
  std::optional<T> obter() const {
    std::lock_guard trava(m_);
    return valor_;
  }
  // The value, once it is there; nothing when `limite` passes first.
  std::optional<T> esperar(std::chrono::milliseconds limite) const {
    std::unique_lock trava(m_);
    cv_.wait_for(trava, limite, [&] { return valor_.has_value(); });
    return valor_;
  }

 private:
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::optional<T> valor_;
};

class ContextoAba {
 public:
  ContextoAba(std::string id, std::filesystem::path pasta, EstadoApp& app, Dados dados)
      : id(std::move(id)), pasta(std::move(pasta)), app(app), dados(std::move(dados)) {}
  ContextoAba(const ContextoAba&) = delete;
  ContextoAba& operator=(const ContextoAba&) = delete;

  const std::string id;
  const std::filesystem::path pasta;  // the profile folder
  // The application's tab map owns the context and the application outlives it: the context
  // never keeps the application alive.
  EstadoApp& app;
  const Relogio& relogio() const { return app.relogio(); }
  VagaUnica<std::string> jogo;  // the label of the tab's game view

  // Every save of "preferencias.json" happens with this lock held.
  Protegido<Dados, NivelTrava::dados> dados;
  Protegido<SituacaoAba, NivelTrava::situacao> situacao;

  std::atomic<std::uint64_t> ultimoLogin{0};  // last automatic-login attempt
  // `ativo` and `fechada` change only through definir_ativo, trocar_ativo and fechar, which
  // wake every wait of the tab's tasks (`despertador`); reading them needs no lock.
  std::atomic<bool> ativo{false};             // a run is requested
  std::atomic<bool> fechada{false};           // closed for good
  std::atomic<bool> ocupada{false};           // a page-using operation is under way
  std::atomic<bool> passoPersonagem{false};   // a food or Status step is under way
  std::atomic<bool> loginFalhou{false};       // no automatic login until cleared

  void definir_ativo(bool valor) {
    mudar([&] { ativo.store(valor); });
  }
  // The previous value of `ativo`.
  bool trocar_ativo(bool valor) {
    bool antes = false;
    mudar([&] { antes = ativo.exchange(valor); });
    return antes;
  }
  // Closed for good: the run stops and every page operation refuses from now on.
  void fechar() {
    mudar([&] {
      ativo.store(false);
      fechada.store(true);
    });
  }

  // Tasks of the tab wait on `despertador` with `trava_despertador` held and test the flags in
  // their condition; a change of the flags is made under that lock and then notified, so no
  // wait misses it. The lock is taken alone, never with another one.
  std::mutex trava_despertador;
  std::condition_variable despertador;

  // The tab's threads (its game view task, its page task, its engine loop), last so that they end
  // before the rest of the context goes. They hold the context by reference, never as an owner:
  // closing the tab (and the application's end) stops and joins them, on a thread of its own.
  Tarefas tarefas;

 private:
  template <class F>
  void mudar(F&& f) {
    {
      std::lock_guard trava(trava_despertador);
      f();
    }
    despertador.notify_all();
  }
};

}  // namespace velk
