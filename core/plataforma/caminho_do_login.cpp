#include "core/plataforma/caminho_do_login.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/lancamento.hpp"
#include "core/plataforma/sessao_contida.hpp"

namespace morvik::plataforma {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a slow profile: nvm alone takes 1.5 to 2 s, and conda,
// pyenv or a zsh plugin manager each add as much again, read from a cold disk
// right after login, when the restored panes start and wait for this answer.
// A caller that may wait waits no longer for a run's first answer.
constexpr auto kFirstAnswer = std::chrono::seconds(30);
// A profile slower still is waited for in the background; one that has not
// answered by then waits on something (a question, a network folder) and
// would not.
constexpr auto kLongestRun = std::chrono::minutes(5);
constexpr auto kFreshFor = std::chrono::seconds(5);
// A shell that gave no answer is not asked again for a while, so it does not
// cost a run per lookup.
constexpr auto kNoAnswerFor = std::chrono::seconds(60);
constexpr std::string_view kBegin = "<morvik-path>";
constexpr std::string_view kEnd = "</morvik-path>";
// Builtins only: the login PATH may name no folder holding a printf.
constexpr const char* kPrintPath = "printf '<morvik-path>%s</morvik-path>' \"$PATH\"";

thread_local bool t_never_waits = false;

// What the answer depends on: a profile may build on HOME and on our PATH.
struct Asked {
  std::string shell;
  std::string home;
  std::string own_path;

  bool operator==(const Asked&) const = default;
};

struct Answer {
  Asked asked;
  Clock::time_point read_at;
  std::string path;  // empty: the shell gave none
  std::uint64_t run = 0;
};

// The last answer, and the one refresh that may be running; the refresh runs
// on a thread of its own, never a caller's, so no caller holds it up by more
// than it chose to wait.
class Remembered {
 public:
  void set_limits(LoginShellLimits limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
  }

  // `fresh_only`: an answer counts only from a run that starts after the call.
  std::string path_for(const Asked& asked, bool may_wait, bool fresh_only) {
    std::unique_lock lock(mutex_);
    const auto asked_at = Clock::now();
    const std::uint64_t first_run = fresh_only ? runs_ + 1 : 0;
    while (true) {
      const bool same = answer_ && answer_->asked == asked;
      const bool counts = same && answer_->run >= first_run;
      const bool fresh = counts && Clock::now() - answer_->read_at < (answer_->path.empty() ? kNoAnswerFor : kFreshFor);
      if (!fresh && !refreshing_) start_refresh(asked);
      if (counts) return answer_->path;
      std::string last = same ? answer_->path : std::string();
      if (!may_wait) return last;
      // A refresh for other settings, or an older one, may be running: wait
      // for its answer, then for ours. No caller waits on a run past its
      // first answer's bound: the shell goes on, and its answer counts once
      // it comes.
      const std::uint64_t seen = answers_;
      const auto deadline = std::min(asked_at, run_started_) + limits_.first_answer;
      if (!done_.wait_until(lock, deadline, [&] { return answers_ != seen || !refreshing_; })) return last;
    }
  }

  bool answered(const Asked& asked) {
    std::lock_guard lock(mutex_);
    return answer_ && answer_->asked == asked;
  }

  void when_answered(const Asked& asked, std::function<void()> then) {
    {
      std::lock_guard lock(mutex_);
      if (!answer_ || answer_->asked != asked) {
        if (!refreshing_) start_refresh(asked);
        waiting_.push_back({asked, std::move(then)});
        return;
      }
    }
    then();
  }

 private:
  // Requires: mutex_.
  void start_refresh(const Asked& asked) {
    refreshing_ = true;
    run_started_ = Clock::now();
    const std::uint64_t run = ++runs_;
    // The previous refresh has stored its answer and is at most telling
    // those who waited for it, which never takes this lock.
    if (worker_.joinable()) worker_.join();
    worker_ = std::jthread(
        [this, asked, run, limit = limits_.longest_run](std::stop_token stop) { refresh(stop, asked, run, limit); });
  }

