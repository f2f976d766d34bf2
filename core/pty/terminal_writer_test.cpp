#include "core/pty/terminal_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::pty {
namespace {

// A FIFO stands for the terminal: its writes fail while no one reads it and
// work again once someone does, on the same descriptor.
class Fifo {
 public:
  Fifo() {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    reopen_reader();
    writer_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(writer_.valid());
  }
  UniqueFd take_writer() { return std::move(writer_); }
  void close_reader() { reader_.reset(); }
  void reopen_reader() {
    reader_ = UniqueFd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(reader_.valid());
  }
  // Everything readable now, appended to what was read before.
  const std::string& read_now() {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(reader_.get(), buffer, sizeof buffer)) > 0) read_.append(buffer, static_cast<std::size_t>(n));
    return read_;
  }

 private:
  morvik::test::TempDir dir_;
  std::filesystem::path path_ = dir_ / "terminal";
  UniqueFd reader_;
  UniqueFd writer_;
  std::string read_;
};

// Writes to a FIFO nobody reads raise SIGPIPE; the failure is what is tested.
struct IgnoredSigpipe {
  IgnoredSigpipe() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
  }
  ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &previous, nullptr); }
  struct sigaction previous = {};
};

TEST(TerminalWriter, AQueuedWriteThatFailsFailsItselfAndTheNextWriteGoesThrough) {
  const IgnoredSigpipe sigpipe;
  Fifo fifo;
  TerminalWriter writer(PtyWriter(fifo.take_writer(), std::make_shared<CloseSignal>()));

  // More than the FIFO holds: the rest waits for the drain, which fails once
  // the reader is gone.
  const auto lost = writer.write(std::string(1 << 20, 'a'));
  ASSERT_TRUE(lost.result);
  ASSERT_TRUE(lost.start_drain);
  {
    std::jthread drainer([&writer] { writer.drain(); });
    fifo.close_reader();
    EXPECT_FALSE(lost.done.get()) << "the write whose bytes were lost is told";
  }

  fifo.reopen_reader();
  const auto good = writer.write("good");
  std::jthread drainer;
  if (good.start_drain) drainer = std::jthread([&writer] { writer.drain(); });
  ASSERT_TRUE(good.result) << good.result.error().texto;
  EXPECT_TRUE(morvik::test::wait_until([&] { return fifo.read_now().ends_with("good"); })) << fifo.read_now().size();
  EXPECT_TRUE(good.done.get());
}

}  // namespace
}  // namespace morvik::pty
