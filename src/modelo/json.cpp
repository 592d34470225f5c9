#include "modelo/json.hpp"

#include "comum/arquivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

namespace velk::json {

using arquivo::erro_do_sistema;

namespace {

class Analisador {
 public:
  explicit Analisador(std::string_view t) : t_(t) {}

  Leitura<No> documento() {
    if (t_.starts_with("\xEF\xBB\xBF")) return falha("byte order mark is not allowed", 0);
    pular_espacos();
    if (p_ == t_.size()) return falha("EOF while parsing a value", p_);
    No raiz;
    if (auto ok = valor(raiz, 0); !ok) return std::unexpected(ok.error());
    pular_espacos();
    if (p_ != t_.size()) return falha("trailing characters", p_);
    return raiz;
  }

 private:
  static std::unexpected<FalhaLeitura> falha(std::string d, std::size_t pos) {
    return std::unexpected(FalhaLeitura{std::move(d), pos});
  }

  void pular_espacos() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }

  Leitura<void> valor(No& no, int nivel) {
    if (p_ == t_.size()) return falha("EOF while parsing a value", p_);
    no.inicio = p_;
    char c = t_[p_];
    Leitura<void> r;
    switch (c) {
      case '{': r = objeto(no, nivel + 1); break;
      case '[': r = lista(no, nivel + 1); break;
      case '"':
        no.tipo = No::Tipo::texto;
        r = texto(no.texto);
        break;
      case 't': r = literal("true", no, No::Tipo::booleano, true); break;
      case 'f': r = literal("false", no, No::Tipo::booleano, false); break;
      case 'n': r = literal("null", no, No::Tipo::nulo, false); break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) r = numero(no);
        else r = falha("expected value", p_);
    }
    if (r) no.fim = p_ - 1;
    return r;
  }

  Leitura<void> literal(std::string_view palavra, No& no, No::Tipo tipo, bool b) {
    if (t_.substr(p_, palavra.size()) != palavra) return falha("expected value", p_);
    p_ += palavra.size();
    no.tipo = tipo;
    no.booleano = b;
    return {};
  }

  Leitura<void> objeto(No& no, int nivel) {
    if (nivel > profundidade_maxima) return falha("recursion limit exceeded", p_);
    no.tipo = No::Tipo::objeto;
    ++p_;
    pular_espacos();
    if (p_ < t_.size() && t_[p_] == '}') {
      ++p_;
      return {};
    }
    while (true) {
      pular_espacos();
      if (p_ == t_.size()) return falha("EOF while parsing an object", p_);
      if (t_[p_] != '"') return falha("key must be a string", p_);
      No::Membro m;
      m.posicao_chave = p_;
      if (auto ok = texto(m.chave); !ok) return ok;
      pular_espacos();
      if (p_ == t_.size()) return falha("EOF while parsing an object", p_);
      if (t_[p_] != ':') return falha("expected `:`", p_);
      ++p_;
      pular_espacos();
      if (auto ok = valor(m.valor, nivel); !ok) return ok;
      no.membros.push_back(std::move(m));
      pular_espacos();
      if (p_ == t_.size()) return falha("EOF while parsing an object", p_);
      if (t_[p_] == '}') {
        ++p_;
        return {};
      }
      if (t_[p_] != ',') return falha("expected `,` or `}`", p_);
      ++p_;
      pular_espacos();
      if (p_ < t_.size() && t_[p_] == '}') return falha("trailing comma", p_);
    }
  }

