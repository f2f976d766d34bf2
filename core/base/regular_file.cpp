/*
 * Opens a path first and judges the open descriptor afterwards, then reads from it in bounded
 * pieces.
 */
#include "core/base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/last_error.hpp"

namespace morvik {
namespace {

Erro system_error_now() { return Erro{erro_io_para_texto(last_error())}; }

}  // namespace

Erro not_a_regular_file() { return Erro{std::string(tr("não é um arquivo comum", "not a regular file"))}; }

Resultado<RegularFile> open_regular_file(const std::filesystem::path& file) {
  // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
  RegularFile opened{UniqueFd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))};
  if (!opened.fd.valid()) return std::unexpected(system_error_now());
  struct stat info {};
  // The type and size come from the descriptor, not the path, so a file swapped in under the same
  // name cannot change the answer. On either refusal, `opened` closes the descriptor as it goes
  // out of scope.
  if (::fstat(opened.fd.get(), &info) != 0) return std::unexpected(system_error_now());
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file());
  opened.size = static_cast<std::int64_t>(info.st_size);
  return opened;
}

Resultado<std::string> read_at_most(int fd, std::size_t limit) {
  std::string bytes;
  char buffer[65'536];
  while (bytes.size() < limit) {
    // A limit of 100,000 asks for at most 65,536 bytes, then for what is left, so the result never
    // exceeds the limit.
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(system_error_now());
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace morvik
