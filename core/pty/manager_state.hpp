#pragma once
// The state a manager shares with its terminal threads. Internal to core/pty.
//
// Lock order, never reversed: `sessions` before `closed_pids`, `sizes` or one
// session's scrollback; `sizes` and a scrollback are never held together; a
// session's writer lock is taken with no other lock held.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/base/clock.hpp"
#include "core/base/thread_body.hpp"
#include "core/plataforma/job.hpp"
#include "core/pty/child_process.hpp"
#include "core/pty/manager.hpp"
#include "core/pty/output_flow.hpp"
#include "core/pty/pseudo_terminal.hpp"
#include "core/pty/scrollback.hpp"
#include "core/pty/terminal_writer.hpp"
#include "core/pty/thread_count.hpp"

namespace morvik::pty {

struct SharedScrollback {
  explicit SharedScrollback(std::size_t capacity) : scrollback(capacity) {}
  std::mutex mutex;
  Scrollback scrollback;
  // Where the running program's output begins, after the history it was given.
  std::uint64_t program_start = 0;
};

struct TerminalSession {
  // However the session ends, its reader no longer waits for the view.
  ~TerminalSession() {
    if (flow) flow->end();
  }
  std::unique_ptr<PtyMaster> master;  // taken out by the waiter once the child ended
  std::shared_ptr<TerminalWriter> writer;
  std::shared_ptr<ChildProcess> killer;
  // Holds the child's process tree; dropping it ends whatever is left.
  std::optional<plataforma::ProcessJob> job;
  std::shared_ptr<SharedScrollback> scrollback;
  std::shared_ptr<OutputFlow> flow;
  // Whether the program turned bracketed paste on; set by the reader.
  std::shared_ptr<std::atomic<bool>> bracketed_paste;
  std::optional<std::uint32_t> pid;
  std::uint64_t generation = 0;
  std::chrono::milliseconds hang_up_grace{0};  // see PtySpawnRequest
};

struct ManagerState {
  ManagerState(PtyEventCallback callback, std::size_t capacity, const Clock& c, OutputFlowLimits limits)
      : on_event(std::move(callback)), scrollback_capacity(capacity), clock(c), flow_limits(limits) {}

  mutable std::mutex sessions_mutex;
  std::map<std::string, std::unique_ptr<TerminalSession>> sessions;

  mutable std::mutex sizes_mutex;
  std::map<std::string, TerminalSize> sizes;

  mutable std::mutex closed_pids_mutex;
  std::map<std::uint32_t, std::chrono::steady_clock::time_point> closed_pids;

  // Set once by shutdown, under `sessions_mutex`: no terminal is added after.
  bool stopped = false;
  // Told when `stopped` is set.
  std::condition_variable stopping;

  const PtyEventCallback on_event;
  std::atomic<std::uint64_t> next_generation{1};
  const std::size_t scrollback_capacity;
  const Clock& clock;
  const OutputFlowLimits flow_limits;
  ThreadCount threads;

  // Called with `sessions_mutex` held: the session leaves the map and its pid
  // is recorded as closed. The caller drops it after unlocking.
  std::unique_ptr<TerminalSession> remove_session_locked(const std::string& pane);
  void record_closed_pid(std::uint32_t pid);
};

// Whether the calling thread is one of the terminal threads `state` counts.
bool on_counted_thread(const ManagerState& state);
// Called first on a thread `state` counts.
void enter_counted_thread(const ManagerState& state);

// Starts a detached thread that the manager waits for when it goes away.
template <typename F>
void start_counted_thread(const std::shared_ptr<ManagerState>& state, F&& body) {
  state->threads.add();
  std::thread([state, body = std::forward<F>(body)]() mutable {
    enter_counted_thread(*state);
    run_thread_body("pty", "do terminal", body);
    state->threads.done();
  }).detach();
}

// Writes to the pane's terminal when it has one (of `generation`, when
// given): false when it has none. The map lock covers only the lookup. With
// `wait`, returns once the bytes are written; otherwise at once, with what
// the terminal did not take yet queued (see TerminalWriter).
Resultado<bool> write_to_terminal(const std::shared_ptr<ManagerState>& state, const std::string& pane,
                                  std::optional<std::uint64_t> generation, std::string_view bytes, bool wait);
void reply_cursor_position(const std::shared_ptr<ManagerState>& state, const std::string& pane,
                           std::uint64_t generation);

// The thread bodies of one terminal.
struct ReaderStart {
  std::shared_ptr<ManagerState> state;
  std::string pane;
  std::uint64_t generation = 0;
  PtyReader reader;
  std::shared_ptr<SharedScrollback> scrollback;
  std::shared_ptr<OutputFlow> flow;
  std::shared_ptr<std::atomic<bool>> bracketed_paste;
  std::future<std::uint32_t> exit_code;
};
void pty_reader_loop(ReaderStart start);

struct WaiterStart {
  std::shared_ptr<ManagerState> state;
  std::string pane;
  std::uint64_t generation = 0;
  std::shared_ptr<ChildProcess> child;
  std::shared_ptr<OutputFlow> flow;
  std::promise<std::uint32_t> exit_code;
};
void pty_child_waiter(WaiterStart start);

}  // namespace morvik::pty