  Leitura<void> lista(No& no, int nivel) {
    if (nivel > profundidade_maxima) return falha("recursion limit exceeded", p_);
    no.tipo = No::Tipo::lista;
    ++p_;
    pular_espacos();
    if (p_ < t_.size() && t_[p_] == ']') {
      ++p_;
      return {};
    }
    while (true) {
      pular_espacos();
      No item;
      if (auto ok = valor(item, nivel); !ok) return ok;
      no.itens.push_back(std::move(item));
      pular_espacos();
      if (p_ == t_.size()) return falha("EOF while parsing a list", p_);
      if (t_[p_] == ']') {
        ++p_;
        return {};
      }
      if (t_[p_] != ',') return falha("expected `,` or `]`", p_);
      ++p_;
      pular_espacos();
      if (p_ < t_.size() && t_[p_] == ']') return falha("trailing comma", p_);
    }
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

  Leitura<void> texto(std::string& s) {
    ++p_;  // opening quote
    while (true) {
      if (p_ == t_.size()) return falha("EOF while parsing a string", p_);
      unsigned char c = static_cast<unsigned char>(t_[p_]);
      if (c == '"') {
        ++p_;
        return {};
      }
      if (c < 0x20) return falha("control character (\\u0000-\\u001F) found while parsing a string", p_);
      if (c == '\\') {
        ++p_;
        if (p_ == t_.size()) return falha("EOF while parsing a string", p_);
        char e = t_[p_++];
        switch (e) {
          case '"': s += '"'; break;
          case '\\': s += '\\'; break;
          case '/': s += '/'; break;
          case 'b': s += '\b'; break;
          case 'f': s += '\f'; break;
          case 'n': s += '\n'; break;
          case 'r': s += '\r'; break;
          case 't': s += '\t'; break;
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
            utf8(s, v);
            break;
          }
          default: return falha("invalid escape", p_ - 1);
        }
        continue;
      }
      if (c < 0x80) {
        s += static_cast<char>(c);
        ++p_;
        continue;
      }
      std::size_t n = sequencia_utf8();
      if (n == 0) return falha("invalid unicode code point", p_);
      s.append(t_.substr(p_, n));
      p_ += n;
    }
  }

  Leitura<void> numero(No& no) {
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
      if (!negativo) {
        std::uint64_t v = 0;
        auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
        if (ec == std::errc{} && fim == texto.data() + texto.size()) {
          no.tipo = No::Tipo::inteiro;
          no.inteiro = v;
          return {};
        }
      } else {
        std::int64_t v = 0;
        auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
        if (ec == std::errc{} && fim == texto.data() + texto.size()) {
          // "-0" is the integer 0, as a panel's value reads it.
          no.tipo = v == 0 ? No::Tipo::inteiro : No::Tipo::negativo;
          no.negativo = v;
          return {};
        }
      }
      // Integers beyond 64 bits are read as floats that remember their text, so an integer
      // field refuses them as out of range rather than as a fraction.
      no.inteiro_grande = true;
      no.texto = std::string(texto);
    }
    double v = 0;
    auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    if (ec == std::errc::result_out_of_range) {
      // from_chars reports underflow as out of range too: that value is zero.
      auto e = texto.find_first_of("eE");
      bool expoente_negativo = e != std::string_view::npos && e + 1 < texto.size() && texto[e + 1] == '-';
      if (!expoente_negativo) return falha("number out of range", inicio);
      v = negativo ? -0.0 : 0.0;
    } else if (ec != std::errc{} || fim != texto.data() + texto.size()) {
      return falha("invalid number", inicio);
    }
    no.tipo = No::Tipo::flutuante;
    no.flutuante = v;
    return {};
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

}  // namespace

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

Leitura<No> analisar(std::string_view texto) { return Analisador(texto).documento(); }

No de_nlohmann(const nlohmann::json& v) {
  No no;
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded: break;
    case T::boolean:
      no.tipo = No::Tipo::booleano;
      no.booleano = v.get<bool>();
      break;
    case T::number_unsigned:
      no.tipo = No::Tipo::inteiro;
      no.inteiro = v.get<std::uint64_t>();
      break;
    case T::number_integer: {
      auto n = v.get<std::int64_t>();
      if (n >= 0) {
        no.tipo = No::Tipo::inteiro;
        no.inteiro = static_cast<std::uint64_t>(n);
      } else {
        no.tipo = No::Tipo::negativo;
        no.negativo = n;
      }
      break;
    }
    case T::number_float:
      no.tipo = No::Tipo::flutuante;
      no.flutuante = v.get<double>();
      break;
    case T::string:
      no.tipo = No::Tipo::texto;
      no.texto = v.get_ref<const std::string&>();
      break;
    case T::array:
      no.tipo = No::Tipo::lista;
      for (const auto& x : v) no.itens.push_back(de_nlohmann(x));
      break;
    case T::object:
      no.tipo = No::Tipo::objeto;
      for (const auto& [k, x] : v.items()) no.membros.push_back({k, sem_posicao, de_nlohmann(x)});
      break;
    case T::binary: no.tipo = No::Tipo::lista; break;
  }
  return no;
}

