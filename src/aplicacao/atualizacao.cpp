#include "aplicacao/atualizacao.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "aplicacao/contexto_aba.hpp"
#include "aplicacao/estado_app.hpp"
#include "aplicacao/mensagens.hpp"
#include "aplicacao/portao.hpp"
#include "comum/arquivos.hpp"
#include "comum/base64.hpp"
#include "comum/texto.hpp"
#include "modelo/json.hpp"
#include "plataforma/janelas.hpp"

extern char** environ;

namespace velk {

using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* RECUSA_PADRAO = "O serviço de atualização recusou o pedido.";
constexpr const char* NAO_OFICIAL = "A atualização baixada não tem a assinatura oficial. Nada foi instalado.";
constexpr const char* NAO_GRAVOU = "Não consegui gravar a nova versão na pasta do app.";
constexpr const char* NAO_SUBSTITUIU = "Não consegui substituir o app (a pasta permite gravação?).";
constexpr const char* NAO_COLOCOU = "Não consegui colocar a nova versão no lugar.";
constexpr const char* RESPOSTA_GRANDE = "A resposta do serviço de atualização passou de 1 MiB e foi recusada.";

// ---- HTTP exchange ----------------------------------------------------------------------------

struct Recebido {
  long status = 0;
  std::vector<std::uint8_t> corpo;
  bool cortado = false;  // the body went on past the limit: `corpo` holds its start only
};

// Why an exchange failed: the client's name of the failure, its fuller description, and
// whether the reply's body had begun to arrive (a read failure rather than a failed request).
struct FalhaTroca {
  std::string nome;
  std::string descricao;
  bool no_corpo = false;
};

struct Leitura {
  CURL* curl;
  std::uint64_t limite;
  std::vector<std::uint8_t> corpo{};
  bool comecou = false;
  bool cortado = false;
  std::optional<std::string> excecao{};
};

// Keeps the body up to the limit; at the limit the transfer is ended without reading the rest.
std::size_t ao_receber(char* dados, std::size_t tamanho, std::size_t quantos, void* usuario) {
  auto& l = *static_cast<Leitura*>(usuario);
  const std::size_t n = tamanho * quantos;
  try {  // nothing may unwind through the client's C code
    if (!l.comecou) {
      l.comecou = true;
      curl_off_t anunciado = -1;
      if (curl_easy_getinfo(l.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado) == CURLE_OK && anunciado > 0)
        l.corpo.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(anunciado), l.limite));
    }
    const std::uint64_t cabe = l.limite - l.corpo.size();
    if (n > cabe) {
      l.corpo.insert(l.corpo.end(), dados, dados + cabe);
      l.cortado = true;
      return 0;
    }
    l.corpo.insert(l.corpo.end(), dados, dados + n);
    return n;
  } catch (const std::exception& e) {
    l.excecao = e.what();
    return 0;
  }
}

void iniciar_cliente() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Certificados {
  std::mutex m;
  std::string arquivo;  // empty: the system's
};
Certificados& certificados() {
  static Certificados c;
  return c;
}

// A plain http address (a local service of the tests) may be redirected over http; any other
// keeps to https, so an https service cannot hand the exchange on to a plain, readable leg.
const char* protocolos_de_redirecionamento(std::string_view endereco) {
  constexpr std::string_view simples = "http://";
  const bool e_simples = endereco.size() >= simples.size() &&
                         std::ranges::equal(endereco.substr(0, simples.size()), simples, [](char a, char b) {
                           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                         });
  return e_simples ? "http,https" : "https";
}

