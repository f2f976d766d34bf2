/*
 * Settles whether a pane's stored session is kept or deleted, asking the store first and Claude's
 * own session file second. A yes from the file is written back, so later calls can stop at the
 * stored flag.
 */
#include "desktop/paineis/sessao_retomavel.hpp"

#include <cstdlib>

#include "core/agents/resume.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::paineis {
namespace {

// Where the Claude Code this application starts keeps its sessions: the
// application and its agents share one environment.
std::optional<std::filesystem::path> claude_config_dir() {
  if (const char* dir = std::getenv("CLAUDE_CONFIG_DIR"); dir != nullptr && *dir != '\0') return dir;
  const auto home = plataforma::home_dir();
  if (!home) return std::nullopt;
  return *home / ".claude";
}

bool claude_was_given_it(const store::PaneSession& session, const std::filesystem::path& folder) {
  // For any other agent the stored flag alone decides.
  if (session.agent != "claude") return false;
  const auto config = claude_config_dir();
  return config && agents::claude_session_has_prompt(*config, folder, session.session);
}

}  // namespace

bool keep_session_to_resume(store::Store& store, const std::string& pane, const std::filesystem::path& folder) {
  const auto session = store.get_pane_session(pane);
  // A failed read and a pane without a session both end here, with nothing deleted.
  if (!session || !session->has_value()) return false;
  // A flag that cannot be read counts as not taken, so the file check still gets its say.
  const auto taken = store.pane_request_taken(pane);
  if (taken && *taken) return true;
  if (claude_was_given_it(**session, folder)) {
    (void)store.set_pane_request_taken(pane, true);
    return true;
  }
  (void)store.delete_pane_session(pane);
  return false;
}

}  // namespace morvik::paineis
