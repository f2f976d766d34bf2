#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/maestro/mission_event.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/missao_aberta.hpp"

// What a restart does with one mission's tasks: which agents come back in
// their panes, which tasks fail because nothing can resume them, and the work
// the mission issues again.
namespace morvik::missoes {

struct TaskToReopen {
  std::uint32_t task = 0;
  std::string pane{};
  std::filesystem::path worktree{};
  AgentKind agent = AgentKind::claude;
  std::optional<std::string> model{};
  std::optional<Esforco> effort{};
  // Resumed while working rather than waiting for the user: it is told why
  // it restarted.
  bool was_working = false;
  // Resumed waiting on a turn its agent ended without its result: it stays
  // so until it is given something.
  bool turn_ended = false;
};

// A task stopped on a conflict in its dependencies gets its shell back.
struct ShellToReopen {
  std::string pane{};
  std::filesystem::path worktree{};
};

struct MissionResumePlan {
  std::int64_t mission = 0;
  std::vector<maestro::MissionEffect> effects{};
  std::vector<TaskToReopen> tasks{};
  std::vector<ShellToReopen> shells{};
};

// Feeds the mission the restart. In executando a working or waiting task
// comes back when its worktree is still there: in its pane's saved session
// when its agent took its request there, else afresh, given its prompt again
// (one of the effects); without the worktree it fails as one whose
// preparation failed; the mission is then saved. In any other state
// only the restart's own effects come back, saved when they ask for it.
MissionResumePlan resume_mission_tasks(store::Store& store, estado::OpenMission& mission);

}  // namespace morvik::missoes