// Runs the transfer of `c` to its end, or until a stop is asked for: the stop wakes the wait
// at once, whatever the service does (a service that sends one byte a second, or nothing,
// would otherwise hold the program's end for as long as the time limit).
CURLcode executar_ate_parar(CURL* c, const std::stop_token& parar) {
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode r = CURLE_ABORTED_BY_CALLBACK;
  {
    // Before the handle goes: the callback may be running on the stopping thread.
    std::stop_callback acordar(parar, [m = multi.get()] { curl_multi_wakeup(m); });
    for (int rodando = 1; !parar.stop_requested();) {
      if (curl_multi_perform(multi.get(), &rodando) != CURLM_OK) {
        r = CURLE_FAILED_INIT;
        break;
      }
      if (rodando == 0) {
        int restantes = 0;
        const CURLMsg* msg = curl_multi_info_read(multi.get(), &restantes);
        r = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
        break;
      }
      if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        r = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  curl_multi_remove_handle(multi.get(), c);
  return r;
}

// One POST of `corpo` as JSON with the program's agent. With `erro_http`, a status of 400 or
// above is a failure of the exchange.
std::expected<Recebido, FalhaTroca> trocar(const std::string& endereco, const Json& corpo, std::uint64_t limite,
                                           bool erro_http, std::stop_token parar) {
  iniciar_cliente();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabecalhos(
      curl_slist_append(nullptr, "Content-Type: application/json"), &curl_slist_free_all);
  if (!curl || !cabecalhos) {
    std::string nome = curl_easy_strerror(CURLE_FAILED_INIT);
    return std::unexpected(FalhaTroca{nome, nome});
  }
  const std::string texto = json::compacto(corpo);
  const std::string agente = fmt::format("CorvaneAutomation/{}", config::versao);
  char erro[CURL_ERROR_SIZE] = "";
  Leitura leitura{curl.get(), limite};
  const std::string autoridades = [] {
    std::lock_guard trava(certificados().m);
    return certificados().arquivo;
  }();

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, endereco.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, texto.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(texto.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, agente.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 120000L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocolos_de_redirecionamento(endereco));
  if (!autoridades.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, autoridades.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, erro_http ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ao_receber);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &leitura);

  const CURLcode r = executar_ate_parar(c, parar);
  if (leitura.excecao) return std::unexpected(FalhaTroca{*leitura.excecao, *leitura.excecao, leitura.comecou});
  if (r != CURLE_OK && !(r == CURLE_WRITE_ERROR && leitura.cortado)) {
    std::string nome = curl_easy_strerror(r);
    return std::unexpected(FalhaTroca{nome, erro[0] ? std::string(erro) : nome, leitura.comecou});
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return Recebido{status, std::move(leitura.corpo), leitura.cortado};
}

// ---- Signature ---------------------------------------------------------------------------------

// The text of OpenSSL's latest error on this thread (its queue is emptied), or `padrao`.
std::string erro_openssl(std::string_view padrao) {
  const unsigned long codigo = ERR_get_error();
  ERR_clear_error();
  if (codigo == 0) return std::string(padrao);
  char texto[256];
  ERR_error_string_n(codigo, texto, sizeof texto);
  return texto;
}

// ---- Files -------------------------------------------------------------------------------------

fs::path irmao(const fs::path& programa, const char* sufixo) {
  fs::path p = programa;
  p += sufixo;
  return p;
}

// Writes the whole file anew with `modo` and flushes it to the disk.
Resultado<void> gravar_inteiro(const fs::path& caminho, std::span<const std::uint8_t> bytes, mode_t modo) {
  ::unlink(caminho.c_str());  // "creating or replacing": a leftover goes first
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
  if (fd < 0) return std::unexpected(arquivo::erro_do_sistema(errno));
  Resultado<void> ok;
  if (::fchmod(fd, modo) != 0) ok = std::unexpected(arquivo::erro_do_sistema(errno));  // the umask may have cut it
  if (ok) ok = arquivo::escrever_tudo(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (ok && ::fsync(fd) != 0) ok = std::unexpected(arquivo::erro_do_sistema(errno));
  if (::close(fd) != 0 && ok) ok = std::unexpected(arquivo::erro_do_sistema(errno));
  return ok;
}

// The running file stays reachable as `antigo`: a second name for it, or a copy where the
// folder's file system (or its protection of hard links) refuses one.
Resultado<void> guardar_antigo(const fs::path& programa, const fs::path& antigo) {
  ::unlink(antigo.c_str());  // a failure shows in the link or the copy
  if (::link(programa.c_str(), antigo.c_str()) == 0) return {};
  std::error_code ec;
  if (fs::copy_file(programa, antigo, fs::copy_options::none, ec)) return {};
  return std::unexpected(arquivo::erro_do_sistema(ec.value()));
}

Resultado<fs::path> programa_em_execucao() {
  std::error_code ec;
  fs::path programa = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(arquivo::erro_do_sistema(ec.value()));
  return programa;
}

// ---- State -------------------------------------------------------------------------------------

Json registro_versao(const InfoVersao& info) {
  return {{"versao", config::versao},
          {"atualizacao", info.atualizacao},
          {"instalando", info.instalando ? Json(*info.instalando) : Json(nullptr)},
          {"erroProcura", info.erroProcura ? Json(*info.erroProcura) : Json(nullptr)}};
}

// Changes the update fields under their lock, then pushes the record.
template <class F>
Json mudar_e_avisar(EstadoApp& app, F&& mudar) {
  Json registro;
  {
    auto info = app.infoVersao.travar();
    mudar(*info);
    registro = registro_versao(*info);
  }
  emitir_evento(app, "info-versao", registro);
  return registro;
}

// The service's reply read by the program's strict reader, as panel messages are: its nesting
// limit keeps a hostile reply from exhausting the stack here or in any later copy of the offer.
Resultado<Json> ler_resposta(const std::vector<std::uint8_t>& corpo) {
  return json::valor_de_texto(std::string_view(reinterpret_cast<const char*>(corpo.data()), corpo.size()));
}

}  // namespace

std::string endereco_do_servidor() {
  const char* valor = std::getenv("BRASK_SERVIDOR");
  if (valor && utf8_valido(valor)) return valor;
  return config::url_atualizacao;
}

void confiar_em_certificados(std::filesystem::path arquivo) {
  std::lock_guard trava(certificados().m);
  certificados().arquivo = arquivo.string();
}

Resultado<RespostaServidor> chamar_servidor(std::string_view verbo, const Json& corpo, std::stop_token parar) {
  auto r = trocar(fmt::format("{}/api/{}", endereco_do_servidor(), verbo), corpo, LIMITE_RESPOSTA, false,
                  std::move(parar));
  if (!r) return falha(r.error().nome);
  if (r->cortado) return falha(RESPOSTA_GRANDE);
  if (r->status == 403) {
    Json valor = ler_resposta(r->corpo).value_or(nullptr);
    return RespostaServidor(Recusa{json::texto_em(valor, "mensagem").value_or(RECUSA_PADRAO)});
  }
  if (r->status >= 400) return falha(fmt::format("o servidor respondeu {}", r->status));
  auto valor = ler_resposta(r->corpo);
  if (!valor) return std::unexpected(valor.error());
  return RespostaServidor(std::move(*valor));
}

Resultado<RespostaServidor> consultar_atualizacao(const Json& corpo, std::stop_token parar) {
  return chamar_servidor("atualizacao", corpo, std::move(parar));
}

Resultado<std::array<std::uint8_t, 64>> decodificar_assinatura(std::string_view texto) {
  auto bytes = base64::decodificar_url(aparar(texto));
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() != 64) return falha("Assinatura inválida.");
  std::array<std::uint8_t, 64> assinatura;
  std::ranges::copy(*bytes, assinatura.begin());
  return assinatura;
}

Resultado<void> verificar_assinatura(std::string_view chave_publica, std::span<const std::uint8_t> mensagem,
                                     std::string_view assinatura) {
  auto chave = base64::decodificar_url(chave_publica);
  if (!chave) return std::unexpected(chave.error());
  if (chave->size() != 32) return falha("Chave pública inválida.");
  auto bytes = decodificar_assinatura(assinatura);
  if (!bytes) return std::unexpected(bytes.error());

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, chave->data(), chave->size()), &EVP_PKEY_free);
  if (!pkey) return falha(erro_openssl("Chave pública inválida."));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!contexto || EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return falha(erro_openssl(NAO_OFICIAL));
  const int r = EVP_DigestVerify(contexto.get(), bytes->data(), bytes->size(), mensagem.data(), mensagem.size());
  if (r == 1) return {};
  std::string texto = erro_openssl(NAO_OFICIAL);  // empties the queue in either case
  return falha(r == 0 ? std::string(NAO_OFICIAL) : texto);
}

