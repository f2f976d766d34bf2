/*
 * Checks the placing of folders with one table of cases, each giving a folder, the worktree rows,
 * the projects and the expected place. The cases cover the boundaries between path pieces, the
 * precedence between worktrees, areas and projects, and the limits of the numbers in an area's
 * path.
 */
#include "core/usage/lugar.hpp"

#include <gtest/gtest.h>

namespace morvik::usage {
namespace {

using store::ProjectRef;
using store::TaskWorktreeRow;

TEST(ProjetoDoDiretorio, PlacesAFolderByTextBoundaries) {
  // Equality compares all three optionals, so a folder placed in the right project but with an
  // unexpected mission or task still fails.
  const LugarPasta none{};
  const auto project = [](std::int64_t id) { return LugarPasta{id, std::nullopt, std::nullopt}; };
  const auto task = [](std::int64_t p, std::int64_t m, std::uint32_t t) { return LugarPasta{p, m, t}; };
  struct Case {
    const char* name;
    const char* folder;
    std::vector<TaskWorktreeRow> worktrees;
    std::vector<ProjectRef> projects;
    LugarPasta expected;
  };
  // Nested projects, the inner one with a trailing slash: a folder in "C:/p/sub" matches both, so
  // the length rule has to choose. One case passes them in reverse order to show that the order of
  // the list does not decide.
  const std::vector<ProjectRef> p_and_sub{{1, "p", "C:/p"}, {2, "sub", "C:/p/sub/"}};
  const Case cases[] = {
      {"trailing slash on the folder", "C:/p/x/", {}, {{1, "x", "C:/p/x"}}, project(1)},
      {"no boundary", "C:/p/xy", {}, {{1, "x", "C:/p/x"}}, none},
      {"longest project wins", "C:/p/sub/src", {}, p_and_sub, project(2)},
      {"longest project wins, either order", "C:/p/sub/src", {}, {p_and_sub[1], p_and_sub[0]}, project(2)},
      {"equal paths: the first", "C:/q", {}, {{3, "a", "C:/q"}, {4, "b", "C:/q/"}}, project(3)},
      {"empty path skipped", "/x", {}, {{5, "root", "/"}}, none},
      {"a task worktree beats the project", "C:/p/wt/src", {{1, 7, 2, "t", "C:/p/wt"}}, p_and_sub, task(1, 7, 2)},
      {"first worktree row wins, not the longer",
       "C:/p/wt/deep/x",
       {{1, 7, 2, "t", "C:/p/wt"}, {1, 8, 3, "u", "C:/p/wt/deep"}},
       {},
       task(1, 7, 2)},
      {"worktrees area", "C:/p/.morvik/worktrees/7/2/src", {}, p_and_sub, task(1, 7, 2)},
      {"older worktrees area", "C:/p/.zandoreth/worktrees/-7/+2", {}, p_and_sub, task(1, -7, 2)},
      {"area of the longer project", "C:/p/sub/.morvik/worktrees/1/1", {}, p_and_sub, task(2, 1, 1)},
      {"area without a task piece", "C:/p/.morvik/worktrees/7", {}, p_and_sub, project(1)},
      {"area with a word for the mission", "C:/p/.morvik/worktrees/x/2", {}, p_and_sub, project(1)},
      {"task beyond 32 bits", "C:/p/.morvik/worktrees/7/4294967296", {}, p_and_sub, project(1)},
      {"a minus on the task", "C:/p/.morvik/worktrees/7/-2", {}, p_and_sub, project(1)},
      {"a lone sign", "C:/p/.morvik/worktrees/+/2", {}, p_and_sub, project(1)},
      {"backslashes are ordinary characters", "C:\\p\\sub", {}, {{1, "p", "C:\\p"}}, none},
  };
  for (const Case& c : cases) {
    // Names the case in a failure's message, as the cases share a single expectation. EXPECT_EQ
    // lets the remaining cases run after one fails.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(projeto_do_diretorio(c.folder, c.worktrees, c.projects), c.expected);
  }
}

}  // namespace
}  // namespace morvik::usage
