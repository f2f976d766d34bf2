/*
 * Exercises a terminal manager against real shell children on a POSIX system, checking its event
 * stream, scrollback, flow control, writes, ways of ending and shutdown. A recorder callback, run
 * on the manager's reader threads, appends output and exits to a shared log, and the tests poll
 * that log, since nothing arrives synchronously. The fixture pairs one manager with one log and
 * replaces both between table cases. Destroying the manager joins its threads, so a test that
 * wants to prove something was never reported must call `finish` before it reads the log. Child
 * scripts print a word such as `ready` once their terminal mode or traps are set, and a test waits
 * for it before it types or signals.
 */
#include "core/pty/manager.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/clock.hpp"
#include "core/pty/size_marker.hpp"
#include "core/pty/tela.hpp"
#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::pty {
namespace {

using namespace std::chrono_literals;

// Everything the terminal threads reported, shared with them.
struct EventLog {
  // Guards the maps and vectors below, which reader threads fill while the test thread reads them.
  // `manager` stays outside it because the callback loads it before locking.
  std::mutex mutex;
  std::map<std::string, std::string> output;
  // Bytes of each callback call, in arrival order, so a test can tell joined reads from single
  // ones; `output` alone loses those boundaries.
  std::map<std::string, std::vector<std::size_t>> piece_sizes;
  std::vector<PtyExit> exits;
  // Runs parallel to `exits`: both are pushed under one lock, so index 0 here belongs to
  // `exits[0]`.
  std::vector<bool> session_gone_at_exit;
  // Null while no manager may be called: before the fixture has stored it and from `finish` on.
  std::atomic<PtyManager*> manager{nullptr};

  // Returns a copy, so the caller can search it while more output arrives. A pane that has printed
  // nothing yields an empty string, as the lookup creates its entry.
  std::string output_of(const std::string& pane) {
    std::lock_guard lock(mutex);
    return output[pane];
  }
  std::vector<std::size_t> piece_sizes_of(const std::string& pane) {
    std::lock_guard lock(mutex);
    return piece_sizes[pane];
  }
  std::vector<PtyExit> exits_copy() {
    std::lock_guard lock(mutex);
    return exits;
  }
};

// The returned callback shares ownership of the log, so a reader thread still running can write to
// it even after the fixture has let its own pointer go.
PtyEventCallback recorder(const std::shared_ptr<EventLog>& log) {
  return [log](PtyEvent event) {
    if (auto* out = std::get_if<PtyOutput>(&event)) {
      std::lock_guard lock(log->mutex);
      log->output[out->pane] += out->text;
      log->piece_sizes[out->pane].push_back(out->text.size());
      return;
    }
    auto& exit = std::get<PtyExit>(event);
    PtyManager* manager = log->manager.load();
    // Asked before the log's mutex is taken, so the log's lock is never held while the manager
    // takes its own. With the manager pointer already cleared, the session counts as gone.
    const bool gone = manager == nullptr || !manager->terminal_exists(exit.pane);
    std::lock_guard lock(log->mutex);
    log->session_gone_at_exit.push_back(gone);
    log->exits.push_back(std::move(exit));
  };
}

// Runs the script through `sh -c` at 80 x 24 unless told otherwise. Sizes pass through unchanged,
// so a test can ask for 0 x 0.
PtySpawnRequest shell(const std::string& script, std::uint16_t cols = 80, std::uint16_t rows = 24) {
  PtySpawnRequest request;
  request.cwd = std::filesystem::temp_directory_path();
  request.command = PtyCommand{"sh", {"-c", script}};
  request.cols = cols;
  request.rows = rows;
  return request;
}

// Signal 0 delivers nothing and just checks that the pid can be signalled. An ended child that has
// not been reaped still answers, so waiting for false also waits for the reaping.
bool process_alive(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

// Processes whose command line holds `word` as one argument.
int processes_with_argument(const std::string& word) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Entries of /proc that are not purely digits are not processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string arg;
    // The kernel separates the arguments in cmdline with NUL bytes. A process that vanished during
    // the scan gives a stream that fails at once, so it adds nothing.
    while (std::getline(in, arg, '\0')) {
      // A whole argument has to match: a shell that merely has the word inside its script text is
      // not counted.
      if (arg == word) {
        ++count;
        // One process counts once, however often the word occurs among its arguments.
        break;
      }
    }
  }
  return count;
}

// Gives each test a fresh manager and log. Tests that need their own clock or flow limits, or a
// clean log per table case, call `make_manager` again.
class PtyManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { make_manager(); }

  void make_manager(const Clock& clock = system_clock(), OutputFlowLimits flow_limits = {}) {
    // The old manager goes first, which waits for its threads; the new log then starts with
    // nothing from earlier terminals in it.
    manager_.reset();
    log_ = std::make_shared<EventLog>();
    manager_ = std::make_unique<PtyManager>(recorder(log_), 262144, clock, flow_limits);
    // Set after construction, when no terminal exists yet, so no exit can be recorded before the
    // pointer is there.
    log_->manager = manager_.get();
  }

  // Destroying the manager waits for every terminal thread, so nothing more
  // can be reported after this.
  void finish() {
    // Cleared before the destruction starts, so an exit callback that runs meanwhile does not call
    // into a manager being destroyed. The log stays readable afterwards, but `manager_` is null
    // until `make_manager` runs again.
    log_->manager = nullptr;
    manager_.reset();
  }

  // Searches the whole accumulated output, so a text split over two pieces is found, and so is one
  // printed long before the call. Gives false once the wait runs out.
  bool output_contains(const std::string& pane, const std::string& text) {
    return test::wait_until([&] { return log_->output_of(pane).find(text) != std::string::npos; });
  }

  // Declared before `manager_`, so it is destroyed after it.
  std::shared_ptr<EventLog> log_;
  std::unique_ptr<PtyManager> manager_;
};

TEST_F(PtyManagerTest, AChildThatEndsGivesOneExitWithItsCodeAndFinalScrollback) {
  auto request = shell("printf hello; exit 3");
  request.history = "old";
  // Read before the spawn so the exit's generation can be shown to be newer; the later reading
  // must come before `finish`, which takes the manager away.
  const auto before = manager_->last_generation();
  ASSERT_TRUE(manager_->spawn_terminal("p", std::move(request)));
  ASSERT_TRUE(test::wait_until([&] { return !log_->exits_copy().empty(); }));
  const auto spawned = manager_->last_generation();
  finish();
  const auto exits = log_->exits_copy();
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].pane, "p");
  EXPECT_EQ(exits[0].code, 3u);
  EXPECT_GT(exits[0].generation, before) << "the exit names the terminal that ended";
  EXPECT_EQ(exits[0].generation, spawned);
  // The history is closed with a colour reset and a line break, then comes the marker of the new
  // size, then the child's bytes. The callback received just `hello`: seeded history is not
  // reported as output.
  EXPECT_EQ(exits[0].scrollback, "old\x1b[0m\r\n" + size_marker(80, 24) + "hello");
  EXPECT_TRUE(log_->session_gone_at_exit[0]);
  EXPECT_EQ(log_->output_of("p"), "hello");
}

// A row of an agent's box, `inner` padded to the box's 20 columns.
std::string box_row(std::string_view left, std::string_view inner, std::string_view right) {
  std::string row(left);
  row += inner;
  // The two side pieces take one column each, so 18 are left: " > " is 3 bytes and gets 15 spaces.
  // The size counts bytes, so `inner` must be ASCII and no longer than 18, or the subtraction
  // wraps around.
  row.append(18 - inner.size(), ' ');
  row += right;
  return row;
}

std::string box_border(std::string_view left, std::string_view right) {
  std::string row(left);
  // 18 dashes and two corners make 20 columns, though each of these characters takes three bytes.
  for (int i = 0; i < 18; ++i) row += "─";
  row += right;
  return row;
}

