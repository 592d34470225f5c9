#pragma once
// The JSON files of the program ("abas.json", "preferencias.json", "configuracoes.json"):
// a strict reader that keeps each value's place in the text, per-record field tables that
// drive reading (from text or from an in-memory value), the pretty writer and the value
// builder, and the atomic file write. Also the program's one kit for in-memory values: their
// members read by type, and their text in the forms the program sends and logs.
#include <concepts>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "comum/erro.hpp"
#include "comum/segredo.hpp"

namespace velk::json {

inline constexpr std::size_t sem_posicao = static_cast<std::size_t>(-1);
inline constexpr int profundidade_maxima = 127;

// A reader's fault and the byte offset where it stopped (sem_posicao when unknown).
struct FalhaLeitura {
  std::string descricao;
  std::size_t posicao = sem_posicao;
};
template <class T>
using Leitura = std::expected<T, FalhaLeitura>;

class Documento;
namespace detalhe {
class Analisador;
}

// One value of a parsed text: a small handle into its document, valid while the document
// lives. Members of an object stay in text order, repeated keys included, so the record
// readers can refuse a key given twice.
class No {
 public:
  enum class Tipo : std::uint8_t { nulo, booleano, inteiro, negativo, flutuante, texto, lista, objeto };
  struct Membro;
  template <class T>
  class Faixa;
  using Itens = Faixa<No>;
  using Membros = Faixa<Membro>;

  Tipo tipo() const;
  bool booleano() const;
  std::uint64_t inteiro() const;  // tipo inteiro: a number written without fraction or exponent
  std::int64_t negativo() const;  // tipo negativo: the same, below zero
  double flutuante() const;       // tipo flutuante: any other number
  bool inteiro_grande() const;    // a flutuante written as an integer beyond 64 bits
  std::string texto() const;      // tipo texto: the string with its escapes resolved
  std::string_view escrito() const;  // the value as the text writes it
  std::size_t tamanho() const;       // the items of a list, the members of an object
  Itens itens() const;
  Membros membros() const;
  // Byte offsets of the value's first and last byte; sem_posicao for values from memory.
  std::size_t inicio() const;
  std::size_t fim() const;

 private:
  friend class Documento;
  No(const Documento* documento, std::uint32_t indice) : documento_(documento), indice_(indice) {}
  const Documento* documento_;
  std::uint32_t indice_;
};

struct No::Membro {
  No chave;  // a texto
  No valor;
};

// A parsed text as one flat list of its values in text order, each value followed by what it
// holds: 16 bytes a value, never a tree of objects, so reading costs a small multiple of the
// text's size. The text itself is not copied and must outlive the document.
class Documento {
 public:
  No raiz() const { return No(this, 0); }

 private:
  friend class No;
  friend class detalhe::Analisador;
  template <class T>
  friend class No::Faixa;
  friend Leitura<Documento> analisar_valor(const nlohmann::json& valor, std::string& texto);
  struct Elemento {
    std::uint32_t inicio = 0;    // offset of the value's first byte
    std::uint32_t fim = 0;       // offset of its last byte
    std::uint32_t seguinte = 0;  // index of the first element after the value and all it holds
    No::Tipo tipo = No::Tipo::nulo;
    bool inteiro_grande = false;
  };
  std::string_view texto_;
  std::deque<Elemento> elementos_;  // grows by blocks: no copy of the whole list as it grows
  bool com_posicoes_ = true;
};

// The items of a list (T = No) or the members of an object (T = Membro), in text order.
template <class T>
class No::Faixa {
  static constexpr int valores = std::is_same_v<T, Membro> ? 2 : 1;  // a member: key and value

 public:
  class iterator {
   public:
    T operator*() const {
      if constexpr (valores == 2) return {No(documento_, indice_), No(documento_, seguinte(indice_))};
      else return No(documento_, indice_);
    }
    iterator& operator++() {
      for (int i = 0; i < valores; ++i) indice_ = seguinte(indice_);
      return *this;
    }
    bool operator==(const iterator&) const = default;

   private:
    friend class Faixa;
    iterator(const Documento* d, std::uint32_t i) : documento_(d), indice_(i) {}
    std::uint32_t seguinte(std::uint32_t i) const { return documento_->elementos_[i].seguinte; }
    const Documento* documento_;
    std::uint32_t indice_;
  };
  iterator begin() const { return {documento_, primeiro_}; }
  iterator end() const { return {documento_, fim_}; }

