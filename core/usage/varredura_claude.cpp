#include "core/usage/varredura_claude.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/base/json_string_stop.hpp"
#include "core/base/utf8.hpp"

namespace morvik::usage {
namespace {

// Nesting the scan follows; a deeper line goes to the general reader.
constexpr std::size_t kFundo = 64;
constexpr std::size_t kNenhum = claude_membros;

// The object a member belongs to, as far as the kept members go.
enum class Nivel : std::uint8_t { outro, raiz, mensagem, uso };

// What a member's value is: a kept member (or none), the level of the object
// it may be, and its bit among the names already met.
struct Destino {
  std::size_t membro = kNenhum;
  Nivel nivel = Nivel::outro;
  std::uint32_t bit = 0;
};

constexpr std::uint32_t bit_de(std::size_t membro) { return std::uint32_t{1} << membro; }

// A name against a kept one, compared in place: the kept names are known
// when this is compiled.
[[gnu::always_inline]] inline bool is(std::string_view name, std::string_view kept) {
  return name.size() == kept.size() && std::memcmp(name.data(), kept.data(), kept.size()) == 0;
}

Destino destino(Nivel nivel, std::string_view name) {
  switch (nivel) {
    case Nivel::raiz:
      if (is(name, "cwd")) return {claude_cwd, Nivel::outro, bit_de(claude_cwd)};
      if (is(name, "timestamp")) return {claude_timestamp, Nivel::outro, bit_de(claude_timestamp)};
      if (is(name, "message")) return {kNenhum, Nivel::mensagem, bit_de(claude_membros)};
      break;
    case Nivel::mensagem:
      if (is(name, "id")) return {claude_id, Nivel::outro, bit_de(claude_id)};
      if (is(name, "model")) return {claude_model, Nivel::outro, bit_de(claude_model)};
      if (is(name, "usage")) return {claude_usage, Nivel::uso, bit_de(claude_usage)};
      break;
    case Nivel::uso:
      if (is(name, "input_tokens")) return {claude_input, Nivel::outro, bit_de(claude_input)};
      if (is(name, "output_tokens")) return {claude_output, Nivel::outro, bit_de(claude_output)};
      if (is(name, "cache_read_input_tokens")) return {claude_cache_read, Nivel::outro, bit_de(claude_cache_read)};
      if (is(name, "cache_creation_input_tokens")) {
        return {claude_cache_creation, Nivel::outro, bit_de(claude_cache_creation)};
      }
      break;
    case Nivel::outro: break;
  }
  return {};
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Varredura {
 public:
  Varredura(std::string_view text, PickedMembers& out, Utf8 utf8)
      : s_(text), out_(out), check_utf8_(utf8 == Utf8::a_verificar) {}

  bool run() {
    out_.clear(claude_membros);
    if (next() != '{') return false;
    Destino valor{kNenhum, Nivel::raiz, 0};
    for (;;) {
      const int c = next();
      const std::size_t inicio = pos_;
      if (c == '{' || c == '[') {
        if (fundo_ == kFundo) return false;
        ++pos_;
        const char fecha = c == '{' ? '}' : ']';
        abertos_[fundo_++] = {fecha, c == '{' ? valor.nivel : Nivel::outro, valor.membro, inicio};
        if (next() != fecha) {
          if (c == '{' && !key(valor)) return false;
          if (c == '[') valor = {};
          continue;
        }
      } else if (c == '"') {
        ++pos_;
        bool escaped = false;
        if (!string(escaped) || (escaped && valor.membro != kNenhum)) return false;
        keep(valor.membro, inicio);
      } else if (c == '-' || is_digit(static_cast<char>(c))) {
        if (!number()) return false;
        keep(valor.membro, inicio);
      } else if (c == 't' || c == 'f' || c == 'n') {
        if (!literal(c == 't' ? "true" : c == 'f' ? "false" : "null")) return false;
        keep(valor.membro, inicio);
      } else {
        return false;
      }
      // After a value: the containers it closes, then the next member or element.
      for (;;) {
        if (fundo_ == 0) return next() == -1;
        const Aberto& aberto = abertos_[fundo_ - 1];
        const int after = next();
        if (after == ',') {
          ++pos_;
          if (aberto.fecha == '}') {
            if (!key(valor)) return false;
          } else {
            valor = {};
          }
          break;
        }
        if (after != aberto.fecha) return false;
        ++pos_;
        keep(aberto.membro, aberto.inicio);
        --fundo_;
      }
    }
  }

 private:
  struct Aberto {
    char fecha;
    Nivel nivel;
    std::size_t membro;
    std::size_t inicio;
  };

  int next() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1;
  }

  // The text from `begin` to `end`, both within the line.
  std::string_view between(std::size_t begin, std::size_t end) const { return {s_.data() + begin, end - begin}; }

  void keep(std::size_t membro, std::size_t inicio) {
    if (membro != kNenhum) out_.found(membro, between(inicio, pos_));
  }

  // A member's name and its colon, in the innermost open object; `valor`
  // says what the member's value is.
  [[gnu::always_inline]] bool key(Destino& valor) {
    if (next() != '"') return false;
    const std::size_t inicio = ++pos_;
    bool escaped = false;
    if (!string(escaped)) return false;
    valor = {};
    if (const Nivel nivel = abertos_[fundo_ - 1].nivel; nivel != Nivel::outro) {
      // An escape may spell a kept name, and a name met twice replaces its
      // first value: both are the general reader's to read.
      if (escaped) return false;
      valor = destino(nivel, between(inicio, pos_ - 1));
      if ((vistos_ & valor.bit) != 0) return false;
      vistos_ |= valor.bit;
    }
    if (next() != ':') return false;
    ++pos_;
    return true;
  }

  // After the opening quotation mark, up to the byte after the closing one.
  [[gnu::always_inline]] bool string(bool& escaped) {
    const std::size_t open = pos_;
    std::uint64_t seen = 0;
    for (;;) {
      pos_ = json::string_stop(s_, pos_, seen);
      if (pos_ == s_.size()) return false;
      const char c = s_[pos_++];
      if (c == '"') break;
      if (c != '\\' || pos_ == s_.size()) return false;
      escaped = true;
      const char e = s_[pos_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++pos_) {
          if (pos_ == s_.size() || !is_hex(s_[pos_])) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return !check_utf8_ || (seen & json::kHighBits) == 0 || is_valid_utf8(between(open, pos_ - 1));
  }

  bool digits() {
    const std::size_t first = pos_;
    while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    return pos_ > first;
  }

  bool number() {
    if (s_[pos_] == '-') ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
      if (pos_ < s_.size() && is_digit(s_[pos_])) return false;
    } else if (!digits()) {
      return false;
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::string_view s_;
  PickedMembers& out_;
  bool check_utf8_;
  std::size_t pos_ = 0;
  std::array<Aberto, kFundo> abertos_;  // written before read: not cleared for every line
  std::size_t fundo_ = 0;
  std::uint32_t vistos_ = 0;  // the kept names met, each a bit
};

}  // namespace

const MemberPaths& caminhos_claude() {
  static const MemberPaths p{"/message/id",
                             "/message/model",
                             "/message/usage",
                             "/message/usage/input_tokens",
                             "/message/usage/output_tokens",
                             "/message/usage/cache_read_input_tokens",
                             "/message/usage/cache_creation_input_tokens",
                             "/cwd",
                             "/timestamp"};
  return p;
}

bool varrer_linha_claude(std::string_view line, PickedMembers& out, Utf8 utf8) {
  return Varredura(line, out, utf8).run();
}

}  // namespace morvik::usage
