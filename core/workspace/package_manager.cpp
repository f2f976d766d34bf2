#include "core/workspace/package_manager.hpp"

#include <array>
#include <utility>

#include "core/base/pasta_guardada.hpp"

namespace morvik::workspace {

std::optional<PackageManager> detect_package_manager(const std::filesystem::path& folder) {
  static constexpr std::array<std::pair<const char*, PackageManager>, 5> kLockFiles = {{
      {"pnpm-lock.yaml", PackageManager::pnpm},
      {"yarn.lock", PackageManager::yarn},
      {"bun.lockb", PackageManager::bun},
      {"bun.lock", PackageManager::bun},
      {"package-lock.json", PackageManager::npm},
  }};
  // Only a lock file the folder really holds counts: a link a repository
  // commits there says nothing about the project.
  const auto root = PastaGuardada::abrir(folder);
  if (!root) return std::nullopt;
  for (const auto& [file, manager] : kLockFiles) {
    const auto entry = root->entrada(file);
    if (entry && *entry && (*entry)->tipo == TipoDeEntrada::arquivo) return manager;
  }
  return std::nullopt;
}

}  // namespace morvik::workspace
