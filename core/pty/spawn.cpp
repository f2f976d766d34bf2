/*
 * Starts a program in a new pseudo-terminal and registers it as a pane's session. The spawn
 * resolves the command or default shell, opens the pty, starts the child on its slave side, fills
 * the scrollback with any earlier history and then publishes the session under sessions_mutex.
 * Only then do the waiter and reader threads start, joined by a promise for the exit code. Once
 * the child runs, each failure path has to end and reap it, since no session owns it yet.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include "core/base/idioma.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/job.hpp"
#include "core/plataforma/lancamento.hpp"
#include "core/plataforma/spawn.hpp"
#include "core/pty/child_env.hpp"
#include "core/pty/history_end.hpp"
#include "core/pty/manager.hpp"
#include "core/pty/manager_state.hpp"
#include "core/pty/size_marker.hpp"

namespace morvik::pty {
namespace {

// Terminal threads are detached; the manager counts them so that it can
// wait for them when it goes away.
thread_local const ManagerState* t_counted_by = nullptr;

// The answer can be stale once the lock is released, so spawn_terminal tests stopped again under
// the lock it inserts with.
bool is_shut_down(const ManagerState& state) {
  std::lock_guard lock(state.sessions_mutex);
  return state.stopped;
}

PtyError shut_down_error() {
  return PtyError::plain(Erro{std::string(tr("os terminais foram encerrados", "the terminals were shut down"))});
}

// The names of ours that the child must not see.
std::vector<std::string> names_left_out(const EnvPairs& own, const EnvPairs& child) {
  // The views point into child, which outlives the set. With PATH, HOME and FOO in own and only
  // PATH and HOME in child, the result is FOO.
  std::set<std::string_view> kept;
  for (const auto& pair : child) kept.insert(pair.first);
  std::vector<std::string> removed;
  for (const auto& pair : own) {
    if (!kept.contains(pair.first)) removed.push_back(pair.first);
  }
  return removed;
}

Resultado<std::shared_ptr<ChildProcess>> start_child(const plataforma::LaunchSpec& launch,
                                                     const PtySpawnRequest& request, const std::string& search_path,
                                                     int slave) {
  const EnvPairs own = process_environment();
  plataforma::SpawnRequest spawn;
  spawn.program = launch.program;
  spawn.args = launch.args;
  spawn.env = child_environment(own, search_path, request.env, launch.env);
  // A name that child_environment dropped is merely absent from env, so it is also passed
  // explicitly as one to remove.
  spawn.env_remove = names_left_out(own, spawn.env);
  spawn.cwd = request.cwd;
  spawn.cwd_fd = request.cwd_fd;
  spawn.stdin_fd = spawn.stdout_fd = spawn.stderr_fd = slave;
  // On POSIX only a session leader can acquire a controlling terminal, so these two flags go
  // together.
  spawn.new_session = true;
  spawn.controlling_terminal = true;
  spawn.die_with_parent = true;
  auto pid = plataforma::spawn_process(spawn);
  if (!pid) return std::unexpected(pid.error());
  return std::make_shared<ChildProcess>(*pid);
}

// Having no job is not fatal: the failure is logged and the terminal runs without one.
std::optional<plataforma::ProcessJob> job_for(std::uint32_t pid) {
  auto job = plataforma::create_job_for_process(pid);
  if (job) return std::move(*job);
  std::fputs(fmt::format("pty: job do processo {}: {}\n", pid, job.error().texto).c_str(), stderr);
  return std::nullopt;
}

// A child already running when a later step fails must not outlive the
// failed spawn: its tree goes with the job, the child itself is killed and
// reaped here.
void end_failed_child(std::optional<plataforma::ProcessJob> job, ChildProcess& child) {
  job.reset();
  // The kill has to precede the wait, which would otherwise block until the child chose to exit.
  child.kill();
  (void)child.wait();
}

}  // namespace

// Compares addresses, so a thread counted by another manager gives false, as does one that never
// called enter_counted_thread.
bool on_counted_thread(const ManagerState& state) { return t_counted_by == &state; }

// The mark is thread-local, so this has to run on the counted thread itself, not on the one that
// starts it.
void enter_counted_thread(const ManagerState& state) { t_counted_by = &state; }

PtyResultado<void> PtyManager::spawn_terminal(const std::string& pane, PtySpawnRequest request) {
  if (is_shut_down(*state_)) return std::unexpected(shut_down_error());
  // This only spares the cost of starting a child; the check that decides is repeated under the
  // lock at the insert.
  if (terminal_exists(pane)) return std::unexpected(PtyError::already_running(pane));

  // A PATH in the request wins over the system's, and the same string serves both to find the
  // program and to build the child's environment.
  const std::string* requested_path = find_env(request.env, "PATH");
  const std::string search_path = requested_path ? *requested_path : plataforma::refresh_path_from_registry();

  plataforma::LaunchSpec launch;
  if (request.command) {
    const auto found = plataforma::which_with_pathext(request.command->program, search_path);
    if (!found) return std::unexpected(PtyError::not_found(request.command->program));
    launch = plataforma::launch_spec(*found, std::move(request.command->args));
  } else {
    auto shell = plataforma::default_shell();
    launch.program = std::move(shell.program);
    launch.args = std::move(shell.args);
  }

  // The raised size is used for the pty, the marker and the recorded size alike, so they agree: 0
  // by 24 becomes 1 by 24 in all three.
  const std::uint16_t cols = std::max<std::uint16_t>(request.cols, 1);
  const std::uint16_t rows = std::max<std::uint16_t>(request.rows, 1);
  auto pair = open_pty(rows, cols);
  if (!pair) return std::unexpected(PtyError::context("abrir pty", pair.error()));

  auto child = start_child(launch, request, search_path, pair->slave.get());
  // The parent drops its slave end whether or not the child started: the master sees no hang-up
  // while any slave descriptor stays open.
  pair->slave.reset();
  if (!child) return std::unexpected(PtyError::context("iniciar processo", child.error()));
  // The session, the waiter thread and the failure paths share this one object.
  std::shared_ptr<ChildProcess> killer = *child;
  const auto pid = static_cast<std::uint32_t>(killer->pid());
  std::optional<plataforma::ProcessJob> job = job_for(pid);

  auto reader = pair->master->clone_reader();
  if (!reader) {
    end_failed_child(std::move(job), *killer);
    return std::unexpected(PtyError::context("leitor do pty", reader.error()));
  }
  auto writer = pair->master->take_writer();
  if (!writer) {
    end_failed_child(std::move(job), *killer);
    return std::unexpected(PtyError::context("escritor do pty", writer.error()));
  }

  auto scrollback = std::make_shared<SharedScrollback>(state_->scrollback_capacity);
  if (!request.history.empty()) {
    scrollback->scrollback.append(request.history);
    scrollback->scrollback.append(history_end(request.history, cols, rows));
  }
  // Taken after the history and before the size marker, so the offset parts earlier output from
  // this program's, and the marker belongs to the latter.
  scrollback->program_start = scrollback->scrollback.appended();
  scrollback->scrollback.append(size_marker(cols, rows));

  // Tells this terminal from earlier ones of the same pane. A spawn that loses the race below
  // still uses up a number, so gaps are normal.
  const std::uint64_t generation = state_->next_generation.fetch_add(1);
  auto flow = std::make_shared<OutputFlow>(state_->flow_limits, request.drawn);
  auto bracketed_paste = std::make_shared<std::atomic<bool>>(false);

  bool lost_race = false;
  {
    // Both checks and the insert happen under one lock, so of two concurrent spawns of a pane at
    // most one gets in.
    std::lock_guard lock(state_->sessions_mutex);
    if (state_->stopped || state_->sessions.contains(pane)) {
      // A concurrent spawn of the pane won, or the manager shut down: this
      // child must not survive.
      killer->kill();
      // Reaping can block, so it goes to a counted thread rather than holding up everyone who
      // needs sessions_mutex.
      start_counted_thread(state_, [killer] { (void)killer->wait(); });
      lost_race = true;
    } else {
      auto session = std::make_unique<TerminalSession>();
      session->master = std::move(pair->master);
      session->writer = std::make_shared<TerminalWriter>(std::move(*writer));
      session->killer = killer;
      session->job = std::move(job);
      session->scrollback = scrollback;
      session->flow = flow;
      session->bracketed_paste = bracketed_paste;
      session->pid = pid;
      session->generation = generation;
      session->hang_up_grace = request.hang_up_grace;
      state_->sessions.emplace(pane, std::move(session));
    }
  }
  if (lost_race) {  // the job ends the rest of its tree
    // This takes sessions_mutex itself, which is why the return waits for lost_race to be read
    // outside the locked block.
    if (is_shut_down(*state_)) return std::unexpected(shut_down_error());
    return std::unexpected(PtyError::already_running(pane));
  }
  {
    // Taken after sessions_mutex is released, so this function never holds both locks.
    std::lock_guard lock(state_->sizes_mutex);
    state_->sizes[pane] = TerminalSize{cols, rows};
  }

  // The waiter gets the promise and the reader its future, so the exit code passes from one thread
  // to the other.
  std::promise<std::uint32_t> exit_code;
  ReaderStart reader_start{state_,     pane, generation,      std::move(*reader),
                           scrollback, flow, bracketed_paste, exit_code.get_future()};
  WaiterStart waiter_start{state_, pane, generation, killer, flow, std::move(exit_code)};
  // The lambda is mutable because it moves its captured start away, so it can do its work only
  // once.
  start_counted_thread(state_, [start = std::move(waiter_start)]() mutable { pty_child_waiter(std::move(start)); });
  start_counted_thread(state_, [start = std::move(reader_start)]() mutable { pty_reader_loop(std::move(start)); });
  return {};
}

}  // namespace morvik::pty
