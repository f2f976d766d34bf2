#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/maestro/plan_file.hpp"
#include "core/workspace/package_manager.hpp"

namespace morvik::maestro {

using workspace::PackageManager;

// "pnpm", "yarn", "bun", "npm".
std::string_view package_manager_name(PackageManager manager);
// What to run instead of `npx`: "`pnpm exec`/`pnpm`", "`yarn`", "`bunx`/`bun`";
// for npm, "`npm`/`npx`".
std::string_view package_manager_commands(PackageManager manager);

// Refuses a command that calls `npx` as the command word of any of its
// segments (cut at "&", ";" and "|", leading VAR=value words passed over) in
// a project whose lock file shows pnpm, yarn or bun. None means accepted.
std::optional<std::string> check_acceptance_npx(std::string_view command, std::optional<PackageManager> manager,
                                                std::string_view label);

// The first refused `aceite` in plan order, labelled with its task.
std::optional<std::string> check_task_acceptance_commands(const std::vector<RawTask>& tarefas,
                                                          std::optional<PackageManager> manager);

std::optional<std::string> check_final_acceptance_command(std::string_view command,
                                                          std::optional<PackageManager> manager);

}  // namespace morvik::maestro
