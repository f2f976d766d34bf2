/*
 * Adds missing lines to a project's .gitignore without touching those already there. The file is
 * read once, its lines are compared with the wanted ones, and what is missing goes to the end in
 * one append. Reading also records which file it was, and the append refuses to write to a
 * different one, so the comparison and the write concern the same file. ensure_project_gitignore
 * applies this to the application's own folders and only logs a failure.
 */
#include "core/git/gitignore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/last_error.hpp"
#include "core/base/log.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

// A repository can commit ".gitignore" as a link to any file of the user's,
// and anything else that is not a regular file would block or mislead the
// append: the file is only ever read and written as itself.
Erro refused(const std::filesystem::path& file, std::string_view pt, std::string_view en) {
  // The format is chosen by language while running, so fmt cannot check it at compile time; both
  // texts must keep exactly one {}. The path is made valid UTF-8 for the message.
  return Erro{fmt::format(fmt::runtime(tr(pt, en)), utf8_lossy(file.native()))};
}

Erro linked(const std::filesystem::path& file) {
  return refused(file, "{} é um link simbólico; o .gitignore não foi alterado",
                 "{} is a symbolic link; the .gitignore was not changed");
}

// Takes the data of an open descriptor, so it judges the file that was really opened, whatever the
// name points to by now. A directory gets the system's own EISDIR text.
std::optional<Erro> not_plain(const std::filesystem::path& file, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return Erro{erro_io_para_texto(os_error(EISDIR))};
  return refused(file, "{} não é um arquivo comum; o .gitignore não foi alterado",
                 "{} is not a regular file; the .gitignore was not changed");
}

// Device and inode together identify a file while it exists, independent of its name.
struct Current {
  std::string content;
  std::optional<std::pair<dev_t, ino_t>> identity;  // none: there is no file yet
};

Resultado<Current> read_if_present(const std::filesystem::path& file) {
  // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from waiting on a pipe
  // that has no writer.
  const UniqueFd fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    // No file is not an error: it gives empty content and no identity, which later tells append_to
    // to create it.
    if (errno == ENOENT) return Current{};
    if (errno == ELOOP) return std::unexpected(linked(file));
    return falha(erro_io_para_texto(last_error()));
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return falha(erro_io_para_texto(last_error()));
  if (auto refusal = not_plain(file, info)) return std::unexpected(std::move(*refusal));
  Current current{{}, std::pair{info.st_dev, info.st_ino}};
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return falha(erro_io_para_texto(last_error()));
    if (n == 0) break;
    current.content.append(buffer, static_cast<std::size_t>(n));
    // A repository can commit an ignore file of any size; nobody writes one this large.
    if (current.content.size() > kLimiteDeLeitura) {
      return std::unexpected(refused(file, "{} é grande demais; o .gitignore não foi alterado",
                                     "{} is too large; the .gitignore was not changed"));
    }
  }
  return current;
}

// Appends to the very file that was read; a file put in its place meanwhile
// (a link, another file) is refused unchanged.
Resultado<void> append_to(const std::filesystem::path& file, const Current& read, std::string_view text) {
  // A file that was read must still exist, so O_CREAT is left out and a deleted one is an error. A
  // file that was absent must still be absent: O_EXCL fails if anything has appeared under the
  // name.
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (read.identity ? 0 : O_CREAT | O_EXCL);
  UniqueFd fd(open(file.c_str(), flags, 0666));
  if (fd.get() < 0) {
    if (errno == ELOOP) return std::unexpected(linked(file));
    return falha(erro_io_para_texto(last_error()));
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return falha(erro_io_para_texto(last_error()));
  if (auto refusal = not_plain(file, info)) return std::unexpected(std::move(*refusal));
  // The name may lead to another regular file by now, which passes the checks above; only the
  // identity tells it from the one whose lines were compared.
  if (read.identity && *read.identity != std::pair{info.st_dev, info.st_ino}) {
    return std::unexpected(refused(file, "{} mudou durante a gravação; o .gitignore não foi alterado",
                                   "{} changed while it was written; the .gitignore was not changed"));
  }
  // write may take only part of the text, so the loop goes on with the rest.
  while (!text.empty()) {
    const ssize_t n = write(fd.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return falha(erro_io_para_texto(last_error()));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only on close, so its result counts as well.
  if (const auto erro = fd.close_now()) return falha(erro_io_para_texto(erro));
  return {};
}

}  // namespace

// Returns true when lines were added and false when nothing was missing; in that case the file is
// not opened for writing.
Resultado<bool> update_gitignore(const std::filesystem::path& folder, const std::vector<std::string>& lines) {
  const auto file = folder / ".gitignore";
  const auto current = read_if_present(file);
  if (!current) return std::unexpected(current.error());
  const auto& content = current->content;

  const auto present = output_lines(content);
  std::vector<std::string> missing;
  for (const auto& line : lines) {
    if (std::find(present.begin(), present.end(), line) == present.end()) missing.push_back(line);
  }
  if (missing.empty()) return false;

  std::string addition;
  // A last line without a newline would merge with the first new one: "build" would become
  // "build.morvik/worktrees/".
  if (!content.empty() && !content.ends_with('\n')) addition += '\n';
  for (const auto& line : missing) addition += line + '\n';
  if (auto appended = append_to(file, *current, addition); !appended) return std::unexpected(appended.error());
  return true;
}

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<std::string>& project_ignore_lines() {
  static const std::vector<std::string> lines = {".morvik/worktrees/", ".morvik/missoes/", ".morvik/anexos/",
                                                 ".morvik/browser/", ".morvik/recursos/"};
  return lines;
}

void ensure_project_gitignore(const std::filesystem::path& project) {
  // Outside a git folder no .gitignore is created.
  if (!check_git_folder(project)) return;
  if (auto updated = update_gitignore(project, project_ignore_lines()); !updated) {
    log::warn("app_lib::anexos", ".gitignore dos anexos não gravado: {}", updated.error().texto);
  }
}

}  // namespace morvik::git
