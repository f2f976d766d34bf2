#include "core/pty/submit.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/pty/manager.hpp"
#include "core/pty/sequencer.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/terminal_reads.hpp"

namespace morvik::pty {
namespace {

std::string describe(const std::vector<SequencerStep>& steps) {
  std::string out;
  for (const auto& step : steps) {
    if (const auto* text = std::get_if<TextStep>(&step)) {
      out += "[" + text->bytes + "]";
    } else if (const auto* pause = std::get_if<PauseStep>(&step)) {
      out += "(" + std::to_string(pause->millis) + ")";
    } else {
      out += "<enter>";
    }
  }
  return out;
}

TEST(TypingSteps, ASubmittedTextGetsItsEnterApartAfterThePause) {
  const std::string pause = "(" + std::to_string(kSubmitPauseMs) + ")";
  struct Case {
    std::string text;
    bool bracketed_paste;
    std::string steps;
  };
  const Case cases[] = {
      {"fix it\r", false, "[fix it]" + pause + "<enter>"},
      {"fix it\r", true, "[fix it]" + pause + "<enter>"},
      {"linha um\nação dois\r", false, "[linha um\nação dois]" + pause + "<enter>"},
      {"linha um\nação dois\r", true, "[\x1b[200~linha um\nação dois\x1b[201~]" + pause + "<enter>"},
      {"a\x1b[201~\nrm -rf\x1b[200~ x\r", true, "[\x1b[200~a[201~\nrm -rf[200~ x\x1b[201~]" + pause + "<enter>"},
      {"a\x1b[20\x1b[201~1~\ntouch f\r", true, "[\x1b[200~a[20[201~1~\ntouch f\x1b[201~]" + pause + "<enter>"},
      {"one line\x1b[A\x03\x9b\r", false, "[one line[A]" + pause + "<enter>"},
      {"\x1b\r", true, "<enter>"},
      {"\r", true, "<enter>"},
      {"no submit", false, "[no submit]"},
      {"two\nlines", true, "[\x1b[200~two\nlines\x1b[201~]"},
      {"a\rb", false, "[a\rb]"},
      {"", false, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(typing_steps(c.text, c.bracketed_paste)), c.steps);
  }
}

// A child that records each read of its terminal, in a real terminal, typed
// into by a sequencer that asks the terminal what the child has not read.
struct TypedIntoAChild {
  TypedIntoAChild(bool bracketed_paste, int first_read_delay_ms) {
    PtySpawnRequest request;
    request.cwd = dir.path();
    request.command =
        PtyCommand{"sh", {"-c", test::terminal_reads_command(reads_file, bracketed_paste, first_read_delay_ms)}};
    request.cols = 80;
    request.rows = 24;
    EXPECT_TRUE(manager.spawn_terminal("p", std::move(request)));
    EXPECT_TRUE(test::wait_until([&] {
      std::lock_guard lock(mutex);
      return output.find("ready") != std::string::npos;
    }));
    generation = manager.terminal_exists("p").value_or(0);
  }
  ~TypedIntoAChild() { sequencer.stop(); }

  // The reads once the last one was an Enter.
  std::vector<std::string> reads_through_enter() {
    EXPECT_TRUE(test::wait_until([&] { return test::joined_reads(test::terminal_reads(reads_file)).ends_with("\r"); }));
    return test::terminal_reads(reads_file);
  }

  test::TempDir dir;
  const std::filesystem::path reads_file = dir / "reads";
  std::mutex mutex;
  std::string output;
  PtyManager manager{[this](PtyEvent event) {
                       if (auto* out = std::get_if<PtyOutput>(&event)) {
                         std::lock_guard lock(mutex);
                         output += out->text;
                       }
                     },
                     65536};
  std::uint64_t generation = 0;
  Sequencer sequencer{[this](const std::string& pane, std::uint64_t gen, std::string_view bytes) {
                        auto wrote = manager.try_write_terminal(pane, gen, bytes);
                        return wrote && *wrote;
                      },
                      [this](const std::string& pane, std::uint64_t gen) { return manager.unread_input(pane, gen); }};
};

// The child sees the text and its Enter as separate reads of the terminal,
// which is what makes an agent take the Enter as a submit; a child that
// turned bracketed paste on gets the text of several lines as a paste, with
// no control in it that could end the paste.
TEST(TypingSteps, ReachAChildAsTheTextAndThenEnterOnItsOwn) {
  TypedIntoAChild child(true, 0);
  ASSERT_TRUE(child.manager.bracketed_paste("p"));
  const std::string text = "primeira linha\nsegunda: ação, café, 日本語 …\nterceira";
  const std::string marker_formed_again = "\x1b[20\x1b[201~1~\ntouch f";
  child.sequencer.enqueue("p", child.generation,
                          typing_steps(text + marker_formed_again + "\r", child.manager.bracketed_paste("p")));
  auto reads = child.reads_through_enter();
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads.back(), "\r");
  reads.pop_back();
  EXPECT_EQ(test::joined_reads(reads), "\x1b[200~" + text + "[20[201~1~\ntouch f\x1b[201~");
}

// A child busy for longer than the pause would find the text and the Enter
// waiting together; the Enter waits until the text was read.
TEST(TypingSteps, EnterWaitsForAChildSlowerThanThePauseToReadTheText) {
  TypedIntoAChild child(false, 3 * static_cast<int>(kSubmitPauseMs));
  child.sequencer.enqueue("p", child.generation, typing_steps("fix the bug\r", false));
  EXPECT_EQ(child.reads_through_enter(), (std::vector<std::string>{"fix the bug", "\r"}));
}

}  // namespace
}  // namespace morvik::pty