 private:
  friend class No;
  Faixa(const Documento* d, std::uint32_t primeiro, std::uint32_t fim) : documento_(d), primeiro_(primeiro), fim_(fim) {}
  const Documento* documento_;
  std::uint32_t primeiro_, fim_;
};

// " at line L column C" for an offset of the text, both counted from 1.
std::string local_no_texto(std::string_view texto, std::size_t posicao);
Erro erro_de_leitura(const FalhaLeitura& falha, std::string_view texto = {});

// Strict RFC 8259 parse: no byte-order mark, nothing but white space after the value,
// at most 127 levels of nesting. The document reads from `texto`, which must outlive it.
Leitura<Documento> analisar(std::string_view texto);
// The same, without positions, for a value the program holds in memory (sent by a panel
// page), under the same nesting limit; `texto` receives the value's text and must outlive
// the document.
Leitura<Documento> analisar_valor(const nlohmann::json& valor, std::string& texto);

// A JSON text received in memory (a page's reply) as an in-memory value, read by the strict
// reader under its nesting limit; the error gives the line and column.
Resultado<nlohmann::json> valor_de_texto(std::string_view texto);

// The parsed value as an in-memory value (a key given twice keeps its last value). Each text is
// built once, in the buffer the value keeps, so apagar_textos leaves no copy of a secret behind.
nlohmann::json valor_do_no(const No& no);
// Overwrites every text of the value (object keys aside) with zeros over its whole buffer.
void apagar_textos(nlohmann::json& valor);

// How a found value is named in reader errors ("integer `5`", "map", …).
std::string descrever(const No& no);
FalhaLeitura tipo_invalido(const No& no, std::string_view esperado);
FalhaLeitura valor_invalido(const No& no, std::string_view esperado);

// Floats in the shortest text that reads back to the same bits, always with a fraction or an
// exponent ("380.0", "1e16"); not finite values are null.
std::string texto_flutuante(double valor);

// The pretty layout of the files: two spaces per level, one member per line, no final newline.
class Escritor {
 public:
  void abrir_objeto();
  void fechar_objeto();
  void abrir_lista();
  void fechar_lista();
  void chave(std::string_view chave);
  void texto(std::string_view valor);
  void booleano(bool valor);
  void inteiro(std::uint64_t valor);
  void flutuante(double valor);
  void nulo();
  const std::string& saida() const { return saida_; }
  std::string tomar() { return std::move(saida_); }

