#pragma once
#include <filesystem>
#include <string_view>

namespace morvik::agents {

// Codex runs its notify command for every thread that ends a turn, and a new
// session's first prompt also starts a background thread that writes the
// session's title; that thread usually ends first. Only the session's own
// threads keep a rollout file below `sessions_dir` (Codex's
// ".codex/sessions"), so a turn-complete payload whose thread has none is a
// background thread's and does not end the pane's turn. Any other payload
// (not JSON, another type, no thread id) is taken as the pane's.
bool is_background_thread_turn(std::string_view payload, const std::filesystem::path& sessions_dir);

}  // namespace morvik::agents
