/*
 * Finds, writes to, resizes and ends the running terminals, kept in one map from pane to session.
 * Lookups hold sessions_mutex, and where a second lock is needed with it, sessions_mutex is taken
 * first. The closing calls take a session out of the map before they hang its child up, wait and
 * kill, so other threads no longer find it and aren't held up by the wait. Work that must outlast
 * a call runs on counted threads, which shutdown() waits for.
 */
#include "core/pty/manager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "core/plataforma/pidfd.hpp"
#include "core/pty/hang_up_marker.hpp"
#include "core/pty/manager_state.hpp"
#include "core/pty/size_marker.hpp"

namespace morvik::pty {
namespace {

// Old entries are dropped only when another pid is recorded, so closed_terminal_pids() can't rely
// on this limit and filters by age itself.
constexpr auto kClosedPidLifetime = std::chrono::seconds(600);

}  // namespace

// The caller must hold sessions_mutex. The session is handed out, not destroyed, so its destructor
// can run after the lock is released; null means the pane had none.
std::unique_ptr<TerminalSession> ManagerState::remove_session_locked(const std::string& pane) {
  auto node = sessions.extract(pane);
  if (node.empty()) return nullptr;
  std::unique_ptr<TerminalSession> session = std::move(node.mapped());
  if (session->pid) record_closed_pid(*session->pid);
  return session;
}

// Takes closed_pids_mutex itself, so it may be called under sessions_mutex but not with its own
// mutex held. A pid the system has reused gets the new time.
void ManagerState::record_closed_pid(std::uint32_t pid) {
  std::lock_guard lock(closed_pids_mutex);
  const auto now = clock.steady_now();
  std::erase_if(closed_pids, [&](const auto& entry) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - entry.second) >= kClosedPidLifetime;
  });
  closed_pids[pid] = now;
}

// Returns false when the pane has no terminal, or a different one than `generation` names, and an
// error when the write itself fails. With `wait` it blocks until the outcome of the queued bytes
// is known; without it, true only means that they were accepted.
Resultado<bool> write_to_terminal(const std::shared_ptr<ManagerState>& state, const std::string& pane,
                                  std::optional<std::uint64_t> generation, std::string_view bytes, bool wait) {
  std::shared_ptr<TerminalWriter> writer;
  {
    std::lock_guard lock(state->sessions_mutex);
    const auto it = state->sessions.find(pane);
    if (it == state->sessions.end()) return false;
    // A pane can be given a new terminal under the same name. A caller that saw generation 4 must
    // not have its bytes typed into generation 5.
    if (generation && it->second->generation != *generation) return false;
    // The shared pointer keeps the writer alive once the lock is released, even if the session is
    // closed meanwhile, and a slow write doesn't block the other panes.
    writer = it->second->writer;
  }
  // When start_drain is set, this call has to start the draining thread, and does so before it
  // waits on `done` below.
  auto queued = writer->write(bytes);
  // Ends once the session's master is gone, if the child never reads.
  if (queued.start_drain) start_counted_thread(state, [writer] { writer->drain(); });
  if (!queued.result) return std::unexpected(queued.result.error());
  if (wait) {
    if (const auto& written = queued.done.get(); !written) return std::unexpected(written.error());
  }
  return true;
}

// The answer is fixed at row 1, column 1, whatever the screen shows. The generation keeps a late
// answer from reaching a newer terminal of the same pane.
void reply_cursor_position(const std::shared_ptr<ManagerState>& state, const std::string& pane,
                           std::uint64_t generation) {
  // Never waits: the reader that answers is what a child blocked on its
  // output waits for.
  // A terminal already gone has no one to answer.
  (void)write_to_terminal(state, pane, generation, "\x1b[1;1R", false);
}

PtyManager::PtyManager(PtyEventCallback on_event, std::size_t scrollback_capacity, const Clock& clock,
                       OutputFlowLimits flow_limits)
    : state_(std::make_shared<ManagerState>(std::move(on_event), scrollback_capacity, clock, flow_limits)) {}

PtyManager::~PtyManager() { shutdown(); }

