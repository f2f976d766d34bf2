/*
 * Finds the session a pane's agent opened and stores it under the pane. The map of pending
 * sessions drives this: planning looks once immediately and schedules the next look, and each
 * later pass repeats the look for panes whose time has come, with widening gaps. A pane found to
 * have a stored session leaves the map.
 */
#include "desktop/paineis/sessoes.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "core/plataforma/pastas.hpp"
#include "desktop/estado/sessoes.hpp"

namespace morvik::paineis {
namespace {

constexpr std::uint64_t kFirstLookGapMs = 500;
constexpr std::uint64_t kLastLookGapMs = 32'000;

}  // namespace

void record_pane_session(estado::AppState& st, const std::string& pane) {
  if (!st.pending_sessions.lock()->contains(pane)) return;
  std::vector<std::string> others;
  {
    // Pane ids are copied out so that the workspace lock is released before the store lock is
    // taken.
    auto ws = st.workspace.lock();
    for (const auto& tab : ws->tabs) {
      for (auto& id : estado::layout_pane_ids(tab.layout)) {
        if (id != pane) others.push_back(std::move(id));
      }
    }
  }
  std::vector<std::string> claimed;
  bool has_session = false;
  {
    auto store = st.store.lock();
    if (auto saved = store->get_pane_session(pane); saved && *saved) {
      has_session = true;
    } else {
      // Sessions stored for the other panes in the open tabs go to the lookup as already claimed.
      for (const auto& other : others) {
        if (auto theirs = store->get_pane_session(other); theirs && *theirs) claimed.push_back((*theirs)->session);
      }
    }
  }
  if (has_session) {
    st.pending_sessions.lock()->erase(pane);
    return;
  }
  const auto home = plataforma::home_dir();
  if (!home) return;
  std::optional<AgentKind> agent;
  const auto found = estado::resolve_pane_session(st, pane, *home, claimed, agent);
  // Returning here does not drop the pending entry, so a later look can try again.
  if (!found || !agent) return;
  // Unrecorded, the pane starts a fresh session next time instead of resuming.
  auto store = st.store.lock();
  (void)store->set_pane_session(pane, agent_kind_name(*agent), *found);
  // Codex files a session only once a prompt was submitted: its agent took
  // the request, though a turn that never ends never says so on screen.
  if (*agent == AgentKind::codex) (void)store->set_pane_request_taken(pane, true);
}

void plan_session_looks(estado::AppState& st, const std::string& pane, std::uint64_t now_ms) {
  {
    auto sessions = st.pending_sessions.lock();
    const auto found = sessions->find(pane);
    if (found == sessions->end()) return;
    // Planned at 0 ms, the looks fall due at 500, 1500 and 3500 ms: each look adds the current gap
    // and then doubles it. Planning again restarts the schedule.
    found->second.next_look_ms = now_ms + kFirstLookGapMs;
    found->second.look_gap_ms = kFirstLookGapMs * 2;
  }
  record_pane_session(st, pane);
}

void look_for_planned_sessions(estado::AppState& st, std::uint64_t now_ms) {
  std::vector<std::string> due;
  {
    auto sessions = st.pending_sessions.lock();
    for (auto& [pane, pending] : *sessions) {
      if (pending.look_gap_ms == 0 || pending.next_look_ms > now_ms) continue;
      due.push_back(pane);
      pending.next_look_ms = now_ms + pending.look_gap_ms;
      pending.look_gap_ms = pending.look_gap_ms >= kLastLookGapMs ? 0 : pending.look_gap_ms * 2;
    }
  }
  // Runs after the pending lock is released, because each look takes that lock itself.
  for (const auto& pane : due) record_pane_session(st, pane);
}

}  // namespace morvik::paineis
