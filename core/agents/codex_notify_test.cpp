/*
 * Runs is_title_thread_turn over a table of notify payloads and checks which ones it takes for the
 * title thread's. A temporary sessions folder holds two rollout files, one for the session's
 * thread and one for a thread with an older kind of id. Each row pairs a payload with that folder
 * or with one that does not exist, so the title request and the lack of a rollout are tried apart
 * as well as together.
 */
#include "core/agents/codex_notify.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

// A version-7 id begins with its creation time in milliseconds; this one's falls on the day of the
// folder its rollout is put in below.
constexpr const char* kSessionThread = "01a2800c-6528-7ee1-a5b5-7f5e330893d9";
constexpr const char* kTitleThread = "01a2800c-8b36-74f0-861f-45e9964bd1b6";

// In a raw string, \n stays a backslash and an n, the escape JSON needs; a real line feed inside a
// JSON string would make the payload invalid.
constexpr const char* kTitleRequest =
    R"(Generate a concise, single-line task title of at most 36 characters.\n\nUser prompt:\nhi)";

// The arguments are spliced in unescaped, so they must already be fit for a JSON string.
std::string payload(const std::string& thread, const std::string& input,
                    const std::string& type = "agent-turn-complete") {
  return R"({"type":")" + type + R"(","thread-id":")" + thread +
         R"(","turn-id":"01a2800c-8bc5-7840-880d-a6d1e85a38be","cwd":"/p","client":"codex-tui",)"
         R"("input-messages":[")" +
         input + R"("],"last-assistant-message":"ok"})";
}

TEST(TitleThreadTurn, OnlyTheTitleRequestOfAThreadWithoutARolloutIsSkipped) {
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
    bool title;
  } cases[] = {
      {"the session's own turn", payload(kSessionThread, "hi"), sessions, false},
      {"the title thread's turn", payload(kTitleThread, kTitleRequest), sessions, true},
      {"a user who asks for a title in the session", payload(kSessionThread, kTitleRequest), sessions, false},
      {"the title thread, no sessions folder", payload(kTitleThread, kTitleRequest), home / "none", true},
      {"a turn whose rollout is not found", payload(kTitleThread, "hi"), sessions, false},
      {"a turn with no sessions folder", payload(kTitleThread, "hi"), home / "none", false},
      {"an older kind of id, with its rollout", payload(old_thread, kTitleRequest), sessions, false},
      {"an older kind of id, without one", payload("5973b6c0-94b8-487b-a530-2aeb6098ae0f", kTitleRequest), sessions,
       true},
      {"another type of payload", payload(kTitleThread, kTitleRequest, "approval-requested"), sessions, false},
      {"a thread id that is no id", payload("../../etc", kTitleRequest), sessions, false},
      {"not JSON", "stop", sessions, false},
      {"no thread id", R"({"type":"agent-turn-complete","input-messages":[")" + std::string(kTitleRequest) + R"("]})",
       sessions, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_title_thread_turn(c.payload, c.sessions), c.title);
  }
}

}  // namespace
}  // namespace morvik::agents
