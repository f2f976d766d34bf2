#pragma once
// A planning test's world: the task world (fake agents on PATH, the agent
// watch, pane ends handled as the application handles them) whose project is
// also open in the workspace, as `mission_new` needs it.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/workspace/layout.hpp"
#include "desktop/missoes/comandos/comandos_planejamento.hpp"
#include "desktop/missoes/test_tarefas.hpp"

namespace morvik::test {}

namespace morvik::missoes::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

struct PlanWorld : TaskWorld {
  explicit PlanWorld(bool with_commit = true) : TaskWorld(with_commit) {
    // Stored as well, so a restart opens the tab again.
    if (auto saved = st().store.lock()->save_layout(project_id, workspace::new_layout()); !saved) {
      throw std::runtime_error(saved.error().texto);
    }
    auto ws = st().workspace.lock();
    ws->tabs.push_back({"proj", repo.path(), project_id, workspace::new_layout()});
    ws->active = project_id;
  }

  std::int64_t new_mission() { return mission_new(st(), handle(), project_id).value().id; }

  // Plans the mission with the fake maestro following `steps`.
  Resultado<MissionView> plan(std::int64_t id, const std::vector<std::string>& steps) {
    fakes.scenario("maestro", steps);
    return mission_plan(st(), handle(), id, "faça a loja", AgentKind::claude, std::nullopt);
  }

  // The mission-changed payloads of the mission, in order.
  std::vector<nlohmann::json> changes(std::int64_t id) {
    std::vector<nlohmann::json> out;
    for (auto& p : ui().payloads("mission-changed")) {
      if (p["id"] == id) out.push_back(std::move(p));
    }
    return out;
  }

  std::filesystem::path plan_file(std::int64_t id) {
    return repo.path() / ".morvik" / "missoes" / std::to_string(id) / "plano.json";
  }
};

}  // namespace morvik::missoes::test
