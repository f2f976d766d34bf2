#pragma once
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

// File-name tests of the log walk (exact bytes, case-sensitive).
bool e_log_claude(std::string_view nome);  // ends with ".jsonl"
bool e_log_codex(std::string_view nome);   // "rollout-" ... ".jsonl"

// The files below `pasta` whose names pass `filtro`, depth first in listing
// order (`walk_files`): a linked folder is never entered, a link named as a
// log is kept like a file. A folder that cannot be listed, an entry that
// cannot be read and a name that is not valid text are skipped.
std::vector<std::filesystem::path> listar_logs(const std::filesystem::path& pasta,
                                               const std::function<bool(std::string_view)>& filtro);

// A path as text, every sequence that is not valid UTF-8 replaced by U+FFFD.
std::string texto_do_caminho(const std::filesystem::path& caminho);

}  // namespace morvik::usage
