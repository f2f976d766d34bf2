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
#include "core/base/utf8.hpp"
#include "core/pty/erros.hpp"

namespace morvik::anexos {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

Erro with_cause(std::string_view pt, std::string_view en, const std::filesystem::path& path, std::string_view cause) {
  return Erro{fmt::format("{}: {}", fmt::format(fmt::runtime(tr(pt, en)), utf8_lossy(path.native())), cause)};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A new file in the folder, created exclusively: a name taken meanwhile moves
// on to the next counter.
struct NewFile {
  std::filesystem::path path;
  std::string name;
  int fd = -1;
};

Resultado<NewFile> create_new_file(const std::filesystem::path& folder, std::string_view file_name,
                                   std::chrono::system_clock::time_point now, std::string_view pt_error,
                                   std::string_view en_error) {
  for (unsigned n = 1;; ++n) {
    auto name = attachment_name_candidate(file_name, now, n);
    auto path = folder / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return NewFile{std::move(path), std::move(name), fd};
    if (errno != EEXIST) return std::unexpected(with_cause(pt_error, en_error, path, erro_io_para_texto(last_error())));
  }
}

// Control characters in the copy's path would end a bracketed paste of its
// reference, or type keys of their own; only a project path can hold them.
Resultado<void> check_folder_text(const std::filesystem::path& folder) {
  for (const unsigned char c : folder.native()) {
    if (c < 0x20 || c == 0x7f) return std::unexpected(pty::invalid_file_name_error(folder));
  }
  return {};
}

Resultado<void> create_folder(const std::filesystem::path& folder) {
  if (auto checked = check_folder_text(folder); !checked) return checked;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(with_cause("não foi possível criar {}", "could not create {}", folder,
                                      erro_io_para_texto(error)));
  }
  return {};
}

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
  if (::fchmod(to, (source.st_mode & 07777) | S_IWUSR) != 0) return last_error();
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (::futimens(to, times) != 0) return last_error();
  return std::nullopt;
}

Erro not_regular(const std::filesystem::path& source) {
  return with_cause("não foi possível ler {}", "could not read {}", source,
                    tr("não é um arquivo comum", "not a regular file"));
}

}  // namespace

Resultado<AnexoCopiado> copy_into_attachments(const std::filesystem::path& source, const std::filesystem::path& folder,
                                              std::chrono::system_clock::time_point now, std::uint64_t limit) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) {
    return std::unexpected(
        with_cause("não foi possível ler {}", "could not read {}", source, erro_io_para_texto(last_error())));
  }
  // A FIFO or a device would pass the size check and then block the copy.
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular(source));
  if (static_cast<std::uint64_t>(info.st_size) > limit) return std::unexpected(pty::file_too_large_error(limit));
  const auto file_name = source.filename().native();
  if (file_name.empty() || !is_valid_utf8(file_name)) return std::unexpected(pty::invalid_file_name_error(source));
  if (auto created = create_folder(folder); !created) return std::unexpected(created.error());

  const Fd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat opened {};
  if (from.get() < 0 || ::fstat(from.get(), &opened) != 0) {
    return std::unexpected(
        with_cause("não foi possível ler {}", "could not read {}", source, erro_io_para_texto(last_error())));
  }
  if (!S_ISREG(opened.st_mode)) return std::unexpected(not_regular(source));

  auto target = create_new_file(folder, file_name, now, "não foi possível copiar para {}", "could not copy to {}");
  if (!target) return std::unexpected(target.error());
  const Fd to(target->fd);
  auto failure = copy_content(from.get(), to.get());
  if (!failure) failure = copy_attributes(to.get(), opened);
  if (failure) {
    ::unlink(target->path.c_str());
    return std::unexpected(
        with_cause("não foi possível copiar para {}", "could not copy to {}", target->path, erro_io_para_texto(*failure)));
  }
  const bool imagem = is_image_name(target->name);
  return AnexoCopiado{std::move(target->path), std::move(target->name), static_cast<std::uint64_t>(info.st_size),
                      imagem};
}

Resultado<AnexoCopiado> save_bytes_as_attachment(std::string_view bytes, std::string_view file_name,
                                                 const std::filesystem::path& folder,
                                                 std::chrono::system_clock::time_point now, std::uint64_t limit) {
  if (bytes.size() > limit) return std::unexpected(pty::file_too_large_error(limit));
  if (auto created = create_folder(folder); !created) return std::unexpected(created.error());
  auto target = create_new_file(folder, file_name, now, "não foi possível gravar {}", "could not write {}");
  if (!target) return std::unexpected(target.error());
  const Fd to(target->fd);
  if (!write_all(to.get(), bytes) || ::fchmod(to.get(), 0644) != 0) {
    const auto cause = erro_io_para_texto(last_error());
    ::unlink(target->path.c_str());
    return std::unexpected(with_cause("não foi possível gravar {}", "could not write {}", target->path, cause));
  }
  const bool imagem = is_image_name(target->name);
  return AnexoCopiado{std::move(target->path), std::move(target->name), bytes.size(), imagem};
}

}  // namespace morvik::anexos
