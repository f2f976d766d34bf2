#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace morvik::estado {

// What an assistant's run left when its process ended by itself: the final
// scrollback and the exit code.
struct EndedAssistantRun {
  std::string scrollback;
  std::uint32_t code = 0;
};

// The last run of each assistant pane, kept after its process ended so the
// page's terminal, which joins only once the run has started, still shows a
// run that was over before it got there. A run counts from just before its
// terminal is spawned until it ends or is ended on purpose.
class AssistantRuns {
 public:
  // Before the spawn: whatever an earlier run left is gone.
  void starting(const std::string& pane);
  // The pane's process ended by itself; ignored for a pane with no run.
  void ended(const std::string& pane, std::string scrollback, std::uint32_t code);
  // The run did not start, or was ended on purpose: nothing to show.
  void forget(const std::string& pane);
  // The end of the pane's last run, for a pane whose terminal is gone. A run
  // whose terminal is gone but whose end is not recorded yet is waited for,
  // at most `limit`.
  std::optional<EndedAssistantRun> end_of(const std::string& pane, std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // None while the run goes on.
  std::unordered_map<std::string, std::optional<EndedAssistantRun>> runs_;
};

}  // namespace morvik::estado
