#include "motor/login.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "aplicacao/mensagens.hpp"
#include "aplicacao/webview_jogo.hpp"
#include "comum/relogio.hpp"
#include "comum/segredo.hpp"
#include "modelo/cofre.hpp"
#include "modelo/dados.hpp"
#include "motor/acoes.hpp"
#include "motor/guarda.hpp"
#include "motor/ponte.hpp"
#include "motor/tempo.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;

// The arguments of the library's `entrar`: {usuario, senha} and the game's origin. The password
// is written straight into the one string that holds it, which is wiped when the object goes.
class ArgumentosDeEntrada {
 public:
  ArgumentosDeEntrada(const std::string& usuario, std::string_view senha, const std::string& origem)
      : lista_(Json::array()) {
    lista_.push_back(Json::object());
    lista_.push_back(origem);
    Json& credenciais = lista_[0];
    credenciais["usuario"] = usuario;
    credenciais["senha"] = Json(Json::value_t::string);
    std::string& texto = senha_();
    texto.reserve(senha.size());
    texto.append(senha);
  }
  ~ArgumentosDeEntrada() { apagar_texto(senha_()); }
  ArgumentosDeEntrada(const ArgumentosDeEntrada&) = delete;
  ArgumentosDeEntrada& operator=(const ArgumentosDeEntrada&) = delete;

  const Json& lista() const { return lista_; }

 private:
  std::string& senha_() { return lista_[0]["senha"].get_ref<std::string&>(); }
  Json lista_;
};

// The waits of one login. A run's login stops with the run; otherwise with the tab or its task.
class Esperas {
 public:
  Esperas(ContextoAba& aba, std::stop_token parada)
      : aba_(aba), parada_(std::move(parada)), da_execucao_(aba.ativo.load()) {}
  Resultado<void> operator()(std::chrono::milliseconds tempo) {
    tempo = pausa_da_aba(aba_, tempo);
    const bool seguiu = da_execucao_ ? pausar(aba_, tempo) : pausar_aberta(aba_, tempo, parada_);
    if (!seguiu) return falha(TEXTO_INTERROMPIDO);
    return {};
  }

 private:
  ContextoAba& aba_;
  std::stop_token parada_;
  bool da_execucao_;
};

// An older seal is replaced by the current one before the page is touched, and the profile
// written at once.
Resultado<void> selar_de_novo(ContextoAba& aba, const Conta& copia, std::string_view senha) {
  auto dados = aba.dados.travar();
  // The account read at the start (a command that changes it waits for this one to end).
  if (dados->conta && dados->conta->cifrada == copia.cifrada) {
    VELK_OBTER(std::string cifrada, proteger_senha(aba.app.chave, senha));
    dados->conta->cifrada = std::move(cifrada);
    dados->conta->formato = std::string(formato_senha_atual);
  }
  return salvar_preferencias(*dados, aba.pasta);
}

// From the form's wait on: bring up the form, type both fields, send once, wait for the game.
Resultado<bool> preencher_e_enviar(ContextoAba& aba, const std::string& usuario, std::string_view senha,
                                   Esperas& esperar) {
  const std::string& origem = aba.app.urlBase;
  VELK_OBTER(std::string caminho, caminho_da_vista(aba));
  if (caminho != CAMINHO_DO_LOGIN) VELK_TENTAR(carregar_no_jogo(aba, CAMINHO_DO_LOGIN));

  const std::uint64_t limite_formulario = aba.relogio().agora_ms() + LIMITE_DO_LOGIN_MS;
  while (true) {
    VELK_TENTAR(esperar(250ms));
    VELK_OBTER(caminho, caminho_da_vista(aba));
    // The browser data may still hold a valid login.
    if (caminho.starts_with("/game/")) return true;
    auto formulario = chamar_biblioteca(aba, "login", Json::array());
    if (formulario && formulario->is_object() && formulario->value("pronto", Json()) == true) break;
    if (aba.relogio().agora_ms() > limite_formulario) return falha(TEXTO_FORMULARIO_NAO_CARREGOU);
  }
  VELK_TENTAR(esperar(600ms));

  const std::pair<const char*, std::string_view> campos[] = {{"usuario", usuario}, {"senha", senha}};
  for (const auto& [campo, valor] : campos) {
    VELK_OBTER(Json pronto, chamar_biblioteca(aba, "preparar", Json::array({campo, origem})));
    if (pronto != true) return falha(TEXTO_CAMPO_DE_LOGIN_INDISPONIVEL);
    VELK_TENTAR(digitar_texto(aba, valor));
    VELK_TENTAR(esperar(300ms));
  }

  {
    ArgumentosDeEntrada argumentos(usuario, senha, origem);
    VELK_OBTER(Json enviado, chamar_biblioteca(aba, "entrar", argumentos.lista()));
    if (enviado != true) return falha(TEXTO_CAMPOS_NAO_PREENCHIDOS);
  }

  const std::uint64_t limite_jogo = aba.relogio().agora_ms() + LIMITE_DO_LOGIN_MS;
  while (true) {
    if (aba.relogio().agora_ms() >= limite_jogo) {
      aba.loginFalhou.store(true);
      return falha(TEXTO_LOGIN_NAO_CONCLUIDO);
    }
    VELK_TENTAR(esperar(300ms));
    VELK_OBTER(caminho, caminho_da_vista(aba));
    if (caminho.starts_with("/game/")) {
      aba.loginFalhou.store(false);
      VELK_TENTAR(registrar_mensagem(aba, TEXTO_LOGIN_CONCLUIDO, true));
      return true;
    }
    auto resposta = chamar_biblioteca(aba, "login", Json::array());
    if (!resposta || !resposta->is_object()) continue;
    if (auto erro = resposta->find("erro"); erro != resposta->end() && erro->is_string()) {
      aba.loginFalhou.store(true);
      return falha(erro->get<std::string>());
    }
  }
}

}  // namespace

Resultado<bool> login_automatico(ContextoAba& aba, bool forcado, std::stop_token parada) {
  const std::optional<Conta> conta = aba.dados.travar()->conta;
  if (!conta) return false;
  if (!forcado) {
    if (!conta->automatico || aba.loginFalhou.load()) return false;
    const std::uint64_t agora = aba.relogio().agora_ms();
    if (agora - std::min(aba.ultimoLogin.load(), agora) < INTERVALO_ENTRE_LOGINS_MS) return falha(TEXTO_LOGIN_JA_TENTADO);
  }
  aba.ultimoLogin.store(aba.relogio().agora_ms());

  // Wiped when it goes, on every way out.
  VELK_OBTER(const SenhaClara senha, abrir_senha(aba.app.chave, conta->cifrada, conta->formato, aba.app.pastaLegada));
  if (conta->formato != formato_senha_atual) VELK_TENTAR(selar_de_novo(aba, *conta, senha.texto()));
  VELK_TENTAR(registrar_mensagem(aba, TEXTO_ENTRANDO_NA_CONTA, true));
  Esperas esperar(aba, std::move(parada));
  return preencher_e_enviar(aba, conta->usuario, senha.texto(), esperar);
}

}  // namespace velk