// One way a previous program can leave the screen, with the text expected once the next program
// has printed its line below it.
struct HistoryEndCase {
  const char* name;
  std::string history;  // at 20 x 8, as the pane's last program left it
  std::string screen;   // with the next program's first line, "▸ make"
};

TEST_F(PtyManagerTest, TheNextProgramStartsOnALineBelowAllTheHistoryShows) {
  const std::string top = box_border("╭", "╮");
  const std::string input = box_row("│", " > ", "│");
  const std::string bottom = box_border("╰", "╯");
  const std::string marker = size_marker(20, 8);
  // The box rows are exactly 20 columns wide, so they wrap without a line break. In the first case
  // the rows are Done, top, input, bottom and help; the cursor then goes back up to row 3, yet the
  // next line must land on row 6. In the last case the history already ended its line, so the
  // separator's own line break leaves one blank row before the new output.
  const HistoryEndCase cases[] = {
      {"an agent's box, the cursor left in it above the bottom border",
       marker + "● Done.\r\n" + top + input + bottom + "  ? help\x1b[2A\r\x1b[3C",
       "● Done.\n" + top + "\n" + input + "\n" + bottom + "\n  ? help\n▸ make"},
      {"an agent's screen left on the alternate screen",
       marker + "$ agent\r\n\x1b[?1049h\x1b[H" + top + input + bottom + "\x1b[2;4H",
       "$ agent\n\n" + top + "\n" + input + "\n" + bottom + "\n▸ make"},
      {"a scroll region above the box, the cursor in it",
       marker + "\x1b[4;1H" + top + input + bottom + "\x1b[1;3r\x1b[2;1Hlog",
       "\nlog\n\n" + top + "\n" + input + "\n" + bottom + "\n▸ make"},
      {"output that ended with its line", marker + "done\r\n", "done\n\n▸ make"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = shell("printf '▸ make\\n'", 20, 8);
    request.history = c.history;
    ASSERT_TRUE(manager_->spawn_terminal("p", std::move(request)));
    // The pane name is reused each round, and a spawn is refused while the old terminal is still
    // registered.
    ASSERT_TRUE(test::wait_until([&] { return !manager_->terminal_exists("p"); }));
    ASSERT_TRUE(test::wait_until([&] { return !log_->exits_copy().empty(); }));
    EXPECT_EQ(texto_da_tela(log_->exits_copy().back().scrollback, 20, 8), c.screen);
    std::lock_guard lock(log_->mutex);
    // Without this, the next round's wait would be satisfied by this round's exit and check the
    // wrong scrollback.
    log_->exits.clear();
  }
}

// Two programs run in turn: the first ends without leaving the alternate screen, and its exit
// scrollback becomes the history of the second.
TEST_F(PtyManagerTest, AProgramThatEndsOnTheAlternateScreenLeavesItsLastScreenInTheHistory) {
  // "working" is drawn and then erased, so a replay of everything printed would differ from the
  // last screen, which holds just the Done line and the prompt.
  ASSERT_TRUE(manager_->spawn_terminal(
      "p", shell("printf '$ agent\\r\\n\\033[?1049h\\033[Hworking\\033[H\\033[2K\\033[32m● Done.\\r\\n> '", 20, 8)));
  ASSERT_TRUE(test::wait_until([&] { return !log_->exits_copy().empty(); }));
  const std::string history = log_->exits_copy().back().scrollback;
  auto next = shell("printf '▸ make\\n'", 20, 8);
  next.history = history;
  ASSERT_TRUE(manager_->spawn_terminal("p", std::move(next)));
  // The first exit is still in the log, so the second program's exit is the one that makes two.
  ASSERT_TRUE(test::wait_until([&] { return log_->exits_copy().size() == 2; }));
  const std::string after = log_->exits_copy().back().scrollback;
  EXPECT_EQ(texto_da_tela(after, 20, 8), "$ agent\n\n● Done.\n>\n▸ make");
  // The child sent a plain 32; the redrawn line carries the colour together with a reset, so the
  // sequence looked for here differs from the one printed.
  EXPECT_NE(after.find("\x1b[0;32m● Done."), std::string::npos) << "in its colour";
}

// The history a quit saves of a shell whose user opened a file in vim and
// quit it: the next program in the pane starts below the shell's lines, with
// no trace of vim's screen, as the terminal showed it.
TEST_F(PtyManagerTest, AFullScreenProgramQuitInAShellIsNotDrawnAgainBelowItsHistory) {
  test::TempDir dir;
  const auto file = dir.path() / "nota.txt";
  test::write_file(file, "marca do vim\n");
  // The vim flags skip the user's settings, the info file and the swap file, so the screen does
  // not depend on the machine. The final sleep keeps the shell running, so the snapshot is taken
  // from a live terminal.
  auto request = shell("vim -u NONE -i NONE -N -n '" + file.string() + "'; echo de volta; sleep 300", 40, 10);
  ASSERT_TRUE(manager_->spawn_terminal("p", std::move(request)));
  ASSERT_TRUE(output_contains("p", "marca do vim")) << log_->output_of("p");
  ASSERT_TRUE(manager_->write_terminal("p", ":q\r"));
  ASSERT_TRUE(output_contains("p", "de volta")) << log_->output_of("p");
  // Taken before the close, since a pane without a terminal has no snapshot to give.
  const std::string history = *manager_->terminal_snapshot("p");
  manager_->close_terminal("p");

  auto next = shell("printf '▸ make\\n'", 40, 10);
  next.history = history;
  ASSERT_TRUE(manager_->spawn_terminal("p", std::move(next)));
  // The closed shell reports no exit, so the first one logged belongs to the second program.
  ASSERT_TRUE(test::wait_until([&] { return !log_->exits_copy().empty(); }));
  const std::string screen = texto_da_tela(log_->exits_copy().back().scrollback, 40, 10);
  EXPECT_EQ(screen.find("marca do vim"), std::string::npos) << screen;
  EXPECT_TRUE(screen.ends_with("de volta\n\n▸ make")) << screen;
}

TEST_F(PtyManagerTest, ExitCodeOfAChildEndedByASignal) {
  // `$$` is the shell's own pid, so the direct child dies of the signal. The code follows the
  // shell convention: 128 + 15 = 143.
  ASSERT_TRUE(manager_->spawn_terminal("p", shell("kill -TERM $$")));
  ASSERT_TRUE(test::wait_until([&] { return !log_->exits_copy().empty(); }));
  EXPECT_EQ(log_->exits_copy()[0].code, 128u + SIGTERM);
}

TEST_F(PtyManagerTest, SpawnSeedsTheScrollbackAndRecordsTheSize) {
  // Both directions are raised from 0 to 1, and `stty size` confirms that the child's terminal
  // really has that size, not just the manager's record.
  ASSERT_TRUE(manager_->spawn_terminal("zero", shell("stty size; exec sleep 30", 0, 0)));
  EXPECT_EQ(manager_->terminal_size("zero"), (TerminalSize{1, 1}));
  ASSERT_TRUE(output_contains("zero", "1 1"));
  EXPECT_TRUE(manager_->terminal_snapshot("zero")->starts_with(size_marker(1, 1)));

  ASSERT_TRUE(manager_->spawn_terminal("quiet", shell("exec sleep 30")));
  // This child prints nothing, so the snapshot can be compared whole: a terminal given no history
  // starts with its size marker alone.
  EXPECT_EQ(manager_->terminal_snapshot("quiet"), size_marker(80, 24));
  EXPECT_EQ(manager_->terminal_size("quiet"), (TerminalSize{80, 24}));
  EXPECT_EQ(manager_->terminal_snapshot("nobody"), std::nullopt);
}

TEST_F(PtyManagerTest, ResizeWritesAMarkerOnlyWhenTheSizeChanged) {
  // `read x` keeps the child silent until Enter is typed, so the snapshot below holds markers
  // alone and `stty` reports the size after every resize.
  ASSERT_TRUE(manager_->spawn_terminal("p", shell("read x; stty size; exec sleep 30")));
  ASSERT_TRUE(manager_->resize_terminal("p", 100, 30));
  // Of these four calls, the first adds a marker. The repeat changes nothing, and a 0 in either
  // direction is ignored rather than raised to 1 as a spawn does.
  ASSERT_TRUE(manager_->resize_terminal("p", 100, 30));
  ASSERT_TRUE(manager_->resize_terminal("p", 0, 50));
  ASSERT_TRUE(manager_->resize_terminal("p", 50, 0));
  EXPECT_EQ(manager_->terminal_snapshot("p"), size_marker(80, 24) + size_marker(100, 30));
  EXPECT_EQ(manager_->terminal_size("p"), (TerminalSize{100, 30}));
  ASSERT_TRUE(manager_->write_terminal("p", "\r"));
  // `stty size` prints rows before columns, so 100 x 30 reads "30 100".
  ASSERT_TRUE(output_contains("p", "30 100"));

  // After the child ended the resize succeeds and records nothing.
  ASSERT_TRUE(manager_->spawn_terminal("done", shell("exit 0")));
  ASSERT_TRUE(test::wait_until([&] { return !manager_->terminal_exists("done"); }));
  EXPECT_TRUE(manager_->resize_terminal("done", 120, 40));
  // The recorded size outlives the terminal, and a late resize must not alter it.
  EXPECT_EQ(manager_->terminal_size("done"), (TerminalSize{80, 24}));
  EXPECT_TRUE(manager_->resize_terminal("nobody", 120, 40));
  EXPECT_EQ(manager_->terminal_size("nobody"), std::nullopt);
}

// The PATH given to the test process lacks the tool's folder, so the tool can be found only by
// asking the login shell.
TEST_F(PtyManagerTest, AProgramOnlyTheLoginShellsPathNamesStartsWithThatPath) {
  test::TempDir dir;
  const auto late = dir / "late";
  test::write_script(late / "tool", "echo \"tool sees $PATH\"");
  test::write_script(dir / "login-shell", "PATH='" + late.string() + "'\nexport PATH\nexec /bin/sh -c \"$4\"");
  test::EnvGuard env;
  env.set("SHELL", (dir / "login-shell").string());
  env.set("PATH", "/usr/bin:/bin");
  PtySpawnRequest request;
  request.cwd = dir.path();
  request.command = PtyCommand{"tool", {}};
  request.cols = 200;
  request.rows = 24;
  ASSERT_TRUE(manager_->spawn_terminal("p", std::move(request)));
  // The child sees the login shell's folder in front of the PATH the process already had: the two
  // are joined, not swapped.
  EXPECT_TRUE(output_contains("p", "tool sees " + late.string() + ":/usr/bin:/bin"));
}

// Variables come from two places, the test's own environment and the request, and the child's
// `env` shows what was dropped, replaced or kept.
TEST_F(PtyManagerTest, TheChildGetsTheCleanedUtf8Environment) {
  test::EnvGuard env;
  env.set("CLAUDECODE", "1");
  env.set("CLAUDE_CODE_ENTRYPOINT", "cli");
  // This name and the next resemble the removed ones but must survive, which shows that the
  // cleaning does not go by a shared prefix.
  env.set("CLAUDE_CODEX", "kept");
  env.set("CLAUDE_CODE_USE_BEDROCK", "1");
  env.set("LC_ALL", "C");
  auto request = shell("env; exec sleep 30");
  // TERM is given here to show that the manager's own value wins over the request, while PATH and
  // the test variable are taken from the request.
  request.env = {{"MORVIK_TEST_VAR", "from request"},
                 {"TERM", "vt100"},
                 {"PATH", std::string("/nonexistent:") + std::getenv("PATH")}};
  ASSERT_TRUE(manager_->spawn_terminal("p", std::move(request)));
  ASSERT_TRUE(output_contains("p", "COLORTERM=truecolor"));
  ASSERT_TRUE(output_contains("p", "MORVIK_TEST_VAR"));
  // Let `env` finish printing: its last variable is followed by sleep's silence.
  ASSERT_TRUE(test::wait_until([&] {
    const auto out = log_->output_of("p");
    return out.find("TERM=xterm-256color") != std::string::npos && out.find("LC_ALL=") != std::string::npos &&
           out.find("PATH=/nonexistent:") != std::string::npos;
  }));
  const std::string out = log_->output_of("p");
  EXPECT_NE(out.find("MORVIK_TEST_VAR=from request\r\n"), std::string::npos);
  // The leading line feed ties the match to the start of a line, so a variable whose name merely
  // ends in TERM cannot satisfy it.
  EXPECT_NE(out.find("\nTERM=xterm-256color\r\n"), std::string::npos);
  EXPECT_EQ(out.find("TERM=vt100"), std::string::npos);
  EXPECT_NE(out.find("LC_ALL=en_US.UTF-8\r\n"), std::string::npos);
  EXPECT_NE(out.find("CLAUDE_CODEX=kept"), std::string::npos);
  EXPECT_NE(out.find("CLAUDE_CODE_USE_BEDROCK=1\r\n"), std::string::npos);
  EXPECT_EQ(out.find("CLAUDECODE="), std::string::npos);
  EXPECT_EQ(out.find("CLAUDE_CODE_ENTRYPOINT"), std::string::npos);
}

TEST_F(PtyManagerTest, AnswersACursorQueryAtTheStartOfTheOutput) {
  // In raw mode the answer reaches the child byte for byte, with no Enter.
  ASSERT_TRUE(manager_->spawn_terminal(
      "p", shell("stty raw -echo; printf '\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); printf 'got:%s|' \"$r\"")));
  // The bar is the last character the child prints, so the output is complete when it appears.
  ASSERT_TRUE(output_contains("p", "|"));
  const std::string out = log_->output_of("p");
  // The answer ESC [ 1 ; 1 R is six bytes, the count `dd` waits for, so a missing answer would
  // leave the child blocked. The query itself is absent from the output: the manager answers it
  // and does not pass it on.
  EXPECT_EQ(out, "got:\x1b[1;1R|");
}

TEST_F(PtyManagerTest, ForwardsValidUtf8AndKeepsRawBytesInTheScrollback) {
  // The pause makes the euro sign arrive in two reads.
  ASSERT_TRUE(manager_->spawn_terminal("p", shell("printf 'a\\342\\202'; sleep 0.2; printf '\\254b\\377c'; exit 0")));
  ASSERT_TRUE(test::wait_until([&] { return !log_->exits_copy().empty(); }));
  // Octal 342 202 254 is the euro sign, held back until its last byte arrives. The lone byte 377
  // can never be valid UTF-8 and becomes U+FFFD here, while the scrollback keeps it as 0xff.
  EXPECT_EQ(log_->output_of("p"), "a\u20acb\uFFFDc");
  EXPECT_TRUE(
      log_->exits_copy()[0].scrollback.ends_with("a\xe2\x82\xac"
                                                 "b\xff"
                                                 "c"));
}

TEST_F(PtyManagerTest, AStreamArrivesWholeInOrderInFewLargePiecesAndItsLastPieceWithoutMoreOutput) {
  // The child stays: the tail must come out with nothing after it and no exit.
  constexpr int kLines = 200000;
  // `tail` has no line feed and the sleep prints nothing, so a reader that waited for a line end
  // or for more input would never hand it on.
  ASSERT_TRUE(manager_->spawn_terminal("p", shell(fmt::format("seq 1 {}; printf tail; exec sleep 60", kLines))));
  std::string expected;
  // The terminal turns each line feed into a carriage return and line feed. With the tail this
  // makes 1,488,899 bytes.
  for (int i = 1; i <= kLines; ++i) expected += std::to_string(i) + "\r\n";
  expected += "tail";
  ASSERT_TRUE(test::wait_until([&] { return log_->output_of("p").size() >= expected.size(); }, 60s));
  // Shows that the tail was not flushed by the child's end.
  EXPECT_TRUE(log_->exits_copy().empty());
  EXPECT_EQ(log_->output_of("p"), expected);
  // A read gives at most 4 KiB (the terminal's own buffer): larger pieces are
  // reads joined together.
  const auto sizes = log_->piece_sizes_of("p");
  // Fewer than 2,000 pieces for about 1.5 MB, so at least some 744 bytes on average; the next
  // check wants one piece larger than two full reads.
  EXPECT_LT(sizes.size(), kLines / 100u);
  EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()), 8192u);
}

