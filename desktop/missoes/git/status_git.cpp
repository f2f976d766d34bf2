#include "desktop/missoes/git/status_git.hpp"

#include <algorithm>

namespace morvik::missoes {

std::optional<std::string> status_entry_path(std::string_view entry) {
  if (entry.size() < 3) return std::nullopt;
  if (entry.size() > 3 && (static_cast<unsigned char>(entry[3]) & 0xC0) == 0x80) return std::nullopt;
  return std::string(entry.substr(3));
}

bool is_own_path(std::string_view path, const std::vector<std::string>& own) {
  return std::any_of(own.begin(), own.end(), [&](const std::string& entry) {
    return path == entry || (path.starts_with(entry) && path.size() > entry.size() && path[entry.size()] == '/');
  });
}

}  // namespace morvik::missoes