std::string descrever(const No& no) {
  switch (no.tipo) {
    case No::Tipo::nulo: return "null";
    case No::Tipo::booleano: return fmt::format("boolean `{}`", no.booleano);
    case No::Tipo::inteiro: return fmt::format("integer `{}`", no.inteiro);
    case No::Tipo::negativo: return fmt::format("integer `{}`", no.negativo);
    case No::Tipo::flutuante: return fmt::format("floating point `{}`", texto_flutuante(no.flutuante));
    case No::Tipo::texto: return fmt::format("string \"{}\"", no.texto);
    case No::Tipo::lista: return "sequence";
    case No::Tipo::objeto: return "map";
  }
  return "null";
}

FalhaLeitura tipo_invalido(const No& no, std::string_view esperado) {
  return {fmt::format("invalid type: {}, expected {}", descrever(no), esperado), no.inicio};
}

FalhaLeitura valor_invalido(const No& no, std::string_view esperado) {
  return {fmt::format("invalid value: {}, expected {}", descrever(no), esperado), no.inicio};
}

Leitura<std::uint64_t> ler_inteiro(const No& no, std::uint64_t maximo, std::string_view esperado) {
  if (no.tipo == No::Tipo::inteiro) {
    if (no.inteiro > maximo) return std::unexpected(valor_invalido(no, esperado));
    return no.inteiro;
  }
  if (no.tipo == No::Tipo::negativo) return std::unexpected(valor_invalido(no, esperado));
  if (no.tipo == No::Tipo::flutuante && no.inteiro_grande)
    return std::unexpected(
        FalhaLeitura{fmt::format("invalid value: integer `{}`, expected {}", no.texto, esperado), no.inicio});
  return std::unexpected(tipo_invalido(no, esperado));
}

Leitura<void> Tipo<std::string>::ler(const No& no, std::string& v) {
  if (no.tipo != No::Tipo::texto) return std::unexpected(tipo_invalido(no, "a string"));
  v = no.texto;
  return {};
}

Leitura<void> Tipo<bool>::ler(const No& no, bool& v) {
  if (no.tipo != No::Tipo::booleano) return std::unexpected(tipo_invalido(no, "a boolean"));
  v = no.booleano;
  return {};
}

Leitura<void> Tipo<double>::ler(const No& no, double& v) {
  switch (no.tipo) {
    case No::Tipo::inteiro: v = static_cast<double>(no.inteiro); return {};
    case No::Tipo::negativo: v = static_cast<double>(no.negativo); return {};
    case No::Tipo::flutuante: v = no.flutuante; return {};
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

Resultado<std::optional<std::string>> ler_arquivo(const std::filesystem::path& caminho) {
  struct stat st {};
  if (::stat(caminho.c_str(), &st) != 0) return std::optional<std::string>{};
  DescritorArquivo fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(erro_do_sistema(errno));
  std::string conteudo;
  char buf[16384];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(erro_do_sistema(errno));
    }
    if (n == 0) break;
    conteudo.append(buf, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(conteudo));
}

Resultado<void> gravar_arquivo(const std::filesystem::path& caminho, std::string_view texto) {
  if (!caminho.has_parent_path() || !caminho.has_filename()) return falha("Pasta inválida");
  VELK_TENTAR(arquivo::criar_pastas_privadas(caminho.parent_path()));

  std::filesystem::path temporario = caminho;
  temporario.replace_extension(".json.tmp");
  // Two writers of one file (a closing tab's last step and its reopened context) would share
  // the temporary name: one could move the other's half-written text into place.
  static std::mutex trava_gravacao;
  std::lock_guard trava(trava_gravacao);
  DescritorArquivo fd(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(erro_do_sistema(errno));
  // O_TRUNC keeps the mode of a leftover file: the files hold account names and sealed passwords.
  if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(erro_do_sistema(errno));
  VELK_TENTAR(arquivo::escrever_tudo(fd.get(), texto));
  // Flushed before the rename, so a crash never leaves an empty or half-written file in place.
  if (::fdatasync(fd.get()) != 0) return std::unexpected(erro_do_sistema(errno));
  VELK_TENTAR(fd.fechar());
  if (::rename(temporario.c_str(), caminho.c_str()) != 0) return std::unexpected(erro_do_sistema(errno));
  return {};
}

}  // namespace velk::json
