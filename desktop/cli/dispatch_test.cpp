/*
 * Checks the command-line modes, first through `cli_dispatch` in the test process and then by
 * running the built executable as a child, judged by its exit code, its streams and the files it
 * leaves. Runs that write get a temporary folder as their project or home, so the queue and the
 * inbox start out empty. The tests of closed streams replace a child's descriptors, while the
 * `HookMode` fixture cuts the environment down so that only its own home decides where events go.
 */
#include "desktop/cli/dispatch.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <thread>

#include "core/coordenacao/processo_de_teste.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/coordenacao/turnos_de_teste.hpp"
#include "core/plataforma/spawn.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::cli {
namespace {

// A direct call is possible because each of these lists makes `cli_dispatch` return before it
// changes SIGPIPE or runs a mode inside the test process.
TEST(CliDispatch, OnlyTheExactSwitchInSecondPlaceIsHandled) {
  // The last list has three elements, so `--zd-verificar` misses its size check of 2 and then
  // matches none of the other switches: the desktop starts.
  const std::vector<std::vector<std::string>> desktop_starts = {
      {},
      {"morvik"},
      {"morvik", "--ZD-CLI"},
      {"morvik", "--zd-cli=x"},
      {"morvik", "-zd-cli"},
      {"morvik", "--na-bandeja", "--zd-cli"},
      {"morvik", "--zd-hook-x", "p", "e"},
      {"morvik", "--zd-verificar", "--na-bandeja"},
  };
  for (const auto& args : desktop_starts) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : "(no switch)");
    EXPECT_FALSE(cli_dispatch(args).has_value());
  }
}

// What an update runs on a newly installed pair before this one ends anything.
TEST(CheckMode, TheBuiltPairStartsAndAPairWithABrokenLibraryDoesNot) {
  const auto built = test::run_process({test::morvik_exe(), "--zd-verificar"});
  EXPECT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(built.out, "");

  // The library is looked up beside the path behind /proc/self/exe, so a copy in an empty folder
  // cannot find the one that was built.
  test::TempDir dir;
  std::filesystem::copy_file(test::morvik_exe(), dir / "morvik");
  std::filesystem::permissions(dir / "morvik", std::filesystem::perms::owner_all);
  // The order matters: the first round needs the folder without the library, and the file written
  // in the second round stays there.
  for (const char* library : {"", "not a library"}) {
    SCOPED_TRACE(*library ? "a broken library" : "no library");
    if (*library) test::write_file(dir / "libmorvik-desktop.so", library);
    const auto broken = test::run_process({(dir / "morvik").string(), "--zd-verificar"});
    EXPECT_EQ(broken.exit_code, 101);
    // The text comes from `dlerror`, which names the file that could not be loaded.
    EXPECT_NE(broken.err.find("libmorvik-desktop.so"), std::string::npos) << broken.err;
  }
}