// The destructor calls this again after an explicit call; the second pass then finds no sessions
// left to close.
void PtyManager::shutdown() {
  {
    // Set under the mutex that the background closings wait with, so the notification can't fall
    // between their check of the flag and their sleep.
    std::lock_guard lock(state_->sessions_mutex);
    state_->stopped = true;
  }
  state_->stopping.notify_all();
  close_all_terminals();
  // Comes after the closing, which may leave work to counted threads. A caller that is itself one
  // of them could not wait for its own end, hence the argument.
  state_->threads.wait_for_others(on_counted_thread(*state_));
}

// Gives the generation and not just a yes, so that the caller can pass it to try_write_terminal
// and reach this same terminal or none.
std::optional<std::uint64_t> PtyManager::terminal_exists(const std::string& pane) const {
  std::lock_guard lock(state_->sessions_mutex);
  const auto it = state_->sessions.find(pane);
  if (it == state_->sessions.end()) return std::nullopt;
  return it->second->generation;
}

// One below the counter: with next_generation at 8 the answer is 7. It belongs to no particular
// pane.
std::uint64_t PtyManager::last_generation() const { return state_->next_generation.load() - 1; }

std::optional<std::string> PtyManager::terminal_snapshot(const std::string& pane) const {
  std::lock_guard lock(state_->sessions_mutex);
  const auto it = state_->sessions.find(pane);
  if (it == state_->sessions.end()) return std::nullopt;
  // Nested inside sessions_mutex, which keeps the session from being removed while its scrollback
  // is copied.
  std::lock_guard scrollback_lock(it->second->scrollback->mutex);
  return it->second->scrollback->scrollback.snapshot();
}

std::optional<std::string> PtyManager::program_output(const std::string& pane) const {
  std::lock_guard lock(state_->sessions_mutex);
  const auto it = state_->sessions.find(pane);
  if (it == state_->sessions.end()) return std::nullopt;
  auto& shared = *it->second->scrollback;
  std::lock_guard scrollback_lock(shared.mutex);
  // Cut at program_start, so what the scrollback held before that point is left out, unlike in
  // terminal_snapshot.
  return shared.scrollback.snapshot_from(shared.program_start);
}

std::optional<std::uint32_t> PtyManager::terminal_pid(const std::string& pane) const {
  std::lock_guard lock(state_->sessions_mutex);
  const auto it = state_->sessions.find(pane);
  if (it == state_->sessions.end()) return std::nullopt;
  return it->second->pid;
}

// False for a pane without a terminal too. A relaxed load is enough, since the flag is read on its
// own and orders no other data.
bool PtyManager::bracketed_paste(const std::string& pane) const {
  std::lock_guard lock(state_->sessions_mutex);
  const auto it = state_->sessions.find(pane);
  return it != state_->sessions.end() && it->second->bracketed_paste->load(std::memory_order_relaxed);
}

std::vector<std::uint32_t> PtyManager::terminal_pids() const {
  std::lock_guard lock(state_->sessions_mutex);
  std::vector<std::uint32_t> pids;
  for (const auto& [pane, session] : state_->sessions) {
    // A session without a pid is passed over, so this list can be shorter than that of the panes.
    if (session->pid) pids.push_back(*session->pid);
  }
  return pids;
}

std::vector<std::string> PtyManager::list_terminal_panes() const {
  std::lock_guard lock(state_->sessions_mutex);
  std::vector<std::string> panes;
  panes.reserve(state_->sessions.size());
  for (const auto& [pane, session] : state_->sessions) panes.push_back(pane);
  return panes;
}

