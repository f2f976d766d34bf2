#include "desktop/paineis/sessoes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/estado/test_app_state.hpp"
#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::paineis {
namespace {

constexpr std::int64_t kLaunchMs = 1'741'356'309'000;  // 2025-03-07T14:05:09Z
constexpr std::uint64_t kTakenMs = 5'000;

// A Codex pane launched without a session, whose request was just taken;
// its rollout shows up when the test writes it.
struct SessionLooks : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  std::shared_ptr<estado::AppState> st = estado::test::make_app_state(data);
  std::filesystem::path project = home / "proj";

  SessionLooks() {
    env.set("HOME", home.path().string());
    env.unset("CODEX_HOME");
    st->pending_sessions.lock()->emplace("p1", estado::PendingSession{project.string(), AgentKind::codex, kLaunchMs});
  }
  void codex_files_its_session() {
    morvik::test::write_file(home / ".codex/sessions/2025/03/07/rollout-2025-03-07T14-05-10-s1.jsonl",
                             fmt::format(R"({{"type":"session_meta","payload":{{"id":"s1","cwd":"{}",)"
                                         R"("timestamp":"2025-03-07T14:05:10.000Z"}}}})"
                                         "\n",
                                         project.string()));
  }
  std::optional<std::string> saved() {
    auto session = st->store.lock()->get_pane_session("p1");
    return session && *session ? std::optional((*session)->session) : std::nullopt;
  }
};

TEST_F(SessionLooks, ASessionFiledAfterTheRequestWasTakenIsFoundBeforeAnyTurnEnds) {
  plan_session_looks(*st, "p1", kTakenMs);
  EXPECT_EQ(saved(), std::nullopt);
  // As the older Codex does, a second after the prompt was submitted.
  codex_files_its_session();
  look_for_planned_sessions(*st, kTakenMs + 499);
  EXPECT_EQ(saved(), std::nullopt);
  look_for_planned_sessions(*st, kTakenMs + 500);
  EXPECT_EQ(saved(), "s1");
  EXPECT_FALSE(st->pending_sessions.lock()->contains("p1"));
  // Codex files a session only for a prompt it was given.
  EXPECT_EQ(st->store.lock()->pane_request_taken("p1").value_or(false), true);
}

TEST_F(SessionLooks, TheLooksEndAfterHalfAMinute) {
  plan_session_looks(*st, "p1", kTakenMs);
  for (std::uint64_t at = kTakenMs; at <= kTakenMs + 64'000; at += 250) look_for_planned_sessions(*st, at);
  codex_files_its_session();
  look_for_planned_sessions(*st, kTakenMs + 200'000);
  EXPECT_EQ(saved(), std::nullopt);
  // The end of a turn still looks.
  record_pane_session(*st, "p1");
  EXPECT_EQ(saved(), "s1");
}

}  // namespace
}  // namespace morvik::paineis
