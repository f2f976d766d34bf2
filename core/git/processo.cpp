#include "core/git/processo.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/base/erro_texto.hpp"
#include "core/base/unique_fd.hpp"
#include "core/plataforma/ambiente.hpp"

extern char** environ;

namespace morvik::git {
namespace {

bool open_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = UniqueFd(fds[0]);
  write_end = UniqueFd(fds[1]);
  return true;
}

std::vector<std::string> environment_with(const EnvOverrides& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [key, value] : overrides) entries.push_back(key + "=" + value);
  // As every child Morvik starts: programs found in absolute folders only.
  for (auto& entry : entries) {
    if (entry.starts_with("PATH="))
      entry = "PATH=" + plataforma::absolute_search_path(std::string_view(entry).substr(5));
  }
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// False when the deadline passed before both streams ended.
bool drain(UniqueFd& out, UniqueFd& err, ProcessOutput& result, std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    const int ready = poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left, 60'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // ignored by poll from now on
        --open_count;
      }
    }
  }
  return true;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::atomic<BeforeRun> before_run{nullptr};

}  // namespace

void set_before_run(BeforeRun check) { before_run.store(check); }

Resultado<ProcessOutput> run_captured(const std::vector<std::string>& argv, const EnvOverrides& env,
                                      std::chrono::milliseconds prazo) {
  const auto deadline = std::chrono::steady_clock::now() + prazo;
  if (argv.empty()) return std::unexpected(erro_de_errno(EINVAL));
  if (const BeforeRun check = before_run.load()) check(argv);
  // Found the way every other child is, never in a folder relative to ours.
  const auto program = plataforma::which_with_pathext(argv[0], plataforma::environment_variable("PATH").value_or(""));
  if (!program) return std::unexpected(erro_de_errno(ENOENT));
  UniqueFd out_read, out_write, err_read, err_write;
  if (!open_pipe(out_read, out_write) || !open_pipe(err_read, err_write)) {
    return std::unexpected(erro_de_errno(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);

  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers = pointers_to(args);
  std::vector<std::string> environment = environment_with(env);
  std::vector<char*> env_pointers = pointers_to(environment);

  // A group of its own, so what it started goes with it when it overstays.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program->c_str(), &actions, &attributes, arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Our copies of the write ends must go, or the reads never see the end.
  out_write.reset();
  err_write.reset();
  if (rc != 0) return std::unexpected(erro_de_errno(rc));

  ProcessOutput result;
  const bool ended = drain(out_read, err_read, result, deadline);
  if (!ended) kill(-pid, SIGKILL);
  // Should reading stop early, a child still writing must see a closed pipe
  // rather than block forever while we wait for it.
  out_read.reset();
  err_read.reset();
  result.status = wait_for(pid);
  if (!ended) return std::unexpected(Erro{"o programa não terminou no prazo", Erro::Tipo::cortado});
  return result;
}

}  // namespace morvik::git
