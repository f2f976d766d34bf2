#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/erro.hpp"
#include "core/pty/erros.hpp"
#include "core/pty/output_flow.hpp"

namespace morvik::pty {

// A piece of a terminal's output, valid UTF-8.
struct PtyOutput {
  std::string pane;
  std::string text;
};

// A terminal whose child ended by itself: its final scrollback (size markers
// included), the child's exit code and the terminal's generation.
struct PtyExit {
  std::string pane;
  std::string scrollback;
  std::uint32_t code = 0;
  std::uint64_t generation = 0;
};

using PtyEvent = std::variant<PtyOutput, PtyExit>;
using PtyEventCallback = std::function<void(PtyEvent)>;

struct PtyCommand {
  std::string program;
  std::vector<std::string> args;
};

struct PtySpawnRequest {
  std::filesystem::path cwd;
  int cwd_fd = -1;                    // as plataforma::SpawnRequest has it
  std::optional<PtyCommand> command;  // none: the default shell
  std::vector<std::pair<std::string, std::string>> env;
  std::string history;     // the pane's saved output, size markers included
  std::uint16_t cols = 0;  // 0 counts as 1
  std::uint16_t rows = 0;
  // A view draws the terminal from its first output (see OutputFlow).
  bool drawn = false;
  // However the terminal is ended, its program is first hung up, as closing
  // its window would, and given this long to quit by itself before anything
  // is killed: a program killed outright may take it for a crash at its next
  // start. 0: ended at once, unless the ending gives a grace of its own.
  std::chrono::milliseconds hang_up_grace{0};
};

struct TerminalSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

struct ManagerState;

// Owns the pseudo-terminals of the program, one per pane, and hands what they
// print to one callback. Every operation may be called from any thread.
//
// The callback runs on a terminal's reader thread with no lock of the manager
// held, so it may call back into the manager. It gets `PtyExit` only for a
// child that ended while its terminal was still registered: a terminal ended
// through close, kill or background close reports nothing.
class PtyManager {
 public:
  PtyManager(PtyEventCallback on_event, std::size_t scrollback_capacity, const Clock& clock = system_clock(),
             OutputFlowLimits flow_limits = {});
  // Shuts down.
  ~PtyManager();
  PtyManager(const PtyManager&) = delete;
  PtyManager& operator=(const PtyManager&) = delete;

  PtyResultado<void> spawn_terminal(const std::string& pane, PtySpawnRequest request);

  // The generation of the pane's terminal: each spawn takes a new one, from 1.
  std::optional<std::uint64_t> terminal_exists(const std::string& pane) const;
  // The newest generation a spawn took, in any pane; 0 before the first. A
  // terminal spawned after this call has a greater one.
  std::uint64_t last_generation() const;
  std::optional<std::string> terminal_snapshot(const std::string& pane) const;
  // Only what the running program printed, without the history the pane was
  // given at its spawn: its own screen, not one left over.
  std::optional<std::string> program_output(const std::string& pane) const;
  std::optional<std::uint32_t> terminal_pid(const std::string& pane) const;
  // Whether the program in the pane's terminal has bracketed paste on, so a
  // text typed for it may go as a paste; false without a terminal.
  bool bracketed_paste(const std::string& pane) const;
  std::vector<std::uint32_t> terminal_pids() const;
  std::vector<std::string> list_terminal_panes() const;
  // The last size set by spawn or resize; kept after the terminal ended.
  std::optional<TerminalSize> terminal_size(const std::string& pane) const;
  // Processes of terminals removed less than `max_age` ago.
  std::vector<std::uint32_t> closed_terminal_pids(std::chrono::steady_clock::duration max_age) const;

  // Writes to one terminal never interleave and reach it in call order.
  //
  // Never waits for the child, so the UI thread can write: what the terminal
  // cannot take now is written by a thread of the terminal's own as the child
  // reads. A failure of such a write is the answer of the next write.
  Resultado<void> write_terminal(const std::string& pane, std::string_view bytes);
  // Writes only to the terminal of that generation and returns once the
  // bytes are written; false when the pane has no terminal or a later one.
  Resultado<bool> try_write_terminal(const std::string& pane, std::uint64_t generation, std::string_view bytes);
  void reply_cursor_position(const std::string& pane, std::uint64_t generation);
  // What the pane's program of that generation has not read of what was
  // typed (PtyMaster::unread_input); none without such a terminal.
  std::optional<std::size_t> unread_input(const std::string& pane, std::uint64_t generation) const;

  // The view has drawn `units` more UTF-16 code units of the pane's output;
  // see OutputFlow. A pane without a terminal changes nothing.
  void acknowledge_output(const std::string& pane, std::size_t units);
  // A view starts drawing the pane's terminal, or joins it anew; or none
  // draws it any more.
  void set_output_drawn(const std::string& pane, bool drawn);

  // A size of 0 in either direction, or a pane whose child has ended, is
  // accepted and changes nothing.
  Resultado<void> resize_terminal(const std::string& pane, std::uint16_t cols, std::uint16_t rows);

  // Ends the process tree, then the child. With a grace, the child is first
  // hung up, as closing its window would, and given that long to quit by
  // itself: a program killed outright may take it for a crash at its next start.
  void close_terminal(const std::string& pane, std::chrono::milliseconds hang_up_grace = std::chrono::milliseconds(0));
  // Ends the child; the rest of its tree dies with the session's job. A child
  // spawned with a hang-up grace is hung up now and ended once it quit or its
  // grace is over, on a thread of the manager's.
  void kill_terminal(const std::string& pane);
  // Ends the child now (after its own hang-up grace, when spawned with one)
  // and the rest of its tree `grace` later, on a thread of its own; the
  // future is ready when that thread is done. None when the pane had no
  // terminal.
  std::optional<std::shared_future<void>> close_terminal_in_background(const std::string& pane,
                                                                       std::chrono::milliseconds grace);
  // Every terminal as `close_terminal` ends one, all hung up at once.
  void close_all_terminals(std::chrono::milliseconds hang_up_grace = std::chrono::milliseconds(0));
  // Ends every child as `kill_terminal` does. With a grace, each is first
  // hung up, as closing its window would, and given that long to end by
  // itself: an agent writes its last log lines as it shuts down. No terminal
  // ended here reports an exit.
  void kill_all_terminals(std::chrono::milliseconds hang_up_grace = std::chrono::milliseconds(0));

  // Closes every terminal, refuses later spawns and waits for the terminals'
  // threads, so the callback is never called after this returns (called
  // from the callback itself, it waits for every other thread). Whatever the
  // callback reaches must outlive this call, not the manager.
  void shutdown();

 private:
  std::shared_ptr<ManagerState> state_;
};

}  // namespace morvik::pty
