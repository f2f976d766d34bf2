#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::usage {

inline constexpr std::size_t kBufferLeitura = 8192;
inline constexpr std::size_t kTamanhoPedaco = 4 * 1024 * 1024;

// Reads `fd` from its current position through an 8 KiB buffer, up to its end
// or `limite` bytes, and hands its complete lines (line feeds included),
// decoded with invalid UTF-8 replaced by U+FFFD, to `entregar` in chunks: a
// chunk ends at the first line end at which it holds 4 MiB or more, and the
// last one at the last line end. An unterminated last line is left unread.
// Returns the bytes handed over, or the system's message of a failed read.
Resultado<std::uint64_t> ler_linhas_completas(int fd, const std::function<void(std::string_view)>& entregar,
                                              std::uint64_t limite = std::numeric_limits<std::uint64_t>::max());

// Where the first line that starts at `offset` or after it begins in `fd`: the
// byte after the first line feed from `offset - 1` on, or `limite` when none
// lies before it. Reads with its own position, leaving the file's as it was.
Resultado<std::uint64_t> inicio_de_linha(int fd, std::uint64_t offset, std::uint64_t limite);

}  // namespace morvik::usage