TEST_F(PtyManagerTest, AStreamOfMultiByteCharactersArrivesWholeWhereverItsPiecesEnd) {
  // Characters of two, three and four bytes in a run of odd length, with no
  // line feed for the terminal to expand: pieces end inside characters.
  test::TempDir dir;
  std::string expected;
  while (expected.size() < 600000) expected += "ção→😀x";
  test::write_file(dir / "texto", expected);
  ASSERT_TRUE(manager_->spawn_terminal("p", shell("cat '" + (dir / "texto").string() + "'; exec sleep 60")));
  ASSERT_TRUE(test::wait_until([&] { return log_->output_of("p").size() >= expected.size(); }, 60s));
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 600,000 bytes.
  EXPECT_TRUE(log_->output_of("p") == expected);
  EXPECT_GT(log_->piece_sizes_of("p").size(), 10u);
}

// What `ready_then_seq` prints.
std::string seq_output(int lines) {
  // The first five bytes stand for the script's `ready`, which the tests count as output as well.
  std::string text = "ready";
  for (int i = 1; i <= lines; ++i) text += std::to_string(i) + "\r\n";
  return text;
}

// Prints `lines` numbers once a line is typed, so a test can have the view
// take part in the flow first; then `after`.
PtySpawnRequest ready_then_seq(int lines, std::string_view after) {
  // Echo is off so the typed line does not show up in the output, which is compared exactly. `read
  // x` holds the numbers back until the test has acknowledged `ready`.
  auto request = shell(fmt::format("stty -echo; printf ready; read x; seq 1 {}; printf END; {}", lines, after));
  // Makes the flow count what the view has not acknowledged from the first output on; without it
  // the reader would never be held.
  request.drawn = true;
  return request;
}

