/*
 * Finds which session a pane's agent has written since launch, by matching the agent's records
 * against the pane's pending entry. `resolve_pane_session` copies the entry under the lock,
 * searches the files unlocked, then locks again and removes the entry only if it still describes
 * the same launch.
 */
#include "desktop/estado/sessoes.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/agents/resume.hpp"
#include "core/plataforma/caminhos.hpp"

namespace morvik::estado {
namespace {

// Where the Codex this application starts keeps its rollout files: the
// application and its agents share one environment.
std::filesystem::path codex_sessions_dir(const std::filesystem::path& home) {
  // An empty CODEX_HOME counts as unset; used as it is, it would give the relative path
  // "sessions".
  if (const char* codex_home = std::getenv("CODEX_HOME"); codex_home != nullptr && *codex_home != '\0') {
    return std::filesystem::path(codex_home) / "sessions";
  }
  return home / ".codex/sessions";
}

}  // namespace

std::optional<std::string> resolve_pane_session(AppState& st, const std::string& pane,
                                                const std::filesystem::path& home,
                                                const std::vector<std::string>& excluded,
                                                std::optional<AgentKind>& agent) {
  std::optional<PendingSession> pending;
  {
    // The inner block releases the lock before the search; only the copy in `pending` is used from
    // here until the second lock.
    auto sessions = st.pending_sessions.lock();
    if (const auto found = sessions->find(pane); found != sessions->end()) pending = found->second;
  }
  if (!pending) return std::nullopt;
  // Set before the search, so the caller learns the kind even when no session turns up.
  agent = pending->agent;
  const std::filesystem::path folder = plataforma::path_to_text(pending->folder);
  // A negative start is raised to 0 before the cast: -5 would otherwise wrap to
  // 18446744073709551611, a moment later than any session.
  const auto since = static_cast<std::uint64_t>(std::max<std::int64_t>(pending->started_ms, 0));

  // Stays empty for other agent kinds, whose entry is then left in place.
  std::optional<std::string> found;
  if (pending->agent == AgentKind::opencode) {
    found = agents::find_opencode_session(home / ".local/share/opencode/opencode.db", folder, since, excluded);
  } else if (pending->agent == AgentKind::codex) {
    found = agents::find_resume_session(codex_sessions_dir(home), folder, since, excluded);
  }
  if (!found) return std::nullopt;

  auto sessions = st.pending_sessions.lock();
  const auto entry = sessions->find(pane);
  // The pane may have been relaunched, or its entry removed, while the files were read. If the
  // copy says 1000 ms and the entry now says 5000, the session found belongs to the old launch: it
  // is discarded and the entry stays.
  const bool same_launch = entry != sessions->end() && entry->second.agent == pending->agent &&
                           same_path_components(entry->second.folder, pending->folder) &&
                           entry->second.started_ms == pending->started_ms;
  if (!same_launch) return std::nullopt;
  sessions->erase(entry);
  return found;
}

}  // namespace morvik::estado
