// The pacing of a turn's retries and status lines, on a clock the test moves.
#include "core/coordenacao/tomar_vez.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "core/coordenacao/turnos_de_teste.hpp"
#include "tests/support/language.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::coordenacao {
namespace {

using namespace std::chrono_literals;

// Monotonic time that moves only when told, safe to read from another
// thread; counts its reads, so a test can tell a polling loop saw a change.
class TestClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steady_now() const override {
    ++reads_;
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns_.load())));
  }
  void advance(std::chrono::nanoseconds by) { ns_ += by.count(); }
  std::uint64_t reads() const { return reads_; }

 private:
  std::atomic<std::int64_t> ns_{0};
  mutable std::atomic<std::uint64_t> reads_{0};
};

// Standard error goes to a file for as long as this lives.
class StderrToFile {
 public:
  explicit StderrToFile(std::filesystem::path file) : file_(std::move(file)), saved_(dup(STDERR_FILENO)) {
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrToFile() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(test::read_file(file_));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::filesystem::path file_;
  int saved_;
};

TEST(FalhaAoPreparar, GivesUpAtTheTenthFailureOfOneKindInARowAndWarnsOncePerInterval) {
  test::LanguageGuard portuguese(false);
  test::TempDir dir;
  ManualClock clock;
  ConfigVez config;
  config.relogio = &clock;
  StderrToFile err(dir / "err");
  TentativasVez tentativas;
  struct Step {
    const char* name;
    int tipo;
    std::chrono::milliseconds after;  // since the step before
    bool gives_up;
    std::size_t warnings;  // lines written so far
  };
  const Step a = {"another A", 5, 1s, false, 1};
  const Step b = {"another B", 7, 0ms, false, 2};
  const Step steps[] = {
      {"first A warns", 5, 0ms, false, 1},
      a,
      a,
      a,
      a,
      a,
      a,
      a,
      {"ninth A, just inside the interval", 5, 52999ms, false, 1},
      {"a B starts its own count and warns a minute on", 7, 1ms, false, 2},
      b,
      b,
      b,
      b,
      b,
      b,
      b,
      b,
      {"tenth B in a row gives up", 7, 0ms, true, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    clock.advance(step.after);
    const ErroVez erro{step.tipo == 5 ? "A" : "B", step.tipo};
    EXPECT_EQ(falha_ao_preparar(tentativas, "db", erro, config), step.gives_up);
    EXPECT_EQ(err.lines().size(), step.warnings);
  }
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"db: não foi possível preparar a vez (A); tentando de novo",
                                                   "db: não foi possível preparar a vez (B); tentando de novo"}));
}

// A waiter behind a live holder: one status line at once, the next only when
// a whole interval has gone by on the turn's clock, and its ticket refreshed
// on that clock too.
TEST(AcquireResourceTurn, PacesTheWaitingLineAndTheTicketRefreshByItsClock) {
  test::LanguageGuard portuguese(false);
  test::TempDir projeto;
  TestClock clock;
  ConfigVez config;
  config.passo = 1ms;
  config.carencia = 0ms;  // the holder's ticket is free the moment it lets go
  config.relogio = &clock;
  const auto pid = static_cast<std::uint32_t>(getpid());
  std::optional<teste::Holder> holder = teste::holder(projeto.path(), "db", {1, 7, 1, pid}, agora_em_ms(), "npm test");
  StderrToFile err(projeto / "err");

  std::optional<std::expected<VezObtida, ErroVez>> taken;
  std::thread waiter([&] { taken = acquire_resource_turn({projeto.path(), 7, 2}, "db", "make", config); });
  const auto fila = pasta_fila(pasta_recursos(projeto.path()), "db");
  std::filesystem::path own_ticket;
  ASSERT_TRUE(test::wait_until([&] {
    for (const auto& entry : std::filesystem::directory_iterator(fila)) {
      const std::string name = entry.path().filename();
      if (name.ends_with("-7-2-" + std::to_string(pid) + ".senha")) own_ticket = entry.path();
    }
    return !own_ticket.empty() && err.lines().size() == 1;
  }));
  teste::set_age(own_ticket, 20s);
  // Waits until the loop has read the clock on a few more passes.
  const auto passes_go_by = [&] {
    const auto reads = clock.reads();
    return test::wait_until([&] { return clock.reads() >= reads + 3; });
  };

  clock.advance(59999ms);
  ASSERT_TRUE(passes_go_by());
  EXPECT_EQ(err.lines().size(), 1u);
  EXPECT_LT(idade_do_arquivo(teste::pasta(own_ticket.parent_path()), own_ticket.filename()).value(), 10s)
      << "refreshed once 30 s went by";
  clock.advance(1ms);
  EXPECT_TRUE(test::wait_until([&] { return err.lines().size() == 2; }));
  ASSERT_TRUE(passes_go_by());
  EXPECT_EQ(err.lines().size(), 2u);

  holder.reset();
  waiter.join();
  ASSERT_TRUE(taken && *taken) << (taken && !*taken ? (*taken).error().texto : "");
  for (const auto& line : err.lines()) {
    EXPECT_TRUE(line.starts_with("db em uso pela tarefa #1 (npm test) há ")) << line;
    EXPECT_TRUE(line.ends_with("; você está na 1ª posição da fila")) << line;
  }
}

}  // namespace
}  // namespace morvik::coordenacao
