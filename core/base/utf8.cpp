#include "core/base/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace morvik {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 when it is
// ill-formed; `valid_prefix` receives how many bytes belong to a maximal
// valid prefix (the bytes one U+FFFD replaces).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& valid_prefix) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid_prefix = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    valid_prefix = k + 1;
  }
  return need + 1;
}

// The index of the first byte at or after `i` that is not ASCII. Terminal
// output and log lines are mostly ASCII, so this runs eight bytes a step.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (i + 8 <= s.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + i, sizeof word);
    if (const std::uint64_t high = word & kHighBits; high != 0) {
      // Straight to the first byte with its high bit set.
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high);
      return i + static_cast<std::size_t>(bit / 8);
    }
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) {
  for (char32_t w : kWhiteSpace) {
    if (w == c) return true;
  }
  return false;
}

char32_t decode_valid(std::string_view s, std::size_t i, std::size_t len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0;
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Byte length of the white-space character ending at `end`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    std::size_t prefix = 0;
    if (sequence_at(s, end - len, prefix) == len && is_white_space(decode_valid(s, end - len, len))) return len;
  }
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return utf16_length_if_valid(bytes).has_value(); }

std::optional<std::size_t> utf16_length_if_valid(std::string_view bytes) {
  // One unit a byte, less the bytes past a sequence's first; a sequence of
  // four lies outside the basic plane and takes a surrogate pair.
  std::size_t units = bytes.size();
  std::size_t prefix = 0;
  for (std::size_t i = skip_ascii(bytes, 0); i < bytes.size(); i = skip_ascii(bytes, i)) {
    const std::size_t len = sequence_at(bytes, i, prefix);
    if (len == 0) return std::nullopt;
    units -= len == 4 ? 2 : len - 1;
    i += len;
  }
  return units;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Well-formed stretches are copied whole; only an ill-formed sequence breaks one.
  std::size_t run = 0;
  std::size_t prefix = 0;
  for (std::size_t i = skip_ascii(bytes, 0); i < bytes.size(); i = skip_ascii(bytes, i)) {
    const std::size_t len = sequence_at(bytes, i, prefix);
    if (len != 0) {
      i += len;
      continue;
    }
    out.append(bytes.substr(run, i - run));
    out += kReplacement;
    i += prefix;
    run = i;
  }
  out.append(bytes.substr(run));
  return out;
}

std::size_t incomplete_utf8_tail(std::string_view bytes) {
  // A sequence is at most 4 bytes, so an incomplete one starts in the last 3.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const std::size_t start = bytes.size() - back;
    const auto b = static_cast<unsigned char>(bytes[start]);
    if ((b & 0xC0) == 0x80) continue;
    std::size_t prefix = 0;
    if (sequence_at(bytes, start, prefix) == 0 && prefix == back && b >= 0xC2) return back;
    return 0;
  }
  return 0;
}

std::string Utf8StreamDecoder::feed(std::string_view chunk) {
  if (pending_.empty()) {
    // The usual case: nothing carried over, so the chunk is decoded in place.
    const std::size_t keep = incomplete_utf8_tail(chunk);
    pending_.assign(chunk.substr(chunk.size() - keep));
    return utf8_lossy(chunk.substr(0, chunk.size() - keep));
  }
  pending_.append(chunk);
  const std::size_t keep = incomplete_utf8_tail(pending_);
  std::string out = utf8_lossy(std::string_view(pending_).substr(0, pending_.size() - keep));
  pending_.erase(0, pending_.size() - keep);
  return out;
}

DecodedChunk Utf8StreamDecoder::feed_owned(std::string chunk) {
  // The carried bytes (at most 3) go in front of the chunk, so the carry
  // never grows to a chunk's size and keeps no memory of its own.
  if (!pending_.empty()) {
    chunk.insert(0, pending_);
    pending_.clear();
  }
  const std::size_t keep = incomplete_utf8_tail(chunk);
  pending_.assign(chunk, chunk.size() - keep);
  chunk.resize(chunk.size() - keep);
  if (const auto units = utf16_length_if_valid(chunk)) return {std::move(chunk), *units};
  std::string repaired = utf8_lossy(chunk);
  const std::size_t units = utf16_length_if_valid(repaired).value_or(0);
  return {std::move(repaired), units};
}

std::string Utf8StreamDecoder::finish() {
  std::string out = utf8_lossy(pending_);
  pending_.clear();
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t prefix = 0;
  while (begin < text.size()) {
    const std::size_t len = sequence_at(text, begin, prefix);
    if (len == 0 || !is_white_space(decode_valid(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t len = white_space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  std::size_t prefix = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = sequence_at(text, i, prefix);
    const std::size_t step = len == 0 ? prefix : len;
    const bool blank = len != 0 && is_white_space(decode_valid(text, i, len));
    if (blank && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = i;
    }
    i += step;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::string replace_code_points(std::string_view text, bool (*matches)(char32_t), std::string_view with) {
  std::string out;
  out.reserve(text.size());
  std::size_t prefix = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = std::max<std::size_t>(sequence_at(text, i, prefix), 1);
    if (matches(decode_valid(text, i, len))) {
      out += with;
    } else {
      out += text.substr(i, len);
    }
    i += len;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace morvik
