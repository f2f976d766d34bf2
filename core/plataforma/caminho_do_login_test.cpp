/*
 * Checks the login-shell lookup by running real shells: LoginShell uses small scripts named by
 * SHELL, UserProfiles runs bash and zsh on profiles in a temporary home. The lookup's state is one
 * object for the whole process, keyed by shell, HOME and PATH; the temporary folder of each
 * fixture makes that key new, so a test's first lookup starts a run of its own. Where the number
 * of runs matters, the script appends a line to a log, and other files signal the script or carry
 * process ids back to the test.
 */
#include "core/plataforma/caminho_do_login.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "core/plataforma/ambiente.hpp"
#include "tests/support/env.hpp"
#include "tests/support/login_shell_limits.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

// The login shell's last step: the command it was asked to run, asked as a
// terminal's shell, interactive and login.
constexpr const char* kRunsTheCommand =
    "[ \"$1\" = -i ] && [ \"$2\" = -l ] && [ \"$3\" = -c ] || exit 9\nexec /bin/sh -c \"$4\"";

// A login shell of the test's own, named by SHELL, with our PATH one folder
// of the test's.
class LoginShell : public ::testing::Test {
 protected:
  // This PATH names neither /bin nor /usr/bin, so the scripts call programs such as sleep by full
  // path.
  void SetUp() override { env_.set("PATH", own().string()); }

  // A second script under the same path would not be run while the answer is fresh: the lookup
  // compares the shell's path, not its content.
  void shell(const std::string& script) {
    test::write_script(dir_ / "shell", script);
    env_.set("SHELL", (dir_ / "shell").string());
  }
  std::filesystem::path own() const { return dir_ / "own"; }

  test::TempDir dir_;
  test::EnvGuard env_;
};

// find_program looks through the login PATH's folders anew on each call, so a program that appears
// later is found. The script names our own folder with a trailing slash, and the expected text
// shows that it is not appended a second time.
TEST_F(LoginShell, AProgramInstalledLaterInAFolderOnlyTheLoginPathNamesIsFound) {
  const auto late = dir_ / "late-bin";
  shell("echo 'Welcome back'\nPATH='" + late.string() + ":" + own().string() + "/'\nexport PATH\n" + kRunsTheCommand);
  // The login shell's folders first, as a terminal of the user's has them.
  EXPECT_EQ(refresh_path_from_registry(), late.string() + ":" + own().string() + "/");
  EXPECT_EQ(find_program("tool"), std::nullopt);

  test::write_script(late / "tool", "exit 0");
  EXPECT_EQ(find_program("tool"), late / "tool");
}

// None of the scripts prints a complete pair of markers, so each ends in an empty answer and the
// PATH falls back to our own.
TEST_F(LoginShell, AShellWithoutAnAnswerLeavesOurOwnPath) {
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"prints something else", "echo '/usr/bin:/bin'"},
      {"ends before answering, a child still holding its output", "/bin/sleep 30 &\nexit 1"},
      {"answer cut short", "printf '<morvik-path>/usr/bin'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case gives SHELL a new path; with the same one, the failure remembered from
    // the case before would be returned for 60 s.
    test::TempDir dir;
    test::write_script(dir / "shell", c.script);
    env_.set("SHELL", (dir / "shell").string());
    EXPECT_EQ(login_shell_path(), "");
    EXPECT_EQ(refresh_path_from_registry(), own().string());
  }
}

TEST_F(LoginShell, AShellThatHangsIsKilledWithItsChildrenAndItsFailureRemembered) {
  // Set before the first lookup, because a run keeps the end it started with: callers give up
  // after 300 ms, and the shell is ended at 1 s.
  test::LoginShellLimitsGuard limits({std::chrono::milliseconds(300), std::chrono::seconds(1)});
  const auto pid_file = dir_ / "child.pid";
  const auto log = dir_ / "runs";
  shell("echo run >> '" + log.string() + "'\n/bin/sleep 300 &\necho $! > '" + pid_file.string() + "'\n/bin/sleep 300");
  EXPECT_EQ(refresh_path_from_registry(), own().string());
  const int child = std::stoi(test::read_file(pid_file));
  EXPECT_TRUE(test::wait_until([&] { return !test::process_running(child); })) << "it outlived the lookup";

  // The empty answer is kept for 60 s, and until it is stored the first run still counts as under
  // way. Either way no second one starts.
  EXPECT_EQ(refresh_path_from_registry(), own().string());
  EXPECT_EQ(test::read_file(log), "run\n") << "the failure is remembered";
}