// End of input is a normal end for `mcp_stdio_loop`, which `run_mcp` turns into 0.
TEST(McpMode, EmptyInputEndsWithZeroAndNoOutput) {
  const auto result = test::run_process({test::morvik_exe(), "--zd-mcp"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
}

// A headless mode whose output reader has gone: the write fails and the mode
// gives the code it gives for that, instead of dying of SIGPIPE.
TEST(HeadlessModes, AClosedReaderGivesTheModesOwnExitCode) {
  test::TempDir projeto;
  auto vars = coordenacao::teste::mission_task(projeto.path(), 7, 2);
  // Puts the hook's inbox inside the project, where the last check of this test reads it.
  vars["XDG_CONFIG_HOME"] = (projeto / ".config").string();
  // A board that does not declare the resource: `vez` warns on stderr before
  // it even queues, so its ticket shows the warning was written.
  coordenacao::Quadro board;
  board.missao = 7;
  ASSERT_TRUE(coordenacao::gravar_quadro(projeto.path(), board));
  const auto input = projeto / "input";
  // One request gives the mcp mode a reply to write; with empty input it would write nothing and
  // end with 0.
  test::write_file(input, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n");
  const auto fila = coordenacao::pasta_fila(coordenacao::pasta_recursos(projeto.path()), "db");
  // Tells whether the child's ticket is in the queue: `-7-2-` matches the mission and task given
  // to `mission_task`, while the holder below is made with 7 and 1. The error_code turns a folder
  // that cannot be opened into an empty listing, so the answer is false and the caller asks again.
  const auto queued = [&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fila, error)) {
      if (entry.path().extension() == ".senha" && entry.path().filename().string().find("-7-2-") != std::string::npos) {
        return true;
      }
    }
    return false;
  };

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int broken_fd;
    int code;
    // Runs while the mode runs; lets a waiting mode go on.
    std::function<void()> meanwhile;
  };
  // Only the mcp mode turns the lost write into a failure of its own. `quadro` still ends with 0,
  // and `vez` passes on the 7 of the command it ran.
  const Case cases[] = {
      {"mcp reply", {"--zd-mcp"}, STDOUT_FILENO, 1, {}},
      {"quadro board", {"--zd-cli", "quadro"}, STDOUT_FILENO, 0, {}},
      {"quadro line", {"--zd-cli", "quadro", "testing"}, STDOUT_FILENO, 0, {}},
      {"waiting vez status",
       {"--zd-cli", "vez", "db", "--", "sh", "-c", "exit 7"},
       STDERR_FILENO,
       7,
       [&] { EXPECT_TRUE(test::wait_until(queued)); }},
      // The hook writes nothing on its streams: a closed one changes nothing.
      {"hook line", {"--zd-hook", "p1", "stop"}, STDOUT_FILENO, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Occupies `db` before the child starts, so `vez` has to queue. Each round needs a new holder
    // because the previous one was let go.
    std::optional<coordenacao::teste::Holder> holder =
        coordenacao::teste::holder(projeto.path(), "db", {1, 7, 1, static_cast<std::uint32_t>(getpid())}, 1, "x");
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    // With the read end gone before the spawn, the child's first write to the pipe already fails;
    // there is no moment when a reader still exists.
    close(pipe_fds[0]);
    // Opened again in each round so that the child reads from the start of the file.
    const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    plataforma::SpawnRequest request;
    request.program = test::morvik_exe();
    request.args = c.args;
    for (const auto& [k, v] : coordenacao::teste::environment_with(vars)) request.env.emplace_back(k, v);
    request.env.emplace_back("MORVIK_VEZ_PASSO_MS", "20");
    request.stdin_fd = in;
    (c.broken_fd == STDOUT_FILENO ? request.stdout_fd : request.stderr_fd) = pipe_fds[1];
    const auto pid = plataforma::spawn_process(request);
    // The child has its own copies by now. Closing these before the assertion leaves no descriptor
    // open when the spawn failed.
    close(pipe_fds[1]);
    close(in);
    ASSERT_TRUE(pid) << pid.error().texto;
    // The wait for the ticket must come before the holder is released, or `vez` could get its turn
    // without queueing. The release must come before the wait for the exit, which would otherwise
    // not end.
    if (c.meanwhile) c.meanwhile();
    holder.reset();
    EXPECT_EQ(plataforma::wait_for_exit(*pid), c.code);
  }
  // Of all the cases only the hook one appends here, so the file holds exactly one line.
  EXPECT_EQ(test::read_file(projeto / ".config/com.morvik.app/agent-events.log"), "p1 stop\n");
}

// With no terminal to reopen a closed stream on, the slot still gets filled:
// the turn's files opened later never become the command's output.
TEST(HeadlessModes, AClosedStreamWithoutATerminalBecomesDevNull) {
  test::TempDir projeto;
  const auto vars = coordenacao::teste::mission_task(projeto.path(), 7, 2);
  // `setsid` takes away the controlling terminal, and the shell closes both outputs before `exec`
  // replaces it with the executable, whose path arrives as `$0`.
  const auto result =
      test::run_process({"/usr/bin/setsid", "sh", "-c",
                         "exec \"$0\" --zd-cli vez db -- sh -c 'echo out; echo err >&2' >&- 2>&-", test::morvik_exe()},
                        {.stdin_text = {}, .env = coordenacao::teste::environment_with(vars), .cwd = {}});
  EXPECT_EQ(result.exit_code, 0);
  // Had one of the turn's files taken descriptor 1 or 2, the echoed `out` or `err` would be inside
  // it, so each file found must be empty.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(projeto / ".morvik")) {
    if (entry.is_regular_file() && entry.path().filename() != ".gitignore") {
      EXPECT_EQ(test::read_file(entry.path()), "") << entry.path();
    }
  }
}

