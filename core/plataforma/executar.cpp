/*
 * Runs a child program and moves its input and output through pipes until it ends. After the spawn
 * the parent drops its copies of the child's ends, then one poll loop serves both outputs, the
 * input, the exit notice and the deadline. A last drain collects what is left in the pipes before
 * the exit status is taken.
 */
#include "core/plataforma/executar.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "core/base/idioma.hpp"

#include "core/base/unique_fd.hpp"
#include "core/plataforma/pidfd.hpp"

namespace morvik::plataforma {
namespace {

// The two ends are released separately: run_program drops the child's end right after the spawn
// and keeps its own for the loop.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Resultado<Pipe> make_pipe() {
  int fds[2];
  // The flag is set as the pipe is created, so a program started by another thread at that moment
  // cannot inherit the ends through exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return falha(std::strerror(errno));
  Pipe pipe;
  pipe.read_end = UniqueFd(fds[0]);
  pipe.write_end = UniqueFd(fds[1]);
  return pipe;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what the pipe holds now; false once it reached end of file or failed.
bool drain(int fd, std::string& sink) {
  char buffer[16384];
  while (true) {
    // The descriptor must be non-blocking: once the pipe is empty, read then gives EAGAIN, which
    // means "still open", instead of waiting for more.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// A program that closes its stdin early must not end us with SIGPIPE: the
// signal is blocked on this thread while we write, and a pending one is
// swallowed before the mask is restored.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_only_);
    sigaddset(&pipe_only_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only_, &previous_);
  }
  ~SigpipeBlocked() {
    const timespec zero{0, 0};
    // The zero timeout makes this a check rather than a wait: it fails at once when no SIGPIPE is
    // pending.
    while (sigtimedwait(&pipe_only_, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t pipe_only_;
  sigset_t previous_;
};

}  // namespace

Resultado<ProgramOutput> run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const RunOptions& options) {
  auto out = make_pipe();
  auto err = make_pipe();
  if (!out) return std::unexpected(out.error());
  if (!err) return std::unexpected(err.error());
  std::optional<Pipe> in;
  if (!options.input.empty()) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    in = std::move(*made);
  }

  SpawnRequest request;
  request.program = program;
  request.args = args;
  request.env = options.env;
  request.env_remove = options.env_remove;
  request.cwd = options.cwd;
  request.stdin_fd = in ? in->read_end.get() : -1;
  request.stdout_fd = out->write_end.get();
  request.stderr_fd = err->write_end.get();
  request.new_session = options.time_limit.count() > 0;
  // Stays in force until the function returns, so it covers each write in the loop.
  SigpipeBlocked sigpipe_blocked;
  auto pid = spawn_process(request);
  // These copies must go before the loop. While we held a write end, the output would never reach
  // end of file; while we held the read end of stdin, writing to a program that is gone would not
  // fail.
  out->write_end.reset();
  err->write_end.reset();
  if (in) in->read_end.reset();
  if (!pid) return std::unexpected(pid.error());

  // A pidfd becomes readable when its process ends. If it cannot be opened, the loop goes on
  // without that slot and relies on both streams reaching end of file, or on the time limit.
  const UniqueFd pidfd(pidfd_open(*pid, 0));
  set_nonblocking(out->read_end.get());
  set_nonblocking(err->read_end.get());
  if (in) set_nonblocking(in->write_end.get());

  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  ProgramOutput result;
  std::size_t written = 0;
  bool out_open = true;
  bool err_open = true;
  bool exited = false;
  while ((out_open || err_open) && !exited) {
    // Room for both outputs, the input and the pidfd. Slots shift when a descriptor is left out,
    // so each index is kept, with -1 for "not watched".
    pollfd fds[4];
    int count = 0;
    auto watch = [&](int fd, short events) {
      fds[count] = {fd, events, 0};
      return count++;
    };
    const int out_slot = out_open ? watch(out->read_end.get(), POLLIN) : -1;
    const int err_slot = err_open ? watch(err->read_end.get(), POLLIN) : -1;
    const int in_slot = in && in->write_end.get() >= 0 ? watch(in->write_end.get(), POLLOUT) : -1;
    const int pid_slot = pidfd.get() >= 0 ? watch(pidfd.get(), POLLIN) : -1;
    int wait_ms = -1;
    if (request.new_session) {
      // Rounded up, so that 0.4 ms left counts as 1 ms; rounding down would give 0 and kill the
      // program before its deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // The program leads its session, so its pid names the group.
        ::kill(-*pid, SIGKILL);
        wait_for_exit(*pid);
        return falha(fmt::format(fmt::runtime(tr("{} não terminou em {} ms", "{} did not finish within {} ms")),
                                 program.string(), options.time_limit.count()));
      }
      // The cap keeps the value within an int. A limit of 90000 ms waits up to 60000 ms first, and
      // the next round computes the rest.
      wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
    }
    if (poll(fds, static_cast<nfds_t>(count), wait_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event counts, not just POLLIN: a pipe whose writers are gone may report only POLLHUP,
    // and drain has to read that end of file so the slot is no longer watched.
    if (out_slot >= 0 && fds[out_slot].revents) out_open = drain(out->read_end.get(), result.out);
    if (err_slot >= 0 && fds[err_slot].revents) err_open = drain(err->read_end.get(), result.err);
    if (in_slot >= 0 && fds[in_slot].revents) {
      const ssize_t n = write(in->write_end.get(), options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing tells the program that its input is over. EAGAIN and EINTR leave the pipe open,
      // and the next round resumes at `written`.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) in->write_end.reset();
    }
    if (pid_slot >= 0 && fds[pid_slot].revents) exited = true;
  }
  // What the program wrote before it ended is all in the pipes by now.
  if (out_open) drain(out->read_end.get(), result.out);
  if (err_open) drain(err->read_end.get(), result.err);
  // Must come before the wait: a program that closed both outputs but still reads stdin would
  // otherwise wait for us while we wait for it.
  if (in) in->write_end.reset();
  result.exit_code = wait_for_exit(*pid);
  return result;
}

}  // namespace morvik::plataforma
