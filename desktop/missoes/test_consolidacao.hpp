#pragma once
// A consolidation test's world: a mission of two approved tasks, each on its
// branch in its own worktree, over a real repository and real terminals.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/idioma.hpp"
#include "desktop/missoes/consolidacao/consolidacao.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::test {}

namespace morvik::missoes::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

using maestro::EffectKind;
using maestro::MissionState;
using maestro::TaskState;

inline bool has_merge_head(const std::filesystem::path& folder) {
  return morvik::test::run_process(
             {morvik::test::real_git(), "-C", folder.string(), "rev-parse", "-q", "--verify", "MERGE_HEAD"})
             .exit_code == 0;
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A mission whose two tasks were approved, each on its branch in its own
// worktree, the project on "main".
struct ConsolidationState {
  ConsolidationState() {
    set_global_language(false);
    id = w.add_mission();
    base = w.repo.head();
  }

  std::filesystem::path project() const { return w.repo.path(); }
  std::string pane() const { return consolidation_pane_id(id); }

  // Task `task`'s branch with `files` committed on it, recorded for the task.
  std::string task_branch(std::uint32_t task, const test::Files& files) {
    const auto branch = "zd-" + std::to_string(id) + "-" + std::to_string(task) + "-t";
    const auto folder = project() / ".morvik" / "worktrees" / std::to_string(id) / std::to_string(task);
    w.repo.git({"worktree", "add", "-q", "-b", branch, folder.string(), "main"});
    commit_in(folder, files, "tarefa " + std::to_string(task));
    w.change(id, [&](estado::OpenMission& open) {
      auto& runtime = open.tarefas_vivas[task];
      runtime.branch = branch;
      runtime.worktree = folder.string();
    });
    return branch;
  }

  void consolidating(std::optional<maestro::Consolidacao> record, std::optional<std::string> final_acceptance) {
    w.change(id, [&](estado::OpenMission& open) {
      open.pedido = "Juntar as duas tarefas\nsegunda linha";
      open.base_commit = base;
      open.base_branch = "main";
      open.aceite_final = std::move(final_acceptance);
      open.mission.estado = MissionState::consolidando;
      open.mission.consolidacao = std::move(record);
      open.mission.tarefas.clear();
      for (std::uint32_t t : {1u, 2u}) {
        maestro::Task task;
        task.plano = test::planned(t, "Tarefa " + std::to_string(t));
        task.ordem = t;
        task.estado = TaskState::aprovada;
        task.resumo = "feito " + std::to_string(t);
        open.mission.tarefas.push_back(std::move(task));
      }
    });
  }

  void run(std::vector<maestro::MissionEffect> effects) {
    apply_mission_effects(w.st(), callbacks, id, std::move(effects));
  }

  MissionState state() { return w.held(id).mission.estado; }

  bool pane_ends() {
    return morvik::test::wait_until([&] { return !w.st().pty.terminal_exists(pane()); });
  }

  test::MissionWorld w;
  MissionCallbacks callbacks = mission_callbacks(w.handle());
  std::int64_t id = 0;
  std::string base;
};

class ConsolidationWorld : public ::testing::Test, public ConsolidationState {};

}  // namespace morvik::missoes::test
