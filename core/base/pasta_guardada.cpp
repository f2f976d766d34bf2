/*
 * Reads, writes, lists, copies, renames and removes what lies below one root folder, following no
 * symbolic link beneath it. `abrir` resolves the root once and keeps a descriptor on it. The
 * operations then let `Caminhada` split the requested path into plain names and open them one
 * folder at a time, and act on the last name relative to the descriptor reached, so a folder
 * renamed or swapped meanwhile does not redirect them. Something missing is an empty result or
 * false when reading, listing or removing, and an error where the call needs it to exist.
 */
#include "core/base/pasta_guardada.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/utf8.hpp"

#ifndef STATX_ATTR_MOUNT_ROOT
// System headers may lack this flag while the running kernel reports it. `device_of` also looks at
// the mask of supported attributes, so a kernel that does not know the flag reads as "not a mount
// root".
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace morvik {
namespace {

// Flags for opening one folder component. A link in its place makes the open fail, with ELOOP or,
// because of O_DIRECTORY, with ENOTDIR; `open_failure` therefore looks for a link behind both.
constexpr int kPasta = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A path on Linux can hold any bytes, so it is made valid UTF-8 before it goes into a message.
std::string shown(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::unexpected<Erro> system_failure(const std::filesystem::path& path, int code) {
  return falha(fmt::format("{}: {}", shown(path), std::strerror(code)));
}

std::unexpected<Erro> not_a_folder(const std::filesystem::path& path) {
  return falha(fmt::format(fmt::runtime(tr("{} não é uma pasta", "{} is not a folder")), shown(path)));
}

std::unexpected<Erro> not_a_regular_file(const std::filesystem::path& path) {
  return falha(fmt::format(fmt::runtime(tr("{} não é um arquivo comum", "{} is not a regular file")), shown(path)));
}

std::unexpected<Erro> link_refused(const std::filesystem::path& path) {
  log::warn("base::pasta_guardada", "link simbólico recusado: {}", shown(path));
  return falha(texto_de_link_recusado(path));
}

std::unexpected<Erro> mount_refused(const std::filesystem::path& path) {
  log::warn("base::pasta_guardada", "ponto de montagem recusado: {}", shown(path));
  return falha(fmt::format(fmt::runtime(tr("recusado: {} é um ponto de montagem", "refused: {} is a mount point")),
                           shown(path)));
}

bool is_link_at(int folder, const char* name) {
  struct stat info {};
  return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Why opening `name` under `folder` failed, as the user reads it.
std::unexpected<Erro> open_failure(int folder, const char* name, const std::filesystem::path& path, int code,
                                   bool wanted_folder) {
  // The open has already failed, and this only picks the message. The error number comes in as
  // `code` because the `fstatat` in `is_link_at` can overwrite errno. EISDIR appears when a folder
  // is opened for writing.
  if (code == ELOOP || code == ENOTDIR || code == EISDIR) {
    if (is_link_at(folder, name)) return link_refused(path);
    if (wanted_folder && code == ENOTDIR) return not_a_folder(path);
    if (!wanted_folder && code == EISDIR) return not_a_regular_file(path);
  }
  return system_failure(path, code);
}

EntradaDaPasta entry_of(std::string name, const struct stat& info) {
  EntradaDaPasta entry;
  entry.nome = std::move(name);
  entry.tipo = S_ISREG(info.st_mode)   ? TipoDeEntrada::arquivo
               : S_ISDIR(info.st_mode) ? TipoDeEntrada::pasta
               : S_ISLNK(info.st_mode) ? TipoDeEntrada::link
                                       : TipoDeEntrada::outro;
  entry.tamanho = static_cast<std::uint64_t>(info.st_size);
  entry.ligacoes = static_cast<std::uint64_t>(info.st_nlink);
  // One execute bit of owner, group or others is enough, so ordinary folders count as executable
  // too.
  entry.executavel = (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  entry.modificado = info.st_mtim;
  entry.alterado = info.st_ctim;
  return entry;
}

Resultado<void> write_all(int fd, std::string_view content, const std::filesystem::path& path) {
  while (!content.empty()) {
    // A write may take only part of the bytes: if 4096 of 10000 are taken, the next round starts
    // at the remaining 5904. EINTR means nothing was written, so the same rest is tried again.
    const ssize_t n = write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure(path, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A name beneath the root: the folder holding it, opened without following
// any link, and its last component.
struct Lugar {
  UniqueFd pasta;
  std::string nome;  // empty for the root itself
  // Root plus names, for messages; the system calls work on `pasta` and `nome`.
  std::filesystem::path caminho;
};

// Turns a requested path into an open folder and a last name. It keeps references to the two root
// paths and borrows the root descriptor, so it must not outlive the PastaGuardada it was made
// from; the methods below use it as a local.
class Caminhada {
 public:
  Caminhada(const std::filesystem::path& raiz, const std::filesystem::path& dada, int raiz_fd)
      : raiz_(raiz), dada_(dada), raiz_fd_(raiz_fd) {}

  Resultado<std::vector<std::string>> partes(const std::filesystem::path& dentro) const {
    // Resolved as text, without the disk: "x/../y" becomes "y", while "../y" keeps its ".." and is
    // refused below.
    std::filesystem::path relative = dentro.lexically_normal();
    if (dentro.is_absolute()) {
      const auto normal = relative;
      relative = normal.lexically_relative(raiz_);
      // An absolute path may use the root's real name or the name the caller opened it by. With
      // root /data/real opened as /home/link, /home/link/a gives "../../home/link/a" against the
      // first and "a" against the second.
      if (relative.empty() || *relative.begin() == "..") relative = normal.lexically_relative(dada_);
      if (relative.empty()) return outside(dentro);
    }
    std::vector<std::string> parts;
    for (const auto& part : relative) {
      const auto& text = part.native();
      // The root itself normalizes to "." and so yields no parts at all; a trailing slash yields
      // an empty last component. Both are skipped.
      if (text.empty() || text == ".") continue;
      if (text == ".." || part.is_absolute() || text == "/") return outside(dentro);
      parts.push_back(text);
    }
    return parts;
  }

  // Opens the folder the first `count` parts name. None when one is missing
  // and `criar` is false.
  Resultado<std::optional<UniqueFd>> pasta(const std::vector<std::string>& parts, std::size_t count, bool criar) const {
    // Starts from a duplicate, so the caller owns what it gets even when `count` is 0 and the
    // answer is the root itself.
    UniqueFd current(fcntl(raiz_fd_, F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return system_failure(raiz_, errno);
    std::filesystem::path path = raiz_;
    for (std::size_t i = 0; i < count; ++i) {
      const char* name = parts[i].c_str();
      path /= parts[i];
      // Each open resolves a single name inside the folder just opened, so no link can slip in
      // through a longer path.
      int fd = openat(current.get(), name, kPasta);
      if (fd < 0 && errno == ENOENT && criar) {
        // EEXIST means someone else made the name in between. The second open still has to find a
        // real folder there, because it uses the same flags.
        if (mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST) return system_failure(path, errno);
        fd = openat(current.get(), name, kPasta);
      }
      if (fd < 0) {
        if (errno == ENOENT) return std::optional<UniqueFd>{};
        return open_failure(current.get(), name, path, errno, true);
      }
      current = UniqueFd(fd);
    }
    return std::optional<UniqueFd>(std::move(current));
  }

  // The place of a name: none when a folder on the way is missing.
  Resultado<std::optional<Lugar>> lugar(const std::filesystem::path& dentro, bool criar = false) const {
    auto parts = partes(dentro);
    if (!parts) return std::unexpected(parts.error());
    // The last name is left unopened, since it may be a file, a link or missing. For "a/b/c" the
    // folders a and b are opened and `nome` is "c"; for the root nothing is opened and `nome`
    // stays empty.
    const std::size_t count = parts->empty() ? 0 : parts->size() - 1;
    auto folder = pasta(*parts, count, criar);
    if (!folder) return std::unexpected(folder.error());
    if (!*folder) return std::optional<Lugar>{};
    Lugar place{std::move(**folder), parts->empty() ? std::string() : parts->back(), raiz_};
    for (const auto& part : *parts) place.caminho /= part;
    return std::optional<Lugar>(std::move(place));
  }

  // A place that may be removed: never the root itself.
  Resultado<std::optional<Lugar>> lugar_removivel(const std::filesystem::path& dentro) const {
    auto place = lugar(dentro);
    // Errors and missing folders pass through unchanged. Only a path that names the root, such as
    // ".", arrives with an empty name.
    if (place && *place && (*place)->nome.empty()) {
      return falha(fmt::format(fmt::runtime(tr("{} não pode ser removida", "{} cannot be removed")), shown(raiz_)));
    }
    return place;
  }

 private:
  std::unexpected<Erro> outside(const std::filesystem::path& dentro) const {
    return falha(fmt::format(fmt::runtime(tr("{} está fora de {}", "{} is outside {}")), shown(dentro), shown(raiz_)));
  }

  const std::filesystem::path& raiz_;
  const std::filesystem::path& dada_;
  int raiz_fd_;
};

// The device holding `name`, or that of `folder` itself when the name is empty. `mount_root` is
// written only on success. It matters beside the device number because a bind mount of the same
// file system has the same number.
std::optional<dev_t> device_of(int folder, const char* name, bool& mount_root) {
  struct statx info {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
  if (statx(folder, name, flags, STATX_TYPE, &info) != 0) return std::nullopt;
  mount_root = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  return makedev(info.stx_dev_major, info.stx_dev_minor);
}

// Removes `name` under `folder` and everything below it, never leaving the
// file system `device` (a mount point below is refused before it is entered).
Resultado<void> remove_tree(int folder, const std::string& name, const std::filesystem::path& path, dev_t device) {
  struct stat info {};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // Already gone counts as removed, here and at the unlinks below, so a parallel removal does
    // not turn into an error.
    if (errno == ENOENT) return {};
    return system_failure(path, errno);
  }
  // A link falls in this branch, since the stat does not follow it: the link is removed and its
  // target stays.
  if (!S_ISDIR(info.st_mode)) {
    if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return system_failure(path, errno);
    return {};
  }
  bool mount_root = false;
  const auto own_device = device_of(folder, name.c_str(), mount_root);
  if (!own_device) return system_failure(path, errno);
  if (mount_root || *own_device != device) return mount_refused(path);
  const int fd = openat(folder, name.c_str(), kPasta);
  if (fd < 0) return open_failure(folder, name.c_str(), path, errno, true);
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    const int code = errno;
    // When `fdopendir` fails the descriptor still belongs to this function. errno is saved first
    // because `close` may change it.
    close(fd);
    return system_failure(path, code);
  }
  // The names are collected before anything is removed, as deleting entries while `readdir` runs
  // leaves open which ones it still returns.
  std::vector<std::string> names;
  // `readdir` returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
  }
  Resultado<void> result;
  if (errno != 0) result = system_failure(path, errno);
  for (const auto& child : names) {
    if (!result) break;
    // The children are removed relative to the open listing, which therefore stays open until the
    // loop ends. The first failure stops the loop, and what was removed before it stays removed.
    result = remove_tree(dirfd(listing), child, path / child, device);
  }
  closedir(listing);
  if (!result) return result;
  // Works only on an empty folder, so a file added since the listing makes this fail and be
  // reported.
  if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return system_failure(path, errno);
  return {};
}

std::string temporary_name(const std::string& name) {
  static std::atomic<std::uint64_t> writes{0};
  // For "a.json" in process 4321 the first write gives ".a.json.4321.0.tmp". The atomic counter
  // keeps threads writing the same name apart, and the process id does so for processes.
  return fmt::format(".{}.{}.{}.tmp", name, getpid(), writes.fetch_add(1));
}

}  // namespace

std::string texto_de_link_recusado(const std::filesystem::path& link) {
  return fmt::format(fmt::runtime(tr("recusado: {} é um link simbólico", "refused: {} is a symbolic link")),
                     shown(link));
}

Resultado<PastaGuardada> PastaGuardada::abrir(const std::filesystem::path& raiz) {
  std::error_code error;
  // Links in the root's own path are resolved here and accepted; refusal applies only to names
  // below it. A root that does not exist fails at this point.
  auto canonical = std::filesystem::canonical(raiz, error);
  if (error) return falha(fmt::format("{}: {}", shown(raiz), error.message()));
  UniqueFd fd(open(canonical.c_str(), kPasta));
  if (!fd.valid()) return errno == ENOTDIR ? not_a_folder(canonical) : system_failure(canonical, errno);
  // The name as given, made absolute but with its links kept, lets `partes` recognize absolute
  // paths spelled that way. If it cannot be built, the resolved name serves for both.
  auto named = std::filesystem::absolute(raiz, error).lexically_normal();
  if (error) named = canonical;
  return PastaGuardada(std::move(canonical), std::move(named), std::make_shared<const UniqueFd>(std::move(fd)));
}

std::filesystem::path PastaGuardada::caminho(const std::filesystem::path& dentro) const {
  // Text only: nothing is looked up on disk and nothing is checked against the root. `partes`
  // makes that check for the operations.
  if (dentro.is_absolute()) return dentro.lexically_normal();
  return (raiz_ / dentro).lexically_normal();
}

Resultado<PastaGuardada> PastaGuardada::subpasta(const std::filesystem::path& dentro, bool criar) const {
  const Caminhada walk(raiz_, dada_, fd_->get());
  auto parts = walk.partes(dentro);
  if (!parts) return std::unexpected(parts.error());
  auto folder = walk.pasta(*parts, parts->size(), criar);
  if (!folder) return std::unexpected(folder.error());
  auto path = raiz_;
  for (const auto& part : *parts) path /= part;
  // A missing folder is an error here, since there would be no descriptor for the new object to
  // hold.
  if (!*folder) return system_failure(path, ENOENT);
  // Both spellings of the root grow by the same parts, so absolute paths in either form still
  // match below the new root.
  auto named = dada_;
  for (const auto& part : *parts) named /= part;
  return PastaGuardada(std::move(path), std::move(named), std::make_shared<const UniqueFd>(std::move(**folder)));
}

Resultado<std::optional<EntradaDaPasta>> PastaGuardada::entrada(const std::filesystem::path& dentro) const {
  auto place = Caminhada(raiz_, dada_, fd_->get()).lugar(dentro);
  if (!place) return std::unexpected(place.error());
  if (!*place) return std::optional<EntradaDaPasta>{};
  struct stat info {};
  // An empty name stands for the root, and AT_EMPTY_PATH makes the call describe the folder
  // descriptor itself. A link as the last name is reported as an entry of type `link`; only links
  // on the way are refused.
  const int flags = AT_SYMLINK_NOFOLLOW | ((*place)->nome.empty() ? AT_EMPTY_PATH : 0);
  if (fstatat((*place)->pasta.get(), (*place)->nome.c_str(), &info, flags) != 0) {
    if (errno == ENOENT) return std::optional<EntradaDaPasta>{};
    return system_failure((*place)->caminho, errno);
  }
  return std::optional<EntradaDaPasta>(entry_of((*place)->nome, info));
}

Resultado<std::optional<std::string>> PastaGuardada::ler(const std::filesystem::path& dentro,
                                                         std::size_t limite) const {
  auto place = Caminhada(raiz_, dada_, fd_->get()).lugar(dentro);
  if (!place) return std::unexpected(place.error());
  if (!*place) return std::optional<std::string>{};
  const auto& [folder, name, path] = **place;
  // Non-blocking, so a FIFO answers at once and is then refused below.
  const UniqueFd fd(openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return open_failure(folder.get(), name.c_str(), path, errno, false);
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return system_failure(path, errno);
  // Checked on the open descriptor, so the file tested is the file read even if the name changes
  // hands.
  if (!S_ISREG(info.st_mode)) return not_a_regular_file(path);
  std::string content;
  char buffer[16384];
  while (true) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_failure(path, errno);
    if (n == 0) break;
    // Counts the bytes actually read rather than the reported size, so a file that grows meanwhile
    // is caught too. With a limit of 10, a file of 10 bytes passes and one of 11 fails.
    if (content.size() + static_cast<std::size_t>(n) > limite) {
      return falha(
          fmt::format(fmt::runtime(tr("{} passa de {} bytes", "{} is larger than {} bytes")), shown(path), limite));
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(content));
}

Resultado<void> PastaGuardada::gravar(const std::filesystem::path& dentro, std::string_view conteudo,
                                      mode_t modo) const {
  return gravar_com(dentro, modo,
                    [&](int fd, const std::filesystem::path& path) { return write_all(fd, conteudo, path); });
}

Resultado<void> PastaGuardada::gravar_com(const std::filesystem::path& dentro, mode_t modo,
                                          const Escrita& escrever) const {
  auto place = Caminhada(raiz_, dada_, fd_->get()).lugar(dentro);
  if (!place) return std::unexpected(place.error());
  if (!*place) return system_failure(caminho(dentro).parent_path(), ENOENT);
  const auto& [folder, name, path] = **place;
  if (name.empty()) return not_a_regular_file(path);
  // The content goes to a temporary file in the same folder and is then renamed over the target.
  // The rename stays within one file system and is atomic, so a reader sees the old content or the
  // new, not a part.
  const auto temp = temporary_name(name);
  // O_EXCL refuses a name that already exists. The file is private to the owner until `fchmod`
  // sets the final mode, which, unlike a mode given at creation, the umask does not reduce.
  const int fd = openat(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return system_failure(path.parent_path() / temp, errno);
  // The callback only writes; it must leave the descriptor open, because the steps below still use
  // and close it.
  auto written = escrever(fd, path);
  if (written && fchmod(fd, modo) != 0) written = system_failure(path, errno);
  // Flushed before the rename, so a crash does not leave the final name on content that never
  // reached the disk.
  if (written && fsync(fd) != 0) written = system_failure(path, errno);
  // The close runs whatever happened before, but its error counts only when there is no earlier
  // one to report.
  if (close(fd) != 0 && written) written = system_failure(path, errno);
  // If the target name is a link, the rename replaces the link and leaves what it pointed to
  // alone.
  if (written && renameat(folder.get(), temp.c_str(), folder.get(), name.c_str()) != 0) {
    written = system_failure(path, errno);
  }
  // After a failure the temporary file goes away, and the previous target is still as it was.
  if (!written) unlinkat(folder.get(), temp.c_str(), 0);
  return written;
}

Resultado<void> PastaGuardada::copiar(const std::filesystem::path& de, const PastaGuardada& destino,
                                      const std::filesystem::path& para, mode_t modo) const {
  // The source is opened before the destination is touched, so a missing or refused source creates
  // nothing there. The copy gets `modo`, not the mode of the source.
  const auto source = abrir_arquivo(de, O_RDONLY);
  if (!source) return std::unexpected(source.error());
  const auto from = caminho(de);
  return destino.gravar_com(para, modo, [&](int fd, const std::filesystem::path& path) -> Resultado<void> {
    char buffer[65536];
    while (true) {
      const ssize_t n = read(source->get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // Read errors name the source and write errors the destination, so the message shows which
      // side failed.
      if (n < 0) return system_failure(from, errno);
      if (n == 0) return {};
      if (auto written = write_all(fd, std::string_view(buffer, static_cast<std::size_t>(n)), path); !written) {
        return written;
      }
    }
  });
}

Resultado<bool> PastaGuardada::gravar_se_mudou(const std::filesystem::path& dentro, std::string_view conteudo,
                                               mode_t modo) const {
  // The new size is the read limit: for 5 new bytes, a file of 8 stops with an error instead of
  // being read in full. An error here simply leads to the write, which reports its own. With equal
  // content nothing is written, and the mode is not compared either.
  const auto current = ler(dentro, conteudo.size());
  if (current && *current && **current == conteudo) return false;
  if (auto written = gravar(dentro, conteudo, modo); !written) return std::unexpected(written.error());
  return true;
}

Resultado<void> PastaGuardada::criar_pastas(const std::filesystem::path& dentro) const {
  const Caminhada walk(raiz_, dada_, fd_->get());
  auto parts = walk.partes(dentro);
  if (!parts) return std::unexpected(parts.error());
  // Creates the whole path, last name included; folders that already exist are accepted. If a
  // later one fails, those made before it remain.
  auto folder = walk.pasta(*parts, parts->size(), true);
  if (!folder) return std::unexpected(folder.error());
  return {};
}

Resultado<std::optional<std::vector<EntradaDaPasta>>> PastaGuardada::listar(const std::filesystem::path& dentro) const {
  const Caminhada walk(raiz_, dada_, fd_->get());
  auto parts = walk.partes(dentro);
  if (!parts) return std::unexpected(parts.error());
  auto folder = walk.pasta(*parts, parts->size(), false);
  if (!folder) return std::unexpected(folder.error());
  using Lista = std::optional<std::vector<EntradaDaPasta>>;
  // No list means the folder is missing; an existing folder without entries gives an empty list.
  if (!*folder) return Lista{};
  const auto path = caminho(dentro);
  DIR* listing = fdopendir((*folder)->get());
  if (listing == nullptr) return system_failure(path, errno);
  // The listing now owns the descriptor. For the root it is a duplicate of
  // the root's own, sharing its position, which an earlier listing left at
  // the end.
  (void)(*folder)->release();
  rewinddir(listing);
  std::vector<EntradaDaPasta> entries;
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    entries.push_back(entry_of(std::string(name), info));
    errno = 0;
  }
  const int code = errno;
  closedir(listing);
  if (code != 0) return system_failure(path, code);
  // The system returns entries in no fixed order; sorting by name makes the result repeatable.
  std::ranges::sort(entries, {}, &EntradaDaPasta::nome);
  return Lista(std::move(entries));
}

Resultado<bool> PastaGuardada::remover(const std::filesystem::path& dentro) const {
  auto place = Caminhada(raiz_, dada_, fd_->get()).lugar_removivel(dentro);
  if (!place) return std::unexpected(place.error());
  if (!*place) return false;
  const auto& [folder, name, path] = **place;
  // Tried as a file first, which also removes a link without touching its target. For a folder the
  // system answers EISDIR or EPERM, and only then is it removed as one, which fails unless it is
  // empty. False means there was nothing to remove.
  if (unlinkat(folder.get(), name.c_str(), 0) == 0) return true;
  if (errno == ENOENT) return false;
  if (errno != EISDIR && errno != EPERM) return system_failure(path, errno);
  if (unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) == 0) return true;
  if (errno == ENOENT) return false;
  return system_failure(path, errno);
}

Resultado<bool> PastaGuardada::remover_tudo(const std::filesystem::path& dentro) const {
  auto place = Caminhada(raiz_, dada_, fd_->get()).lugar_removivel(dentro);
  if (!place) return std::unexpected(place.error());
  if (!*place) return false;
  const auto& [folder, name, path] = **place;
  struct stat info {};
  // `remove_tree` treats a missing name as success, so this look beforehand is what lets the
  // result be false.
  if (fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return system_failure(path, errno);
  }
  bool mount_root = false;
  // The device is taken from the folder holding the target, not from the target, so a target that
  // is itself a mount point is refused as well.
  const auto device = device_of(folder.get(), "", mount_root);
  if (!device) return system_failure(path.parent_path(), errno);
  if (auto removed = remove_tree(folder.get(), name, path, *device); !removed) return std::unexpected(removed.error());
  return true;
}

Resultado<void> PastaGuardada::renomear(const std::filesystem::path& de, const std::filesystem::path& para,
                                        bool substituir) const {
  const Caminhada walk(raiz_, dada_, fd_->get());
  auto from = walk.lugar(de);
  if (!from) return std::unexpected(from.error());
  auto to = walk.lugar(para);
  if (!to) return std::unexpected(to.error());
  if (!*from) return system_failure(caminho(de), ENOENT);
  if (!*to) return system_failure(caminho(para).parent_path(), ENOENT);
  // An empty name is the root, which can be neither moved nor replaced.
  if ((*from)->nome.empty() || (*to)->nome.empty()) return not_a_regular_file(raiz_);
  // With RENAME_NOREPLACE the kernel checks and renames in one step, and an existing target gives
  // EEXIST. A separate check beforehand would leave a gap in which the target could appear.
  const unsigned flags = substituir ? 0 : RENAME_NOREPLACE;
  if (renameat2((*from)->pasta.get(), (*from)->nome.c_str(), (*to)->pasta.get(), (*to)->nome.c_str(), flags) != 0) {
    return system_failure((*from)->caminho, errno);
  }
  return {};
}

Resultado<UniqueFd> PastaGuardada::abrir_arquivo(const std::filesystem::path& dentro, int flags, mode_t modo) const {
  auto place = Caminhada(raiz_, dada_, fd_->get()).lugar(dentro);
  if (!place) return std::unexpected(place.error());
  // Unlike `ler`, a missing folder or file is an error here, as there is no descriptor to return.
  if (!*place) return system_failure(caminho(dentro).parent_path(), ENOENT);
  const auto& [folder, name, path] = **place;
  if (name.empty()) return not_a_regular_file(path);
  // Non-blocking until it is known to be a regular file: opening a FIFO for
  // writing would wait for a reader.
  UniqueFd fd(openat(folder.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, modo));
  if (!fd.valid()) return open_failure(folder.get(), name.c_str(), path, errno, false);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return system_failure(path, errno);
  if (!S_ISREG(info.st_mode)) return not_a_regular_file(path);
  // Non-blocking mode was needed only for the open, so it is taken off again unless the caller
  // asked for it. The other status flags are read first and kept.
  if ((flags & O_NONBLOCK) == 0) {
    const int status = fcntl(fd.get(), F_GETFL);
    if (status < 0 || fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return system_failure(path, errno);
  }
  return fd;
}

Resultado<std::filesystem::path> PastaGuardada::conferir(const std::filesystem::path& dentro) const {
  const Caminhada walk(raiz_, dada_, fd_->get());
  auto parts = walk.partes(dentro);
  if (!parts) return std::unexpected(parts.error());
  auto path = raiz_;
  for (const auto& part : *parts) path /= part;
  // Looks at one name per round, inside the folder formed by those before it. For "a/b/c" that is
  // a, then b in a, then c in b, so a link is found at whichever level it stands, the last
  // included.
  for (std::size_t count = 1; count <= parts->size(); ++count) {
    auto folder = walk.pasta(*parts, count - 1, false);
    if (!folder) return std::unexpected(folder.error());
    if (!*folder) break;
    struct stat info {};
    if (fstatat((*folder)->get(), (*parts)[count - 1].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Nothing exists from here on, so no link can follow, and a path yet to be created is
      // accepted.
      if (errno == ENOENT) break;
      return system_failure(path, errno);
    }
    if (S_ISLNK(info.st_mode)) {
      // The message names the link itself, which may be a folder on the way rather than the full
      // path asked for.
      auto link = raiz_;
      for (std::size_t i = 0; i < count; ++i) link /= (*parts)[i];
      return link_refused(link);
    }
    if (!S_ISDIR(info.st_mode)) break;
  }
  return path;
}

}  // namespace morvik