Resultado<std::vector<std::uint8_t>> baixar_atualizacao(const Json& corpo, std::string_view assinatura,
                                                        const AjustesAtualizacao& ajustes, std::stop_token parar) {
  auto r = trocar(endereco_do_servidor() + "/api/download", corpo, ajustes.limite, true, std::move(parar));
  if (!r) {
    if (r.error().no_corpo) return falha(r.error().descricao);
    return falha(fmt::format("Download falhou: {}", r.error().descricao));
  }
  if (auto ok = verificar_assinatura(ajustes.chave_publica, r->corpo, assinatura); !ok)
    return std::unexpected(ok.error());
  return std::move(r->corpo);
}

Resultado<void> trocar_programa(const fs::path& programa, std::span<const std::uint8_t> bytes) {
  const fs::path novo = irmao(programa, ".novo");
  const fs::path antigo = irmao(programa, ".antigo");
  struct stat st {};
  if (::stat(programa.c_str(), &st) != 0) return falha(NAO_GRAVOU, arquivo::erro_do_sistema(errno));
  if (auto ok = gravar_inteiro(novo, bytes, st.st_mode & 0777); !ok) {
    ::unlink(novo.c_str());
    return falha(NAO_GRAVOU, ok.error());
  }
  if (auto ok = guardar_antigo(programa, antigo); !ok) {
    ::unlink(novo.c_str());
    return falha(NAO_SUBSTITUIU, ok.error());
  }
  if (::rename(novo.c_str(), programa.c_str()) != 0) {
    Erro causa = arquivo::erro_do_sistema(errno);
    ::unlink(novo.c_str());
    ::unlink(antigo.c_str());
    return falha(NAO_COLOCOU, std::move(causa));
  }
  // A failure to flush the folder is not a failed swap, which has already happened.
  (void)arquivo::sincronizar_pasta(programa.parent_path());
  return {};
}

