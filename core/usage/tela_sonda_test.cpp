/*
 * Checks the probe's event callback from both sides: what an event changes in the shared screen,
 * and that it wakes a waiting thread. A manual clock makes the timestamps exact, and a parser that
 * only records shows which bytes reached it.
 */
#include "core/usage/tela_sonda.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace morvik::usage {
namespace {

class RecordingParser : public ParserTela {
 public:
  explicit RecordingParser(std::string& fed) : fed_(fed) {}
  void alimentar(std::string_view bytes) override { fed_ += bytes; }
  std::string texto() const override { return fed_; }

 private:
  // Refers to the test's own string, which must outlive the parser.
  std::string& fed_;
};

TEST(RegistrarEventoSonda, CountsOutputBytesAndMarksTheEnd) {
  ManualClock clock;
  std::string fed;
  TelaSonda tela(std::make_unique<RecordingParser>(fed), clock.steady_now());
  const auto created = tela.ultima_saida;

  clock.advance(std::chrono::seconds(1));
  registrar_evento_sonda(tela, pty::PtyOutput{"claude", "uso: 50% ☺"}, clock);
  EXPECT_EQ(fed, "uso: 50% ☺");
  EXPECT_EQ(tela.bytes_recebidos, std::string("uso: 50% ☺").size());
  EXPECT_EQ(tela.ultima_saida, created + std::chrono::seconds(1));

  clock.advance(std::chrono::seconds(1));
  // The exit comes twice to show that repeating it changes nothing. The count stays at 12: nine
  // ASCII bytes plus three for the symbol.
  for (int i = 0; i < 2; ++i) {
    registrar_evento_sonda(tela, pty::PtyExit{"claude", "scrollback", 0}, clock);
    EXPECT_TRUE(tela.encerrada);
    EXPECT_EQ(tela.bytes_recebidos, 12u);
    EXPECT_EQ(tela.ultima_saida, created + std::chrono::seconds(1));
  }
}

TEST(RegistrarEventoSonda, WakesAProbeWaitingForOutputOrTheEnd) {
  std::string fed;
  TelaSonda tela(std::make_unique<RecordingParser>(fed), std::chrono::steady_clock::now());
  std::thread terminal([&] {
    registrar_evento_sonda(tela, pty::PtyOutput{"p", "abc"});
    registrar_evento_sonda(tela, pty::PtyExit{"p", "", 0});
  });
  {
    std::unique_lock lock(tela.mutex);
    // The predicate covers events that arrive before the wait begins.
    ASSERT_TRUE(tela.mudou.wait_for(lock, std::chrono::seconds(30), [&] { return tela.encerrada; }));
    EXPECT_EQ(tela.bytes_recebidos, 3u);
  }
  terminal.join();
}

}  // namespace
}  // namespace morvik::usage
