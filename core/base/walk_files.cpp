#include "core/base/walk_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string_view>
#include <utility>

namespace morvik {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
  const std::function<void(const std::filesystem::path&)>& file;
  std::set<FolderId> seen;

  // Takes `fd`, an open folder, and closes it.
  void folder(int fd, const std::filesystem::path& path) {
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
      const int child = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child >= 0) folder(child, path / name);
    }
    ::closedir(listing);
  }
};

}  // namespace

void walk_files(const std::filesystem::path& root, const std::function<void(const std::filesystem::path&)>& file) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Walk walk{file, {}};
  walk.folder(fd, root);
}

}  // namespace morvik