Resultado<fs::path> instalar_atualizacao(const Json& corpo, std::string_view assinatura,
                                         const AjustesAtualizacao& ajustes, std::stop_token parar) {
  auto bytes = baixar_atualizacao(corpo, assinatura, ajustes, std::move(parar));
  if (!bytes) return std::unexpected(bytes.error());
  auto programa = ajustes.programa ? Resultado<fs::path>(*ajustes.programa) : programa_em_execucao();
  if (!programa) return programa;
  if (auto ok = trocar_programa(*programa, *bytes); !ok) return std::unexpected(ok.error());
  return programa;
}

Resultado<void> abrir_nova_versao(const fs::path& programa) {
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addclosefrom_np(&acoes, 3);  // nothing of this process but the standard streams
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  sigset_t nenhum, todos;
  sigemptyset(&nenhum);
  sigfillset(&todos);
  posix_spawnattr_setsigmask(&atributos, &nenhum);
  posix_spawnattr_setsigdefault(&atributos, &todos);
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string caminho = programa.string();
  std::string argumento = ARGUMENTO_APOS_ATUALIZAR;
  char* argv[] = {caminho.data(), argumento.data(), nullptr};
  pid_t pid = 0;
  const int r = ::posix_spawn(&pid, caminho.c_str(), &acoes, &atributos, argv, environ);
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return std::unexpected(arquivo::erro_do_sistema(r));
  return {};
}

Json info_versao(EstadoApp& app) { return registro_versao(*app.infoVersao.travar()); }

void procurar_atualizacao(EstadoApp& app, std::stop_token parar) {
  Resultado<RespostaServidor> r = falha("");
  try {
    r = consultar_atualizacao({{"versao", config::versao}}, parar);
  } catch (const std::exception& e) {
    r = falha(e.what());
  }
  if (parar.stop_requested()) return;  // cut short by the program's end: no answer to tell
  // A failed check keeps the offer it has and says why, so that no one reads it as "up to date".
  const Recusa* recusa = r ? std::get_if<Recusa>(&*r) : nullptr;
  if (!r || recusa) {
    std::string erro = recusa ? recusa->mensagem : r.error().mensagem();
    mudar_e_avisar(app, [&](InfoVersao& info) { info.erroProcura = std::move(erro); });
    return;
  }
  Json& resposta = std::get<Json>(*r);
  const bool oferta = json::texto_em(resposta, "versao").has_value();
  mudar_e_avisar(app, [&](InfoVersao& info) {
    info.atualizacao = oferta ? std::move(resposta) : Json(nullptr);
    info.erroProcura.reset();
  });
}

Resultado<Json> instalar_atualizacao_oferecida(EstadoApp& app, const AjustesAtualizacao& ajustes,
                                               std::stop_token parar) {
  std::string versao;
  std::string assinatura;
  Json registro;
  {
    auto info = app.infoVersao.travar();
    auto oferta = exigir_json(info->atualizacao, "Nenhuma atualização disponível.");
    if (!oferta) return oferta;
    if (info->instalando) return falha("A atualização já está sendo instalada.");
    auto v = json::texto_em(*oferta, "versao");
    if (!v) return falha("Versão inválida.");
    versao = std::move(*v);
    assinatura = json::texto_em(*oferta, "assinatura").value_or("");
    info->instalando = fmt::format("Baixando a versão {}…", versao);
    registro = registro_versao(*info);
  }
  emitir_evento(app, "info-versao", registro);

  Resultado<fs::path> programa = falha("");
  try {
    programa = instalar_atualizacao({{"versao", versao}}, assinatura, ajustes, std::move(parar));
  } catch (const std::exception& e) {
    programa = falha(e.what());
  }
  if (!programa) {
    mudar_e_avisar(app, [](InfoVersao& info) { info.instalando.reset(); });
    return std::unexpected(programa.error());
  }

  registro = mudar_e_avisar(
      app, [&](InfoVersao& info) { info.instalando = fmt::format("Versão {} instalada. Reabrindo…", versao); });
  {
    auto abertas = app.abasAbertas.travar();
    for (const auto& [id, aba] : *abertas) aba->definir_ativo(false);
  }
  std::this_thread::sleep_for(ajustes.pausa);
  if (auto ok = abrir_nova_versao(*programa); !ok) return falha("Não consegui abrir a nova versão.", ok.error());
  janelas::encerrar_laco(0);
  return registro;
}

std::jthread iniciar_procura_periodica(EstadoApp& app, std::chrono::milliseconds intervalo) {
  return std::jthread([&app, intervalo](std::stop_token parar) {
    std::mutex m;
    std::condition_variable_any acordar;
    while (!parar.stop_requested()) {
      procurar_atualizacao(app, parar);
      std::unique_lock trava(m);
      acordar.wait_for(trava, parar, intervalo, [] { return false; });
    }
  });
}

}  // namespace velk