 private:
  void antes_do_valor();
  void recuar();
  std::string saida_;
  std::vector<bool> vazio_;  // per open container: nothing written in it yet
  bool apos_chave_ = false;
};
void escrever_texto_json(std::string& saida, std::string_view valor);

// ---- In-memory values ----------------------------------------------------------------------
// A member counts as true only when it is the JSON value true, as present when it exists and is
// not null; a member of another type than the one asked for counts as absent.

// The member, null included; nullptr when `objeto` is no object or lacks it.
const nlohmann::json* membro(const nlohmann::json& objeto, std::string_view chave);
// The member when it is there and not null.
const nlohmann::json* presente(const nlohmann::json& objeto, std::string_view chave);
// The member, or null when `objeto` is no object or lacks it.
const nlohmann::json& valor_de(const nlohmann::json& objeto, std::string_view chave);
bool verdadeiro(const nlohmann::json& objeto, std::string_view chave);
// The text member read in place; the empty text when it is no text.
std::string_view texto_de(const nlohmann::json& objeto, std::string_view chave);
std::optional<std::string> texto_em(const nlohmann::json& objeto, std::string_view chave);
std::optional<double> numero_em(const nlohmann::json& objeto, std::string_view chave);
std::optional<bool> booleano_em(const nlohmann::json& objeto, std::string_view chave);
// A whole non-negative JSON number (16, never "16" or 16.5).
std::optional<std::uint64_t> inteiro_nao_negativo(const nlohmann::json& valor);

// The compact text of a value, as the program sends it to its pages and logs it: no white space,
// keys in the value's order, invalid UTF-8 in a text replaced by U+FFFD (a page's texts are not
// always valid), the same bytes as nlohmann's dump(-1, ' ', false, replace).
std::string compacto(const nlohmann::json& valor);
// The same text appended to `destino`. The texts of the value go straight from their own buffers
// into `destino`, with no copy anywhere else, so a value that carries a password leaves it only
// where the caller wipes it.
void escrever_compacto(TextoSecreto& destino, const nlohmann::json& valor);
// The compact text with every character beyond ASCII escaped (a script literal that must match
// the page's text exactly whatever the script's own encoding).
std::string compacto_ascii(const nlohmann::json& valor);
// Indented by `recuo` spaces a level (a negative `recuo`: compact), invalid UTF-8 replaced.
std::string com_recuo(const nlohmann::json& valor, int recuo);

// ---- Field tables -------------------------------------------------------------------------

template <class T, class = void>
struct Tipo;  // reading, writing and value building of one field type

template <class R>
struct Campo {
  std::string_view chave;
  bool obrigatorio = false;
  Leitura<void> (*ler)(const No&, R&) = nullptr;
  void (*escrever)(Escritor&, const R&) = nullptr;
  nlohmann::json (*valor)(const R&) = nullptr;
};

// A record: its expecting text ("struct Opcoes") and its fields in declaration order.
// A record type R provides `static const json::Descritor<R>& descritor();` and its default
// member initialisers are the defaults of absent keys.
template <class R>
struct Descritor {
  std::string_view nome;
  std::vector<Campo<R>> campos;
};

enum class Presenca : bool { com_padrao, obrigatorio };

namespace detalhe {
template <class>
struct Membro;
template <class C, class T>
struct Membro<T C::*> {
  using Classe = C;
  using Valor = T;
};
}  // namespace detalhe

template <auto M>
Campo<typename detalhe::Membro<decltype(M)>::Classe> campo(std::string_view chave,
                                                           Presenca p = Presenca::com_padrao) {
  using C = typename detalhe::Membro<decltype(M)>::Classe;
  using T = typename detalhe::Membro<decltype(M)>::Valor;
  return {chave, p == Presenca::obrigatorio,
          [](const No& no, C& r) { return Tipo<T>::ler(no, r.*M); },
          [](Escritor& e, const C& r) { Tipo<T>::escrever(e, r.*M); },
          [](const C& r) { return Tipo<T>::valor(r.*M); }};
}

template <class R>
concept Registrado = requires { { R::descritor() } -> std::same_as<const Descritor<R>&>; };

template <class R>
Leitura<void> ler_registro(const No& no, R& r) {
  const Descritor<R>& d = R::descritor();
  const auto& campos = d.campos;
  if (no.tipo() == No::Tipo::objeto) {
    std::vector<bool> visto(campos.size(), false);
    for (const auto& m : no.membros()) {
      const std::string chave = m.chave.texto();
      std::size_t i = 0;
      while (i < campos.size() && campos[i].chave != chave) ++i;
      if (i == campos.size()) continue;  // unknown keys are skipped
      if (visto[i]) return std::unexpected(FalhaLeitura{"duplicate field `" + chave + "`", m.chave.inicio()});
      visto[i] = true;
      if (auto ok = campos[i].ler(m.valor, r); !ok) return ok;
    }
    for (std::size_t i = 0; i < campos.size(); ++i)
      if (campos[i].obrigatorio && !visto[i])
        return std::unexpected(FalhaLeitura{"missing field `" + std::string(campos[i].chave) + "`", no.fim()});
    return {};
  }
  if (no.tipo() == No::Tipo::lista) {
    std::size_t i = 0;
    for (const No item : no.itens()) {
      if (i == campos.size()) {
        if (no.inicio() != sem_posicao) return std::unexpected(FalhaLeitura{"trailing characters", item.inicio()});
        return std::unexpected(FalhaLeitura{
            "invalid length " + std::to_string(no.tamanho()) + ", expected fewer elements in array", sem_posicao});
      }
      if (auto ok = campos[i++].ler(item, r); !ok) return ok;
    }
    for (std::size_t j = i; j < campos.size(); ++j)
      if (campos[j].obrigatorio)
        return std::unexpected(FalhaLeitura{"invalid length " + std::to_string(i) + ", expected " +
                                                std::string(d.nome) + " with " + std::to_string(campos.size()) +
                                                " elements",
                                            no.fim()});
    return {};
  }
  return std::unexpected(tipo_invalido(no, d.nome));
}

template <class R>
void escrever_registro(Escritor& e, const R& r) {
  e.abrir_objeto();
  for (const auto& c : R::descritor().campos) {
    e.chave(c.chave);
    c.escrever(e, r);
  }
  e.fechar_objeto();
}

template <class R>
nlohmann::json valor_registro(const R& r) {
  nlohmann::json v = nlohmann::json::object();
  for (const auto& c : R::descritor().campos) v[std::string(c.chave)] = c.valor(r);
  return v;
}

template <Registrado R>
struct Tipo<R> {
  static Leitura<void> ler(const No& no, R& r) {
    R novo{};
    if (auto ok = ler_registro(no, novo); !ok) return ok;
    r = std::move(novo);
    return {};
  }
  static void escrever(Escritor& e, const R& r) { escrever_registro(e, r); }
  static nlohmann::json valor(const R& r) { return valor_registro(r); }
};

template <>
struct Tipo<std::string> {
  static Leitura<void> ler(const No& no, std::string& v);
  static void escrever(Escritor& e, const std::string& v) { e.texto(v); }
  static nlohmann::json valor(const std::string& v) { return v; }
};
template <>
struct Tipo<bool> {
  static Leitura<void> ler(const No& no, bool& v);
  static void escrever(Escritor& e, bool v) { e.booleano(v); }
  static nlohmann::json valor(bool v) { return v; }
};
template <>
struct Tipo<double> {
  static Leitura<void> ler(const No& no, double& v);
  static void escrever(Escritor& e, double v) { e.flutuante(v); }
  static nlohmann::json valor(double v);
};

Leitura<std::uint64_t> ler_inteiro(const No& no, std::uint64_t maximo, std::string_view esperado);

template <class T>
  requires(std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
struct Tipo<T> {
  static constexpr std::string_view esperado = sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : sizeof(T) == 4 ? "u32" : "u64";
  static Leitura<void> ler(const No& no, T& v) {
    auto n = ler_inteiro(no, std::numeric_limits<T>::max(), esperado);
    if (!n) return std::unexpected(n.error());
    v = static_cast<T>(*n);
    return {};
  }
  static void escrever(Escritor& e, T v) { e.inteiro(v); }
  static nlohmann::json valor(T v) { return static_cast<std::uint64_t>(v); }
};

template <class T>
struct Tipo<std::optional<T>> {
  static Leitura<void> ler(const No& no, std::optional<T>& v) {
    if (no.tipo() == No::Tipo::nulo) {
      v.reset();
      return {};
    }
    T novo{};
    if (auto ok = Tipo<T>::ler(no, novo); !ok) return ok;
    v = std::move(novo);
    return {};
  }
  static void escrever(Escritor& e, const std::optional<T>& v) {
    if (v) Tipo<T>::escrever(e, *v);
    else e.nulo();
  }
  static nlohmann::json valor(const std::optional<T>& v) { return v ? Tipo<T>::valor(*v) : nlohmann::json(nullptr); }
};

template <class T>
struct Tipo<std::vector<T>> {
  static Leitura<void> ler(const No& no, std::vector<T>& v) {
    if (no.tipo() != No::Tipo::lista) return std::unexpected(tipo_invalido(no, "a sequence"));
    std::vector<T> novo;
    for (const No item : no.itens()) {
      T x{};
      if (auto ok = Tipo<T>::ler(item, x); !ok) return ok;
      // Sized once the first item reads: a list refused at its start costs nothing, and a
      // long one is not copied over and over as it grows.
      if (novo.empty()) novo.reserve(no.tamanho());
      novo.push_back(std::move(x));
    }
    v = std::move(novo);
    return {};
  }
  static void escrever(Escritor& e, const std::vector<T>& v) {
    e.abrir_lista();
    for (const auto& x : v) Tipo<T>::escrever(e, x);
    e.fechar_lista();
  }
  static nlohmann::json valor(const std::vector<T>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& x : v) a.push_back(Tipo<T>::valor(x));
    return a;
  }
};

template <class T>
struct Tipo<std::map<std::string, T>> {
  static Leitura<void> ler(const No& no, std::map<std::string, T>& v) {
    if (no.tipo() != No::Tipo::objeto) return std::unexpected(tipo_invalido(no, "a map"));
    std::map<std::string, T> novo;
    for (const auto& m : no.membros()) {
      T x{};
      if (auto ok = Tipo<T>::ler(m.valor, x); !ok) return ok;
      novo.insert_or_assign(m.chave.texto(), std::move(x));  // a repeated key keeps its last value
    }
    v = std::move(novo);
    return {};
  }
  static void escrever(Escritor& e, const std::map<std::string, T>& v) {
    e.abrir_objeto();
    for (const auto& [k, x] : v) {
      e.chave(k);
      Tipo<T>::escrever(e, x);
    }
    e.fechar_objeto();
  }
  static nlohmann::json valor(const std::map<std::string, T>& v) {
    nlohmann::json o = nlohmann::json::object();
    for (const auto& [k, x] : v) o[k] = Tipo<T>::valor(x);
    return o;
  }
};

// ---- Whole values and files ---------------------------------------------------------------

// Reads a T from JSON text; errors carry the line and column.
template <class T>
Resultado<T> de_texto(std::string_view texto) {
  auto documento = analisar(texto);
  if (!documento) return std::unexpected(erro_de_leitura(documento.error(), texto));
  T v{};
  if (auto ok = Tipo<T>::ler(documento->raiz(), v); !ok) return std::unexpected(erro_de_leitura(ok.error(), texto));
  return v;
}

// Reads a T from a value held in memory (sent by a panel page); errors have no position.
template <class T>
Resultado<T> de_valor(const nlohmann::json& valor) {
  std::string texto;
  auto documento = analisar_valor(valor, texto);
  if (!documento) return std::unexpected(erro_de_leitura(documento.error()));
  T v{};
  if (auto ok = Tipo<T>::ler(documento->raiz(), v); !ok) return std::unexpected(erro_de_leitura(ok.error()));
  return v;
}

template <class T>
std::string para_texto(const T& v) {
  Escritor e;
  Tipo<T>::escrever(e, v);
  return e.tomar();
}

// In-memory values keep their keys in byte order (nlohmann's default object).
template <class T>
nlohmann::json para_valor(const T& v) {
  return Tipo<T>::valor(v);
}

// Files above this size are refused unread: the program's own files stay far below it.
inline constexpr std::size_t tamanho_maximo_arquivo = 16 << 20;

// No entry of that name at all: neither a file nor a link, not even one that leads nowhere.
bool ausente(const std::filesystem::path& caminho);
// The whole file, or nothing when it is `ausente`. A name that is there but cannot be read
// (a link that leads nowhere or in a loop, no access) is an error, and so is a file above
// tamanho_maximo_arquivo, and anything that is not a regular file (a folder, a FIFO, a socket, a
// device), refused at once without waiting on it.
Resultado<std::optional<std::string>> ler_arquivo(const std::filesystem::path& caminho);
// Writes name.json.tmp beside the target (0600, flushed to disk) and renames it over the target.
// Whatever holds the temporary name is removed first and the file is created anew (O_EXCL,
// O_NOFOLLOW): a link there never leads the write elsewhere. Every failure but "Pasta inválida"
// names its file (arquivo::erro_ao_gravar): the temporary file when making, writing or flushing
// it fails, else the target. A failed save removes the temporary file it made, and only that.
Resultado<void> gravar_arquivo(const std::filesystem::path& caminho, std::string_view texto);

template <class R>
Resultado<std::optional<R>> ler_json(const std::filesystem::path& caminho) {
  auto bytes = ler_arquivo(caminho);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::optional<R>{};
  auto r = de_texto<R>(**bytes);
  if (!r) return std::unexpected(r.error());
  return std::optional<R>(std::move(*r));
}

template <class R>
Resultado<void> gravar_json(const std::filesystem::path& caminho, const R& registro) {
  return gravar_arquivo(caminho, para_texto(registro));
}

// Applies `mudar` to a copy of the record held in memory and saves the copy with `salvar`; the
// record takes the change only once it is saved, so a save that fails leaves memory as the file
// is. `mudar` returns nothing, or an error that refuses the change before anything is saved.
template <class R, class Mudar, class Salvar>
Resultado<void> gravar_mudanca(R& registro, Mudar&& mudar, Salvar&& salvar) {
  R novo = registro;
  if constexpr (std::is_void_v<std::invoke_result_t<Mudar&, R&>>) {
    mudar(novo);
  } else {
    VELK_TENTAR(mudar(novo));
  }
  VELK_TENTAR(salvar(std::as_const(novo)));
  registro = std::move(novo);
  return {};
}

}  // namespace velk::json
