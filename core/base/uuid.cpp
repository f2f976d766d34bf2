/*
 * Draws 16 bytes from the kernel, stamps the version and variant bits over them and prints them as
 * hex.
 */
#include "core/base/uuid.hpp"

#include <sys/random.h>

#include <fmt/format.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace morvik {

std::string uuid_v4() {
  std::array<std::uint8_t, 16> b{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, so each pass requests only the rest.
  while (filled < b.size()) {
    const ssize_t got = getrandom(b.data() + filled, b.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // the kernel's random source does not fail once seeded
    }
    filled += static_cast<std::size_t>(got);
  }
  // 0xFF becomes 0x4F here and 0xBF in byte 8, leaving 122 random bits.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return fmt::format(
      "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", b[0],
      b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

}  // namespace morvik
