#include "core/store/verbatim_path.hpp"

#include <cstddef>

namespace morvik::store {
namespace {

constexpr std::size_t kMaxPlainLength = 260;

// Characters as Unicode scalar values: every byte that does not continue a
// UTF-8 sequence starts one.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::string strip_verbatim_prefix(std::string_view path) {
  std::string plain;
  if (path.starts_with(R"(\\?\UNC\)")) {
    plain = std::string(R"(\\)") + std::string(path.substr(8));
  } else if (path.starts_with(R"(\\?\)")) {
    plain = std::string(path.substr(4));
  } else {
    return std::string(path);
  }
  if (character_count(plain) >= kMaxPlainLength) return std::string(path);
  return plain;
}

}  // namespace morvik::store