// A profile slower than the first answer's bound, as one of 40 s is slower
// than 30 s: the callers stop waiting at the bound, but the shell goes on and
// its answer is the login PATH once it comes.
TEST_F(LoginShell, AProfileSlowerThanTheFirstAnswersBoundIsHeardOnceItAnswers) {
  test::LoginShellLimitsGuard limits({std::chrono::milliseconds(300), std::chrono::seconds(60)});
  const auto go = dir_ / "go";
  const auto log = dir_ / "runs";
  shell("echo run >> '" + log.string() + "'\nwhile [ ! -e '" + go.string() +
        "' ]; do /bin/sleep 0.05; done\nPATH=/late\nexport PATH\n" + kRunsTheCommand);
  EXPECT_EQ(login_shell_path(), "") << "the first answer is waited for no longer";
  EXPECT_FALSE(login_shell_answered());
  std::promise<void> answered;
  // Registered while the run is under way, so it is called from the lookup's thread, and
  // `answered` must live until then.
  when_login_shell_answered([&] { answered.set_value(); });

  test::write_file(go, "");
  ASSERT_EQ(answered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(login_shell_path(), "/late");
  EXPECT_EQ(refresh_path_from_registry(), "/late:" + own().string());
  EXPECT_EQ(test::read_file(log), "run\n");
}

// Each change gives a new key and so a new run, although the answer is /login each time: the log
// grows from one line to two, then three. The repeated call at the start falls within the 5 s an
// answer stays fresh.
TEST_F(LoginShell, TheAnswerIsReusedUntilTheHomeOrOurPathChanges) {
  const auto log = dir_ / "runs";
  shell("echo run >> '" + log.string() + "'\nPATH=/login\nexport PATH\n" + kRunsTheCommand);
  EXPECT_EQ(login_shell_path(), "/login");
  EXPECT_EQ(login_shell_path(), "/login");
  EXPECT_EQ(test::read_file(log), "run\n");

  env_.set("HOME", dir_.path().string());
  EXPECT_EQ(login_shell_path(), "/login");
  EXPECT_EQ(test::read_file(log), "run\nrun\n");

  env_.set("PATH", "/elsewhere");
  EXPECT_EQ(login_shell_path(), "/login");
  EXPECT_EQ(test::read_file(log), "run\nrun\nrun\n");
}

// Debian's stock ~/.profile and the start of its ~/.bashrc, which returns at
// once unless the shell is interactive.
constexpr const char* kDebianProfile = R"sh(# ~/.profile: executed by the command interpreter for login shells.
if [ -n "$BASH_VERSION" ]; then
    if [ -f "$HOME/.bashrc" ]; then
	. "$HOME/.bashrc"
    fi
fi
if [ -d "$HOME/.local/bin" ] ; then
    PATH="$HOME/.local/bin:$PATH"
fi
)sh";
constexpr const char* kDebianBashrc = R"sh(# ~/.bashrc: executed by bash(1) for non-login shells.
case $- in
    *i*) ;;
      *) return;;
esac
HISTCONTROL=ignoreboth
shopt -s histappend
HISTSIZE=1000
shopt -s checkwinsize
[ -x /usr/bin/lesspipe ] && eval "$(SHELL=/bin/sh lesspipe)"
PS1='${debian_chroot:+($debian_chroot)}\u@\h:\w\$ '
if [ -x /usr/bin/dircolors ]; then
    test -r ~/.dircolors && eval "$(dircolors -b ~/.dircolors)" || eval "$(dircolors -b)"
    alias ls='ls --color=auto'
fi
)sh";

