#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::usage {

// Where the agents keep their own usage records.
struct FontesUso {
  std::filesystem::path claude;    // Claude Code's JSON-lines logs
  std::filesystem::path codex;     // Codex's session logs
  std::filesystem::path opencode;  // OpenCode's SQLite database
};

// The three locations under the home folder, or relative to the current
// folder when there is no home folder. The relative parts keep their forward
// slashes as written: the texts formed from these paths key the stored read
// positions, so they must come out the same on every pass.
FontesUso caminhos_dados_agentes();

// How many folder levels each agent files its logs in below its folder:
// Codex's sessions/YYYY/MM/DD, Claude Code's projects/<folder>/<session>/
// subagents. A walk goes no deeper, so no link there makes a reading cost
// more than the agent's own files.
inline constexpr std::size_t kNiveisCodex = 3;
inline constexpr std::size_t kNiveisClaude = 3;

// File-name tests of the log walk (exact bytes, case-sensitive).
bool e_log_claude(std::string_view nome);  // ends with ".jsonl"
bool e_log_codex(std::string_view nome);   // "rollout-" ... ".jsonl"

// The files below `pasta`, down to `niveis` folders deep, whose names pass
// `filtro`, depth first in listing order (`walk_files`): a linked folder is
// walked like a folder unless it leads up to `pasta` or above it, a link
// named as a log is kept like a file. A folder that cannot be listed, an
// entry that cannot be read and a name that is not valid text are skipped.
std::vector<std::filesystem::path> listar_logs(const std::filesystem::path& pasta, std::size_t niveis,
                                               const std::function<bool(std::string_view)>& filtro);

// A path as text, every sequence that is not valid UTF-8 replaced by U+FFFD.
std::string texto_do_caminho(const std::filesystem::path& caminho);

}  // namespace morvik::usage
