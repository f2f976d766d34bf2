#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvik::pty {

struct TextStep {
  std::string bytes;
};
struct PauseStep {
  std::uint64_t millis = 0;
};
struct EnterStep {};
using SequencerStep = std::variant<TextStep, PauseStep, EnterStep>;

// Steps typed into one pane, meant for the terminal of one generation.
struct SequencerJob {
  std::vector<SequencerStep> steps;
  std::uint64_t generation = 0;
};

// Writes into the pane's terminal of that generation; true only when the bytes
// were written and flushed.
using SequencerWriter = std::function<bool(const std::string& pane, std::uint64_t generation, std::string_view bytes)>;

// How many typed bytes the pane's program has not read yet; none when that
// cannot be told.
using SequencerUnread = std::function<std::optional<std::size_t>(const std::string& pane, std::uint64_t generation)>;

// Types text into panes on the program's behalf. Jobs for one pane run one at
// a time in the order they were queued, on that pane's own worker, so a slow
// job (a long pause) holds up no other pane. A worker retires after
// `idle_timeout` without a job; the next job starts a new one.
class Sequencer {
 public:
  explicit Sequencer(SequencerWriter writer, std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
  // With `unread`, an Enter waits until the program has read what was typed
  // before it (see run_sequence_steps).
  Sequencer(SequencerWriter writer, SequencerUnread unread,
            std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
  // Stops.
  ~Sequencer();
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // Never blocks on typing. An empty step list is dropped, and so is every
  // job once the sequencer has stopped.
  void enqueue(const std::string& pane, std::uint64_t generation, std::vector<SequencerStep> steps);

  // Lets every worker finish what was queued, then waits for it; later jobs
  // are dropped. Whatever the writer reaches must outlive this call.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Runs the steps in order; the first write the writer refuses drops the rest.
// An Enter that reaches a program in the same read as the text before it is
// taken as part of a paste, and a program slow to read (a busy machine) would
// get both at once however long the pause: with `unread`, Enter waits, up to
// 2 s, until the program has read the text, then the pause before it again.
void run_sequence_steps(const SequencerWriter& writer, const SequencerUnread& unread, const std::string& pane,
                        const SequencerJob& job);

}  // namespace morvik::pty
