#pragma once
#include <filesystem>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::agents {

// Appends "<pane> <event>\n" to the hook inbox with one append-mode write, so
// concurrent hook processes never interleave their lines. A value holding a
// line break is refused: it would smuggle extra lines into the inbox.
Resultado<void> append_agent_event(const std::filesystem::path& inbox, std::string_view pane,
                                   std::string_view event);

}  // namespace morvik::agents
