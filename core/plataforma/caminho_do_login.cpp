#include "core/plataforma/caminho_do_login.hpp"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/lancamento.hpp"
#include "core/plataforma/sessao_contida.hpp"

namespace morvik::plataforma {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTimeLimit = std::chrono::seconds(3);
// A caller that may wait gives up a little after the shell's own limit.
constexpr auto kLongestWait = kTimeLimit + std::chrono::seconds(2);
constexpr auto kFreshFor = std::chrono::seconds(5);
// A shell that gave no answer (a profile slower than the limit, say) is not
// asked again for a while, so it does not cost a run per lookup.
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
};

// The last answer, and the one refresh that may be running; the refresh runs
// on a thread of its own, never a caller's, so no caller holds it up by more
// than it chose to wait.
class Remembered {
 public:
  ~Remembered() {
    std::unique_lock lock(mutex_);
    if (worker_.joinable()) {
      lock.unlock();
      worker_.join();
    }
  }

  std::string path_for(const Asked& asked, bool may_wait) {
    std::unique_lock lock(mutex_);
    const auto deadline = Clock::now() + kLongestWait;
    while (true) {
      const bool have = answer_ && answer_->asked == asked;
      const bool fresh = have && Clock::now() - answer_->read_at < (answer_->path.empty() ? kNoAnswerFor : kFreshFor);
      if (!fresh && !refreshing_) start_refresh(asked);
      if (have) return answer_->path;
      if (!may_wait) return {};
      // A refresh for other settings may be running: wait for it, then for ours.
      if (!done_.wait_until(lock, deadline, [&] { return !refreshing_; })) return {};
    }
  }

 private:
  // Requires: mutex_.
  void start_refresh(const Asked& asked) {
    refreshing_ = true;
    // The previous refresh has stored its answer and is at most returning.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, asked] {
      Answer answer{asked, {}, read_login_path(asked.shell)};
      answer.read_at = Clock::now();
      {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        refreshing_ = false;
      }
      done_.notify_all();
    });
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
  // ~/.zshrc, which a shell reads only when interactive.
  static std::string read_login_path(const std::string& shell) {
    const auto ran = run_contained_session(shell, {"-i", "-l", "-c", kPrintPath}, kTimeLimit,
                                           [](std::string_view out) { return between_markers(out).has_value(); });
    if (!ran) return {};
    return between_markers(*ran).value_or("");
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Answer> answer_;
  bool refreshing_ = false;
  std::thread worker_;
};

Remembered& remembered() {
  static Remembered state;
  return state;
}

std::string shell_to_ask() {
  std::string shell = user_shell();
  if (access(shell.c_str(), X_OK) != 0) return "/bin/sh";
  return shell;
}

}  // namespace

std::string login_shell_path() {
  const Asked asked{shell_to_ask(), environment_variable("HOME").value_or(""),
                    environment_variable("PATH").value_or("")};
  return remembered().path_for(asked, !t_never_waits);
}

void never_wait_for_login_shell_on_this_thread() { t_never_waits = true; }

}  // namespace morvik::plataforma
