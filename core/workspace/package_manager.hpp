#pragma once
#include <filesystem>
#include <optional>

namespace morvik::workspace {

// The JavaScript package manager a project uses, as its lock file shows it.
enum class PackageManager { pnpm, yarn, bun, npm };

// Looks only at the folder itself, in a fixed order: pnpm-lock.yaml,
// yarn.lock, bun.lockb, bun.lock, package-lock.json. Only a regular file
// counts, never a link; an entry that cannot be examined counts as absent.
std::optional<PackageManager> detect_package_manager(const std::filesystem::path& folder);

}  // namespace morvik::workspace
