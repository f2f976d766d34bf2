#include "core/agents/codex_notify.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

constexpr const char* kSessionThread = "01a2800c-6528-7ee1-a5b5-7f5e330893d9";
constexpr const char* kTitleThread = "01a2800c-8b36-74f0-861f-45e9964bd1b6";

std::string payload(const std::string& thread, const std::string& type = "agent-turn-complete") {
  return R"({"type":")" + type + R"(","thread-id":")" + thread +
         R"(","turn-id":"01a2800c-8bc5-7840-880d-a6d1e85a38be","cwd":"/p","client":"codex-tui",)"
         R"("input-messages":["hi"],"last-assistant-message":"ok"})";
}

TEST(BackgroundThreadTurn, OnlyAThreadWithoutARolloutIsBackground) {
  test::TempDir home;
  const auto sessions = home / "sessions";
  test::write_file(sessions / "2026/12/16" / (std::string("rollout-2026-12-16T18-10-25-") + kSessionThread + ".jsonl"),
                   "{}\n");
  // A thread id that is no version-7 id is looked for in every folder.
  const std::string old_thread = "5973b6c0-94b8-487b-a530-2aeb6098ae0e";
  test::write_file(sessions / "2024/01/02" / ("rollout-2024-01-02T10-00-00-" + old_thread + ".jsonl"), "{}\n");
  const struct {
    const char* name;
    std::string payload;
    std::filesystem::path sessions;
    bool background;
  } cases[] = {
      {"the session's own turn", payload(kSessionThread), sessions, false},
      {"the title thread's turn", payload(kTitleThread), sessions, true},
      {"an older kind of id, with its rollout", payload(old_thread), sessions, false},
      {"an older kind of id, without one", payload("5973b6c0-94b8-487b-a530-2aeb6098ae0f"), sessions, true},
      {"another type of payload", payload(kTitleThread, "approval-requested"), sessions, false},
      {"no sessions folder to look in", payload(kTitleThread), home / "none", false},
      {"a thread id that is no id", payload("../../etc"), sessions, false},
      {"not JSON", "stop", sessions, false},
      {"no thread id", R"({"type":"agent-turn-complete"})", sessions, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_background_thread_turn(c.payload, c.sessions), c.background);
  }
}

}  // namespace
}  // namespace morvik::agents
