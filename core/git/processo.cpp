#include "core/git/processo.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "core/base/ambiente_do_processo.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/unique_fd.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/landlock.hpp"

namespace morvik::git {
namespace {

bool open_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = UniqueFd(fds[0]);
  write_end = UniqueFd(fds[1]);
  return true;
}

bool named_by(std::string_view name, const std::vector<std::string>& names) {
  return std::ranges::any_of(names, [&](std::string_view pattern) {
    return pattern.ends_with('*') ? name.starts_with(pattern.substr(0, pattern.size() - 1)) : name == pattern;
  });
}

std::vector<std::string> environment_with(const EnvOverrides& overrides, const std::vector<std::string>& without) {
  std::vector<std::string> entries;
  for (std::string& text : ambiente_do_processo()) {
    const std::string_view name = std::string_view(text).substr(0, text.find('='));
    bool replaced = named_by(name, without);
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) entries.push_back(std::move(text));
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

// What the child needs, all made before it starts: it shares our memory
// until it execs, so it only reads this and makes raw system calls.
struct ChildSetup {
  const char* program;
  char** argv;
  char** envp;
  int out_fd;
  int err_fd;
  int ruleset_fd;
  sigset_t mask;
  int error;          // set by the child when it cannot exec
  int error_fd = -1;  // where a forked child writes it instead
};

[[noreturn]] void child_failed(ChildSetup& setup) {
  setup.error = errno;
  if (setup.error_fd >= 0) syscall(SYS_write, setup.error_fd, &setup.error, sizeof setup.error);
  syscall(SYS_exit, 127);
  __builtin_unreachable();
}

// The kernel's sigaction, which the raw call takes.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};

// `fd` as the child's descriptor `target`, kept across exec.
bool place(int fd, int target) {
  if (fd == target) return syscall(SYS_fcntl, fd, F_SETFD, 0) == 0;
  return syscall(SYS_dup3, fd, target, 0) == target;
}

// Runs on its own stack in our memory while we wait (as vfork): none of our
// signal handlers may run here, and only raw system calls are made, so no
// library (a sanitizer's interceptors among them) changes state we share.
__attribute__((no_sanitize("address", "undefined", "thread"))) int child_main(void* argument) {
  auto& setup = *static_cast<ChildSetup*>(argument);
  constexpr long kMaskBytes = sizeof(std::uint64_t);
  for (int sig = 1; sig < NSIG; ++sig) {
    KernelSigaction current{};
    if (syscall(SYS_rt_sigaction, sig, nullptr, &current, kMaskBytes) != 0) continue;
    if (current.handler == SIG_IGN || current.handler == SIG_DFL) continue;
    const KernelSigaction fallback{.handler = SIG_DFL, .flags = 0, .restorer = nullptr, .mask = 0};
    syscall(SYS_rt_sigaction, sig, &fallback, nullptr, kMaskBytes);
  }
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &setup.mask, nullptr, kMaskBytes);
  // A group of its own, so what it started goes with it when it overstays.
  if (syscall(SYS_setpgid, 0, 0) != 0) child_failed(setup);
  const auto null_fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_fd < 0 || !place(null_fd, 0) || !place(setup.out_fd, 1) || !place(setup.err_fd, 2)) child_failed(setup);
  if (setup.ruleset_fd >= 0) {
    if (const int refused = plataforma::confinar_este_processo(setup.ruleset_fd); refused != 0) {
      errno = refused;
      child_failed(setup);
    }
  }
  syscall(SYS_execve, setup.program, setup.argv, setup.envp);
  child_failed(setup);
}

// Starts the child as posix_spawn would, confined first when a ruleset is
// given; no copy of our memory is made. The child's errno when it could not
// exec.
int start_child(ChildSetup& setup, pid_t& pid) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer takes a clone for a fork and marks the memory the child
  // shares with us as a forked child's, so every later thread of ours dies.
  // There the child is a real fork, which tells its error through a pipe.
  UniqueFd error_read, error_write;
  if (!open_pipe(error_read, error_write)) return errno;
  setup.error = 0;
  setup.error_fd = error_write.get();
  pthread_sigmask(SIG_SETMASK, nullptr, &setup.mask);
  pid = fork();
  if (pid == 0) child_main(&setup);
  if (pid < 0) return errno;
  error_write.reset();
  int error = 0;
  while (read(error_read.get(), &error, sizeof error) < 0 && errno == EINTR) {
  }
  if (error != 0) {
    wait_for(pid);
    return error;
  }
  return 0;
#else
  constexpr std::size_t kStack = 64 * 1024;
  void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return errno;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &setup.mask);
  setup.error = 0;
  pid = clone(child_main, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
  const int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &setup.mask, nullptr);
  munmap(stack, kStack);
  if (pid < 0) return clone_error;
  if (setup.error != 0) {
    wait_for(pid);
    return setup.error;
  }
  return 0;
#endif
}

std::atomic<BeforeRun> before_run{nullptr};

}  // namespace

void set_before_run(BeforeRun check) { before_run.store(check); }

std::chrono::milliseconds prazo_de_leitura() {
  const auto asked = plataforma::environment_variable("MORVIK_TESTE_PRAZO_DE_LEITURA");
  if (!asked) return kPrazoDeLeitura;
  int seconds = 0;
  const auto [end, error] = std::from_chars(asked->data(), asked->data() + asked->size(), seconds);
  if (error != std::errc{} || end != asked->data() + asked->size() || seconds <= 0) return kPrazoDeLeitura;
  return std::chrono::seconds(seconds);
}

Resultado<ProcessOutput> run_captured(const std::vector<std::string>& argv, const EnvOverrides& env,
                                      const plataforma::Confinamento* confinamento, std::chrono::milliseconds prazo,
                                      const std::vector<std::string>& sem) {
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

  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers = pointers_to(args);
  std::vector<std::string> environment = environment_with(env, sem);
  std::vector<char*> env_pointers = pointers_to(environment);

  ChildSetup setup{.program = program->c_str(),
                   .argv = arg_pointers.data(),
                   .envp = env_pointers.data(),
                   .out_fd = out_write.get(),
                   .err_fd = err_write.get(),
                   .ruleset_fd = confinamento ? confinamento->descritor() : -1,
                   .mask = {},
                   .error = 0};
  pid_t pid = 0;
  const int rc = start_child(setup, pid);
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
