/*
 * Reads and writes whole files through raw descriptors, returning failures as errno codes. Writing
 * truncates the target in place, so an error midway leaves it partial; the temporary name is a
 * sibling, in the same folder as its target.
 */
#include "core/coordenacao/arquivo.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace morvik::coordenacao {

std::expected<std::string, std::error_code> ler_arquivo(const std::filesystem::path& caminho) {
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::string content;
  char buffer[8192];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may overwrite errno.
      const int error = errno;
      close(fd);
      return std::unexpected(std::error_code(error, std::generic_category()));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return content;
}

std::error_code escrever_arquivo(const std::filesystem::path& caminho, std::string_view bytes) {
  const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {errno, std::generic_category()};
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return {error, std::generic_category()};
    }
    // A write may take only part of the bytes; the next pass sends what is left.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) return {errno, std::generic_category()};
  return {};
}

std::filesystem::path caminho_temporario(const std::filesystem::path& caminho) {
  // Threads of one process may write the same file at once: each write needs
  // a temporary of its own, or one would truncate or rename the other's.
  static std::atomic<std::uint64_t> writes{0};
  std::filesystem::path temp = caminho;
  // The pid separates processes, the counter threads: "a.json" in process 42 gives
  // "a.json.42.0.tmp", then "a.json.42.1.tmp".
  temp += "." + std::to_string(getpid()) + "." + std::to_string(writes.fetch_add(1)) + ".tmp";
  return temp;
}

}  // namespace morvik::coordenacao
