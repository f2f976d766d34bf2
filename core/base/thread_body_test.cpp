/*
 * Runs bodies that return or throw on a real thread and compares the log lines they leave. A log
 * sink installed for each case gathers the lines, and the thread is joined before they are
 * compared.
 */
#include "core/base/thread_body.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace morvik {
namespace {

// The sink holds `this`, so the object must stay in place while installed; the destructor takes
// the sink out before `lines` is gone.
struct Logged {
  Logged() {
    log::set_sink([this](log::Level level, std::string_view target, std::string_view message) {
      lines.push_back(std::string(level == log::Level::error ? "error " : "other ") + std::string(target) + ": " +
                      std::string(message));
    });
  }
  ~Logged() { log::set_sink(nullptr); }
  std::vector<std::string> lines;
};

TEST(ThreadBody, AnExceptionLeavingTheBodyIsLoggedAndTheThreadEnds) {
  struct Case {
    const char* name;
    void (*body)();
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a body that returns", [] {}, {}},
      {"a standard exception",
       [] { throw std::runtime_error("sem fuso"); },
       {"error alvo: thread leitor encerrada por uma exceção: sem fuso"}},
      {"anything else", [] { throw 7; }, {"error alvo: thread leitor encerrada por uma exceção desconhecida"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Logged logged;
    // Joining first means the sink has finished writing to `lines`, which has no lock.
    std::thread([&] { run_thread_body("alvo", "leitor", c.body); }).join();
    EXPECT_EQ(logged.lines, c.lines);
  }
}

}  // namespace
}  // namespace morvik
