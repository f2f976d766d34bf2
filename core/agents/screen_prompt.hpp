#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace morvik::agents {

// The start-up question an agent blocks on, read from the last 20 lines of
// its rendered screen: "hooks" (new hooks to review), "confiança" (trust this
// folder?, as Claude Code and Codex ask it), "atualização" (an update offer),
// "entrar" (a first start with no account: sign in, and the choices before
// it) or "permissão" (use the key found in the environment?, accept bypass
// mode?).
// Phrases are matched on the lower-cased text, so one split across two lines
// is not seen.
std::optional<std::string> detect_agent_prompt(std::string_view screen);

// The task notice shown when an agent asked for a confirmation before it
// received the request, in the UI language.
std::string confirmation_before_request_text();

}  // namespace morvik::agents
