#include "modelo/json.hpp"

#include "comum/arquivos.hpp"
#include "comum/segredo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

namespace velk::json {

using arquivo::erro_do_sistema;

namespace {

// The power of ten of a number's first significant digit, its written exponent included
// (2 for 125, -3 for 0.00125, 392 for 1 and 397 zeros written with "e-5"); far below any
// double's range when every digit is zero. Saturates long before the int64 range.
std::int64_t ordem_de_grandeza(std::string_view numero) {
  constexpr std::int64_t teto = 1'000'000'000'000;
  std::size_t p = numero.starts_with('-') ? 1 : 0;
  auto digito = [&] { return p < numero.size() && numero[p] >= '0' && numero[p] <= '9'; };
  std::int64_t ordem = 0;
  bool achado = false;
  for (; digito(); ++p) {
    if (achado) ++ordem;
    else achado = numero[p] != '0';
  }
  if (p < numero.size() && numero[p] == '.')
    for (++p; digito(); ++p)
      if (!achado) {
        --ordem;
        achado = numero[p] != '0';
      }
  if (!achado) return -teto;
  if (p < numero.size() && (numero[p] == 'e' || numero[p] == 'E')) {
    ++p;
    bool negativo = p < numero.size() && numero[p] == '-';
    if (p < numero.size() && (numero[p] == '+' || numero[p] == '-')) ++p;
    std::int64_t expoente = 0;
    for (; digito(); ++p) expoente = std::min(teto, expoente * 10 + (numero[p] - '0'));
    ordem += negativo ? -expoente : expoente;
  }
  return ordem;
}

// The double of a JSON number's text: numbers too small for a double are zero of their
// sign, numbers too large have none.
std::optional<double> valor_flutuante(std::string_view numero) {
  double v = 0;
  auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), v);
  if (ec == std::errc::result_out_of_range) {
    if (ordem_de_grandeza(numero) >= 0) return std::nullopt;
    return numero.starts_with('-') ? -0.0 : 0.0;
  }
  if (ec != std::errc{} || fim != numero.data() + numero.size()) return std::nullopt;
  return v;
}

}  // namespace

namespace detalhe {

// A place in a text and the strings read there: what parsing needs, and what resolving one
// string of a parsed document needs later.
class Cursor {
 public:
  Cursor(std::string_view t, std::size_t p) : t_(t), p_(p) {}

  // The string that starts at the current offset, already checked, with its escapes resolved.
  // `espaco` is the length of its written form: resolving escapes never lengthens a text, so the
  // text is never moved while it is built, and no stale copy of it is left in freed memory.
  std::string texto_resolvido(std::size_t espaco) {
    std::string s;
    s.reserve(espaco);
    (void)texto(&s);
    return s;
  }

 protected:
  static std::unexpected<FalhaLeitura> falha(std::string d, std::size_t pos) {
    return std::unexpected(FalhaLeitura{std::move(d), pos});
  }

  void pular_espacos() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }

  Leitura<std::uint32_t> hex4() {
    if (p_ + 4 > t_.size()) return falha("EOF while parsing a string", t_.size());
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = t_[p_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return falha("invalid escape", p_ - 1);
    }
    return v;
  }

