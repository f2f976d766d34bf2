/*
 * Checks task_diff_base against a table of missions, each built afresh with tasks 1 and 2 and
 * compared on the whole result, error included.
 */
#include "desktop/missoes/git/task_diff.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"

namespace morvik::missoes {
namespace {

TEST(TaskDiffBase, TheTasksOwnBaseElseTheMissionsAndTheTasksBranch) {
  // The expected errors below are the Portuguese texts, so the language is set before the table is
  // built.
  set_global_language(false);
  struct Case {
    const char* name;
    std::uint32_t task;
    std::optional<std::string> mission_base;
    std::optional<std::string> task_base;
    std::optional<std::string> branch;
    Resultado<TaskDiffRefs> refs;
  };
  // Tasks 0 and 3 sit just outside the ids each mission gets, so both must give the "not found"
  // error even though a base and a branch are set.
  const Case cases[] = {
      {"the mission's base", 1, "m0", std::nullopt, "zd-1-1-a", TaskDiffRefs{"m0", "zd-1-1-a"}},
      {"the task's own base first", 1, "m0", "t1", "zd-1-1-a", TaskDiffRefs{"t1", "zd-1-1-a"}},
      {"no base at all", 1, std::nullopt, std::nullopt, "zd-1-1-a", falha("a tarefa ainda não começou")},
      {"a base but no branch yet", 1, "m0", std::nullopt, std::nullopt, falha("a tarefa ainda não começou")},
      {"task 0", 0, "m0", std::nullopt, "zd-1-1-a", falha("tarefa não encontrada")},
      {"beyond the last task", 3, "m0", std::nullopt, "zd-1-1-a", falha("tarefa não encontrada")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    estado::OpenMission mission;
    mission.base_commit = c.mission_base;
    for (std::uint32_t id : {1U, 2U}) {
      maestro::Task task;
      task.plano.id = id;
      if (id == 1) task.base_tarefa = c.task_base;
      mission.mission.tarefas.push_back(task);
    }
    // Without a branch no live entry is made for task 1, so that case covers the failed lookup
    // rather than an entry with an empty branch.
    if (c.branch) mission.tarefas_vivas[1].branch = c.branch;
    EXPECT_EQ(task_diff_base(mission, c.task), c.refs);
  }
}

}  // namespace
}  // namespace morvik::missoes
