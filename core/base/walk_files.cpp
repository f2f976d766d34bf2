#include "core/base/walk_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string_view>
#include <utility>

#include "core/base/unique_fd.hpp"

namespace morvik {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
  const std::function<void(const std::filesystem::path&)>& file;
  std::size_t levels;
  std::set<FolderId> seen;

  // Takes `fd`, an open folder `depth` levels below the root, and closes it.
  void folder(int fd, const std::filesystem::path& path, std::size_t depth) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second) {
      ::close(fd);
      return;
    }
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      ::close(fd);
      return;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool is_folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        // A link to a folder is walked as the folder; the seen set keeps one
        // that leads back up from walking round.
        struct stat kind {};
        if (::fstatat(::dirfd(listing), entry->d_name, &kind, 0) == 0) is_folder = S_ISDIR(kind.st_mode);
      }
      if (!is_folder) {
        file(path / name);
        continue;
      }
      if (depth == levels) continue;
      const int child = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child >= 0) folder(child, path / name, depth + 1);
    }
    ::closedir(listing);
  }

  // The folders that hold the root, up to `/`, both as the root was named
  // and where it really lies, as already seen: a link up to one of them
  // would walk everything the root lies in.
  void see_above(const std::filesystem::path& named, int root) {
    std::error_code error;
    auto path = std::filesystem::absolute(named, error).lexically_normal();
    while (!error && path.has_relative_path()) {
      path = path.parent_path();
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0) seen.insert({info.st_dev, info.st_ino});
    }
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    struct stat here {};
    if (!current.valid() || ::fstat(current.get(), &here) != 0) return;
    while (true) {
      UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct stat above {};
      if (!parent.valid() || ::fstat(parent.get(), &above) != 0) return;
      if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return;
      seen.insert({above.st_dev, above.st_ino});
      current = std::move(parent);
      here = above;
    }
  }
};

}  // namespace

void walk_files(const std::filesystem::path& root, std::size_t levels,
                const std::function<void(const std::filesystem::path&)>& file) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Walk walk{file, levels, {}};
  walk.see_above(root, fd);
  walk.folder(fd, root, 0);
}

}  // namespace morvik
