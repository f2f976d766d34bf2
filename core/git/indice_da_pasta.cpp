#include "core/git/indice_da_pasta.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvik::git {
namespace {

// Enough for a few thousand entries; the first file that matches is enough.
constexpr std::size_t kIndexPrefix = 256 * 1024;
// An entry's fixed part before its object name: two times, then dev, ino,
// mode, uid, gid and size, four bytes each.
constexpr std::size_t kStatBytes = 40;
constexpr std::uint32_t kExtendedFlag = 0x4000;
constexpr std::uint32_t kSkipWorktree = 0x4000;  // in the extended flags

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint32_t be16(std::string_view bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8) |
         static_cast<unsigned char>(bytes[at + 1]);
}

// The start of the index, without ever blocking on a file that is no
// regular file.
std::string index_prefix(const PastaGuardada& git_folder) {
  const auto fd = git_folder.abrir_arquivo("index", O_RDONLY | O_NONBLOCK);
  struct stat st {};
  if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::string bytes(kIndexPrefix, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const auto n = ::read(fd->get(), bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The file the index names, reached from the work tree without following a
// link on the way (a copy's link into the other work tree leads to its very
// files). git keeps the low 32 bits of the device and inode numbers.
class WorkTreeFiles {
 public:
  explicit WorkTreeFiles(const PastaGuardada& work_tree) : work_tree_(work_tree) {}

  bool is(const std::string& path, std::uint32_t dev, std::uint32_t ino) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    if (!folder_ || folder != folder_name_) {
      folder_name_ = folder;
      auto opened = work_tree_.subpasta(folder);
      folder_ = opened ? std::optional<PastaGuardada>(std::move(*opened)) : std::nullopt;
    }
    if (!folder_) return false;
    struct stat st {};
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::fstatat(folder_->descritor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return static_cast<std::uint32_t>(st.st_dev) == dev && static_cast<std::uint32_t>(st.st_ino) == ino;
  }

 private:
  const PastaGuardada& work_tree_;
  std::string folder_name_;
  std::optional<PastaGuardada> folder_;
};

}  // namespace

bool index_names_work_tree(const PastaGuardada& git_folder, const PastaGuardada& work_tree, std::size_t hash_size) {
  const std::string index = index_prefix(git_folder);
  if (index.size() < 12 || !index.starts_with("DIRC")) return false;
  const std::uint32_t version = be32(index, 4);
  if (version < 2 || version > 4) return false;
  const std::uint32_t entries = be32(index, 8);
  WorkTreeFiles files(work_tree);
  std::size_t at = 12;
  std::string name;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t flags_at = at + kStatBytes + hash_size;
    if (flags_at + 2 > index.size()) return false;
    const std::uint32_t dev = be32(index, at + 16);
    const std::uint32_t ino = be32(index, at + 20);
    const std::uint32_t flags = be16(index, flags_at);
    std::size_t name_at = flags_at + 2;
    std::uint32_t extended = 0;
    if (version >= 3 && (flags & kExtendedFlag)) {
      if (name_at + 2 > index.size()) return false;
      extended = be16(index, name_at);
      name_at += 2;
    }
    if (version == 4) {
      // The name is the previous one less its last N bytes, then its own part.
      // git's varint: seven bits a byte, the first ones highest, one added
      // at each byte that goes on.
      if (name_at >= index.size()) return false;
      auto byte = static_cast<unsigned char>(index[name_at++]);
      std::size_t strip = byte & 0x7f;
      while (byte & 0x80) {
        if (name_at >= index.size() || strip > kIndexPrefix) return false;
        byte = static_cast<unsigned char>(index[name_at++]);
        strip = ((strip + 1) << 7) + (byte & 0x7f);
      }
      if (strip > name.size()) return false;
      name.resize(name.size() - strip);
    } else {
      name.clear();
    }
    const auto end = index.find('\0', name_at);
    if (end == std::string::npos) return false;
    name.append(index, name_at, end - name_at);
    if (!(extended & kSkipWorktree) && !name.empty() && !name.starts_with('/') &&
        name.find("..") == std::string::npos && files.is(name, dev, ino)) {
      return true;
    }
    // v2 and v3 pad each entry with NULs to a multiple of eight bytes.
    at = version == 4 ? end + 1 : at + ((end - at + 8) & ~std::size_t{7});
  }
  return false;
}

}  // namespace morvik::git
