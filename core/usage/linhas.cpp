/*
 * Cuts the bytes of a file descriptor into pieces that end at line feeds. `ler_linhas_completas`
 * moves the descriptor's own position and may read past the last line feed, so the count it
 * returns, not that position, tells where the next pass has to start. `inicio_de_linha` turns an
 * arbitrary offset into such a start. Both retry a read that a signal interrupted.
 */
#include "core/usage/linhas.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/base/erro_texto.hpp"
#include "core/base/last_error.hpp"
#include "core/base/utf8.hpp"

namespace morvik::usage {
namespace {

void hand_over(std::string_view bytes, const std::function<void(std::string_view)>& entregar) {
  if (is_valid_utf8(bytes)) {
    entregar(bytes);
  } else {
    entregar(utf8_lossy(bytes));
  }
}

}  // namespace

Resultado<std::uint64_t> ler_linhas_completas(int fd, const std::function<void(std::string_view)>& entregar,
                                              std::uint64_t limite) {
  // Read straight into the chunk: a log's bytes are copied once, by the
  // kernel, and searched for line ends only where a chunk may end.
  std::string chunk;
  chunk.reserve(kTamanhoPedaco + kBufferLeitura);
  // A chunk of kTamanhoPedaco bytes has its last byte at index kTamanhoPedaco - 1, so a line feed
  // there is the earliest that may end it.
  std::size_t searched = kTamanhoPedaco - 1;  // where the search for a chunk's end goes on
  std::uint64_t consumed = 0;
  std::uint64_t remaining = limite;
  while (remaining > 0) {
    const std::size_t want = remaining < kBufferLeitura ? static_cast<std::size_t>(remaining) : kBufferLeitura;
    const std::size_t held = chunk.size();
    ssize_t n = 0;
    int read_error = 0;
    // errno is copied inside the callback, before the string's own work can change it. A failed
    // read keeps the length at `held`, so the retry after EINTR starts from the same bytes.
    chunk.resize_and_overwrite(held + want, [&](char* data, std::size_t) {
      n = ::read(fd, data + held, want);
      read_error = errno;
      return held + (n > 0 ? static_cast<std::size_t>(n) : 0);
    });
    if (n < 0) {
      if (read_error == EINTR) continue;
      errno = read_error;
      return falha(erro_io_para_texto(last_error()));
    }
    if (n == 0) break;
    remaining -= static_cast<std::uint64_t>(n);
    // A chunk ends at the first line end at which it holds kTamanhoPedaco bytes or more.
    while (chunk.size() > searched) {
      const void* found = std::memchr(chunk.data() + searched, '\n', chunk.size() - searched);
      if (found == nullptr) {
        searched = chunk.size();
        break;
      }
      const std::size_t line_end = static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data()) + 1;
      hand_over(std::string_view(chunk).substr(0, line_end), entregar);
      consumed += line_end;
      // The view just handed over dies here, so `entregar` must not keep it. What stays is the
      // start of the next line, shorter than one read.
      chunk.erase(0, line_end);
      searched = kTamanhoPedaco - 1;
    }
  }
  const std::size_t last_end = chunk.rfind('\n');
  if (last_end != std::string::npos) {
    hand_over(std::string_view(chunk).substr(0, last_end + 1), entregar);
    consumed += last_end + 1;
  }
  return consumed;
}

Resultado<std::uint64_t> inicio_de_linha(int fd, std::uint64_t offset, std::uint64_t limite) {
  if (offset == 0) return 0;
  char buffer[kBufferLeitura];
  // Starting one byte early lets a line that begins exactly at `offset` count: in "ab\ncd", offset
  // 3 finds the line feed at 2 and gives 3, while offset 4 finds none and gives `limite`.
  for (std::uint64_t at = offset - 1; at < limite;) {
    const std::size_t want = std::min<std::uint64_t>(sizeof buffer, limite - at);
    const ssize_t n = ::pread(fd, buffer, want, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return falha(erro_io_para_texto(last_error()));
    }
    if (n == 0) break;
    if (const void* found = std::memchr(buffer, '\n', static_cast<std::size_t>(n))) {
      return at + static_cast<std::uint64_t>(static_cast<const char*>(found) - buffer) + 1;
    }
    at += static_cast<std::uint64_t>(n);
  }
  return limite;
}

}  // namespace morvik::usage
