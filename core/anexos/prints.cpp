/*
 * Works out the desktop's screenshots folder from the user's folder settings, and picks from a
 * folder the screenshot written last within a short window before a given time. The two public
 * functions share no state. Missing settings fall back to a default folder, and what cannot be
 * read while picking is passed over without an error.
 */
#include "core/anexos/prints.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/anexos/nomes.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr auto kRecent = std::chrono::seconds(600);

fs::path config_folder(const fs::path& home) {
  const char* value = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty value counts as unset, as the XDG base directory rules ask.
  if (value != nullptr && fs::path(value).is_absolute()) return value;
  return home / ".config";
}

// The value of `XDG_PICTURES_DIR="..."`: "$HOME/..." or an absolute path,
// with backslash escapes; anything else is not a folder we can use.
std::optional<fs::path> pictures_from_user_dirs(const fs::path& home) {
  std::ifstream file(config_folder(home) / "user-dirs.dirs");
  constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
  // The first line holding the key decides: an unclosed quote or an unusable value there ends the
  // search, and later lines are not tried.
  for (std::string line; std::getline(file, line);) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value.push_back(rest[++i]);
      } else if (rest[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(rest[i]);
      }
    }
    if (!closed) return std::nullopt;
    constexpr std::string_view home_prefix = "$HOME";
    // The name must end right after "$HOME", so "$HOMEX/fotos" is not expanded; not being absolute
    // either, it gives no folder.
    if (value.starts_with(home_prefix) && (value.size() == home_prefix.size() || value[home_prefix.size()] == '/')) {
      // Joining `home` with the absolute "/Imagens" would discard `home`, so relative_path() first
      // drops the leading slash.
      return home / fs::path(value.substr(home_prefix.size())).relative_path();
    }
    if (fs::path(value).is_absolute()) return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<system_clock::time_point> last_write(const fs::path& path) {
  struct stat info {};
  // stat follows links, so a link is judged by its target's type and time. A folder named like a
  // picture stops here.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(since_epoch));
}

}  // namespace

fs::path screenshots_folder(const fs::path& home) {
  return pictures_from_user_dirs(home).value_or(home / "Pictures") / "Screenshots";
}

std::optional<fs::path> newest_recent_screenshot(const fs::path& folder, system_clock::time_point now) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::optional<fs::path> newest;
  system_clock::time_point newest_time;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    // A failed step ends the walk, but the best file found so far still counts.
    if (error) break;
    const auto& path = entries->path();
    const auto name = path.filename().string();
    if (name.starts_with('.') || !is_screenshot_name(name)) continue;
    const auto written = last_write(path);
    // At 600 s exactly a file still counts and at 601 s it does not; a time after `now` is refused
    // too.
    if (!written || *written > now || now - *written > kRecent) continue;
    // The strict comparison keeps the first listed on a tie. `newest_time` is read only once
    // `newest` is set.
    if (!newest || *written > newest_time) {
      newest = path;
      newest_time = *written;
    }
  }
  return newest;
}

}  // namespace morvik::anexos
