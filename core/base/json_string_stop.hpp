#pragma once
// Finding where a JSON string's plain bytes end, eight bytes at a time: the
// readers of JSON text share it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvik::json {

inline constexpr std::uint64_t kLowBits = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The high bit of each of the eight bytes of `word` that is a quotation mark,
// a reverse solidus or a control character. Each test is the exact one for
// "some byte is zero" (or "below 0x20"): a borrow marks a byte wrongly only
// above one that matches, so the byte marked first is the first that matches.
constexpr std::uint64_t string_stops(std::uint64_t word) {
  const std::uint64_t quote = word ^ (kLowBits * '"');
  const std::uint64_t solidus = word ^ (kLowBits * '\\');
  return (((quote - kLowBits) & ~quote) | ((solidus - kLowBits) & ~solidus) | ((word - kLowBits * 0x20) & ~word)) &
         kHighBits;
}

// The offset of the first byte `string_stops` marked, in memory order.
inline int first_marked(std::uint64_t marks) {
  return (std::endian::native == std::endian::little ? std::countr_zero(marks) : std::countl_zero(marks)) / 8;
}

// The first byte of `text` from `pos` that a string must look at on its own
// (a quotation mark, a reverse solidus, a control character), or the size of
// the text; the bytes before it are or-ed into `seen` (the bytes after it in
// the same word too, which at worst costs a string a needless UTF-8 check).
// Sixteen bytes at a time where the processor compares them at once (the
// agents' logs are mostly long strings), then eight.
inline std::size_t string_stop(std::string_view text, std::size_t pos, std::uint64_t& seen) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i solidus = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1f);
  while (n - pos >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    // A byte is a control character when the unsigned minimum with 0x1f leaves it as it is.
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, solidus)),
                                       _mm_cmpeq_epi8(_mm_min_epu8(bytes, below_space), bytes));
    if (_mm_movemask_epi8(bytes) != 0) seen |= kHighBits;
    if (const int marks = _mm_movemask_epi8(stops))
      return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marks)));
    pos += 16;
  }
#endif
  while (n - pos >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    seen |= word;
    if (const std::uint64_t marks = string_stops(word)) return pos + static_cast<std::size_t>(first_marked(marks));
    pos += 8;
  }
  for (; pos < n; ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '"' || c == '\\' || c < 0x20) return pos;
    seen |= c;
  }
  return n;
}

}  // namespace morvik::json
