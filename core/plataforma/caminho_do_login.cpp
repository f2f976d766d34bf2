#include "core/plataforma/caminho_do_login.hpp"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/executar.hpp"
#include "core/plataforma/lancamento.hpp"

namespace morvik::plataforma {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTimeLimit = std::chrono::seconds(3);
constexpr auto kFreshFor = std::chrono::seconds(5);
// A shell that gave no answer (a profile slower than the limit, say) is not
// asked again for a while, so it does not hold up every lookup by the limit.
constexpr auto kNoAnswerFor = std::chrono::seconds(60);
constexpr std::string_view kBegin = "<morvik-path>";
constexpr std::string_view kEnd = "</morvik-path>";
// Builtins only: the login PATH may name no folder holding a printf.
constexpr const char* kPrintPath = "printf '<morvik-path>%s</morvik-path>' \"$PATH\"";

struct Remembered {
  std::mutex mutex;
  bool read = false;
  std::string shell;
  std::string home;
  std::string own_path;
  Clock::time_point read_at;
  std::string path;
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

std::optional<std::string> between_markers(std::string_view out) {
  const auto begin = out.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  out.remove_prefix(begin + kBegin.size());
  const auto end = out.find(kEnd);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(out.substr(0, end));
}

std::string read_login_path(const std::string& shell) {
  RunOptions options;
  options.time_limit = kTimeLimit;
  const auto ran = run_program(shell, {"-l", "-c", kPrintPath}, options);
  if (!ran || ran->exit_code != 0) return {};
  return between_markers(ran->out).value_or("");
}

}  // namespace

std::string login_shell_path() {
  const std::string shell = shell_to_ask();
  const std::string home = environment_variable("HOME").value_or("");
  const std::string own_path = environment_variable("PATH").value_or("");
  auto& state = remembered();
  {
    std::lock_guard lock(state.mutex);
    if (state.read && state.shell == shell && state.home == home && state.own_path == own_path &&
        Clock::now() - state.read_at < (state.path.empty() ? kNoAnswerFor : kFreshFor)) {
      return state.path;
    }
  }
  // The shell runs outside the lock; two callers at once may both run it.
  std::string path = read_login_path(shell);
  std::lock_guard lock(state.mutex);
  state.read = true;
  state.shell = shell;
  state.home = home;
  state.own_path = own_path;
  state.read_at = Clock::now();
  state.path = path;
  return path;
}

}  // namespace morvik::plataforma