// Arguments are bytes: none is decoded on its way to the command or the inbox.
TEST(HeadlessModes, ArgumentsThatAreNotUtf8ArePassedOnByteForByte) {
  test::TempDir projeto;
  // The byte E9 opens a three-byte sequence in UTF-8; at the end of the string it is invalid, so a
  // decoding step would replace or reject it.
  const std::string cafe = "caf\xe9";
  const std::vector<std::string> printf_cafe = {"vez", "db", "--", "printf", "%s", cafe};
  struct Case {
    const char* name;
    coordenacao::teste::Vars vars;
  };
  const Case cases[] = {
      {"outside a mission", {}},
      {"under the turn of a mission task", coordenacao::teste::mission_task(projeto.path(), 7, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = coordenacao::teste::run_cli(printf_cafe, c.vars);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, cafe);
  }

  const auto home = projeto / "home";
  test::RunOptions options;
  // The home folder does not exist yet: `run_hook` creates it together with the data folder below
  // it.
  options.env = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}};
  EXPECT_EQ(test::run_process({test::morvik_exe(), "--zd-hook", "p\xff", "stop"}, options).exit_code, 0);
  EXPECT_EQ(test::read_file(home / ".config/com.morvik.app/agent-events.log"), "p\xff stop\n");
}

// Codex's own payloads for a new session's first turn: the session's turn
// and the title thread's, which usually ends first.
constexpr const char* kCodexTurn =
    R"({"type":"agent-turn-complete","thread-id":"01a2800c-6528-7ee1-a5b5-7f5e330893d9",)"
    R"("turn-id":"01a2800c-8856-77b1-8b05-ab064f851ea0","cwd":"/root/obsproj","client":"codex-tui",)"
    R"("input-messages":["hello"],"last-assistant-message":"answer 1"})";
// Differs from the turn above in its thread id and in its message, a request for a title. No test
// writes a rollout file for this thread.
constexpr const char* kCodexTitle =
    R"({"type":"agent-turn-complete","thread-id":"01a2800c-8b36-74f0-861f-45e9964bd1b6",)"
    R"("turn-id":"01a2800c-8bc5-7840-880d-a6d1e85a38be","cwd":"/root/obsproj","client":"codex-tui",)"
    R"("input-messages":["Generate a concise, single-line task title of at most 36 characters.\n\nUser prompt:\nhello"],)"
    R"("last-assistant-message":"Say hello"})";

// Runs the hook with little more than PATH and HOME set, so a CODEX_HOME or XDG_CONFIG_HOME of the
// developer's cannot move the sessions folder or the inbox.
class HookMode : public ::testing::Test {
 protected:
  // `values` become the arguments from `args[2]` on. Without HOME the hook has no data folder to
  // find.
  test::RunResult hook(const std::vector<std::string>& values, bool with_home = true) {
    std::vector<std::string> argv = {test::morvik_exe(), "--zd-hook"};
    argv.insert(argv.end(), values.begin(), values.end());
    test::RunOptions options;
    options.env = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}};
    if (with_home) (*options.env)["HOME"] = home_.path().string();
    return test::run_process(argv, options);
  }
  // Missing until a hook appends its first line, so its absence shows that nothing was written.
  std::filesystem::path inbox() const { return home_ / ".config/com.morvik.app/agent-events.log"; }

  test::TempDir home_;
};

