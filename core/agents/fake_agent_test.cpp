// The launch wiring end to end: a fake agent started in a real pseudo-terminal
// with the launch's argv calls the real executable's hook mode, and the tail
// of the inbox sees its events.
#include <gtest/gtest.h>

#include <mutex>

#include "core/agents/agent_events.hpp"
#include "core/agents/input_box.hpp"
#include "core/agents/launch.hpp"
#include "core/pty/manager.hpp"
#include "core/pty/sequencer.hpp"
#include "core/pty/submit.hpp"
#include "core/pty/tela.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

namespace fs = std::filesystem;

class FakeAgentTest : public ::testing::Test {
 protected:
  FakeAgentTest() {
    env.set("XDG_CONFIG_HOME", (home / "config").string());
    fs::create_directories(project);
  }

  // Writes the side files and starts the launch in a terminal of 80 x 24.
  void start(const std::string& pane, const AgentLaunch& launch) {
    for (const auto& [path, content] : launch.files) {
      fs::create_directories(path.parent_path());
      test::write_file(path, content);
    }
    pty::PtySpawnRequest spawn;
    spawn.cwd = project;
    spawn.command = pty::PtyCommand{launch.program, launch.args};
    spawn.env = launch.env;
    spawn.cols = 80;
    spawn.rows = 24;
    const auto started = terminals.spawn_terminal(pane, std::move(spawn));
    ASSERT_TRUE(started) << started.error().message();
  }

  AgentLaunchRequest request(const std::string& pane) const {
    return {pane,
            test::morvik_exe(),
            home / "config" / "com.morvik.app" / "sessions",
            "5a0e4c1e-1111-4222-8333-444455556666",
            std::nullopt,
            "claude-opus-4-5",
            Esforco::high};
  }

  // Polls the tail until it gave `count` events or the deadline passed.
  std::vector<AgentEvent> events(EventTail& tail, std::size_t count) {
    std::vector<AgentEvent> seen;
    test::wait_until([&] {
      for (auto& event : read_new_agent_events(tail)) seen.push_back(std::move(event));
      return seen.size() >= count;
    });
    return seen;
  }

  // Types as the program types a prompt: the text, then Enter on its own.
  void type(const std::string& pane, const std::string& text) {
    const auto generation = terminals.terminal_exists(pane);
    ASSERT_TRUE(generation);
    typing.enqueue(pane, *generation, pty::typing_steps(text, terminals.bracketed_paste(pane)));
  }

  std::string output() const {
    const std::lock_guard lock(output_mutex);
    return printed;
  }

  test::TempDir home;
  test::EnvGuard env;
  test::FakeAgents fakes;
  fs::path project = home / "project";
  fs::path inbox = home / "config" / "com.morvik.app" / "agent-events.log";
  mutable std::mutex output_mutex;
  std::string printed;
  pty::PtyManager terminals{[this](pty::PtyEvent event) {
                              if (auto* out = std::get_if<pty::PtyOutput>(&event)) {
                                const std::lock_guard lock(output_mutex);
                                printed += out->text;
                              }
                            },
                            1 << 16};
  pty::Sequencer typing{
      [this](const std::string& pane, std::uint64_t generation, std::string_view bytes) {
        return terminals.try_write_terminal(pane, generation, bytes).value_or(false);
      },
      [this](const std::string& pane, std::uint64_t generation) { return terminals.unread_input(pane, generation); }};
};

TEST_F(FakeAgentTest, ClaudeReportsStopAndWaitingThroughItsSettingsHooks) {
  fakes.scenario("claude",
                 {"raw", "print Claude Code (fake) v1", "quiet 100", "hook stop", "read", "hook waiting", "idle"});
  EventTail tail = open_event_tail(inbox);
  const AgentLaunch launch = agent_launch_args(AgentKind::claude, request("pane-1"));
  start("pane-1", launch);

  EXPECT_EQ(events(tail, 1), (std::vector<AgentEvent>{{"pane-1", false}}));
  EXPECT_EQ(fakes.argv("claude"), launch.args);
  EXPECT_EQ(fakes.env("claude")["TERM"], "xterm-256color");
  EXPECT_TRUE(test::wait_until([&] { return output().find("Claude Code (fake) v1") != std::string::npos; }));

  type("pane-1", "fix the bug\r");
  EXPECT_EQ(events(tail, 1), (std::vector<AgentEvent>{{"pane-1", true}}));
  EXPECT_EQ(fakes.typed("claude"), std::vector<std::string>{"fix the bug"});
  // The fake records a hook once the hook command has returned.
  EXPECT_TRUE(test::wait_until([&] { return fakes.hooks("claude").size() == 2; }));
  EXPECT_EQ(fakes.hooks("claude"), (std::vector<std::string>{"stop 0", "waiting 0"}));
}

