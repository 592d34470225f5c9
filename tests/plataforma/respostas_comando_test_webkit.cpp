// The host command's replies under load: many calls from one panel view, answered from worker
// threads with large values, some of them late, while events are pushed into the same view.
// WebKit turns each reply value into its own shared JavaScript context of the moment, which it
// drops after 10 s without use and makes anew: a reply built in the context of the call that it
// answers then crashes the whole process (a heap corruption in the script engine's allocator).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "plataforma/apoio_gtk.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
namespace j = janelas;
using nlohmann::json;

const char* const pagina = R"(<!doctype html>
<html><head><script src="/estresse.js"></script></head><body>estresse</body></html>)";

// Each answered call keeps the length of its value's text and the id it carries (or the refusal).
const char* const script = R"(
window.__r = {};
window.__eventos = 0;
window.__receber = (nome, dados) => { if (dados && dados.abas) window.__eventos++; };
window.chamar = (id, nome) => {
  window.__comandar({nome, dados: {id}, abaId: null})
    .then(v => { window.__r[id] = {ok: true, id: v && v.id, tamanho: JSON.stringify(v).length}; },
          e => { window.__r[id] = {ok: false, m: String(e && e.message)}; });
};
window.rajada = (prefixo, nome, n) => { for (let i = 0; i < n; i++) chamar(prefixo + i, nome); return n; };
window.respondidas = (prefixo, n) => {
  let c = 0;
  for (let i = 0; i < n; i++) if (window.__r[prefixo + i] !== undefined) c++;
  return c;
};
)";

// A summary of ten tabs as the mini window receives it: nested objects, lists and long texts.
json resumo(const std::string& id) {
  json abas = json::array();
  for (int a = 0; a < 10; ++a) {
    json registro = json::array();
    for (int l = 0; l < 30; ++l) registro.push_back(fmt::format("12:00:{:02} Luta {} vencida contra oponente {}.", l, l, id));
    abas.push_back({{"id", fmt::format("aba-{}", a)},
                    {"estado", {{"ativo", a % 2 == 0}, {"energia", 100 + a}, {"nome", "Conta " + id}}},
                    {"opcoes", {{"missoes", true}, {"survival", false}, {"alvos", {"a", "b", "c"}}}},
                    {"registro", std::move(registro)}});
  }
  return {{"id", id}, {"abas", std::move(abas)}};
}