TEST_F(HookMode, AppendsOneLineAndIgnoresExtraValues) {
  // `extra` lands in `args[4]`, where a Codex payload would be; it is no title turn, and the line
  // is built from the two values before it.
  const auto result = hook({"p1", "stop", "extra"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(test::read_file(inbox()), "p1 stop\n");
}

// The title thread's end comes first and must not end the pane's turn.
TEST_F(HookMode, ACodexTurnOfABackgroundThreadEndsNothing) {
  // The file name ends in the thread id of `kCodexTurn`, which marks that thread as one with a
  // rollout.
  test::write_file(
      home_ / ".codex/sessions/2026/12/16/rollout-2026-12-16T18-10-25-01a2800c-6528-7ee1-a5b5-7f5e330893d9.jsonl",
      "{}\n");
  EXPECT_EQ(hook({"p1", "stop", kCodexTitle}).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(inbox()));
  EXPECT_EQ(hook({"p1", "stop", kCodexTurn}).exit_code, 0);
  EXPECT_EQ(test::read_file(inbox()), "p1 stop\n");
}

// A Codex that keeps its rollouts where we do not look (another folder, a
// newer layout) still ends the pane's turn; only the title request is skipped.
TEST_F(HookMode, ACodexTurnWithoutARolloutFileStillEndsThePanesTurn) {
  const struct {
    const char* name;
    std::filesystem::path rollout;  // relative to HOME; empty: none
  } cases[] = {
      {"no sessions folder at all", {}},
      {"a sessions folder without this thread", ".codex/sessions/2026/12/16/rollout-2026-12-16T18-10-25-other.jsonl"},
      {"the rollout in a folder of another date",
       ".codex/sessions/2025/01/01/rollout-2025-01-01T00-00-00-"
       "01a2800c-6528-7ee1-a5b5-7f5e330893d9.jsonl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rounds share one home, so the inbox of the previous round has to go before its absence
    // can be checked again.
    std::filesystem::remove_all(home_ / ".codex");
    std::filesystem::remove_all(home_ / ".config");
    if (!c.rollout.empty()) test::write_file(home_.path() / c.rollout, "{}\n");
    EXPECT_EQ(hook({"p2", "stop", kCodexTitle}).exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(inbox()));
    EXPECT_EQ(hook({"p2", "stop", kCodexTurn}).exit_code, 0);
    EXPECT_EQ(test::read_file(inbox()), "p2 stop\n");
  }
}

TEST_F(HookMode, ExitCodesWithoutWriting) {
  // One value makes three arguments, below the four `run_hook` needs, hence 2. The other cases get
  // past that check and end with 1; a line break is refused because each event takes one line.
  const struct {
    const char* name;
    std::vector<std::string> values;
    bool with_home;
    int code;
  } cases[] = {
      {"one value", {"p1"}, true, 2},
      {"no data folder", {"p1", "stop"}, false, 1},
      {"line feed in a value", {"p1\nx", "stop"}, true, 1},
      {"carriage return in a value", {"p1", "stop\r"}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hook(c.values, c.with_home).exit_code, c.code);
    EXPECT_FALSE(std::filesystem::exists(inbox()));
  }
}

TEST_F(HookMode, ConcurrentHooksLeaveWholeLines) {
  constexpr int kHooks = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      // Thread t takes every eighth number from t on: thread 3 runs 3, 11 and so on up to 195.
      // Each of the 200 panes is thus used once, 25 per thread.
      for (int i = t; i < kHooks; i += 8) EXPECT_EQ(hook({"pane-" + std::to_string(i), "stop"}).exit_code, 0);
    });
  }
  for (auto& t : threads) t.join();
  const std::string log = test::read_file(inbox());
  std::set<std::string> lines;
  std::size_t start = 0;
  // After the loop `start` is just past the last line feed, so it equals the log's size only when
  // no text follows that.
  for (std::size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.insert(log.substr(start, nl - start));
  }
  EXPECT_EQ(start, log.size()) << "a partial line is left";
  // Two lines run together or one cut in half would change this count or leave an expected line
  // missing below.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kHooks));
  for (int i = 0; i < kHooks; ++i) EXPECT_TRUE(lines.contains("pane-" + std::to_string(i) + " stop"));
}

}  // namespace
}  // namespace morvik::cli
