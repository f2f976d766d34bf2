#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/maestro/task_types.hpp"
#include "core/workspace/package_manager.hpp"

namespace morvik::maestro {

using workspace::PackageManager;

// Every text below is built in the UI language of the moment it is built.

// How `morvik vez` takes a compound command; no line break at its end.
std::string vez_command_note();
// Which shell runs acceptance commands and how to write them; one "- " list line.
std::string acceptance_shell_rule();

// The prompt that starts planning. `plan_path` is the plan file as shown to the user.
std::string build_planner_prompt(std::string_view request, std::string_view structure, std::string_view plan_path,
                                 const std::vector<std::string>& attachments,
                                 std::optional<PackageManager> package_manager, const std::vector<TipoTarefa>& tipos);

// Asks the running maestro for a new plan after the user's comment.
std::string build_replan_prompt(std::string_view comment, std::string_view plan_path,
                                const std::vector<std::string>& attachments,
                                std::optional<PackageManager> package_manager, const std::vector<TipoTarefa>& tipos);

// Sends a rejected plan back with the reason.
std::string invalid_plan_prompt(std::string_view plan_path, std::string_view error);

// The request's attachment paths and how tasks name them; empty without any.
std::string request_attachments_section(const std::vector<std::string>& attachments);
// Which commands the project's package manager wants in acceptance commands.
std::string package_manager_note(PackageManager manager);
// "claude (Claude Code), codex (Codex), antigravity (Antigravity), opencode (OpenCode)".
std::string agent_choices_text();

}  // namespace morvik::maestro