// The most a reader hands on past the high mark: the one piece that crossed it.
constexpr std::size_t kLargestPiece = 16 * 1024;

// The script prints ASCII, so one byte is one UTF-16 unit and log sizes can be used directly as
// units to acknowledge.
TEST_F(PtyManagerTest, AReaderAboveTheHighMarkWaitsForTheViewAndGoesOnBelowTheLowMark) {
  constexpr OutputFlowLimits limits{.high = 64 * 1024, .low = 8 * 1024, .stall = 60s};
  make_manager(system_clock(), limits);
  ASSERT_TRUE(manager_->spawn_terminal("p", ready_then_seq(100000, "exec sleep 60")));
  ASSERT_TRUE(output_contains("p", "ready"));
  std::size_t acknowledged = 5;  // what the view drew before the flood
  manager_->acknowledge_output("p", acknowledged);
  ASSERT_TRUE(manager_->write_terminal("p", "\n"));
  const std::string expected = seq_output(100000) + "END";
  auto size = [&] { return log_->output_of("p").size(); };
  // Gives a reader that is still running 300 ms to add output before the size is taken; two equal
  // answers in a row mean it has stopped.
  auto settled = [&] {
    std::this_thread::sleep_for(300ms);
    return size();
  };

  ASSERT_TRUE(test::wait_until([&] { return size() > limits.high; }));
  const std::size_t held = settled();
  // At most 65,536 + 16,384 = 81,920 units may be outstanding: the mark is checked between pieces,
  // so the one that crosses it still goes out whole.
  EXPECT_LE(held - acknowledged, limits.high + kLargestPiece);
  EXPECT_EQ(settled(), held);
  // Leaves exactly 8,193 units outstanding, one above the low mark, so the reader must stay held.
  // The single unit acknowledged next brings it to 8,192 and lets it go on.
  manager_->acknowledge_output("p", held - acknowledged - limits.low - 1);
  EXPECT_EQ(settled(), held) << "one unit above the low mark";
  manager_->acknowledge_output("p", 1);
  ASSERT_TRUE(test::wait_until([&] { return size() > held; }));
  // The view has now acknowledged 5, then held - 5 - low - 1, then 1, which adds up to held - low.
  acknowledged = held - limits.low;

  // A view that keeps acknowledging what it got sees it all, in order,
  // never more than the high mark and a piece ahead of it.
  ASSERT_TRUE(test::wait_until(
      [&] {
        // The size is read once per poll, so the amount checked, acknowledged and remembered is
        // the same even while more output arrives.
        const std::size_t got = size();
        EXPECT_LE(got - acknowledged, limits.high + kLargestPiece);
        manager_->acknowledge_output("p", got - acknowledged);
        acknowledged = got;
        return got >= expected.size();
      },
      60s));
  EXPECT_TRUE(log_->output_of("p") == expected);
}

TEST_F(PtyManagerTest, AViewSilentForTheStallBoundIsNoLongerWaitedFor) {
  // The stall bound is far shorter than the 30 s wait below, so the stream can finish although
  // nothing beyond `ready` is ever acknowledged.
  make_manager(system_clock(), {.high = 32 * 1024, .low = 4 * 1024, .stall = 300ms});
  ASSERT_TRUE(manager_->spawn_terminal("p", ready_then_seq(50000, "exec sleep 60")));
  ASSERT_TRUE(output_contains("p", "ready"));
  manager_->acknowledge_output("p", 5);
  ASSERT_TRUE(manager_->write_terminal("p", "\n"));
  const std::string expected = seq_output(50000) + "END";
  ASSERT_TRUE(test::wait_until([&] { return log_->output_of("p").size() >= expected.size(); }, 30s));
  EXPECT_TRUE(log_->output_of("p") == expected);
}

TEST_F(PtyManagerTest, AHeldReaderIsLetGoWhenTheViewJoinsAnewOrTheTerminalEnds) {
  // What must follow the release: the rest of the output, more than a further high mark of it, or
  // no expectation beyond a shutdown that ends.
  enum class Then { all_of_it, a_window_more, nothing };
  struct Case {
    const char* name;
    const char* after_output;
    std::function<void(PtyManager&)> let_go;
    Then output;
  };
  // The stall bound for these cases is 60 s, longer than the 20 s waits, so a release seen in time
  // comes from the event under test and not from the view's silence.
  const Case cases[] = {
      // What the child printed fits in the terminal's buffer, so it can end.
      {"the child ends", "exit 0", [](PtyManager&) {}, Then::all_of_it},
      // The new view is handed a window of its own, then waited for in turn.
      {"the view joins anew", "exec sleep 60", [](PtyManager& m) { m.set_output_drawn("p", true); },
       Then::a_window_more},
      {"the terminal is closed", "exec sleep 60", [](PtyManager& m) { m.close_terminal("p"); }, Then::nothing},
  };
  constexpr OutputFlowLimits limits{.high = 32 * 1024, .low = 4 * 1024, .stall = 60s};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_manager(system_clock(), limits);
    // 8,000 lines make 46,901 bytes, above the 32 KiB mark with less than 15 KB to spare, so the
    // child can finish printing while the reader is held. 20,000 lines make 128,902 bytes, enough
    // for a second window with output still left over.
    const int lines = std::string_view(c.after_output) == "exit 0" ? 8000 : 20000;
    ASSERT_TRUE(manager_->spawn_terminal("p", ready_then_seq(lines, c.after_output)));
    ASSERT_TRUE(output_contains("p", "ready"));
    manager_->acknowledge_output("p", 5);
    ASSERT_TRUE(manager_->write_terminal("p", "\n"));
    const std::string expected = seq_output(lines) + "END";
    // The event has to meet a reader that has filled its window, or the case would prove nothing
    // about letting it go.
    ASSERT_TRUE(test::wait_until([&] { return log_->output_of("p").size() > limits.high; }));
    const std::size_t held = log_->output_of("p").size();
    c.let_go(*manager_);
    if (c.output == Then::all_of_it) {
      ASSERT_TRUE(test::wait_until([&] { return log_->output_of("p").size() >= expected.size(); }, 20s));
      EXPECT_TRUE(log_->output_of("p") == expected);
    } else if (c.output == Then::a_window_more) {
      EXPECT_TRUE(test::wait_until([&] { return log_->output_of("p").size() > held + limits.high; }, 20s));
    }
    // Shutting down waits for the reader, which must not be left waiting.
    std::atomic<bool> shut{false};
    // Run on a thread of its own so that the time the shutdown takes can be measured against a
    // limit.
    std::thread shutting([&] {
      finish();
      shut = true;
    });
    EXPECT_TRUE(test::wait_until([&] { return shut.load(); }, 20s));
    shutting.join();
    if (std::string_view(c.after_output) == "exit 0") {
      // The log outlives the manager. The child ended by itself while its terminal was registered,
      // so exactly one exit is due, with the output that was waiting included.
      ASSERT_EQ(log_->exits_copy().size(), 1u);
      EXPECT_TRUE(log_->exits_copy()[0].scrollback.ends_with("END"));
    }
  }
}

