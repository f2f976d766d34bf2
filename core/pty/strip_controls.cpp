/*
 * Removes terminal controls from a text by replacing each code point that the predicate accepts
 * with nothing.
 */
#include "core/pty/strip_controls.hpp"

#include "core/base/utf8.hpp"

namespace morvik::pty {
namespace {

// DEL (0x7F) lies between the two ranges and is kept.
bool is_stripped(char32_t c) { return (c <= 0x1F && c != '\t' && c != '\n' && c != '\r') || (c >= 0x80 && c <= 0x9F); }

}  // namespace

std::string strip_controls(std::string_view text) { return replace_code_points(text, is_stripped, ""); }

}  // namespace morvik::pty