// A user's own HOME with real shells reading real profiles; our PATH lacks
// every folder the profiles add.
class UserProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", home_.path().string());
    env_.set("PATH", "/usr/bin:/bin");
    env_.set("SHELL", "/bin/bash");
    env_.set("TMPDIR", home_.path().string());
    // A login bash reads ~/.profile and not ~/.bashrc by itself; this profile sources ~/.bashrc,
    // which is how the lines added by bashrc() are reached.
    test::write_file(home_ / ".profile", kDebianProfile);
  }
  // The stock ~/.bashrc with `lines` at its end, as an installer adds them.
  void bashrc(const std::string& lines) { test::write_file(home_ / ".bashrc", std::string(kDebianBashrc) + lines); }
  std::filesystem::path node_bin() const { return home_ / ".nvm/versions/node/v22.11.0/bin"; }

  test::TempDir home_;
  test::EnvGuard env_;
};

TEST_F(UserProfiles, AnAgentInstalledThroughAVersionManagerAtTheEndOfTheBashrcIsFound) {
  test::write_file(home_ / ".nvm/nvm.sh", "PATH=\"$NVM_DIR/versions/node/v22.11.0/bin:$PATH\"\nexport PATH\n");
  bashrc("\nexport NVM_DIR=\"$HOME/.nvm\"\n[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"  # This loads nvm\n");
  test::write_script(node_bin() / "claude", "exit 0");
  ASSERT_EQ(which_with_pathext("claude", "/usr/bin:/bin"), std::nullopt);

  EXPECT_EQ(find_program("claude"), node_bin() / "claude");
  EXPECT_TRUE(refresh_path_from_registry().starts_with(node_bin().string() + ":")) << refresh_path_from_registry();
}

TEST_F(UserProfiles, AFolderTheZshrcAddsIsFound) {
  // Needs zsh at this path: without it login_shell_program falls back to /bin/sh, which does not
  // read ~/.zshrc.
  env_.set("SHELL", "/usr/bin/zsh");
  test::write_file(home_ / ".zshrc", "export PATH=\"$HOME/.zbin:$PATH\"\n");
  test::write_script(home_ / ".zbin" / "codex", "exit 0");
  EXPECT_EQ(find_program("codex"), home_ / ".zbin" / "codex");
}

// Three ways to leave a process behind: an agent that puts itself in the background, a plain
// background child, and a process in a session of its own through setsid. The profile waits for
// the last one's pid file, since the shell could otherwise answer before it is written. exec keeps
// the pid that $$ wrote, so that file names the sleep itself.
TEST_F(UserProfiles, NothingAProfileStartsOutlivesTheLookup) {
  const auto pid_of = [&](const char* name) { return home_ / name; };
  bashrc("eval \"$(ssh-agent -s)\" > /dev/null\necho \"$SSH_AGENT_PID\" > '" + pid_of("agent").string() +
         "'\n/bin/sleep 1000 &\necho $! > '" + pid_of("sleeper").string() +
         "'\nsetsid -f /bin/sh -c 'echo $$ > \"$0\"; exec /bin/sleep 1000' '" + pid_of("daemon").string() +
         "'\nwhile [ ! -s '" + pid_of("daemon").string() +
         "' ]; do /bin/sleep 0.01; done\n"
         "PATH=\"$HOME/after-daemons:$PATH\"\n");
  EXPECT_TRUE(login_shell_path().starts_with((home_ / "after-daemons").string() + ":"));
  for (const char* name : {"agent", "sleeper", "daemon"}) {
    SCOPED_TRACE(name);
    const int pid = std::stoi(test::read_file(pid_of(name)));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(test::wait_until([&] { return !test::process_running(pid); })) << "it outlived the lookup";
  }
}

// The profile prints an opening marker without a closing one. between_markers takes the first
// closing marker and the nearest opening one before it, so "<morvik-path>not this" followed by
// "<morvik-path>/x</morvik-path>" gives /x. The two reads ask for input that nobody types.
TEST_F(UserProfiles, AProfileThatTalksToTheTerminalNeitherHangsNorSpoilsTheAnswer) {
  bashrc(
      "echo \"Welcome, $USER\"\nprintf '\\033]0;%s\\007' 'my terminal'\nstty -a 2>&1\ntput cols\n"
      "printf 'Your name? '\nread -r name < /dev/tty\nread -r line\n"
      "printf '<morvik-path>not this'\n"
      "PATH=\"$HOME/chatty:$PATH\"\n");
  const std::string path = login_shell_path();
  EXPECT_TRUE(path.starts_with((home_ / "chatty").string() + ":")) << path;
  EXPECT_EQ(path.find_first_of("\033\n <>"), std::string::npos) << path;
}

// Both profiles sleep 5 s, well inside the 30 s a first lookup waits by default. bash reaches its
// .bashrc through .profile; zsh reads .zshrc itself.
TEST_F(UserProfiles, AProfileSlowerThanAFewSecondsIsWaitedForInBashAndZsh) {
  const struct {
    const char* shell;
    const char* profile;
    std::string start;  // what the profile holds before the slow lines
  } cases[] = {{"/bin/bash", ".bashrc", kDebianBashrc}, {"/usr/bin/zsh", ".zshrc", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    test::TempDir home;
    env_.set("HOME", home.path().string());
    env_.set("SHELL", c.shell);
    test::write_file(home / ".profile", kDebianProfile);
    test::write_file(home / c.profile, c.start + "sleep 5\nexport PATH=\"$HOME/slow-bin:$PATH\"\n");
    test::write_script(home / "slow-bin" / "claude", "exit 0");
    EXPECT_EQ(find_program("claude"), home / "slow-bin" / "claude");
  }
}

TEST_F(UserProfiles, AWindowsThreadGetsASlowProfilesAnswerOnceItIsIn) {
  bashrc("sleep 5\nPATH=\"$HOME/slow-bin:$PATH\"\n");
  const auto slow_bin = (home_ / "slow-bin").string();
  std::string before;
  std::string after;
  // The mark is thread_local, so it has to be set on this thread and is gone with it; the test's
  // own thread may still wait.
  std::thread window([&] {
    never_wait_for_login_shell_on_this_thread();
    before = login_shell_path();
    std::promise<void> answered;
    when_login_shell_answered([&] { answered.set_value(); });
    answered.get_future().wait();
    after = login_shell_path();
  });
  window.join();
  EXPECT_EQ(before, "");
  EXPECT_TRUE(after.starts_with(slow_bin + ":")) << after;
  EXPECT_TRUE(login_shell_answered());
}

TEST_F(UserProfiles, AskingAgainReadsWhatTheProfileAddedSince) {
  bashrc("PATH=\"$HOME/first:$PATH\"\n");
  EXPECT_TRUE(login_shell_path().starts_with((home_ / "first").string() + ":"));
  bashrc("PATH=\"$HOME/second:$PATH\"\n");
  EXPECT_TRUE(login_shell_path().starts_with((home_ / "first").string() + ":")) << "the answer is still fresh";
  // Accepts an answer only from a run numbered after those already started, so the remembered one
  // does not count. The new answer then replaces it for the plain lookup below.
  EXPECT_TRUE(fresh_login_shell_path().starts_with((home_ / "second").string() + ":"));
  EXPECT_TRUE(login_shell_path().starts_with((home_ / "second").string() + ":"));
}

TEST_F(UserProfiles, TheProfileRunsWithoutTheDisplay) {
  env_.set("DISPLAY", ":99");
  env_.set("WAYLAND_DISPLAY", "wayland-9");
  env_.set("XAUTHORITY", "/tmp/kept");
  // ${DISPLAY-no} gives "no" when the variable is unset but keeps an empty value, so a folder
  // named no-no-/tmp/kept shows that both display variables were removed and XAUTHORITY was not.
  bashrc("PATH=\"$HOME/${DISPLAY-no}-${WAYLAND_DISPLAY-no}-${XAUTHORITY-no}:$PATH\"\n");
  const std::string path = login_shell_path();
  EXPECT_TRUE(path.starts_with((home_ / "no-no-/tmp/kept").string() + ":")) << path;
}

}  // namespace
}  // namespace morvik::plataforma