// Earlier Claude Code releases drew their box as "> " in a rounded frame,
// which today's recogniser does not take for it; the fake draws either, and
// takes the prompt either way.
TEST_F(FakeAgentTest, ClaudeDrawsItsBoxAsTheReleaseItStandsForDid) {
  const struct {
    const char* name;
    std::vector<std::string> box_step;
    const char* drawn;
    bool recognised;
  } cases[] = {
      {"today's box", {}, "\xe2\x9d\xaf", true},
      {"an earlier release's box", {"box earlier"}, "\xe2\x95\xb0", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pane = "pane-box-" + std::to_string(++n);
    std::vector<std::string> steps{"raw"};
    steps.insert(steps.end(), c.box_step.begin(), c.box_step.end());
    steps.insert(steps.end(), {"read", "print got it " + pane, "idle"});
    fakes.scenario("claude", steps);
    start(pane, agent_launch_args(AgentKind::claude, request(pane)));
    ASSERT_TRUE(test::wait_until([&] {
      const auto screen = terminals.terminal_snapshot(pane).value_or("");
      return screen.find(c.drawn) != std::string::npos;
    }));
    const auto screen = pty::texto_da_tela(terminals.terminal_snapshot(pane).value_or(""), 80, 24);
    EXPECT_EQ(input_box_shown(AgentKind::claude, screen), c.recognised) << screen;
    type(pane, "hello\r");
    EXPECT_TRUE(test::wait_until([&] { return output().find("got it " + pane) != std::string::npos; }));
  }
}

// As the agents do: a carriage return written with the text is part of a
// paste, one on its own submits; the terminal's answers to the agent's
// start-up queries are no typing.
TEST_F(FakeAgentTest, OnlyACarriageReturnOnItsOwnSubmits) {
  fakes.scenario("codex", {"raw", "print codex (fake)", "read", "print got it", "idle"});
  start("pane-3", agent_launch_args(AgentKind::codex, request("pane-3")));
  // Codex takes input once it says so, after it drew its composer.
  ASSERT_TRUE(test::wait_until([&] { return output().find("\x1b]7501;state=idle") != std::string::npos; }));
  // A terminal's answers to two of its queries (the manager answers the
  // cursor query itself).
  ASSERT_TRUE(terminals.write_terminal("pane-3", "\x1b[?1;2c\x1b]11;rgb:0000/0000/0000\x1b\\"));
  ASSERT_TRUE(terminals.write_terminal("pane-3", "first\r"));
  type("pane-3", "second, ação\r");
  ASSERT_TRUE(test::wait_until([&] { return output().find("got it") != std::string::npos; }));
  EXPECT_EQ(fakes.prompts("codex"), std::vector<std::string>{"first\nsecond, ação"});
  // Whether the manager's cursor answer comes before the agent reads depends
  // on when it reads; the two answers written here are what it must hold.
  std::vector<std::string> replies = fakes.replies("codex");
  std::erase(replies, std::string(R"($'\E[1;1R')"));
  EXPECT_EQ(replies, (std::vector<std::string>{R"($'\E[?1;2c')", R"($'\E]11;rgb:0000/0000/0000\E\\')"}));
}

// As Codex does: what is typed before its session is up stays in its box,
// its Enter submitting nothing; the next Enter sends it.
TEST_F(FakeAgentTest, CodexKeepsInItsBoxWhatWasTypedBeforeItTookInput) {
  // Long enough for the typing to land before it, however busy the machine.
  fakes.scenario("codex", {"raw", "session-start 8000", "read", "print got it", "idle"});
  start("pane-4", agent_launch_args(AgentKind::codex, request("pane-4")));
  ASSERT_TRUE(test::wait_until([&] { return output().find("Ask Codex") != std::string::npos; }));
  type("pane-4", "cedo\r");
  ASSERT_TRUE(test::wait_until([&] { return output().find("\x1b]7501;state=idle") != std::string::npos; }));
  ASSERT_TRUE(test::wait_until([&] { return output().find("\u203a cedo") != std::string::npos; }));
  EXPECT_TRUE(fakes.prompts("codex").empty());
  ASSERT_TRUE(terminals.write_terminal("pane-4", "\r"));
  ASSERT_TRUE(test::wait_until([&] { return output().find("got it") != std::string::npos; }));
  EXPECT_EQ(fakes.prompts("codex"), std::vector<std::string>{"cedo"});
  EXPECT_EQ(fakes.typed_before_ready("codex"), "cedo");
}

TEST_F(FakeAgentTest, CodexReportsStopThroughItsNotifyCommand) {
  fakes.scenario("codex", {"raw", "print codex (fake)", "hook stop", "idle"});
  EventTail tail = open_event_tail(inbox);
  AgentLaunchRequest codex = request("pane-2");
  codex.resume_session = "rollout-id";
  // Codex resumes only a session it filed.
  test::write_file(fakes.dir() / "codex-home/sessions/2025/03/07/rollout-2025-03-07T14-05-10-rollout-id.jsonl",
                   R"({"type":"session_meta","payload":{"id":"rollout-id"}})"
                   "\n");
  const AgentLaunch launch = agent_launch_args(AgentKind::codex, codex);
  start("pane-2", launch);

  EXPECT_EQ(events(tail, 1), (std::vector<AgentEvent>{{"pane-2", false}}));
  EXPECT_EQ(fakes.argv("codex"), launch.args);
}

}  // namespace
}  // namespace morvik::agents
