#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/caminho_do_login.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/paineis/comandos.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "tests/support/env.hpp"
#include "tests/support/language.hpp"
#include "tests/support/login_shell_limits.hpp"

namespace morvik::paineis {
namespace {

// A Claude Code pane opened while the user's login shell, slow as a real
// profile, has yet to answer; its answer names `late-bin` once the test lets
// it go on, and Claude Code is only ever there.
struct SlowLoginShell : test::PaneWorld {
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  morvik::test::LanguageGuard language{true};
  comandos::test::TestFrame frame;
  std::string pane = open_pane(AgentKind::claude);

  SlowLoginShell() {
    env.set("HOME", home.path().string());
    env.set("PATH", "/usr/bin:/bin");
    frame.app.managed().manage(st);
    registrar_comandos_de_paineis(frame.comandos);
    janela::WindowConfig main_window;
    main_window.label = "main";
    EXPECT_TRUE(frame.app.create_window(main_window));
  }
  ~SlowLoginShell() { end_terminals(); }

  void login_shell_adds(const std::string& folder) {
    morvik::test::write_script(home / "shell", "while [ ! -e \"$HOME/go\" ]; do sleep 0.05; done\nPATH=\"$HOME/" +
                                                   folder + ":$PATH\"\nexport PATH\nexec /bin/sh -c \"$4\"");
    env.set("SHELL", (home / "shell").string());
  }
  void spawn() {
    frame.windows.send("main",
                       fmt::format(R"({{"cmd":"pty_spawn","args":{{"pane":"{}","cols":80,"rows":24}}}})", pane));
    frame.windows.drain();
  }
  // The answer the page gets once the shell has answered.
  janela::PageReply answer() {
    const auto before = frame.windows.replies.size();
    morvik::test::write_file(home / "go", "");
    EXPECT_TRUE(morvik::test::wait_until([&] {
      frame.windows.drain();
      return frame.windows.replies.size() > before;
    }));
    return frame.windows.replies.empty() ? janela::PageReply{} : frame.windows.replies.back();
  }
  void resize(std::uint16_t cols, std::uint16_t rows) {
    frame.windows.send(
        "main", fmt::format(R"({{"cmd":"pty_resize","args":{{"pane":"{}","cols":{},"rows":{}}}}})", pane, cols, rows));
    frame.windows.drain();
  }
  // The scripts the window ran that tell it an event of that name.
  std::vector<std::string> events_shown(std::string_view name) {
    while (frame.windows.drain() > 0) {
    }
    std::vector<std::string> out;
    for (const auto& script : frame.windows.windows.at("main").scripts) {
      if (script.contains(fmt::format("\"{}\"", name))) out.push_back(script);
    }
    return out;
  }
  // The agent states the window was told, in order.
  std::vector<std::string> states_shown() {
    std::vector<std::string> out;
    for (const auto& script : frame.windows.windows.at("main").scripts) {
      if (!script.contains("\"agent-state\"")) continue;
      out.push_back(script.contains("\"starting\"") ? "starting" : script.contains("null") ? "null" : "other");
    }
    return out;
  }
};

TEST(PaneStartBeforeTheLoginShellAnswers, TheAgentStartsOnceTheAnswerNamesItsFolder) {
  SlowLoginShell w;
  w.login_shell_adds("late-bin");
  morvik::test::write_script(w.home / "late-bin" / "claude", "echo 'claude is up'\nexec sleep 600");
  w.spawn();
  EXPECT_TRUE(w.frame.windows.replies.empty()) << "the window waited for the login shell";
  EXPECT_EQ(w.states_shown(), std::vector<std::string>{"starting"});
  const auto why = w.events_shown("pty-waiting");
  ASSERT_EQ(why.size(), 1u) << "the pane is told why it waits, once";
  EXPECT_TRUE(why[0].contains(fmt::format(R"("pane":"{}")", w.pane))) << why[0];
  EXPECT_TRUE(why[0].contains(
      fmt::format("waiting for your login shell ({}) to find Claude Code", (w.home / "shell").string())))
      << why[0];

  const auto reply = w.answer();
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_TRUE(w.st->pty.terminal_exists(w.pane));
  EXPECT_TRUE(morvik::test::wait_until([&] { return w.scrollback(w.pane).contains("claude is up"); }));
}

// The page fits its widget to the pane while the start waits; the agent must
// draw its first screen at that size, not at the one the start was asked at.
TEST(PaneStartBeforeTheLoginShellAnswers, TheAgentStartsAtThePanesSizeAsItIsThen) {
  SlowLoginShell w;
  w.login_shell_adds("late-bin");
  morvik::test::write_script(w.home / "late-bin" / "claude", "echo \"started at $(stty size)\"\nexec sleep 600");
  w.spawn();
  w.resize(132, 41);
  w.resize(120, 40);

  const auto reply = w.answer();
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_TRUE(morvik::test::wait_until([&] { return w.scrollback(w.pane).contains("started at 40 120"); }))
      << w.scrollback(w.pane);
  EXPECT_EQ(w.st->pty.terminal_size(w.pane), (pty::TerminalSize{120, 40}));
}

// A profile slower than the first answer's bound, as one of 40 s is slower
// than 30 s: the restored pane waits on, and starts its agent once the answer
// comes.
TEST(PaneStartBeforeTheLoginShellAnswers, AProfileSlowerThanTheFirstAnswersBoundStillStartsTheAgent) {
  morvik::test::LoginShellLimitsGuard limits({std::chrono::milliseconds(300), std::chrono::seconds(60)});
  SlowLoginShell w;
  w.login_shell_adds("late-bin");
  morvik::test::write_script(w.home / "late-bin" / "claude", "echo 'claude is up'\nexec sleep 600");
  w.spawn();
  // A thread that may wait waits out the bound, and the shell is past it.
  EXPECT_EQ(std::async(std::launch::async, [] { return plataforma::login_shell_path(); }).get(), "");
  w.frame.windows.drain();
  EXPECT_TRUE(w.frame.windows.replies.empty()) << "the window still waits for the login shell";

  const auto reply = w.answer();
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_TRUE(morvik::test::wait_until([&] { return w.scrollback(w.pane).contains("claude is up"); }));
}

TEST(PaneStartBeforeTheLoginShellAnswers, AnAgentTheAnswerDoesNotNameIsReportedMissingAfterIt) {
  SlowLoginShell w;
  w.login_shell_adds("other-bin");
  w.spawn();
  EXPECT_TRUE(w.frame.windows.replies.empty()) << "the window waited for the login shell";

  const auto reply = w.answer();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "Claude Code not found in PATH");
  EXPECT_FALSE(w.st->pty.terminal_exists(w.pane));
  EXPECT_EQ(w.states_shown(), (std::vector<std::string>{"starting", "null"}));
}

}  // namespace
}  // namespace morvik::paineis