// Answers handed to a few worker threads, each after its own small delay.
class Respondedores {
 public:
  explicit Respondedores(int n) {
    for (int i = 0; i < n; ++i)
      threads_.emplace_back([this, i] {
        std::mt19937 aleatorio(static_cast<unsigned>(i));
        while (true) {
          std::pair<std::string, j::RespostaComando> item;
          {
            std::unique_lock t(m_);
            cv_.wait(t, [this] { return fim_ || !fila_.empty(); });
            if (fila_.empty()) return;
            item = std::move(fila_.front());
            fila_.pop_front();
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(aleatorio() % 15));
          item.second.responder(resumo(item.first).dump());
        }
      });
  }
  ~Respondedores() {
    {
      std::lock_guard t(m_);
      fim_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void responder(std::string id, j::RespostaComando r) {
    {
      std::lock_guard t(m_);
      fila_.emplace_back(std::move(id), std::move(r));
    }
    cv_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<std::string, j::RespostaComando>> fila_;
  bool fim_ = false;
  std::vector<std::thread> threads_;
};

// Pushes a state event into the view every few milliseconds while it lives.
class Empurrador {
 public:
  explicit Empurrador(std::string rotulo) {
    std::string evento = "window.__receber?.('estado'," + resumo("evento").dump() + ")";
    thread_ = std::thread([this, rotulo = std::move(rotulo), evento = std::move(evento)] {
      while (!fim_.load()) {
        j::executar_script(rotulo, evento);
        std::this_thread::sleep_for(3ms);
      }
    });
  }
  ~Empurrador() {
    fim_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> fim_{false};
  std::thread thread_;
};

struct Tardias {
  std::mutex m;
  std::vector<std::pair<std::string, j::RespostaComando>> lista;
};

TEST(RespostasComando, MuitasChamadasRespondidasDeOutrasThreadsMesmoTardeChegamInteiras) {
  teste::garantir_paineis();
  teste::recursos_de_teste()["/estresse.html"] = pagina;
  teste::recursos_de_teste()["/estresse.js"] = script;

  auto respondedores = std::make_shared<Respondedores>(6);
  auto tardias = std::make_shared<Tardias>();
  teste::tratador_de_teste() = [respondedores, tardias](j::ChamadaComando c, j::RespostaComando r) {
    json msg = json::parse(c.mensagem);
    std::string id = msg["dados"].value("id", "");
    if (msg.value("nome", "") == "tardia") {
      std::lock_guard t(tardias->m);
      tardias->lista.emplace_back(std::move(id), std::move(r));
    } else {
      respondedores->responder(std::move(id), std::move(r));
    }
  };

  const std::string rotulo = "painel-estresse";
  j::OpcoesView o;
  o.rotulo = rotulo;
  o.janela = teste::nova_janela("estresse");
  o.area = {0, 0, 800, 600};
  o.uri = std::string(j::origem_app) + "/estresse.html";
  ASSERT_TRUE(j::criar_view_painel(o));
  ASSERT_TRUE(teste::esperar_verdadeiro(rotulo, "typeof window.rajada==='function'"));

  auto esperar = [&](const std::string& prefixo, int n) {
    return teste::esperar_verdadeiro(rotulo, fmt::format("respondidas('{}',{})==={}", prefixo, n, n), 60s);
  };
  // Read in one call, once the events have stopped: a busy machine may hold one script of many
  // behind a flood of events past the reading's own limit.
  auto conferir = [&](const std::string& prefixo, int n) {
    json lidas = json::parse(
        teste::avaliar_json(rotulo, fmt::format("Array.from({{length:{}}},(_,i)=>window.__r['{}'+i])", n, prefixo)),
        nullptr, false);
    ASSERT_TRUE(lidas.is_array() && lidas.size() == static_cast<std::size_t>(n)) << prefixo;
    for (int i = 0; i < n; ++i) {
      std::string id = prefixo + std::to_string(i);
      EXPECT_EQ(lidas[i], json({{"ok", true}, {"id", id}, {"tamanho", resumo(id).dump().size()}})) << id;
    }
  };
  ASSERT_GT(resumo("r0").dump().size(), 10000u);

  // Bursts of calls answered as they come, with events pushed between the answers.
  {
    Empurrador empurrador(rotulo);
    for (int rajada = 0; rajada < 4; ++rajada) {
      std::string prefixo = fmt::format("r{}-", rajada);
      ASSERT_EQ(teste::avaliar_json(rotulo, fmt::format("rajada('{}','rapida',60)", prefixo)), "60");
    }
    for (int rajada = 0; rajada < 4; ++rajada) ASSERT_TRUE(esperar(fmt::format("r{}-", rajada), 60));
  }
  for (int rajada = 0; rajada < 4; ++rajada) conferir(fmt::format("r{}-", rajada), 60);

  // Calls answered after more than 10 s without any value crossing between the pages and the host:
  // WebKit has replaced its context by then.
  ASSERT_EQ(teste::avaliar_json(rotulo, "rajada('t','tardia',300)"), "300");
  ASSERT_TRUE(teste::esperar_que([&] {
    std::lock_guard t(tardias->m);
    return tardias->lista.size() == 300;
  }));
  std::this_thread::sleep_for(12s);
  {
    Empurrador empurrador(rotulo);
    std::vector<std::pair<std::string, j::RespostaComando>> lista;
    {
      std::lock_guard t(tardias->m);
      lista = std::move(tardias->lista);
    }
    for (auto& [id, r] : lista) respondedores->responder(std::move(id), std::move(r));
    ASSERT_TRUE(esperar("t", 300));
  }
  conferir("t", 300);
  // Calls made afterwards are answered as before.
  ASSERT_EQ(teste::avaliar_json(rotulo, "rajada('f','rapida',2)"), "2");
  ASSERT_TRUE(esperar("f", 2));
  conferir("f", 2);
  EXPECT_EQ(teste::avaliar_json(rotulo, "window.__eventos>0"), "true");
  teste::tratador_de_teste() = nullptr;
}

}  // namespace
}  // namespace velk
