/*
 * Reads whole files and replaces them by way of a temporary. A write first compares the current
 * content and stops if it is equal; otherwise the bytes go to a temporary that gets its mode, is
 * synced and closed, and is renamed over the target. The first error is carried through the
 * remaining steps and returned.
 */
#include "core/base/arquivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace morvik {

std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[8192];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return content;
}

namespace {

Resultado<void> falha_do_sistema(int code) { return falha(std::strerror(code)); }

Resultado<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return falha_do_sistema(errno);
    }
    // A write may take only part of the data: if 4 of 10 bytes go out, the next round sends the
    // other 6.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Resultado<void> gravar_se_mudou(const std::filesystem::path& file, std::string_view content, mode_t mode) {
  const auto current = read_whole_file(file);
  // A missing or unreadable file has no content to compare and is written. Equal content returns
  // before `mode` is applied, so the file's permissions stay as they were.
  if (current && *current == content) return {};

  static std::atomic<std::uint64_t> writes{0};
  const auto temp = file.parent_path() / ("." + file.filename().string() + "." + std::to_string(getpid()) + "." +
                                          std::to_string(writes.fetch_add(1)) + ".tmp");
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return falha_do_sistema(errno);
  auto written = write_all(fd, content);
  if (written && fchmod(fd, mode) != 0) written = falha_do_sistema(errno);
  if (written && fsync(fd) != 0) written = falha_do_sistema(errno);
  // Closes even after a failure, so the descriptor is not leaked, and keeps the earlier error.
  if (close(fd) != 0 && written) written = falha_do_sistema(errno);
  if (written && rename(temp.c_str(), file.c_str()) != 0) written = falha_do_sistema(errno);
  if (!written) unlink(temp.c_str());
  return written;
}

}  // namespace morvik
