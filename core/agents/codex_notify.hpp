#pragma once
#include <filesystem>
#include <string_view>

namespace morvik::agents {

// Codex runs its notify command for every thread that ends a turn, and a new
// session's first prompt also starts a background thread that writes the
// session's title; that thread usually ends first. A turn-complete payload is
// that thread's only when its one input is Codex's title request and its
// thread keeps no rollout file below `sessions_dir` (Codex's
// ".codex/sessions"). Every other payload (no rollout found, not JSON,
// another type, no thread id) is taken as the pane's, so a Codex that keeps
// its rollouts elsewhere still reports its turns' ends.
bool is_title_thread_turn(std::string_view payload, const std::filesystem::path& sessions_dir);

}  // namespace morvik::agents
