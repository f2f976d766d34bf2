/*
 * Puts attachments into a project folder in three ways: a file streamed under a new name, bytes
 * saved under a new name, and a file copied under a given name. The first two go through
 * create_folder, then create_new_file, then the write, and remove the new file if a later step
 * fails. The third reads its whole source into memory before it touches the folder. Failures
 * travel back as Erro values whose text joins a translated message, the path and the cause.
 */
#include "core/anexos/copia.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/anexos/nomes.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/last_error.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"
#include "core/pty/erros.hpp"
#include "core/pty/strip_controls.hpp"

namespace morvik::anexos {
namespace {

// Both templates need one {} for the path. The language is picked at run time, so fmt cannot check
// the template while compiling. A result reads "could not read /a/b: not a regular file".
Erro with_cause(std::string_view pt, std::string_view en, const std::filesystem::path& path, std::string_view cause) {
  return Erro{fmt::format("{}: {}", fmt::format(fmt::runtime(tr(pt, en)), utf8_lossy(path.native())), cause)};
}

// A new file in the folder, created exclusively: a name taken meanwhile moves
// on to the next counter.
struct NewFile {
  // Built from the folder's shown path for results and messages; the file itself is reached
  // through fd or by name within the folder.
  std::filesystem::path path;
  std::string name;
  UniqueFd fd;
};

Resultado<NewFile> create_new_file(const PastaGuardada& folder, const std::filesystem::path& shown,
                                   std::string_view file_name, std::chrono::system_clock::time_point now,
                                   std::string_view pt_error, std::string_view en_error) {
  // The first try has no counter and the next ones do: "-foto.png", then "-foto-2.png", then
  // "-foto-3.png".
  for (unsigned n = 1;; ++n) {
    auto name = attachment_name_candidate(file_name, now, n);
    auto path = shown / name;
    const auto there = folder.entrada(name);
    // A failed look must end the loop. Taken for an occupied name, it could repeat for every
    // counter without end.
    if (!there) return std::unexpected(with_cause(pt_error, en_error, path, there.error().texto));
    if (*there) continue;
    // O_EXCL makes the creation fail if the name has appeared since the look, so an existing file
    // is never opened. Mode 0600 keeps the copy to its owner until the final mode is set.
    auto fd = folder.abrir_arquivo(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd) return NewFile{std::move(path), std::move(name), std::move(*fd)};
    // Made by someone else between the look and the creation.
    if (const auto there = folder.entrada(name); there && *there) continue;
    return std::unexpected(with_cause(pt_error, en_error, path, fd.error().texto));
  }
}

// Control characters in the copy's path would end a bracketed paste of its
// reference, or type keys of their own, and stripped on the way they would
// name another path; only a project path can hold them.
Resultado<void> check_folder_text(const std::filesystem::path& folder) {
  const std::string& text = folder.native();
  // Tabs, line breaks and DEL are tested on their own, so their refusal does not depend on what
  // strip_controls does with them.
  const bool has_line_control = text.find_first_of("\t\n\r\x7f") != std::string::npos;
  if (has_line_control || pty::strip_controls(text) != text)
    return std::unexpected(pty::invalid_file_name_error(folder));
  return {};
}

Resultado<PastaGuardada> create_folder(const PastaDeAnexos& folder) {
  // Comes before subpasta, so a refused path leaves no folder behind.
  if (auto checked = check_folder_text(folder.caminho); !checked) return std::unexpected(checked.error());
  auto opened = folder.projeto.subpasta(folder.dentro, true);
  if (!opened) {
    return std::unexpected(
        with_cause("não foi possível criar {}", "could not create {}", folder.caminho, opened.error().texto));
  }
  return opened;
}

// One write may take only part of the bytes, so the loop drops what was taken and goes on. Empty
// input succeeds without a write. Callers read errno through last_error() right after a failure,
// before another call can change it.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Streams the source into the new file; the cause of the first failure, or none.
std::optional<std::error_code> copy_content(int from, int to) {
  // A fixed buffer keeps memory use the same whatever the size of the file.
  char buffer[65536];
  for (;;) {
    const auto got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_error();
    if (got == 0) return std::nullopt;
    if (!write_all(to, std::string_view(buffer, static_cast<std::size_t>(got)))) return last_error();
  }
}

std::optional<std::error_code> copy_attributes(int to, const struct stat& source) {
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. Adding
  // owner write turns 0555 into 0755.
  if (::fchmod(to, (source.st_mode & 07777) | S_IWUSR) != 0) return last_error();
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  // Must come after the content is written, because each write would move the last-write time
  // again.
  if (::futimens(to, times) != 0) return last_error();
  return std::nullopt;
}

Erro not_regular(const std::filesystem::path& source) {
  return with_cause("não foi possível ler {}", "could not read {}", source,
                    tr("não é um arquivo comum", "not a regular file"));
}

// The source opened for reading: a regular file, never waited on.
Resultado<UniqueFd> open_source(const std::filesystem::path& source, struct stat& opened) {
  // With O_NONBLOCK, opening a FIFO for reading returns at once even without a writer, so the type
  // check below gets to refuse it. fstat then describes the file really opened, even if the path
  // has come to name another.
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!from.valid() || ::fstat(from.get(), &opened) != 0) {
    return std::unexpected(
        with_cause("não foi possível ler {}", "could not read {}", source, erro_io_para_texto(last_error())));
  }
  if (!S_ISREG(opened.st_mode)) return std::unexpected(not_regular(source));
  return from;
}

}  // namespace

