/*
 * Runs `resolve_pane_session` against a real application state and a temporary home holding a
 * hand-written Codex rollout. The tests add pending entries for pane "p1" directly, then check
 * three results together: the session returned, the agent kind reported and whether the entry
 * survives.
 */
#include "desktop/estado/sessoes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/estado/test_app_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::estado {
namespace {

constexpr std::int64_t kLaunchMs = 1'741'356'309'000;  // 2025-03-07T14:05:09Z

// Members are built in order: `st` opens its database inside `data`, and `project` lies under
// `home`, so both folders must be declared before them.
struct PaneSessions : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir home;
  std::shared_ptr<AppState> st = test::make_app_state(data);
  std::filesystem::path project = home / "proj";

  // Writes the rollout where the search looks while CODEX_HOME is unset or empty. Its timestamp is
  // one second after `kLaunchMs` and its `cwd` is the project, so it matches a launch there.
  void codex_rollout(const std::string& id) {
    morvik::test::write_file(home / ".codex/sessions/2025/03/07" / ("rollout-" + id + ".jsonl"),
                             fmt::format(R"({{"type":"session_meta","payload":{{"id":"{}","cwd":"{}",)"
                                         R"("timestamp":"2025-03-07T14:05:10.000Z","cli_version":"1"}}}})"
                                         "\n",
                                         id, project.string()));
  }
  std::optional<std::string> resolve(const std::vector<std::string>& excluded, std::optional<AgentKind>& agent) {
    return resolve_pane_session(*st, "p1", home.path(), excluded, agent);
  }
};

TEST_F(PaneSessions, AFoundSessionEndsThePendingEntry) {
  codex_rollout("sessao-1");
  std::optional<AgentKind> agent;
  // Without a pending entry the rollout on disk is not enough, and `agent` is left untouched.
  EXPECT_EQ(resolve({}, agent), std::nullopt);
  EXPECT_EQ(agent, std::nullopt);

  // The trailing slash is deliberate: the entry's folder must still match the rollout's `cwd`,
  // which has none.
  st->pending_sessions.lock()->emplace("p1", PendingSession{project.string() + "/", AgentKind::codex, kLaunchMs});
  // The only match is excluded, so nothing is found; the entry has to stay for a later try, though
  // the kind is already reported.
  EXPECT_EQ(resolve({"sessao-1"}, agent), std::nullopt);
  EXPECT_EQ(agent, AgentKind::codex);
  EXPECT_TRUE(st->pending_sessions.lock()->contains("p1"));

  EXPECT_EQ(resolve({}, agent), "sessao-1");
  EXPECT_FALSE(st->pending_sessions.lock()->contains("p1"));
}

TEST_F(PaneSessions, OnlyCodexAndOpenCodeAreSearched) {
  codex_rollout("sessao-1");
  // The rollout matches this folder and launch time, so an empty result shows that the kind alone
  // stops the search.
  st->pending_sessions.lock()->emplace("p1", PendingSession{project.string(), AgentKind::claude, kLaunchMs});
  std::optional<AgentKind> agent;
  EXPECT_EQ(resolve({}, agent), std::nullopt);
  EXPECT_EQ(agent, AgentKind::claude);
  EXPECT_TRUE(st->pending_sessions.lock()->contains("p1"));

  (*st->pending_sessions.lock())["p1"].agent = AgentKind::opencode;
  EXPECT_EQ(resolve({}, agent), std::nullopt);  // no OpenCode database under this home
  EXPECT_EQ(agent, AgentKind::opencode);
}

}  // namespace
}  // namespace morvik::estado