  // Runs the shell for `asked`, then for the settings of those still waiting.
  void refresh(const std::stop_token& stop, Asked asked, std::uint64_t run, std::chrono::milliseconds limit) {
    while (true) {
      Answer answer{asked, {}, read_login_path(asked.shell, limit, stop), run};
      answer.read_at = Clock::now();
      std::vector<std::function<void()>> told;
      bool again = false;
      {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        ++answers_;
        std::erase_if(waiting_, [&](Waiting& w) {
          if (w.asked != answer_->asked && !stop.stop_requested()) return false;
          told.push_back(std::move(w.then));
          return true;
        });
        again = refreshing_ = !waiting_.empty();
        if (again) {
          asked = waiting_.front().asked;
          run = ++runs_;
          run_started_ = Clock::now();
          limit = limits_.longest_run;
        }
      }
      done_.notify_all();
      for (auto& then : told) then();
      if (!again) return;
    }
  }

  // The first complete answer; a marker a profile printed before it is noise.
  static std::optional<std::string> between_markers(std::string_view out) {
    const auto end = out.find(kEnd);
    if (end == std::string_view::npos) return std::nullopt;
    const auto begin = out.rfind(kBegin, end);
    if (begin == std::string_view::npos) return std::nullopt;
    return std::string(out.substr(begin + kBegin.size(), end - begin - kBegin.size()));
  }

  // Asked as a terminal's shell would be, interactive and login, since
  // version managers add their folders at the end of ~/.bashrc or
  // ~/.zshrc, which a shell reads only when interactive. Without a display:
  // a profile that asks for a key's passphrase in a dialog would show it to
  // a user who did not start anything, for a run that cannot use it.
  static std::string read_login_path(const std::string& shell, std::chrono::milliseconds limit, std::stop_token stop) {
    const auto ran = run_contained_session(
        shell, {"-i", "-l", "-c", kPrintPath}, {"DISPLAY", "WAYLAND_DISPLAY"}, limit,
        [](std::string_view out) { return between_markers(out).has_value(); }, std::move(stop));
    if (!ran) return {};
    return between_markers(*ran).value_or("");
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Answer> answer_;
  LoginShellLimits limits_{kFirstAnswer, kLongestRun};
  Clock::time_point run_started_;
  std::uint64_t runs_ = 0;
  std::uint64_t answers_ = 0;
  bool refreshing_ = false;
  struct Waiting {
    Asked asked;
    std::function<void()> then;
  };
  std::vector<Waiting> waiting_;
  // Last: at the process's end it is stopped and joined first, ending the
  // run under way while the rest is still there.
  std::jthread worker_;
};

Remembered& remembered() {
  static Remembered state;
  return state;
}

Asked asked_now() {
  return {login_shell_program(), environment_variable("HOME").value_or(""), environment_variable("PATH").value_or("")};
}

}  // namespace

std::string login_shell_program() {
  std::string shell = user_shell();
  if (access(shell.c_str(), X_OK) != 0) return "/bin/sh";
  return shell;
}

std::string login_shell_path() { return remembered().path_for(asked_now(), !t_never_waits, false); }

std::string fresh_login_shell_path() { return remembered().path_for(asked_now(), !t_never_waits, true); }

bool login_shell_answered() { return remembered().answered(asked_now()); }

void when_login_shell_answered(std::function<void()> then) { remembered().when_answered(asked_now(), std::move(then)); }

void never_wait_for_login_shell_on_this_thread() { t_never_waits = true; }

void set_login_shell_limits(LoginShellLimits limits) { remembered().set_limits(limits); }

LoginShellLimits default_login_shell_limits() { return {kFirstAnswer, kLongestRun}; }

}  // namespace morvik::plataforma
