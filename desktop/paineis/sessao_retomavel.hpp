#pragma once
#include <filesystem>
#include <string>

#include "core/store/store.hpp"

namespace morvik::paineis {

// Whether the pane's saved session is one to resume after a restart: its
// agent took its request there, as the pane saw, or as Claude Code's own
// file of the session shows (an agent waiting on the model's first answer
// never shows it on screen, and a user's own typing is never seen as a
// request). `folder` is where the agent worked. A session not worth resuming
// is forgotten, so the agent starts afresh: Claude Code asked to resume a
// session it filed no prompt for ends on an error instead.
bool keep_session_to_resume(store::Store& store, const std::string& pane, const std::filesystem::path& folder);

}  // namespace morvik::paineis