TEST_F(PtyManagerTest, ALargeWriteReachesAChildThatReadsSlowlyWhole) {
  // `head` passes on exactly 600,000 bytes and `wc` reports its count once they have come, so a
  // lost byte would leave the child waiting instead of printing the number.
  ASSERT_TRUE(manager_->spawn_terminal("p", shell("stty -echo; echo ready; head -c 600000 | wc -c")));
  ASSERT_TRUE(output_contains("p", "ready"));
  std::string lines;
  while (lines.size() < 600000) lines.append(99, 'x').push_back('\n');
  ASSERT_TRUE(manager_->write_terminal("p", lines));
  EXPECT_TRUE(output_contains("p", "600000"));
}

// Both failures use the same pane name, so the second case also shows that the first left nothing
// registered under it.
TEST_F(PtyManagerTest, AFailedSpawnLeavesNoTrace) {
  struct Case {
    const char* name;
    std::string program;
    std::filesystem::path cwd;
    PtyError::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {"program not on the PATH", "morvik-no-such-program", "/", PtyError::Kind::not_found,
       "morvik-no-such-program não encontrado"},
      {"working folder missing", "sh", "/nonexistent/morvik", PtyError::Kind::context, "iniciar processo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySpawnRequest request;
    request.cwd = c.cwd;
    request.command = PtyCommand{c.program, {}};
    const auto spawned = manager_->spawn_terminal("p", std::move(request));
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().kind(), c.kind);
    EXPECT_EQ(spawned.error().message(), c.message);
    if (c.kind == PtyError::Kind::context) {
      // A failure that wraps a lower-level one carries it along as its cause.
      EXPECT_NE(spawned.error().cause(), nullptr);
    }
    EXPECT_EQ(manager_->terminal_exists("p"), std::nullopt);
    // A size is otherwise kept after a terminal is gone, so its absence shows that a failed spawn
    // never recorded one.
    EXPECT_EQ(manager_->terminal_size("p"), std::nullopt);
  }
}

TEST_F(PtyManagerTest, AProgramFoundOnTheRequestPathOnly) {
  test::TempDir dir;
  test::write_file(dir / "morvik-fake-tool", "#!/bin/sh\necho fake-ran\n");
  // A file without the execute bit would not be accepted as a program.
  std::filesystem::permissions(dir / "morvik-fake-tool", std::filesystem::perms::owner_all);
  PtySpawnRequest request;
  request.cwd = dir.path();
  request.command = PtyCommand{"morvik-fake-tool", {}};
  // The folder is named in the request alone, not in the test's own PATH, so the lookup has to use
  // the environment the child will get.
  request.env = {{"PATH", dir.path().string() + ":/usr/bin:/bin"}};
  ASSERT_TRUE(manager_->spawn_terminal("p", std::move(request)));
  ASSERT_TRUE(output_contains("p", "fake-ran"));
}

TEST_F(PtyManagerTest, ASecondSpawnOfARunningPaneIsRefused) {
  ASSERT_TRUE(manager_->spawn_terminal("p", shell("exec sleep 30")));
  const auto second = manager_->spawn_terminal("p", shell("exec sleep 30"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), PtyError::Kind::already_running);
}

// Six threads spawn the same pane at once. One must win, and no loser may leave a process behind,
// which is checked in /proc rather than through the manager.
TEST_F(PtyManagerTest, RacingSpawnsOfOnePaneLeaveOneChild) {
  // Also a valid duration for `sleep`: with pid 1234 it reads 4000.1234 seconds. The pid keeps
  // test runs going on at the same time from counting each other's children.
  const std::string tag = "4000." + std::to_string(getpid());
  constexpr int kRacers = 6;
  std::atomic<int> ok{0}, refused{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    racers.emplace_back([&] {
      PtySpawnRequest request;
      request.cwd = "/";
      // `sleep` is started directly, without a shell, so one child means exactly one process with
      // this argument.
      request.command = PtyCommand{"sleep", {tag}};
      const auto spawned = manager_->spawn_terminal("p", std::move(request));
      if (spawned) {
        ++ok;
      } else if (spawned.error().kind() == PtyError::Kind::already_running) {
        ++refused;
      }
    });
  }
  for (auto& t : racers) t.join();
  EXPECT_EQ(ok, 1);
  // A spawn that failed for another reason adds to neither counter and makes these two checks
  // fail.
  EXPECT_EQ(refused, kRacers - 1);
  EXPECT_TRUE(test::wait_until([&] { return processes_with_argument(tag) == 1; }));
  manager_->kill_terminal("p");
  EXPECT_TRUE(test::wait_until([&] { return processes_with_argument(tag) == 0; }));
}

TEST_F(PtyManagerTest, WritesGoOnlyToTheTerminalTheyWereMeantFor) {
  const auto missing = manager_->write_terminal("nobody", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().texto, "painel nobody sem terminal");
  // The same missing pane is an error for `write_terminal` but an ordinary false here, so callers
  // can tell a terminal that has gone from a write that failed.
  EXPECT_EQ(manager_->try_write_terminal("nobody", 1, "x"), false);

  ASSERT_TRUE(manager_->spawn_terminal("p", shell("exec cat")));
  const auto first = manager_->terminal_exists("p");
  ASSERT_TRUE(first);
  manager_->kill_terminal("p");
  // `kill_terminal` has already taken the session off the map, so the name is free at once, even
  // if the old process has not finished dying.
  ASSERT_TRUE(manager_->spawn_terminal("p", shell("stty -echo; echo ready; exec cat")));
  const auto second = manager_->terminal_exists("p");
  ASSERT_TRUE(second);
  EXPECT_GT(*second, *first);
  ASSERT_TRUE(output_contains("p", "ready"));
  // The old generation names a terminal that is gone, so its bytes must not reach the one that
  // took its place.
  EXPECT_EQ(manager_->try_write_terminal("p", *first, "stale\r"), false);
  EXPECT_EQ(manager_->try_write_terminal("p", *second, "fresh\r"), true);
  ASSERT_TRUE(output_contains("p", "fresh"));
  // Checked after "fresh" has come back: writes keep their order, so a stale text would have been
  // echoed before it.
  EXPECT_EQ(log_->output_of("p").find("stale"), std::string::npos);
}

