#include "core/plataforma/abrir.hpp"

#include <thread>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/spawn.hpp"

namespace morvik::plataforma {
namespace {

constexpr const char* kOpener = "xdg-open";

// The handler is looked up in the absolute folders of PATH only, and starts
// in "/": our own working folder may be a project, which is no place for the
// desktop's handler to run in.
Resultado<pid_t> spawn_handler(const std::string& target) {
  SpawnRequest request;
  request.program = kOpener;
  request.args = {target};
  request.cwd = "/";
  request.new_session = true;
  return spawn_process(request);
}

}  // namespace

Resultado<void> start_handler(const std::string& target) {
  auto pid = spawn_handler(target);
  if (!pid) return std::unexpected(pid.error());
  std::thread([pid = *pid] { wait_for_exit(pid); }).detach();
  return {};
}

Resultado<void> open_target(const std::filesystem::path& target) {
  const std::string& text = target.native();
  const bool web = text.starts_with("http://") || text.starts_with("https://");
  // For a file or folder the handler may be the file manager itself, living
  // as long as its window; its exit says nothing.
  if (!web) return start_handler(text);
  auto pid = spawn_handler(text);
  if (!pid) return std::unexpected(pid.error());
  const int code = wait_for_exit(*pid);
  if (code != 0) {
    return falha(fmt::format(fmt::runtime(tr("{} falhou ({})", "{} failed ({})")), kOpener, exit_status_text(code)));
  }
  return {};
}

std::vector<std::filesystem::path> chrome_candidates() {
  std::vector<std::filesystem::path> found;
  for (const char* name : {"google-chrome-stable", "google-chrome", "chromium", "chromium-browser"}) {
    if (auto path = find_program(name)) found.push_back(std::move(*path));
  }
  return found;
}

bool chrome_available() { return !chrome_candidates().empty(); }

std::vector<std::string> chrome_args(const std::string& url, const std::optional<std::filesystem::path>& profile) {
  std::vector<std::string> args;
  if (profile) args.push_back("--user-data-dir=" + profile->native());
  args.push_back(url);
  return args;
}

Resultado<void> launch_chrome(const std::vector<std::string>& args) {
  const auto candidates = chrome_candidates();
  if (candidates.empty()) return falha(tr("Chrome não encontrado", "Chrome not found"));
  SpawnRequest request;
  request.program = candidates.front();
  request.args = args;
  request.new_session = true;
  auto pid = spawn_process(request);
  if (!pid) return std::unexpected(pid.error());
  std::thread([pid = *pid] { wait_for_exit(pid); }).detach();
  return {};
}

Resultado<void> open_chrome(const std::string& url, const std::optional<std::filesystem::path>& profile) {
  return launch_chrome(chrome_args(url, profile));
}

}  // namespace morvik::plataforma
