#include "core/workspace/package_manager.hpp"

#include <array>
#include <system_error>
#include <utility>

namespace morvik::workspace {

std::optional<PackageManager> detect_package_manager(const std::filesystem::path& folder) {
  static constexpr std::array<std::pair<const char*, PackageManager>, 5> kLockFiles = {{
      {"pnpm-lock.yaml", PackageManager::pnpm},
      {"yarn.lock", PackageManager::yarn},
      {"bun.lockb", PackageManager::bun},
      {"bun.lock", PackageManager::bun},
      {"package-lock.json", PackageManager::npm},
  }};
  for (const auto& [file, manager] : kLockFiles) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / file, error)) return manager;
  }
  return std::nullopt;
}

}  // namespace morvik::workspace
