#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

bool is_valid_utf8(std::string_view bytes);

// The length of well-formed UTF-8 in UTF-16 code units, as a page's strings
// count the text; none when `bytes` are not well-formed.
std::optional<std::size_t> utf16_length_if_valid(std::string_view bytes);

// Replaces each maximal ill-formed subsequence by U+FFFD, so no input is refused.
std::string utf8_lossy(std::string_view bytes);

// How many bytes at the end of `bytes` start a well-formed sequence that is not
// yet complete. A reader of a stream keeps them back for the next chunk.
std::size_t incomplete_utf8_tail(std::string_view bytes);

// A decoded chunk and its UTF-16 length, found in the same pass.
struct DecodedChunk {
  std::string text;
  std::size_t utf16_units = 0;
};

// Decodes a stream chunk by chunk: invalid bytes become U+FFFD at once, only an
// incomplete sequence at the end of a chunk waits for the next one.
class Utf8StreamDecoder {
 public:
  std::string feed(std::string_view chunk);
  // The same, handing back the chunk's own buffer when it needs no repair.
  DecodedChunk feed_owned(std::string chunk);
  // What is still held back, decoded lossily (end of stream).
  std::string finish();

 private:
  std::string pending_;
};

// Trims Unicode White_Space from both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

// Splits at runs of Unicode White_Space; no empty pieces.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

// `text` with each code point that `matches` replaced by `with`. A byte that
// starts no well-formed sequence counts alone, as the code point of its own
// value, so a stray byte never hides the bytes after it.
std::string replace_code_points(std::string_view text, bool (*matches)(char32_t), std::string_view with);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace morvik