TEST_F(PtyManagerTest, AWriteBlockedOnOneTerminalHoldsUpNoOther) {
  // A child that never reads: its input fills up and a write that waits
  // until it is written blocks.
  ASSERT_TRUE(manager_->spawn_terminal("stuck", shell("exec sleep 30")));
  ASSERT_TRUE(manager_->spawn_terminal("free", shell("stty -echo; echo ready; exec cat")));
  ASSERT_TRUE(output_contains("free", "ready"));
  const auto stuck = manager_->terminal_exists("stuck");
  ASSERT_TRUE(stuck);
  std::atomic<bool> returned{false};
  // `try_write_terminal` returns once its bytes are written, and 1 MiB is far more than the
  // terminal's input holds, so this thread stays inside the call.
  std::thread writer([&] {
    (void)manager_->try_write_terminal("stuck", *stuck, std::string(1 << 20, 'x'));
    returned = true;
  });
  EXPECT_TRUE(manager_->write_terminal("free", "still typing\r"));
  EXPECT_TRUE(output_contains("free", "still typing"));
  EXPECT_TRUE(manager_->terminal_exists("stuck"));
  // Even the blocked terminal can be looked up and resized, since the waiting writer does not hold
  // the lock on the session map.
  EXPECT_TRUE(manager_->resize_terminal("stuck", 90, 20));
  // Confirms the write was still blocked during the checks above; had it returned early, they
  // would have shown nothing.
  EXPECT_FALSE(returned);
  // Ending the terminal frees the blocked writer.
  manager_->kill_terminal("stuck");
  EXPECT_TRUE(test::wait_until([&] { return returned.load(); }));
  writer.join();
}

// What the UI thread writes: a paste larger than the terminal takes while
// its program does not read.
TEST_F(PtyManagerTest, AWriteNeverWaitsForAChildThatDoesNotReadAndReachesItWholeAndInOrder) {
  test::TempDir dir;
  std::string paste;
  // Numbered lines of 13 bytes, so a lost or swapped part changes the text. It takes 80,660 of
  // them, 1,048,580 bytes, and the 27-byte tail is written in a second call.
  for (int i = 0; paste.size() < (1u << 20); ++i) paste += fmt::format("line {:07}\n", i);
  const std::string tail = "and the key typed after it\n";
  const auto total = paste.size() + tail.size();
  ASSERT_TRUE(manager_->spawn_terminal(
      "p", shell(fmt::format("cd '{}' && stty raw -echo && echo ready && until [ -e go ]; do sleep 0.02; done; "
                             "head -c {} > got && echo done",
                             dir.path().string(), total))));
  ASSERT_TRUE(output_contains("p", "ready"));
  std::atomic<bool> returned{false};
  // The writes run on their own thread so that one which waits for the child shows up as a failed
  // wait on the test's thread.
  std::thread writer([&] {
    EXPECT_TRUE(manager_->write_terminal("p", paste));
    EXPECT_TRUE(manager_->write_terminal("p", tail));
    returned = true;
  });
  // Has to come before `go` is created: up to here the child has read nothing, so both writes
  // returned with bytes still queued.
  EXPECT_TRUE(test::wait_until([&] { return returned.load(); })) << "a write waited for the child";
  test::write_file(dir / "go", "");
  EXPECT_TRUE(output_contains("p", "done"));
  writer.join();
  EXPECT_TRUE(test::read_file(dir / "got") == paste + tail);
}

// What the sequencer asks before an Enter: a text just typed into a child
// that has read everything counts as unread at once, though the kernel hands
// it to the child's side of the terminal a moment later. Each round is a
// child of its own that never reads.
TEST_F(PtyManagerTest, ATextJustTypedCountsAsUnreadTheMomentTheWriteReturns) {
  // The gap this guards is a matter of timing, so one round could pass by luck; 30 give it more
  // chances to show.
  for (int round = 0; round < 30; ++round) {
    const std::string pane = fmt::format("p{}", round);
    ASSERT_TRUE(manager_->spawn_terminal(pane, shell("stty raw -echo && echo ready && exec sleep 60")));
    ASSERT_TRUE(output_contains(pane, "ready"));
    const auto generation = manager_->terminal_exists(pane);
    ASSERT_TRUE(generation);
    // The count must start from 0, or the check after the write could be met by older input.
    ASSERT_EQ(manager_->unread_input(pane, *generation), 0u);
    ASSERT_EQ(manager_->try_write_terminal(pane, *generation, "fix the bug"), true);
    EXPECT_NE(manager_->unread_input(pane, *generation), 0u) << "round " << round;
  }
}