  static void utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Length of the valid UTF-8 sequence at p_, or 0.
  std::size_t sequencia_utf8() const {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(t_[p_ + i]); };
    unsigned char c = b(0);
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || p_ + n > t_.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
      if ((b(i) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return n;
  }

  // Checks the string at p_; with `s`, also appends its characters there.
  Leitura<No::Tipo> texto(std::string* s) {
    auto por = [&](std::string_view pedaco) {
      if (s) s->append(pedaco);
    };
    ++p_;  // opening quote
    while (true) {
      if (p_ == t_.size()) return falha("EOF while parsing a string", p_);
      unsigned char c = static_cast<unsigned char>(t_[p_]);
      if (c == '"') {
        ++p_;
        return No::Tipo::texto;
      }
      if (c < 0x20) return falha("control character (\\u0000-\\u001F) found while parsing a string", p_);
      if (c == '\\') {
        ++p_;
        if (p_ == t_.size()) return falha("EOF while parsing a string", p_);
        char e = t_[p_++];
        switch (e) {
          case '"': por("\""); break;
          case '\\': por("\\"); break;
          case '/': por("/"); break;
          case 'b': por("\b"); break;
          case 'f': por("\f"); break;
          case 'n': por("\n"); break;
          case 'r': por("\r"); break;
          case 't': por("\t"); break;
          case 'u': {
            std::size_t inicio = p_ - 2;
            auto cp = hex4();
            if (!cp) return std::unexpected(cp.error());
            std::uint32_t v = *cp;
            if (v >= 0xDC00 && v <= 0xDFFF) return falha("lone trailing surrogate in hex escape", inicio);
            if (v >= 0xD800 && v <= 0xDBFF) {
              if (t_.substr(p_, 2) != "\\u") return falha("lone leading surrogate in hex escape", inicio);
              p_ += 2;
              auto baixo = hex4();
              if (!baixo) return std::unexpected(baixo.error());
              if (*baixo < 0xDC00 || *baixo > 0xDFFF) return falha("lone leading surrogate in hex escape", inicio);
              v = 0x10000 + ((v - 0xD800) << 10) + (*baixo - 0xDC00);
            }
            if (s) utf8(*s, v);
            break;
          }
          default: return falha("invalid escape", p_ - 1);
        }
        continue;
      }
      // A run of plain characters at once.
      std::size_t inicio = p_;
      while (p_ < t_.size()) {
        unsigned char d = static_cast<unsigned char>(t_[p_]);
        if (d == '"' || d == '\\' || d < 0x20) break;
        if (d < 0x80) {
          ++p_;
          continue;
        }
        std::size_t n = sequencia_utf8();
        if (n == 0) return falha("invalid unicode code point", p_);
        p_ += n;
      }
      por(t_.substr(inicio, p_ - inicio));
    }
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

class Analisador : Cursor {
 public:
  explicit Analisador(std::string_view t) : Cursor(t, 0) {}

  Leitura<Documento> documento() {
    if (t_.size() >= std::numeric_limits<std::uint32_t>::max()) return falha("text too long", 0);
    if (t_.starts_with("\xEF\xBB\xBF")) return falha("byte order mark is not allowed", 0);
    d_.texto_ = t_;
    pular_espacos();
    if (p_ == t_.size()) return falha("EOF while parsing a value", p_);
    if (auto ok = valor(0); !ok) return std::unexpected(ok.error());
    pular_espacos();
    if (p_ != t_.size()) return falha("trailing characters", p_);
    return std::move(d_);
  }

 private:
  using Elemento = Documento::Elemento;

  // Adds the element of a value that starts at the current offset; `corpo` reads the value
  // and returns its type.
  template <class F>
  Leitura<void> elemento(F&& corpo) {
    const auto indice = d_.elementos_.size();
    d_.elementos_.push_back({static_cast<std::uint32_t>(p_)});
    auto tipo = corpo();
    if (!tipo) return std::unexpected(tipo.error());
    Elemento& e = d_.elementos_[indice];
    e.tipo = *tipo;
    e.fim = static_cast<std::uint32_t>(p_ - 1);
    e.seguinte = static_cast<std::uint32_t>(d_.elementos_.size());
    return {};
  }

  Leitura<void> valor(int nivel) {
    if (p_ == t_.size()) return falha("EOF while parsing a value", p_);
    return elemento([&]() -> Leitura<No::Tipo> {
      switch (t_[p_]) {
        case '{': return objeto(nivel + 1);
        case '[': return lista(nivel + 1);
        case '"': return texto(nullptr);
        case 't': return literal("true", No::Tipo::booleano);
        case 'f': return literal("false", No::Tipo::booleano);
        case 'n': return literal("null", No::Tipo::nulo);
        default:
          if (t_[p_] == '-' || (t_[p_] >= '0' && t_[p_] <= '9')) return numero();
          return falha("expected value", p_);
      }
    });
  }

  Leitura<No::Tipo> literal(std::string_view palavra, No::Tipo tipo) {
    if (t_.substr(p_, palavra.size()) != palavra) return falha("expected value", p_);
    p_ += palavra.size();
    return tipo;
  }

  Leitura<No::Tipo> objeto(int nivel) {
    if (nivel > profundidade_maxima) return falha("recursion limit exceeded", p_);
    ++p_;
    pular_espacos();
    if (p_ < t_.size() && t_[p_] == '}') {
      ++p_;
      return No::Tipo::objeto;
    }
    while (true) {
      pular_espacos();
      if (p_ == t_.size()) return falha("EOF while parsing an object", p_);
      if (t_[p_] != '"') return falha("key must be a string", p_);
      if (auto ok = elemento([&] { return texto(nullptr); }); !ok) return std::unexpected(ok.error());
      pular_espacos();
      if (p_ == t_.size()) return falha("EOF while parsing an object", p_);
      if (t_[p_] != ':') return falha("expected `:`", p_);
      ++p_;
      pular_espacos();
      if (auto ok = valor(nivel); !ok) return std::unexpected(ok.error());
      pular_espacos();
      if (p_ == t_.size()) return falha("EOF while parsing an object", p_);
      if (t_[p_] == '}') {
        ++p_;
        return No::Tipo::objeto;
      }
      if (t_[p_] != ',') return falha("expected `,` or `}`", p_);
      ++p_;
      pular_espacos();
      if (p_ < t_.size() && t_[p_] == '}') return falha("trailing comma", p_);
    }
  }

  Leitura<No::Tipo> lista(int nivel) {
    if (nivel > profundidade_maxima) return falha("recursion limit exceeded", p_);
    ++p_;
    pular_espacos();
    if (p_ < t_.size() && t_[p_] == ']') {
      ++p_;
      return No::Tipo::lista;
    }
    while (true) {
      pular_espacos();
      if (auto ok = valor(nivel); !ok) return std::unexpected(ok.error());
      pular_espacos();
      if (p_ == t_.size()) return falha("EOF while parsing a list", p_);
      if (t_[p_] == ']') {
        ++p_;
        return No::Tipo::lista;
      }
      if (t_[p_] != ',') return falha("expected `,` or `]`", p_);
      ++p_;
      pular_espacos();
      if (p_ < t_.size() && t_[p_] == ']') return falha("trailing comma", p_);
    }
  }

  Leitura<No::Tipo> numero() {
    std::size_t inicio = p_;
    bool negativo = t_[p_] == '-';
    if (negativo) ++p_;
    auto digito = [&] { return p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9'; };
    if (!digito()) return falha("invalid number", p_);
    if (t_[p_] == '0') {
      ++p_;
      if (digito()) return falha("invalid number", p_);
    } else {
      while (digito()) ++p_;
    }
    bool inteiro = true;
    if (p_ < t_.size() && t_[p_] == '.') {
      inteiro = false;
      ++p_;
      if (!digito()) return falha("invalid number", p_);
      while (digito()) ++p_;
    }
    if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      inteiro = false;
      ++p_;
      if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
      if (!digito()) return falha("invalid number", p_);
      while (digito()) ++p_;
    }
    std::string_view texto = t_.substr(inicio, p_ - inicio);
    if (inteiro) {
      std::uint64_t u = 0;
      std::int64_t i = 0;
      if (!negativo && std::from_chars(texto.data(), texto.data() + texto.size(), u).ec == std::errc{})
        return No::Tipo::inteiro;
      // "-0" is the integer 0, as a panel's value reads it.
      if (negativo && std::from_chars(texto.data(), texto.data() + texto.size(), i).ec == std::errc{})
        return i == 0 ? No::Tipo::inteiro : No::Tipo::negativo;
      // Integers beyond 64 bits are read as floats that remember their text, so an integer
      // field refuses them as out of range rather than as a fraction.
      d_.elementos_.back().inteiro_grande = true;
    }
    if (!valor_flutuante(texto)) return falha("number out of range", inicio);
    return No::Tipo::flutuante;
  }

  Documento d_;
};

}  // namespace detalhe

std::string local_no_texto(std::string_view texto, std::size_t posicao) {
  if (posicao > texto.size()) posicao = texto.size();
  std::size_t linha = 1, inicio_linha = 0;
  for (std::size_t i = 0; i < posicao; ++i)
    if (texto[i] == '\n') {
      ++linha;
      inicio_linha = i + 1;
    }
  return fmt::format(" at line {} column {}", linha, posicao - inicio_linha + 1);
}

Erro erro_de_leitura(const FalhaLeitura& falha, std::string_view texto) {
  if (falha.posicao == sem_posicao || texto.data() == nullptr) return Erro(falha.descricao);
  return Erro(falha.descricao + local_no_texto(texto, falha.posicao));
}

Leitura<Documento> analisar(std::string_view texto) { return detalhe::Analisador(texto).documento(); }

namespace {

// Whether containers nest deeper than the text reader allows. It stops at the limit, so the
// check itself never goes deep.
bool fundo_demais(const nlohmann::json& valor, int nivel) {
  if (!valor.is_structured()) return false;
  if (nivel == profundidade_maxima) return true;
  for (const auto& item : valor)
    if (fundo_demais(item, nivel + 1)) return true;
  return false;
}

}  // namespace

nlohmann::json valor_do_no(const No& no) {
  using Json = nlohmann::json;
  switch (no.tipo()) {
    case No::Tipo::nulo: return nullptr;
    case No::Tipo::booleano: return no.booleano();
    case No::Tipo::inteiro: return no.inteiro();
    case No::Tipo::negativo: return no.negativo();
    case No::Tipo::flutuante: return no.flutuante();
    case No::Tipo::texto: {
      // Moved in whole: the one buffer built for the text is the value's own.
      Json texto(Json::value_t::string);
      texto.get_ref<std::string&>() = no.texto();
      return texto;
    }
    case No::Tipo::lista: {
      Json lista = Json::array();
      for (const No item : no.itens()) lista.push_back(valor_do_no(item));
      return lista;
    }
    case No::Tipo::objeto: {
      Json objeto = Json::object();
      for (const auto& m : no.membros()) objeto[m.chave.texto()] = valor_do_no(m.valor);
      return objeto;
    }
  }
  return nullptr;
}

Resultado<nlohmann::json> valor_de_texto(std::string_view texto) {
  auto documento = analisar(texto);
  if (!documento) return std::unexpected(erro_de_leitura(documento.error(), texto));
  return valor_do_no(documento->raiz());
}

void apagar_textos(nlohmann::json& valor) {
  if (valor.is_string()) apagar_texto(valor.get_ref<std::string&>());
  else if (valor.is_structured())
    for (auto& item : valor) apagar_textos(item);
}

Leitura<Documento> analisar_valor(const nlohmann::json& valor, std::string& texto) {
  // nlohmann's writer recurses once a level: a value nested thousands deep would run the
  // stack out before the reader could refuse it.
  if (fundo_demais(valor, 0)) return std::unexpected(FalhaLeitura{"recursion limit exceeded"});
  texto = compacto(valor);
  auto documento = analisar(texto);
  if (!documento) return std::unexpected(FalhaLeitura{documento.error().descricao});
  documento->com_posicoes_ = false;
  return documento;
}

No::Tipo No::tipo() const { return documento_->elementos_[indice_].tipo; }

bool No::booleano() const { return escrito() == "true"; }

std::uint64_t No::inteiro() const {
  std::uint64_t v = 0;  // stays 0 for "-0"
  std::string_view t = escrito();
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

std::int64_t No::negativo() const {
  std::int64_t v = 0;
  std::string_view t = escrito();
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

double No::flutuante() const { return valor_flutuante(escrito()).value_or(0.0); }

bool No::inteiro_grande() const { return documento_->elementos_[indice_].inteiro_grande; }

std::string No::texto() const {
  const auto& e = documento_->elementos_[indice_];
  return detalhe::Cursor(documento_->texto_, e.inicio).texto_resolvido(e.fim - e.inicio + 1);
}

std::string_view No::escrito() const {
  const auto& e = documento_->elementos_[indice_];
  return documento_->texto_.substr(e.inicio, e.fim - e.inicio + 1);
}

std::size_t No::tamanho() const {
  std::size_t n = 0;
  if (tipo() == Tipo::lista)
    for (auto i = itens().begin(); i != itens().end(); ++i) ++n;
  if (tipo() == Tipo::objeto)
    for (auto m = membros().begin(); m != membros().end(); ++m) ++n;
  return n;
}

No::Itens No::itens() const { return {documento_, indice_ + 1, documento_->elementos_[indice_].seguinte}; }

No::Membros No::membros() const { return {documento_, indice_ + 1, documento_->elementos_[indice_].seguinte}; }

std::size_t No::inicio() const {
  return documento_->com_posicoes_ ? documento_->elementos_[indice_].inicio : sem_posicao;
}

std::size_t No::fim() const { return documento_->com_posicoes_ ? documento_->elementos_[indice_].fim : sem_posicao; }

std::string descrever(const No& no) {
  switch (no.tipo()) {
    case No::Tipo::nulo: return "null";
    case No::Tipo::booleano: return fmt::format("boolean `{}`", no.booleano());
    case No::Tipo::inteiro: return fmt::format("integer `{}`", no.inteiro());
    case No::Tipo::negativo: return fmt::format("integer `{}`", no.negativo());
    case No::Tipo::flutuante: return fmt::format("floating point `{}`", texto_flutuante(no.flutuante()));
    case No::Tipo::texto: return fmt::format("string \"{}\"", no.texto());
    case No::Tipo::lista: return "sequence";
    case No::Tipo::objeto: return "map";
  }
  return "null";
}

FalhaLeitura tipo_invalido(const No& no, std::string_view esperado) {
  return {fmt::format("invalid type: {}, expected {}", descrever(no), esperado), no.inicio()};
}

FalhaLeitura valor_invalido(const No& no, std::string_view esperado) {
  return {fmt::format("invalid value: {}, expected {}", descrever(no), esperado), no.inicio()};
}

Leitura<std::uint64_t> ler_inteiro(const No& no, std::uint64_t maximo, std::string_view esperado) {
  if (no.tipo() == No::Tipo::inteiro) {
    if (no.inteiro() > maximo) return std::unexpected(valor_invalido(no, esperado));
    return no.inteiro();
  }
  if (no.tipo() == No::Tipo::negativo) return std::unexpected(valor_invalido(no, esperado));
  if (no.tipo() == No::Tipo::flutuante && no.inteiro_grande())
    return std::unexpected(
        FalhaLeitura{fmt::format("invalid value: integer `{}`, expected {}", no.escrito(), esperado), no.inicio()});
  return std::unexpected(tipo_invalido(no, esperado));
}

Leitura<void> Tipo<std::string>::ler(const No& no, std::string& v) {
  if (no.tipo() != No::Tipo::texto) return std::unexpected(tipo_invalido(no, "a string"));
  v = no.texto();
  return {};
}

Leitura<void> Tipo<bool>::ler(const No& no, bool& v) {
  if (no.tipo() != No::Tipo::booleano) return std::unexpected(tipo_invalido(no, "a boolean"));
  v = no.booleano();
  return {};
}

Leitura<void> Tipo<double>::ler(const No& no, double& v) {
  switch (no.tipo()) {
    case No::Tipo::inteiro: v = static_cast<double>(no.inteiro()); return {};
    case No::Tipo::negativo: v = static_cast<double>(no.negativo()); return {};
    case No::Tipo::flutuante: v = no.flutuante(); return {};
    default: return std::unexpected(tipo_invalido(no, "f64"));
  }
}

nlohmann::json Tipo<double>::valor(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v;
}

// The shortest digits come from to_chars; the layout is Ryu's: plain decimals while the
// value's magnitude lies between 1e-5 and 1e16 (100000.0, 0.0001), "1e16" or "1.5e-7" outside.
// to_chars alone would pick "1e+05" for 100000.0, which the files must hold as 100000.0.
std::string texto_flutuante(double valor) {
  if (!std::isfinite(valor)) return "null";
  std::string s;
  if (std::signbit(valor)) {
    s += '-';
    valor = -valor;
  }
  if (valor == 0) return s + "0.0";
  char buf[64];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::scientific);
  std::string_view cientifico(buf, static_cast<std::size_t>(fim - buf));  // "d.ddde+XX"
  auto e = cientifico.find('e');
  std::string digitos;
  for (char c : cientifico.substr(0, e))
    if (c != '.') digitos += c;
  std::string_view texto_expoente = cientifico.substr(e + 1);
  if (texto_expoente.starts_with('+')) texto_expoente.remove_prefix(1);
  int expoente = 0;
  std::from_chars(texto_expoente.data(), texto_expoente.data() + texto_expoente.size(), expoente);
  const int n = static_cast<int>(digitos.size());
  const int kk = expoente + 1;  // 10^(kk-1) <= valor < 10^kk
  if (kk >= n && kk <= 16) {
    s += digitos;
    s.append(static_cast<std::size_t>(kk - n), '0');
    s += ".0";
  } else if (kk > 0 && kk <= 16) {
    s += digitos.substr(0, static_cast<std::size_t>(kk));
    s += '.';
    s += digitos.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    s += "0.";
    s.append(static_cast<std::size_t>(-kk), '0');
    s += digitos;
  } else {
    s += digitos[0];
    if (n > 1) {
      s += '.';
      s += digitos.substr(1);
    }
    s += 'e';
    s += std::to_string(kk - 1);
  }
  return s;
}

void escrever_texto_json(std::string& saida, std::string_view valor) {
  saida += '"';
  for (char ch : valor) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': saida += "\\\""; break;
      case '\\': saida += "\\\\"; break;
      case '\b': saida += "\\b"; break;
      case '\f': saida += "\\f"; break;
      case '\n': saida += "\\n"; break;
      case '\r': saida += "\\r"; break;
      case '\t': saida += "\\t"; break;
      default:
        if (c < 0x20) saida += fmt::format("\\u{:04x}", c);
        else saida += ch;
    }
  }
  saida += '"';
}

void Escritor::recuar() { saida_.append(vazio_.size() * 2, ' '); }

void Escritor::antes_do_valor() {
  if (apos_chave_) {
    apos_chave_ = false;
    return;
  }
  if (vazio_.empty()) return;  // the top-level value
  saida_ += vazio_.back() ? "\n" : ",\n";
  vazio_.back() = false;
  recuar();
}

void Escritor::chave(std::string_view chave) {
  saida_ += vazio_.back() ? "\n" : ",\n";
  vazio_.back() = false;
  recuar();
  escrever_texto_json(saida_, chave);
  saida_ += ": ";
  apos_chave_ = true;
}

void Escritor::abrir_objeto() {
  antes_do_valor();
  saida_ += '{';
  vazio_.push_back(true);
}

void Escritor::abrir_lista() {
  antes_do_valor();
  saida_ += '[';
  vazio_.push_back(true);
}

void Escritor::fechar_objeto() {
  bool vazio = vazio_.back();
  vazio_.pop_back();
  if (!vazio) {
    saida_ += '\n';
    recuar();
  }
  saida_ += '}';
}

void Escritor::fechar_lista() {
  bool vazio = vazio_.back();
  vazio_.pop_back();
  if (!vazio) {
    saida_ += '\n';
    recuar();
  }
  saida_ += ']';
}

void Escritor::texto(std::string_view valor) {
  antes_do_valor();
  escrever_texto_json(saida_, valor);
}

void Escritor::booleano(bool valor) {
  antes_do_valor();
  saida_ += valor ? "true" : "false";
}

void Escritor::inteiro(std::uint64_t valor) {
  antes_do_valor();
  saida_ += std::to_string(valor);
}

void Escritor::flutuante(double valor) {
  antes_do_valor();
  saida_ += texto_flutuante(valor);
}

void Escritor::nulo() {
  antes_do_valor();
  saida_ += "null";
}

bool ausente(const std::filesystem::path& caminho) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

namespace {

// Everything left in the open file, refusing it once it passes the cap: a file that grew
// after its size was asked is not read whole either.
Resultado<std::string> ler_ate_o_fim(int fd, const std::filesystem::path& caminho) {
  auto grande_demais = [&] {
    return falha(fmt::format("Arquivo grande demais (mais de {} MiB): {}", tamanho_maximo_arquivo >> 20,
                             caminho.string()));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(erro_do_sistema(errno));
  if (st.st_size > static_cast<off_t>(tamanho_maximo_arquivo)) return grande_demais();
  std::string conteudo(static_cast<std::size_t>(st.st_size) + 1, '\0');  // the extra byte shows growth
  std::size_t lidos = 0;
  while (true) {
    if (lidos == conteudo.size()) {
      if (lidos > tamanho_maximo_arquivo) return grande_demais();
      conteudo.resize(std::min(2 * lidos, tamanho_maximo_arquivo + 1));
    }
    ssize_t n = ::read(fd, conteudo.data() + lidos, conteudo.size() - lidos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(erro_do_sistema(errno));
    }
    if (n == 0) break;
    lidos += static_cast<std::size_t>(n);
  }
  conteudo.resize(lidos);
  return conteudo;
}

// A name that holds something other than a regular file is refused unread, saying what it holds.
std::unexpected<Erro> nao_comum(const std::filesystem::path& caminho, mode_t modo) {
  const std::string nome = caminho.string();
  if (S_ISDIR(modo)) return falha(fmt::format("É uma pasta, não um arquivo comum: {}", nome));
  if (S_ISFIFO(modo)) return falha(fmt::format("É um FIFO, não um arquivo comum: {}", nome));
  if (S_ISSOCK(modo)) return falha(fmt::format("É um socket, não um arquivo comum: {}", nome));
  if (S_ISCHR(modo) || S_ISBLK(modo)) return falha(fmt::format("É um dispositivo, não um arquivo comum: {}", nome));
  return falha(fmt::format("Não é um arquivo comum: {}", nome));
}

}  // namespace

Resultado<std::optional<std::string>> ler_arquivo(const std::filesystem::path& caminho) {
  // Without O_NONBLOCK a FIFO put at the name would hold the caller (the start, on the main
  // thread) until someone writes to it; with it the open returns at once and the type is checked
  // on what was opened, not on a name that may change meanwhile.
  DescritorArquivo fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    int e = errno;
    if (ausente(caminho)) return std::optional<std::string>{};
    // Anything else is an error: taken for "no file", the name would be replaced by a new file
    // at the next save.
    struct stat st {};
    if (e == ENOENT && ::lstat(caminho.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return falha("O link simbólico aponta para um arquivo que não existe: " + caminho.string(), erro_do_sistema(e));
    // A socket cannot be opened at all.
    if (struct stat st {}; e == ENXIO && ::stat(caminho.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return nao_comum(caminho, st.st_mode);
    return std::unexpected(erro_do_sistema(e));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(erro_do_sistema(errno));
  if (!S_ISREG(st.st_mode)) return nao_comum(caminho, st.st_mode);
  VELK_OBTER(std::string conteudo, ler_ate_o_fim(fd.get(), caminho));
  return std::optional<std::string>(std::move(conteudo));
}

namespace {

// The temporary file this save made, told apart from anything put at its name afterwards.
struct Identidade {
  dev_t dispositivo = 0;
  ino_t no = 0;
};

// Removes the temporary file after a failed save, when the name still holds the one this save
// made: never a folder, a link or a file that someone else put there.
void remover_se_nosso(const std::filesystem::path& temporario, Identidade nosso) {
  struct stat agora {};
  if (::lstat(temporario.c_str(), &agora) == 0 && S_ISREG(agora.st_mode) && agora.st_dev == nosso.dispositivo &&
      agora.st_ino == nosso.no)
    ::unlink(temporario.c_str());
}

// Writes the whole text to the temporary file, made anew, and flushes it to the disk. A failure
// names the temporary file and leaves nothing of this save behind.
Resultado<Identidade> gravar_temporario(const std::filesystem::path& temporario, std::string_view texto) {
  auto nomear = [&](const Erro& e) { return std::unexpected(arquivo::erro_ao_gravar(temporario, e)); };
  // A leftover of an earlier failure goes first, whatever it is: removing a link removes the link
  // alone. The file is then made anew, and O_EXCL with O_NOFOLLOW refuses anything put at the name
  // meanwhile, so no link can lead the write to another file, and no file of another mode or owner
  // is reused.
  if (::unlink(temporario.c_str()) != 0 && errno != ENOENT) return nomear(erro_do_sistema(errno));
  DescritorArquivo fd(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return nomear(erro_do_sistema(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return nomear(erro_do_sistema(errno));
  const Identidade nosso{st.st_dev, st.st_ino};
  auto desfazer = [&](const Erro& e) {
    fd = DescritorArquivo();
    remover_se_nosso(temporario, nosso);
    return nomear(e);
  };
  // The umask may have cut the mode: the files hold account names and sealed passwords.
  if (::fchmod(fd.get(), 0600) != 0) return desfazer(erro_do_sistema(errno));
  if (auto ok = arquivo::escrever_tudo(fd.get(), texto); !ok) return desfazer(ok.error());
  // Flushed before the rename, so a crash never leaves an empty or half-written file in place.
  if (::fdatasync(fd.get()) != 0) return desfazer(erro_do_sistema(errno));
  if (auto ok = fd.fechar(); !ok) return desfazer(ok.error());
  return nosso;
}

}  // namespace

Resultado<void> gravar_arquivo(const std::filesystem::path& caminho, std::string_view texto) {
  if (!caminho.has_parent_path() || !caminho.has_filename()) return falha("Pasta inválida");
  auto nomear = [&](const Erro& e) { return std::unexpected(arquivo::erro_ao_gravar(caminho, e)); };
  if (auto ok = arquivo::criar_pastas_privadas(caminho.parent_path()); !ok) return nomear(ok.error());

  std::filesystem::path temporario = caminho;
  temporario.replace_extension(".json.tmp");
  // Two writers of one file (a closing tab's last step and its reopened context) would share
  // the temporary name: one could move the other's half-written text into place.
  static std::mutex trava_gravacao;
  std::lock_guard trava(trava_gravacao);
  VELK_OBTER(const Identidade nosso, gravar_temporario(temporario, texto));
  if (::rename(temporario.c_str(), caminho.c_str()) != 0) {
    const int erro = errno;
    remover_se_nosso(temporario, nosso);
    return nomear(erro_do_sistema(erro));
  }
  // Until the folder is flushed the rename itself may be lost at a power cut: the save would then
  // be gone although it was reported done.
  if (auto ok = arquivo::sincronizar_pasta(caminho.parent_path()); !ok) return nomear(ok.error());
  return {};
}

// ---- In-memory values ----------------------------------------------------------------------

const nlohmann::json* membro(const nlohmann::json& objeto, std::string_view chave) {
  if (!objeto.is_object()) return nullptr;
  auto it = objeto.find(chave);
  return it == objeto.end() ? nullptr : &*it;
}

const nlohmann::json* presente(const nlohmann::json& objeto, std::string_view chave) {
  const nlohmann::json* m = membro(objeto, chave);
  return m && !m->is_null() ? m : nullptr;
}

const nlohmann::json& valor_de(const nlohmann::json& objeto, std::string_view chave) {
  static const nlohmann::json nulo;
  const nlohmann::json* m = membro(objeto, chave);
  return m ? *m : nulo;
}

bool verdadeiro(const nlohmann::json& objeto, std::string_view chave) {
  const nlohmann::json* m = membro(objeto, chave);
  return m && m->is_boolean() && m->get<bool>();
}

std::string_view texto_de(const nlohmann::json& objeto, std::string_view chave) {
  const nlohmann::json* m = membro(objeto, chave);
  return m && m->is_string() ? std::string_view(m->get_ref<const std::string&>()) : std::string_view();
}

std::optional<std::string> texto_em(const nlohmann::json& objeto, std::string_view chave) {
  const nlohmann::json* m = membro(objeto, chave);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<double> numero_em(const nlohmann::json& objeto, std::string_view chave) {
  const nlohmann::json* m = membro(objeto, chave);
  if (!m || !m->is_number()) return std::nullopt;
  return m->get<double>();
}

std::optional<bool> booleano_em(const nlohmann::json& objeto, std::string_view chave) {
  const nlohmann::json* m = membro(objeto, chave);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

std::optional<std::uint64_t> inteiro_nao_negativo(const nlohmann::json& valor) {
  if (valor.is_number_unsigned()) return valor.get<std::uint64_t>();
  if (valor.is_number_integer()) {
    const auto n = valor.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return std::nullopt;
  }
  if (valor.is_number_float()) {
    // The page writes whole numbers without a fraction; a whole float still counts.
    const double d = valor.get<double>();
    if (std::isfinite(d) && d >= 0 && d < 18446744073709551616.0 && std::trunc(d) == d)
      return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

namespace {

// The bytes at `i`, not ASCII: a whole well-formed UTF-8 sequence (its length, true), or the
// longest start of one that goes wrong there (at least one byte, false), which is replaced by
// one U+FFFD; the byte that showed it wrong is read again as the start of what follows.
std::pair<std::size_t, bool> sequencia_utf8(std::string_view t, std::size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  std::size_t n = 0;
  unsigned char baixo = 0x80, alto = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, baixo = 0xA0;  // no overlong form
  else if (c == 0xED) n = 3, alto = 0x9F;   // no surrogate
  else if (c >= 0xE1 && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, baixo = 0x90;  // no overlong form
  else if (c == 0xF4) n = 4, alto = 0x8F;   // nothing beyond U+10FFFF
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else return {1, false};
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= t.size()) return {k, false};
    const auto d = static_cast<unsigned char>(t[i + k]);
    if (d < (k == 1 ? baixo : 0x80) || d > (k == 1 ? alto : 0xBF)) return {k, false};
  }
  return {n, true};
}

// A text's runs go from its own buffer into `saida`, with no buffer between.
template <class Saida>
void escrever_texto_compacto(Saida& saida, std::string_view t) {
  saida += std::string_view("\"", 1);
  std::size_t corrida = 0;  // where the bytes written as they stand start
  auto trocar = [&](std::size_t de, std::size_t ate, std::string_view por) {
    if (de > corrida) saida += t.substr(corrida, de - corrida);
    saida += por;
    corrida = ate;
  };
  for (std::size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c >= 0x80) {
      auto [n, valida] = sequencia_utf8(t, i);
      if (!valida) trocar(i, i + n, "\xEF\xBF\xBD");
      i += n;
      continue;
    }
    std::string_view escape;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default: break;
    }
    char unidade[] = "\\u00xx";
    if (escape.empty() && c < 0x20) {
      constexpr const char* hexa = "0123456789abcdef";
      unidade[4] = hexa[c >> 4];
      unidade[5] = hexa[c & 0xF];
      escape = std::string_view(unidade, 6);
    }
    if (!escape.empty()) trocar(i, i + 1, escape);
    ++i;
  }
  if (t.size() > corrida) saida += t.substr(corrida);
  saida += std::string_view("\"", 1);
}

template <class Saida>
void escrever_valor_compacto(Saida& saida, const nlohmann::json& valor) {
  using Tipo = nlohmann::json::value_t;
  switch (valor.type()) {
    case Tipo::object: {
      saida += std::string_view("{");
      bool primeiro = true;
      for (const auto& [chave, item] : valor.items()) {
        if (!primeiro) saida += std::string_view(",");
        primeiro = false;
        escrever_texto_compacto(saida, chave);
        saida += std::string_view(":");
        escrever_valor_compacto(saida, item);
      }
      saida += std::string_view("}");
      return;
    }
    case Tipo::array: {
      saida += std::string_view("[");
      bool primeiro = true;
      for (const auto& item : valor) {
        if (!primeiro) saida += std::string_view(",");
        primeiro = false;
        escrever_valor_compacto(saida, item);
      }
      saida += std::string_view("]");
      return;
    }
    case Tipo::string: escrever_texto_compacto(saida, valor.get_ref<const std::string&>()); return;
    case Tipo::null: saida += std::string_view("null"); return;
    case Tipo::boolean: saida += std::string_view(valor.get<bool>() ? "true" : "false"); return;
    case Tipo::number_integer:
    case Tipo::number_unsigned: {
      char numero[24];
      auto fim = valor.is_number_unsigned() ? std::to_chars(numero, numero + sizeof numero, valor.get<std::uint64_t>())
                                            : std::to_chars(numero, numero + sizeof numero, valor.get<std::int64_t>());
      saida += std::string_view(numero, fim.ptr);
      return;
    }
    default:
      // Floats (in nlohmann's own shortest form) and the kinds the program never builds: no text
      // of the value is in them.
      saida += std::string_view(valor.dump());
      return;
  }
}

std::string despejar(const nlohmann::json& valor, int recuo, bool ascii) {
  return valor.dump(recuo, ' ', ascii, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string compacto(const nlohmann::json& valor) {
  std::string texto;
  escrever_valor_compacto(texto, valor);
  return texto;
}

void escrever_compacto(TextoSecreto& destino, const nlohmann::json& valor) { escrever_valor_compacto(destino, valor); }

std::string compacto_ascii(const nlohmann::json& valor) { return despejar(valor, -1, true); }

std::string com_recuo(const nlohmann::json& valor, int recuo) { return despejar(valor, recuo, false); }

}  // namespace velk::json