// Read from a map of its own, which the closing calls here leave alone, so a pane's last size can
// outlive its terminal.
std::optional<TerminalSize> PtyManager::terminal_size(const std::string& pane) const {
  std::lock_guard lock(state_->sizes_mutex);
  const auto it = state_->sizes.find(pane);
  if (it == state_->sizes.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint32_t> PtyManager::closed_terminal_pids(std::chrono::steady_clock::duration max_age) const {
  const auto now = state_->clock.steady_now();
  std::lock_guard lock(state_->closed_pids_mutex);
  std::vector<std::uint32_t> pids;
  for (const auto& [pid, closed_at] : state_->closed_pids) {
    // `now` is read before the lock, so a pid recorded in between would have a negative age. Held
    // to zero, it counts as just closed, and a max_age of zero still matches nothing.
    const auto age = std::max(now - closed_at, std::chrono::steady_clock::duration::zero());
    if (age < max_age) pids.push_back(pid);
  }
  return pids;
}

// Writes to whichever terminal the pane has now and returns without waiting, so success doesn't
// mean that the child has read the bytes. A missing terminal is an error here, but a plain false
// in try_write_terminal.
Resultado<void> PtyManager::write_terminal(const std::string& pane, std::string_view bytes) {
  auto written = write_to_terminal(state_, pane, std::nullopt, bytes, false);
  if (!written) return std::unexpected(written.error());
  if (!*written) return std::unexpected(pane_without_terminal_error(pane));
  return {};
}

Resultado<bool> PtyManager::try_write_terminal(const std::string& pane, std::uint64_t generation,
                                               std::string_view bytes) {
  return write_to_terminal(state_, pane, generation, bytes, true);
}

void PtyManager::reply_cursor_position(const std::string& pane, std::uint64_t generation) {
  // Qualified because the member of the same name hides the free function.
  pty::reply_cursor_position(state_, pane, generation);
}

std::optional<std::size_t> PtyManager::unread_input(const std::string& pane, std::uint64_t generation) const {
  std::lock_guard lock(state_->sessions_mutex);
  const auto it = state_->sessions.find(pane);
  // No answer is given for a replaced terminal or one whose master is gone, which keeps both apart
  // from a count of zero.
  if (it == state_->sessions.end() || it->second->generation != generation || !it->second->master) return std::nullopt;
  return it->second->master->unread_input();
}

namespace {

// Hands out a shared pointer so that the flow is called without sessions_mutex held; null when the
// pane has no terminal, which the callers ignore.
std::shared_ptr<OutputFlow> flow_of(const ManagerState& state, const std::string& pane) {
  std::lock_guard lock(state.sessions_mutex);
  const auto it = state.sessions.find(pane);
  return it == state.sessions.end() ? nullptr : it->second->flow;
}

}  // namespace

void PtyManager::acknowledge_output(const std::string& pane, std::size_t units) {
  if (const auto flow = flow_of(*state_, pane)) flow->acknowledged(units);
}

void PtyManager::set_output_drawn(const std::string& pane, bool drawn) {
  if (const auto flow = flow_of(*state_, pane)) flow->drawn(drawn);
}

// A zero size, a missing terminal and a missing master all count as success with nothing done.
// sessions_mutex is held throughout, so two resizes can't interleave their markers and recorded
// sizes.
Resultado<void> PtyManager::resize_terminal(const std::string& pane, std::uint16_t cols, std::uint16_t rows) {
  if (cols == 0 || rows == 0) return {};
  std::lock_guard lock(state_->sessions_mutex);
  const auto it = state_->sessions.find(pane);
  if (it == state_->sessions.end() || !it->second->master) return {};
  // The master takes rows first, the other way round from this method, TerminalSize and
  // size_marker.
  if (auto resized = it->second->master->resize(rows, cols); !resized) return std::unexpected(resized.error());
  const TerminalSize size{cols, rows};
  bool changed = false;
  {
    std::lock_guard sizes_lock(state_->sizes_mutex);
    const auto known = state_->sizes.find(pane);
    changed = known == state_->sizes.end() || known->second != size;
  }
  // Only a real change is marked, so asking for 80 by 24 twice adds one marker at most. A replay
  // switches size at the marker, so it has to stand ahead of the output drawn at the new size.
  if (changed) {
    std::lock_guard scrollback_lock(it->second->scrollback->mutex);
    it->second->scrollback->scrollback.append(size_marker(cols, rows));
  }
  std::lock_guard sizes_lock(state_->sizes_mutex);
  state_->sizes[pane] = size;
  return {};
}

namespace {

std::unique_ptr<TerminalSession> take_session(ManagerState& state, const std::string& pane) {
  std::lock_guard lock(state.sessions_mutex);
  return state.remove_session_locked(pane);
}

// The tree first, so nothing the child started outlives it, then the child.
void end_tree_then_child(TerminalSession& session) {
  // The exchange empties the session's job first, so the tree is terminated at most once.
  if (auto job = std::exchange(session.job, std::nullopt)) plataforma::terminate_job(*job);
  session.killer->kill();
}

// Hangs the child up, marking where in its scrollback: what it prints after
// the mark it printed on its way out (see history_end). The pidfd to wait on.
std::optional<UniqueFd> hang_up(TerminalSession& session) {
  {
    // The mark goes in before the signal. The other way round, the child's last output could land
    // ahead of it, and history_end would take the screen it left as one the user had quit.
    std::lock_guard lock(session.scrollback->mutex);
    session.scrollback->scrollback.append(kHangUpMarker);
  }
  return session.killer->hang_up();
}

// Hangs up every child given a grace, by the call or by its own spawn, all
// at once, and waits for each up to its own grace for those that quit by
// themselves.
void hang_up_and_wait(const std::vector<TerminalSession*>& sessions, std::chrono::milliseconds grace) {
  std::vector<std::pair<std::chrono::milliseconds, UniqueFd>> hung_up;
  for (TerminalSession* session : sessions) {
    // The longer grace wins: a call with 0 still gives a child spawned with 2000 ms its 2000 ms.
    // With neither, the child isn't hung up at all and goes straight to the caller's kill.
    const auto own = std::max(grace, session->hang_up_grace);
    if (own <= std::chrono::milliseconds(0)) continue;
    if (auto ending = hang_up(*session)) hung_up.emplace_back(own, std::move(*ending));
  }
  std::sort(hung_up.begin(), hung_up.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto start = std::chrono::steady_clock::now();
  // Shortest grace first: once it is over, only those with a longer one are
  // waited for.
  for (std::size_t first = 0; first < hung_up.size(); ++first) {
    // Children with an equal grace were already covered by the wait for the first of them.
    if (first > 0 && hung_up[first].first == hung_up[first - 1].first) continue;
    std::vector<int> ending;
    for (std::size_t i = first; i < hung_up.size(); ++i) ending.push_back(hung_up[i].second.get());
    // Measured from the common start, so graces overlap and don't add up. With graces of 100, 100
    // and 500 ms, the first wait covers all three for up to 100 ms, the second is skipped, and the
    // third has about 400 ms left if the first ran its full time.
    const auto left = hung_up[first].first -
                      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    plataforma::wait_for_pidfds(ending, left);
  }
}

// Hangs the child up when its spawn asked for a grace: the pidfd to wait on.
std::optional<UniqueFd> hang_up_for_own_grace(TerminalSession& session) {
  if (session.hang_up_grace <= std::chrono::milliseconds(0)) return std::nullopt;
  return hang_up(session);
}

}  // namespace

// Blocks the caller for up to the longer of the two graces. The tree and the child are ended
// afterwards whether or not the child quit by itself.
void PtyManager::close_terminal(const std::string& pane, std::chrono::milliseconds hang_up_grace) {
  auto session = take_session(*state_, pane);
  if (!session) return;
  hang_up_and_wait({session.get()}, hang_up_grace);
  end_tree_then_child(*session);
}

namespace {

// A failed kill is only reported on stderr, so the callers carry on with their remaining work.
void kill_child(TerminalSession& session, const std::string& pane) {
  if (!session.killer->kill()) {
    std::fputs(fmt::format("pty: TerminateProcess falhou no painel {} (o sinal SIGKILL não foi entregue ao "
                           "processo do terminal)\n",
                           pane)
                   .c_str(),
               stderr);
  }
}

}  // namespace

// Kills the child without calling terminate_job for its tree, unlike close_terminal. A child
// without a grace of its own is killed before this returns.
void PtyManager::kill_terminal(const std::string& pane) {
  auto session = take_session(*state_, pane);
  if (!session) return;
  auto hung_up = hang_up_for_own_grace(*session);
  if (!hung_up) {
    kill_child(*session, pane);
    return;
  }
  // The caller may be the UI thread: the grace is waited out on a thread of
  // the terminal's, which the manager's shutdown waits for.
  start_counted_thread(state_, [session = std::shared_ptr<TerminalSession>(std::move(session)),
                                hung_up = std::make_shared<UniqueFd>(std::move(*hung_up)), pane] {
    plataforma::wait_for_pidfds({hung_up->get()}, session->hang_up_grace);
    kill_child(*session, pane);
  });
}

// The future becomes ready once the pane's job has been dealt with; no value means there was no
// terminal to close. `grace` is for the rest of the tree and begins after the child's own, so 2 s
// for the child and 5 s here can take 7 s.
std::optional<std::shared_future<void>> PtyManager::close_terminal_in_background(const std::string& pane,
                                                                                 std::chrono::milliseconds grace) {
  auto session = take_session(*state_, pane);
  if (!session) return std::nullopt;
  // Taken out of the session because the session is destroyed before the tree's grace begins, and
  // the job has to last until that is over.
  std::optional<plataforma::ProcessJob> job = std::exchange(session->job, std::nullopt);
  auto hung_up = hang_up_for_own_grace(*session);
  if (!hung_up) {
    session->killer->kill();
    // The empty pointer tells the thread below that the child has already been dealt with.
    session.reset();
  }
  std::promise<void> finished;
  std::shared_future<void> done = finished.get_future().share();
  // Counted, so the shutdown waits for it: a process of the pane's left to
  // the end of its grace would otherwise outlive the application. The child
  // keeps its hang-up grace; the rest of the tree is ended at once then.
  start_counted_thread(state_, [state = state_, grace, session = std::move(session), hung_up = std::move(hung_up),
                                job = std::move(job), finished = std::move(finished)]() mutable {
    if (session) {
      plataforma::wait_for_pidfds({hung_up->get()}, session->hang_up_grace);
      session->killer->kill();
      session.reset();
    }
    {
      std::unique_lock lock(state->sessions_mutex);
      // The wait releases the mutex, so other panes go on working. Once `stopped` is set it ends
      // at once, also for a closing that starts after that.
      state->stopping.wait_for(lock, grace, [&] { return state->stopped; });
    }
    if (job && plataforma::job_has_processes(*job)) plataforma::terminate_job(*job);
    job.reset();
    // Comes last, so whoever waits on the future finds the job already released.
    finished.set_value();
  });
  return done;
}

void PtyManager::close_all_terminals(std::chrono::milliseconds hang_up_grace) {
  std::map<std::string, std::unique_ptr<TerminalSession>> taken;
  {
    std::lock_guard lock(state_->sessions_mutex);
    for (const auto& [pane, session] : state_->sessions) {
      // The swap below bypasses remove_session_locked, so the pids have to be recorded here.
      if (session->pid) state_->record_closed_pid(*session->pid);
    }
    taken.swap(state_->sessions);
  }
  std::vector<TerminalSession*> sessions;
  for (auto& [pane, session] : taken) sessions.push_back(session.get());
  // One wait for all the children, so closing many panes takes about as long as the longest grace,
  // not the sum.
  hang_up_and_wait(sessions, hang_up_grace);
  for (auto& [pane, session] : taken) end_tree_then_child(*session);
}

void PtyManager::kill_all_terminals(std::chrono::milliseconds hang_up_grace) {
  // Out of the map first, so a child that ends within the grace reports no exit.
  std::vector<std::pair<std::string, std::unique_ptr<TerminalSession>>> taken;
  for (auto& pane : list_terminal_panes()) {
    // The panes were listed under an earlier lock. One closed since then yields null and is
    // skipped, and one opened since then isn't touched.
    if (auto session = take_session(*state_, pane)) taken.emplace_back(std::move(pane), std::move(session));
  }
  std::vector<TerminalSession*> sessions;
  for (auto& [pane, session] : taken) sessions.push_back(session.get());
  hang_up_and_wait(sessions, hang_up_grace);
  for (auto& [pane, session] : taken) kill_child(*session, pane);
}

}  // namespace morvik::pty
