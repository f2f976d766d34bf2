#pragma once
#include <cstdint>
#include <string>

#include "desktop/estado/app_state.hpp"

// The sessions of Codex and OpenCode panes started without one to resume:
// the agent names its session itself, so it is looked up in the agent's own
// files once the agent took its request and again when it finished a turn,
// and kept for the pane's next start.
namespace morvik::paineis {

// Stores a newly found session for the pane; nothing when it has a saved
// session already or none is found yet.
void record_pane_session(estado::AppState& st, const std::string& pane);

// The pane's agent is typed its request, or took it. It files its session
// about then (Codex as the prompt is submitted, or a second or so later),
// long before a first turn may end: its files are looked at now and then at
// widening gaps for about half a minute, so an application killed mid-turn
// can resume it.
void plan_session_looks(estado::AppState& st, const std::string& pane, std::uint64_t now_ms);

// Takes the looks that are due.
void look_for_planned_sessions(estado::AppState& st, std::uint64_t now_ms);

}  // namespace morvik::paineis