// A pane nobody draws, or one whose view stopped drawing it: the program
// prints at its own rate with nothing acknowledged.
TEST_F(PtyManagerTest, ATerminalNoViewDrawsIsNeverHeld) {
  constexpr OutputFlowLimits limits{.high = 32 * 1024, .low = 4 * 1024, .stall = 600s};
  struct Case {
    const char* name;
    bool drawn;
    std::function<void(PtyManager&)> view_leaves;
  };
  const Case cases[] = {
      {"drawn by no view from the start", false, [](PtyManager&) {}},
      {"the view stops drawing it", true, [](PtyManager& m) { m.set_output_drawn("p", false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_manager(system_clock(), limits);
    auto request = ready_then_seq(50000, "exec sleep 60");
    request.drawn = c.drawn;
    ASSERT_TRUE(manager_->spawn_terminal("p", std::move(request)));
    ASSERT_TRUE(output_contains("p", "ready"));
    ASSERT_TRUE(manager_->write_terminal("p", "\n"));
    const std::string expected = seq_output(50000) + "END";
    // Lets the drawn terminal reach its high mark first, with nothing acknowledged, so that
    // leaving is what frees it.
    if (c.drawn) {
      ASSERT_TRUE(test::wait_until([&] { return log_->output_of("p").size() > limits.high; }));
    }
    c.view_leaves(*manager_);
    // The stall bound is 600 s, so output that completes within 30 s cannot owe it to the view
    // being given up on.
    ASSERT_TRUE(test::wait_until([&] { return log_->output_of("p").size() >= expected.size(); }, 30s));
    EXPECT_TRUE(log_->output_of("p") == expected);
  }
}

TEST_F(PtyManagerTest, EndingATerminalReportsNoExit) {
  struct Way {
    const char* name;
    std::function<void(PtyManager&, const std::string&)> end;
  };
  // Each entry ends the same terminal by a different route. The 30 s graces are upper limits: this
  // shell does not catch the hang-up, so it quits well before.
  const Way ways[] = {
      {"close", [](PtyManager& m, const std::string& p) { m.close_terminal(p); }},
      {"kill", [](PtyManager& m, const std::string& p) { m.kill_terminal(p); }},
      {"background close",
       [](PtyManager& m, const std::string& p) {
         auto done = m.close_terminal_in_background(p, 10ms);
         ASSERT_TRUE(done);
         // The rest of the tree is ended on another thread; waiting for it here lets the common
         // checks below treat this route like the others.
         done->wait();
       }},
      {"close all", [](PtyManager& m, const std::string&) { m.close_all_terminals(); }},
      {"kill all", [](PtyManager& m, const std::string&) { m.kill_all_terminals(); }},
      {"kill all after a hang-up", [](PtyManager& m, const std::string&) { m.kill_all_terminals(30s); }},
      {"close after a hang-up", [](PtyManager& m, const std::string& p) { m.close_terminal(p, 30s); }},
      {"close all after a hang-up", [](PtyManager& m, const std::string&) { m.close_all_terminals(30s); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    make_manager();
    // The background sleep is a grandchild that outlives its shell unless the whole tree is ended.
    // The full stop after its pid shows when the number has arrived complete.
    ASSERT_TRUE(manager_->spawn_terminal("p", shell("sleep 30 & echo \"grandchild $!.\"; wait")));
    ASSERT_TRUE(output_contains("p", "."));
    // From "grandchild 1234." this takes what follows the first space, and `atoi` stops at the
    // full stop, giving 1234. Text without a number gives 0, which the next check rejects.
    const int grandchild = std::atoi(log_->output_of("p").substr(log_->output_of("p").find(' ') + 1).c_str());
    ASSERT_GT(grandchild, 1);
    const auto pid = manager_->terminal_pid("p");
    ASSERT_TRUE(pid);
    EXPECT_EQ(manager_->terminal_pids(), std::vector<std::uint32_t>{*pid});
    way.end(*manager_, "p");
    // The pane is gone as soon as the call returns, while its last size and its pid, now listed as
    // closed, remain available.
    EXPECT_EQ(manager_->terminal_exists("p"), std::nullopt);
    EXPECT_EQ(manager_->list_terminal_panes(), std::vector<std::string>{});
    EXPECT_EQ(manager_->terminal_size("p"), (TerminalSize{80, 24}));
    EXPECT_EQ(manager_->closed_terminal_pids(15s), std::vector<std::uint32_t>{*pid});
    EXPECT_TRUE(test::wait_until([&] { return !process_alive(*pid); }));
    // The rest of the tree goes with the session's job.
    EXPECT_TRUE(test::wait_until([&] { return !process_alive(static_cast<std::uint32_t>(grandchild)); }));
    finish();
    // Read after `finish`: a late exit would have been logged by then.
    EXPECT_TRUE(log_->exits_copy().empty());
  }
}

// What a program does as it shuts down on a hang-up (an agent writing its last
// log lines) is done before the call returns; one that ignores the hang-up is
// killed once the grace is over.
TEST_F(PtyManagerTest, EndingAllAfterAHangUpLetsEachChildEndByItself) {
  struct Way {
    const char* name;
    std::function<void(PtyManager&)> end;
  };
  // The 1 s grace is longer than the 0.2 s the first child needs to write its line and runs out
  // for the one that ignores the hang-up.
  const Way ways[] = {
      {"kill all", [](PtyManager& m) { m.kill_all_terminals(1s); }},
      {"close all", [](PtyManager& m) { m.close_all_terminals(1s); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    make_manager();
    test::TempDir dir;
    const auto written = dir.path() / "ultima-linha";
    // A shell runs its trap once the current foreground command ends, so the loop uses short
    // sleeps. "pronto." is printed after the trap is set, so a hang-up sent later cannot come too
    // early.
    ASSERT_TRUE(manager_->spawn_terminal("ends", shell("trap 'sleep 0.2; echo resposta > " + written.string() +
                                                       "; exit 0' HUP; echo pronto.; while :; do sleep 0.05; done")));
    ASSERT_TRUE(manager_->spawn_terminal("deaf", shell("trap '' HUP; echo surdo.; while :; do sleep 0.05; done")));
    ASSERT_TRUE(output_contains("ends", "pronto.") && output_contains("deaf", "surdo."));
    // Taken beforehand, because the pane has no pid to give once it is ended.
    const auto deaf = manager_->terminal_pid("deaf");
    ASSERT_TRUE(deaf);
    way.end(*manager_);
    std::string content;
    // Read at once, with no polling: the line has to be there when the call returns.
    std::ifstream(written) >> content;
    EXPECT_EQ(content, "resposta");
    EXPECT_TRUE(test::wait_until([&] { return !process_alive(*deaf); }));
    EXPECT_EQ(manager_->list_terminal_panes(), std::vector<std::string>{});
    finish();
    EXPECT_TRUE(log_->exits_copy().empty());
  }
}

// A terminal started with a hang-up grace is hung up and let quit by itself
// however it is ended, the callers that pass no grace of their own included;
// one that ignores the hang-up is still killed once its grace is over.
TEST_F(PtyManagerTest, ATerminalWithAHangUpGraceQuitsByItselfHoweverItIsEnded) {
  struct Way {
    const char* name;
    std::function<void(PtyManager&, const std::string&)> end;
  };
  const Way ways[] = {
      {"kill", [](PtyManager& m, const std::string& p) { m.kill_terminal(p); }},
      {"close", [](PtyManager& m, const std::string& p) { m.close_terminal(p); }},
      {"close in the background", [](PtyManager& m, const std::string& p) { m.close_terminal_in_background(p, 1ms); }},
      {"close all", [](PtyManager& m, const std::string&) { m.close_all_terminals(); }},
      {"kill all", [](PtyManager& m, const std::string&) { m.kill_all_terminals(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    make_manager();
    test::TempDir dir;
    const auto written = dir.path() / "ultima-linha";
    auto ends = shell("trap 'echo resposta > " + written.string() +
                      "; exit 0' HUP; echo pronto.; while :; do sleep 0.05; done");
    // Long enough that a child which quits by itself is never cut off, while the 1 ms given to the
    // other child shows that ignoring the hang-up does not save it.
    ends.hang_up_grace = 30s;
    auto deaf = shell("trap '' HUP; echo surdo.; while :; do sleep 0.05; done");
    deaf.hang_up_grace = 1ms;
    ASSERT_TRUE(manager_->spawn_terminal("ends", std::move(ends)));
    ASSERT_TRUE(manager_->spawn_terminal("deaf", std::move(deaf)));
    ASSERT_TRUE(output_contains("ends", "pronto.") && output_contains("deaf", "surdo."));
    const auto pids = std::array{*manager_->terminal_pid("ends"), *manager_->terminal_pid("deaf")};
    way.end(*manager_, "ends");
    // For the routes that end every terminal, this second call finds none left and changes
    // nothing.
    way.end(*manager_, "deaf");
    for (const auto pid : pids) EXPECT_TRUE(test::wait_until([&] { return !process_alive(pid); })) << pid;
    // The file is read after both processes are gone, so a missing line means the child was killed
    // before its trap ran.
    EXPECT_EQ(test::read_file(written), "resposta\n") << "killed before it could quit by itself";
    EXPECT_EQ(manager_->list_terminal_panes(), std::vector<std::string>{});
    finish();
    EXPECT_TRUE(log_->exits_copy().empty());
  }
}

// A pane closed in the background whose program quits at the hang-up but
// left a server running that takes no notice of hang-ups: the manager's
// shutdown right after, as a quit, leaves none of them, whether the program
// quit by itself or its grace still ran.
TEST_F(PtyManagerTest, AShutdownRightAfterABackgroundCloseLeavesNoProcessOfThePane) {
  struct Case {
    const char* name;
    const char* on_hang_up;
  };
  // `exit 0` quits at the hang-up. `:` does nothing, so the loop goes on and the grace is still
  // running when the shutdown starts.
  const Case cases[] = {
      {"the program quits at the hang-up", "exit 0"},
      {"the program holds on through the hang-up", ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_manager();
    test::TempDir dir;
    const auto pids = dir.path() / "servidores";
    // An ignored signal stays ignored across `exec`, so the sleep takes no notice of the hang-up.
    // Its pid is written to a temporary file and then renamed, so the file appears complete.
    auto request = shell(std::string("trap '") + c.on_hang_up + "' HUP; (trap '' HUP; exec sleep 300) & echo $! > " +
                         pids.string() + ".tmp; mv " + pids.string() + ".tmp " + pids.string() +
                         "; echo pronto.; while :; do sleep 0.05; done");
    request.hang_up_grace = 2s;
    ASSERT_TRUE(manager_->spawn_terminal("p", std::move(request)));
    ASSERT_TRUE(output_contains("p", "pronto."));
    std::istringstream read_pids(test::read_file(pids));
    std::vector<std::uint32_t> tree{*manager_->terminal_pid("p")};
    for (std::uint32_t pid = 0; read_pids >> pid;) tree.push_back(pid);
    // The shell and the one server it left running.
    ASSERT_EQ(tree.size(), 2u);
    // The 30 s for the rest of the tree are far from over when `finish` runs, so the shutdown has
    // to end those processes without waiting that long.
    ASSERT_TRUE(manager_->close_terminal_in_background("p", 30s));
    finish();
    // Checked once, without polling: the processes must already be gone when the manager has been
    // destroyed.
    for (const auto pid : tree)
      EXPECT_FALSE(test::process_running(static_cast<int>(pid))) << pid << " outlived the shutdown";
    // Stops whatever a failed check would otherwise leave running for up to 300 s.
    for (const auto pid : tree) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
}

TEST_F(PtyManagerTest, EndingAPaneWithoutTerminalDoesNothing) {
  manager_->close_terminal("nobody");
  manager_->kill_terminal("nobody");
  EXPECT_EQ(manager_->close_terminal_in_background("nobody", 1ms), std::nullopt);
  // A pane that never had a terminal must not leave a pid in the list of closed ones.
  EXPECT_TRUE(manager_->closed_terminal_pids(600s).empty());
}

TEST_F(PtyManagerTest, ClosedPidsAgeOut) {
  // Moved by hand, so the ages below are exact and the test does not wait for real minutes.
  ManualClock clock;
  make_manager(clock);
  auto spawn_and_kill = [&](const std::string& pane) {
    EXPECT_TRUE(manager_->spawn_terminal(pane, shell("exec sleep 30")));
    const auto pid = *manager_->terminal_pid(pane);
    manager_->kill_terminal(pane);
    return pid;
  };
  const auto first = spawn_and_kill("a");
  clock.advance(14900ms);
  EXPECT_EQ(manager_->closed_terminal_pids(15s), std::vector<std::uint32_t>{first});
  // The age is now exactly 15 s, and the limit is strict: at 14.9 s the pid was listed, at 15.0 s
  // it no longer is.
  clock.advance(100ms);
  EXPECT_TRUE(manager_->closed_terminal_pids(15s).empty());
  // Kept, though old, until another pid is recorded 600 s after it.
  clock.advance(585s);
  // 15 s + 585 s make 600 s. Age alone does not remove the entry; recording the next closed pid
  // does, as the last check shows.
  EXPECT_EQ(manager_->closed_terminal_pids(3600s), std::vector<std::uint32_t>{first});
  const auto second = spawn_and_kill("b");
  EXPECT_EQ(manager_->closed_terminal_pids(3600s), std::vector<std::uint32_t>{second});
}

TEST_F(PtyManagerTest, AGrandchildHoldingTheTerminalDoesNotHoldUpTheExit) {
  test::TempDir dir;
  const auto pid_file = dir / "grandchild";
  // The background sleep keeps the terminal open after the shell has exited, so no end of file
  // comes from it, and the exit has to follow from the child's own end.
  ASSERT_TRUE(manager_->spawn_terminal("p", shell("sleep 30 & echo $! > '" + pid_file.string() + "'; exit 5")));
  ASSERT_TRUE(test::wait_until([&] { return !log_->exits_copy().empty(); }));
  EXPECT_EQ(log_->exits_copy()[0].code, 5u);
  // A child that ended by itself leaves what it started running.
  const int grandchild = std::atoi(test::read_file(pid_file).c_str());
  // Guards the calls below: an unreadable file gives 0, and pid 0 would signal the test's own
  // process group.
  ASSERT_GT(grandchild, 1);
  // Differs from an ending through the manager, where the rest of the tree is ended too.
  EXPECT_TRUE(process_alive(static_cast<std::uint32_t>(grandchild)));
  ::kill(grandchild, SIGKILL);
}

TEST_F(PtyManagerTest, AGrandchildThatNeverStopsPrintingDoesNotHoldUpTheExit) {
  test::TempDir dir;
  const auto pid_file = dir / "grandchild";
  // Here output keeps coming after the shell has ended, so a reader that drained until silence
  // would never report the exit.
  ASSERT_TRUE(manager_->spawn_terminal(
      "p", shell("(while :; do echo more; done) & echo $! > '" + pid_file.string() + "'; sleep 0.2; exit 6")));
  // An EXPECT rather than an ASSERT, so that on failure the endless printer is still killed before
  // the test stops further down.
  EXPECT_TRUE(test::wait_until([&] { return !log_->exits_copy().empty(); }));
  const int grandchild = std::atoi(test::read_file(pid_file).c_str());
  if (grandchild > 1) ::kill(grandchild, SIGKILL);
  ASSERT_FALSE(log_->exits_copy().empty());
  EXPECT_EQ(log_->exits_copy()[0].code, 6u);
}

TEST_F(PtyManagerTest, SpawnTypeKillAndRespawnFromManyThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 15;
  std::atomic<bool> stop{false};
  std::atomic<int> echoed{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      // Two threads share each pane, so spawns and kills of one pane race.
      const std::string pane = "p" + std::to_string(t % 2);
      for (int round = 0; round < kRounds; ++round) {
        (void)manager_->spawn_terminal(pane, shell("exec cat"));
        // The generation may belong to the other thread's terminal, and that may end before the
        // write. An error or a false answer is then normal and is not counted.
        if (const auto generation = manager_->terminal_exists(pane)) {
          const std::string word = "w" + std::to_string(t) + "-" + std::to_string(round);
          if (manager_->try_write_terminal(pane, *generation, word + "\r").value_or(false)) ++echoed;
        }
        (void)manager_->resize_terminal(pane, static_cast<std::uint16_t>(40 + round), 20);
        (void)manager_->terminal_snapshot(pane);
        // Of the 15 rounds, five close and ten kill, so both routes race with each other and with
        // spawns.
        if (round % 3 == 0) {
          manager_->close_terminal(pane);
        } else {
          manager_->kill_terminal(pane);
        }
      }
    });
  }
  std::thread observer([&] {
    while (!stop) {
      (void)manager_->terminal_pids();
      (void)manager_->list_terminal_panes();
      (void)manager_->closed_terminal_pids(15s);
      std::this_thread::yield();
    }
  });
  // The observer keeps querying until the workers are done, so the lists are read while sessions
  // come and go.
  for (auto& w : workers) w.join();
  stop = true;
  observer.join();
  // How many writes get through depends on the races, so just one is required.
  EXPECT_GT(echoed, 0);
  // Each worker ends its pane after its last spawn, so no terminal can be left once they have all
  // been joined.
  EXPECT_TRUE(manager_->list_terminal_panes().empty());
  finish();
  EXPECT_TRUE(log_->exits_copy().empty());
}

// Shutting down, also from the callback itself, ends the terminals and their
// threads; a spawn afterwards starts nothing.
TEST(PtyManagerShutdown, EndsEveryTerminalAndRefusesLaterSpawns) {
  for (const bool from_callback : {false, true}) {
    SCOPED_TRACE(from_callback ? "from the callback" : "from outside");
    // Stays null until both terminals are running: a shutdown from an earlier output would make
    // the second spawn fail.
    std::atomic<PtyManager*> self{nullptr};
    std::atomic<bool> returned{false};
    // Declared after the two atomics its callback uses, so it is destroyed, and its threads are
    // waited for, while they still exist.
    PtyManager manager(
        [&](PtyEvent event) {
          PtyManager* m = self.load();
          if (from_callback && m != nullptr && std::holds_alternative<PtyOutput>(event)) {
            // Runs on the reader thread of the terminal that printed, so the shutdown cannot wait
            // for this thread without blocking itself; it waits for the others.
            m->shutdown();
            returned = true;
          }
        },
        4096);
    // Prints without end, so an output event is sure to follow once `self` is set.
    ASSERT_TRUE(manager.spawn_terminal("a", shell("while :; do echo tick; done")));
    ASSERT_TRUE(manager.spawn_terminal("b", shell("sleep 300")));
    // Taken before the shutdown, which removes the terminals and with them this list.
    const auto pids = manager.terminal_pids();
    self = &manager;
    if (from_callback) {
      ASSERT_TRUE(test::wait_until([&] { return returned.load(); }));
    } else {
      manager.shutdown();
    }
    EXPECT_TRUE(manager.list_terminal_panes().empty());
    for (const auto pid : pids)
      EXPECT_TRUE(test::wait_until([&] { return !test::process_running(static_cast<int>(pid)); }));
    // The refusal is lasting and comes with its own message, and the pane stays unregistered.
    const auto again = manager.spawn_terminal("c", shell("sleep 300"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "os terminais foram encerrados");
    EXPECT_FALSE(manager.terminal_exists("c"));
  }
}

}  // namespace
}  // namespace morvik::pty
