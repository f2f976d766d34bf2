#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/models.hpp"

namespace morvik::agents {

// The agents' own model listings as lists of models. None of them fails:
// text that does not fit gives an empty list or loses only its line.

// `opencode models`: one "provider/model" per line, labelled by the part
// after the first "/".
std::vector<ModeloConhecido> parse_opencode_models(std::string_view output);

// `codex debug models`: the "models" array of a JSON text, the entries whose
// "visibility" is "list", labelled by "display_name" or else the slug.
std::vector<ModeloConhecido> parse_codex_models(std::string_view output);

// `agy models`: "id<TAB>label" per line.
std::vector<ModeloConhecido> parse_antigravity_models(std::string_view output);

// Claude Code's model menu as rendered: numbered lines ("❯ 1. Opus 4.5 ✔  ...")
// whose labels name a family and a version, in the order of their numbers,
// the first line of each number winning.
std::vector<ModeloConhecido> parse_claude_model_menu(std::string_view menu);

// The Claude model id a menu label names: "Opus 4.5" gives "claude-opus-4-5".
std::optional<std::string> claude_model_id(std::string_view label);

}  // namespace morvik::agents
