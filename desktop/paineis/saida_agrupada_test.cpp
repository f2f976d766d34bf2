// Terminal output joined per pane before it reaches the page.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "desktop/paineis/saida_agrupada.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "tests/support/log_capture.hpp"

namespace morvik::paineis {
namespace {

using std::chrono::milliseconds;

// What the UI was handed for each pane, joined, and how many events it took.
struct Received {
  std::map<std::string, std::string> text;
  std::map<std::string, std::size_t> events;
  std::size_t largest = 0;
};

Received received(const test::RecordingUi& ui) {
  Received out;
  for (const auto& payload : ui.payloads("pty-output")) {
    const auto pane = payload["pane"].get<std::string>();
    const auto text = payload["text"].get<std::string>();
    out.text[pane] += text;
    ++out.events[pane];
    out.largest = std::max(out.largest, text.size());
  }
  return out;
}

TEST(OutputCoalescer, ManySmallPiecesFromSeveralPanesArriveWholeInOrderInFewEvents) {
  constexpr int kPanes = 4;
  constexpr int kPieces = 20'000;
  constexpr std::size_t kLimit = 8 * 1024;
  test::RecordingUi ui;
  std::map<std::string, std::string> sent;
  for (int p = 0; p < kPanes; ++p) sent["pane-" + std::to_string(p)];
  {
    OutputCoalescer outputs(ui, milliseconds{5}, kLimit);
    std::vector<std::thread> readers;
    for (int p = 0; p < kPanes; ++p) {
      const std::string pane = "pane-" + std::to_string(p);
      std::string& expected = sent.at(pane);
      readers.emplace_back([&outputs, pane, &expected] {
        for (int n = 0; n < kPieces; ++n) {
          // Varied sizes, multi-byte text and a pause now and then, so pieces
          // go out at once, by the limit and by the timer.
          std::string piece = std::to_string(n) + (n % 7 == 0 ? "ç→\r\n" : ";");
          expected += piece;
          outputs.output(pane, std::move(piece));
          if (n % 5'000 == 4'999) std::this_thread::sleep_for(milliseconds{20});
        }
      });
    }
    for (auto& reader : readers) reader.join();
    ASSERT_TRUE(morvik::test::wait_until([&] { return received(ui).text == sent; }));
  }
  const Received got = received(ui);
  for (const auto& [pane, events] : got.events) {
    SCOPED_TRACE(pane);
    EXPECT_LT(events, kPieces / 20);
  }
  EXPECT_LT(got.largest, kLimit + 16);
}

TEST(OutputCoalescer, TheFirstPieceAfterQuietGoesAtOnceAndTheRestWhenTheWindowEnds) {
  test::RecordingUi ui;
  OutputCoalescer outputs(ui, milliseconds{300}, 1 << 20);
  outputs.output("a", "echo");
  EXPECT_EQ(received(ui).text["a"], "echo");  // on the caller's thread, before it returns
  outputs.output("a", " more");
  outputs.output("b", "other pane");  // another pane's quiet spell is its own
  EXPECT_EQ(received(ui).text, (std::map<std::string, std::string>{{"a", "echo"}, {"b", "other pane"}}));
  // Nothing more is printed: the waiting piece still goes.
  ASSERT_TRUE(morvik::test::wait_until([&] { return received(ui).text["a"] == "echo more"; }));
  EXPECT_EQ(received(ui).events["a"], 2u);

  // Quiet for well over a window: the pane holds nothing, and its next piece
  // goes at once again.
  std::this_thread::sleep_for(milliseconds{1'500});
  outputs.output("a", "!");
  EXPECT_EQ(received(ui).text["a"], "echo more!");
}

TEST(OutputCoalescer, FlushSendsWhatWaitsBeforeItReturns) {
  test::RecordingUi ui;
  OutputCoalescer outputs(ui, std::chrono::hours{1}, 1 << 20);
  outputs.flush("never-printed");
  outputs.output("a", "1");
  outputs.output("a", "2");
  outputs.output("a", "3");
  EXPECT_EQ(received(ui).text["a"], "1");
  outputs.flush("a");
  EXPECT_EQ(received(ui).text["a"], "123");
  EXPECT_EQ(received(ui).events["a"], 2u);
}

// A send the timer makes that throws is logged, and the timer goes on: the
// pane's later output still reaches the page.
TEST(OutputCoalescer, ASendThatThrowsOnTheTimerIsLoggedAndTheTimerGoesOn) {
  struct Refusing final : Ui {
    explicit Refusing(Ui& to) : to(to) {}
    void emit(std::string_view event, std::string payload) override {
      if (emits++ == 1) throw std::runtime_error("página fora do ar");
      to.emit(event, std::move(payload));
    }
    void notify(std::string title, std::string body) override { to.notify(std::move(title), std::move(body)); }
    Ui& to;
    std::atomic<int> emits{0};
  };
  morvik::test::LogCapture log;
  test::RecordingUi recorded;
  Refusing ui(recorded);
  OutputCoalescer outputs(ui, milliseconds{20}, 1 << 20);
  outputs.output("a", "echo");   // at once
  outputs.output("a", " lost");  // by the timer, whose send throws
  ASSERT_TRUE(morvik::test::wait_until([&] { return ui.emits == 2; }));
  outputs.output("a", " later");
  EXPECT_TRUE(morvik::test::wait_until([&] { return received(recorded).text["a"] == "echo later"; }));
  EXPECT_TRUE(log.has("app_lib::paineis: passo da saída agrupada interrompido por uma exceção: página fora do ar"));
}

// Through the pane code and a real terminal: a child that prints a lot and
// ends has all of its output told, in order, before its exit.
TEST(OutputCoalescer, APaneExitIsToldAfterAllOfItsOutput) {
  test::PaneWorld w;
  ASSERT_TRUE(w.run_in("busy", {"sh", "-c", "seq 1 30000; printf end"}));
  ASSERT_TRUE(morvik::test::wait_until([&] { return !w.ui.payloads("pty-exit").empty(); }, std::chrono::seconds(60)));
  std::string before_exit;
  for (const auto& event : w.ui.events()) {
    if (event.name == "pty-exit") break;
    if (event.name == "pty-output" && event.payload["pane"] == "busy") {
      before_exit += event.payload["text"].get<std::string>();
    }
  }
  std::string expected;
  for (int n = 1; n <= 30000; ++n) expected += std::to_string(n) + "\r\n";
  expected += "end";
  ASSERT_EQ(before_exit.size(), expected.size());
  EXPECT_TRUE(before_exit == expected);
}

}  // namespace
}  // namespace morvik::paineis
