/*
 * Gives one pane a live terminal, a role and all its side files, closes it, and checks that each
 * is gone while a neighbour's file stays. A second close, on a pane that never existed, must end
 * quietly and still report its state.
 */
#include "desktop/missoes/dados/paineis_da_missao.hpp"

#include <gtest/gtest.h>

#include "desktop/missoes/test_missoes.hpp"
#include "desktop/paineis/mcp_missao.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

namespace fs = std::filesystem;

TEST(CloseMissionPane, RemovesTheTerminalItsSideFilesAndItsRole) {
  test::MissionWorld w;
  const std::string pane = "maestro-1-abc";
  // A long sleep keeps the terminal alive until the close ends it.
  ASSERT_TRUE(w.panes.run_in(pane, {"sleep", "30"}));
  w.st().pane_roles.lock()->insert_or_assign(pane, estado::MaestroPane{1});
  const auto mcp = paineis::caminhos_mcp_do_painel(w.st().sessions_dir, pane);
  // The last path lies inside a browser profile folder in the project, so its removal depends on
  // the project being passed.
  const std::vector<fs::path> files = {mcp.claude, mcp.opencode, w.st().sessions_dir / (pane + ".navegador.json"),
                                       w.st().sessions_dir / (pane + ".opencode-navegador.json"),
                                       w.repo.path() / ".morvik" / "browser" / (pane + "-devtools") / "x"};
  for (const auto& file : files) morvik::test::write_file(file, "{}");
  // Shares the prefix "maestro-1-" with the closed pane, so removal by prefix instead of full id
  // would be caught.
  morvik::test::write_file(w.st().sessions_dir / "maestro-1-other.missao.json", "{}");

  close_mission_pane(w.st(), mission_callbacks(w.handle()).emit_agent_state, pane, w.repo.path());
  EXPECT_FALSE(w.st().pty.terminal_exists(pane));
  for (const auto& file : files) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(w.st().sessions_dir / "maestro-1-other.missao.json"));
  EXPECT_FALSE(w.st().pane_roles.lock()->contains(pane));
  EXPECT_EQ(w.ui().states(pane), std::vector<std::string>{"null"});

  // No terminal, role or project exists for this id, yet the agent state "null" is emitted for it
  // too.
  close_mission_pane(w.st(), mission_callbacks(w.handle()).emit_agent_state, "sem-dono", std::nullopt);
  EXPECT_EQ(w.ui().states("sem-dono"), std::vector<std::string>{"null"});
}

}  // namespace
}  // namespace morvik::missoes
