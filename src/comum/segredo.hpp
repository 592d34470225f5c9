#pragma once
// Texts that may hold a password (a typed login, a page call that carries it): every copy the
// program makes is overwritten with zeros over its whole capacity before its memory goes back,
// on every path, so no freed block keeps the clear text.
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace velk {

// Wipes the whole buffer of `s` (its spare capacity and a short string's inline buffer
// included) and leaves it empty.
inline void apagar_texto(std::string& s) noexcept {
  explicit_bzero(s.data(), s.capacity());
  s.clear();
}

// A text owned alone and wiped when dropped. Taking a string moves its buffer in and wipes
// what the moved-from string still holds (a short string's bytes stay in place on a move).
class TextoSecreto {
 public:
  TextoSecreto() = default;
  explicit TextoSecreto(std::string&& t) noexcept : t_(std::move(t)) { apagar_texto(t); }
  // An empty text with room for `capacidade` bytes, to be filled without growing.
  static TextoSecreto com_capacidade(std::size_t capacidade) {
    TextoSecreto s;
    s.t_.reserve(capacidade);
    return s;
  }
  TextoSecreto(TextoSecreto&& outro) noexcept : t_(std::move(outro.t_)) { outro.apagar(); }
  TextoSecreto& operator=(TextoSecreto&& outro) noexcept {
    if (this != &outro) {
      apagar();
      t_ = std::move(outro.t_);
      outro.apagar();
    }
    return *this;
  }
  TextoSecreto(const TextoSecreto&) = delete;
  TextoSecreto& operator=(const TextoSecreto&) = delete;
  ~TextoSecreto() { apagar(); }

  const std::string& texto() const noexcept { return t_; }
  std::string_view vista() const noexcept { return t_; }
  // Appends; when the room reserved is short, the text moves to a larger buffer and the old one
  // is wiped first.
  TextoSecreto& operator+=(std::string_view parte) {
    if (parte.size() > t_.capacity() - t_.size()) {
      std::string maior;
      maior.reserve(std::max(2 * t_.capacity(), t_.size() + parte.size()));
      maior.append(t_);
      apagar();
      t_ = std::move(maior);
    }
    t_.append(parte);
    return *this;
  }
  // Hands the buffer on (to a layer that wipes it in turn); this text is empty afterwards.
  std::string soltar() noexcept {
    std::string s = std::move(t_);
    apagar();
    return s;
  }
  void apagar() noexcept { apagar_texto(t_); }

 private:
  std::string t_;
};

}  // namespace velk
