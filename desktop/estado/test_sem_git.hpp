#pragma once
// A check for the tests that no git runs under a lock the window and the
// other threads wait on.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/git/processo.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::estado::test {

// While it lives, a git started on a thread for which `held` says true of
// `st` ends the program, naming the lock and the git.
class NoGitUnder {
 public:
  using Held = bool (*)(const AppState& st);

  NoGitUnder(const AppState& st, Held held, const char* lock) : st_(st), held_(held), lock_(lock) {
    watching().store(this);
    git::set_before_run(&check);
  }
  ~NoGitUnder() {
    git::set_before_run(nullptr);
    watching().store(nullptr);
  }
  NoGitUnder(const NoGitUnder&) = delete;
  NoGitUnder& operator=(const NoGitUnder&) = delete;

 private:
  static std::atomic<const NoGitUnder*>& watching() {
    static std::atomic<const NoGitUnder*> watch{nullptr};
    return watch;
  }
  static void check(const std::vector<std::string>& argv) {
    const auto* watch = watching().load();
    if (watch == nullptr || !watch->held_(watch->st_)) return;
    std::string line;
    for (const auto& arg : argv) line += (line.empty() ? "" : " ") + arg;
    std::fprintf(stderr, "git run under the %s: %s\n", watch->lock_, line.c_str());
    std::abort();
  }

  const AppState& st_;
  const Held held_;
  const char* const lock_;
};

}  // namespace morvik::estado::test