Resultado<AnexoCopiado> copy_into_attachments(const std::filesystem::path& source, const PastaDeAnexos& folder,
                                              std::chrono::system_clock::time_point now, std::uint64_t limit) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) {
    return std::unexpected(
        with_cause("não foi possível ler {}", "could not read {}", source, erro_io_para_texto(last_error())));
  }
  // A FIFO or a device would pass the size check and then block the copy.
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular(source));
  // A file of exactly the limit passes: 10 bytes go through with a limit of 10 and are refused
  // with 9.
  if (static_cast<std::uint64_t>(info.st_size) > limit) return std::unexpected(pty::file_too_large_error(limit));
  const auto file_name = source.filename().native();
  if (file_name.empty() || !is_valid_utf8(file_name)) return std::unexpected(pty::invalid_file_name_error(source));
  // The checks on the source's type, size and name stand above this line so that a refusal makes
  // no folder.
  auto into = create_folder(folder);
  if (!into) return std::unexpected(into.error());

  struct stat opened {};
  const auto from = open_source(source, opened);
  if (!from) return std::unexpected(from.error());

  auto target =
      create_new_file(*into, folder.caminho, file_name, now, "não foi possível copiar para {}", "could not copy to {}");
  if (!target) return std::unexpected(target.error());
  auto failure = copy_content(from->get(), target->fd.get());
  // Uses the stat taken from the open descriptor, so the mode and times belong to the file whose
  // bytes were read. Skipped when the content failed, which keeps the first cause.
  if (!failure) failure = copy_attributes(target->fd.get(), opened);
  if (failure) {
    // The copy's own failure is what the caller hears; a leftover half copy is only clutter.
    (void)into->remover(target->name);
    return std::unexpected(with_cause("não foi possível copiar para {}", "could not copy to {}", target->path,
                                      erro_io_para_texto(*failure)));
  }
  // Worked out before the return, which moves the name away.
  const bool imagem = is_image_name(target->name);
  return AnexoCopiado{std::move(target->path), std::move(target->name), static_cast<std::uint64_t>(info.st_size),
                      imagem};
}

Resultado<AnexoCopiado> save_bytes_as_attachment(std::string_view bytes, std::string_view file_name,
                                                 const PastaDeAnexos& folder, std::chrono::system_clock::time_point now,
                                                 std::uint64_t limit) {
  if (bytes.size() > limit) return std::unexpected(pty::file_too_large_error(limit));
  auto into = create_folder(folder);
  if (!into) return std::unexpected(into.error());
  auto target =
      create_new_file(*into, folder.caminho, file_name, now, "não foi possível gravar {}", "could not write {}");
  if (!target) return std::unexpected(target.error());
  // A failed write skips fchmod, so errno still holds the write's cause. The mode goes from the
  // private 0600 to 0644 only once all bytes are in.
  if (!write_all(target->fd.get(), bytes) || ::fchmod(target->fd.get(), 0644) != 0) {
    // Taken before remover runs, since its own system calls may overwrite errno.
    const auto cause = erro_io_para_texto(last_error());
    // The write's own failure is what the caller hears; a leftover half copy is only clutter.
    (void)into->remover(target->name);
    return std::unexpected(with_cause("não foi possível gravar {}", "could not write {}", target->path, cause));
  }
  const bool imagem = is_image_name(target->name);
  return AnexoCopiado{std::move(target->path), std::move(target->name), bytes.size(), imagem};
}

Resultado<std::filesystem::path> copy_attachment_as(const std::filesystem::path& source, const PastaDeAnexos& folder,
                                                    std::string_view name, std::uint64_t limit) {
  struct stat opened {};
  const auto from = open_source(source, opened);
  if (!from) return std::unexpected(from.error());
  // Spares reading a file already known to be too large; the loop below still counts, because the
  // file can grow while it is read.
  if (static_cast<std::uint64_t>(opened.st_size) > limit) return std::unexpected(pty::file_too_large_error(limit));
  std::string content;
  char buffer[65536];
  for (;;) {
    const auto got = ::read(from->get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return std::unexpected(
          with_cause("não foi possível ler {}", "could not read {}", source, erro_io_para_texto(last_error())));
    }
    if (got == 0) break;
    // Tested before the append, so content never exceeds the limit: with a limit of 10, 8 bytes
    // held and 3 more read make 11 and are refused.
    if (content.size() + static_cast<std::size_t>(got) > limit)
      return std::unexpected(pty::file_too_large_error(limit));
    content.append(buffer, static_cast<std::size_t>(got));
  }
  auto target = folder.caminho / name;
  // Made only after the source was read in full, so an unreadable or oversized source creates no
  // folder.
  auto into = create_folder(folder);
  if (!into) return std::unexpected(into.error());
  // Passes on the source's mode with owner write added, but not its times, unlike
  // copy_into_attachments.
  if (auto written = into->gravar(name, content, (opened.st_mode & 07777) | S_IWUSR); !written) {
    return std::unexpected(
        with_cause("não foi possível copiar para {}", "could not copy to {}", target, written.error().texto));
  }
  return target;
}

}  // namespace morvik::anexos
