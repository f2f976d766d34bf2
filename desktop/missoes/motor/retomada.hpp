#pragma once
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

// Bringing the open missions back after the application started again: their
// panes are the missions' once more, open merges are settled, interrupted
// landings are told apart, task agents and the consolidation agent resume.
namespace morvik::missoes {

// Runs once per start, before the agent watch: the integration merges left
// open go to a thread of their own (the watch applies their outcomes), every
// mission pane gets its role back, each mission's current work is issued
// again, an interrupted landing becomes landed, a final conflict or a failed
// step, the task agents that were working or waiting resume their sessions
// (told why when they were working), and a consolidation agent that had not
// reported resumes its session or starts afresh.
void resume_after_restart(estado::AppState& st, const MissionCallbacks& callbacks);

// The set-up step: the maestro panes are the missions' again, then
// `resume_after_restart` with the application's callbacks.
void restore_mission_panes(const MissionHandle& handle, estado::AppState& st);

}  // namespace morvik::missoes
