#include "core/git/gitignore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/base/erro_texto.hpp"
#include "core/base/log.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// An absent file reads as empty.
std::expected<std::string, std::error_code> read_if_present(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    return std::unexpected(last_error());
  }
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const auto erro = last_error();
      close(fd);
      return std::unexpected(erro);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return content;
}

std::error_code append_to(const std::filesystem::path& file, std::string_view text) {
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code erro;
  while (!text.empty() && !erro) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      erro = last_error();
    } else {
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (close(fd) != 0 && !erro) erro = last_error();
  return erro;
}

}  // namespace

Resultado<bool> update_gitignore(const std::filesystem::path& folder, const std::vector<std::string>& lines) {
  const auto file = folder / ".gitignore";
  const auto content = read_if_present(file);
  if (!content) return falha(erro_io_para_texto(content.error()));

  const auto present = output_lines(*content);
  std::vector<std::string> missing;
  for (const auto& line : lines) {
    if (std::find(present.begin(), present.end(), line) == present.end()) missing.push_back(line);
  }
  if (missing.empty()) return false;

  std::string addition;
  if (!content->empty() && !content->ends_with('\n')) addition += '\n';
  for (const auto& line : missing) addition += line + '\n';
  if (const auto erro = append_to(file, addition)) return falha(erro_io_para_texto(erro));
  return true;
}

const std::vector<std::string>& project_ignore_lines() {
  static const std::vector<std::string> lines = {".morvik/worktrees/", ".morvik/missoes/", ".morvik/anexos/",
                                                 ".morvik/browser/", ".morvik/recursos/"};
  return lines;
}

void ensure_project_gitignore(const std::filesystem::path& project) {
  if (!check_git_folder(project)) return;
  if (auto updated = update_gitignore(project, project_ignore_lines()); !updated) {
    log::warn("app_lib::anexos", ".gitignore dos anexos não gravado: {}", updated.error().texto);
  }
}

}  // namespace morvik::git
