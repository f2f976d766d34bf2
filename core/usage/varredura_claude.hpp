#pragma once
#include <cstddef>
#include <string_view>

#include "core/usage/membros_json.hpp"

namespace morvik::usage {

// The members a Claude Code record is made of, by their index in a
// `PickedMembers`.
enum MembroClaude : std::size_t {
  claude_id,              // /message/id
  claude_model,           // /message/model
  claude_usage,           // /message/usage
  claude_input,           // /message/usage/input_tokens
  claude_output,          // /message/usage/output_tokens
  claude_cache_read,      // /message/usage/cache_read_input_tokens
  claude_cache_creation,  // /message/usage/cache_creation_input_tokens
  claude_cwd,             // /cwd
  claude_timestamp,       // /timestamp
  claude_membros
};

// Those members' paths, in that order, for `pick_members`.
const MemberPaths& caminhos_claude();

// What a scan knows of a line's bytes: nothing, or that they are valid
// UTF-8 (as every text a log's reader hands over is), so its strings need no
// check of their own.
enum class Utf8 : bool { a_verificar, valido };

// One pass over a log line that checks it is JSON and keeps the texts of
// those members, without the general reader's walk. True when the line is
// one JSON object whose members came out as `pick_members` would give them;
// false (leaving `out` unusable) whenever it cannot be sure: the line is not
// JSON, nests deep, names a kept member twice or with an escape, or gives a
// kept string value with an escape. The general reader decides those.
bool varrer_linha_claude(std::string_view line, PickedMembers& out, Utf8 utf8 = Utf8::a_verificar);

}  // namespace morvik::usage
