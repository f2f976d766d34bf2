/*
 * Builds the arguments that resume a session or start one under a given id, and compares folders
 * by path text.
 */
#include "core/agents/resume.hpp"
#include "core/plataforma/caminhos.hpp"

namespace morvik::agents {

std::vector<std::string> claude_session_args(const std::optional<std::string>& resume_id,
                                             const std::string& session_id) {
  // A resume leaves session_id unused.
  if (resume_id) return {"--resume", *resume_id};
  return {"--session-id", session_id};
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return plataforma::same_path_text(a, b);
}

}  // namespace morvik::agents
