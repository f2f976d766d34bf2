/*
 * Tracks each pane's last run in one mutex-guarded map, where a missing entry means no run, an
 * empty value a run in progress and a filled one its end. Writers move a pane between these
 * states, and end_of sleeps on the condition variable while the value is empty.
 */
#include "desktop/estado/assistant_runs.hpp"

namespace morvik::estado {

void AssistantRuns::starting(const std::string& pane) {
  std::lock_guard lock(mutex_);
  runs_.insert_or_assign(pane, std::nullopt);
}

void AssistantRuns::ended(const std::string& pane, std::string scrollback, std::uint32_t code) {
  {
    std::lock_guard lock(mutex_);
    const auto found = runs_.find(pane);
    if (found == runs_.end()) return;
    found->second = EndedAssistantRun{std::move(scrollback), code};
  }
  changed_.notify_all();
}

void AssistantRuns::forget(const std::string& pane) {
  {
    std::lock_guard lock(mutex_);
    runs_.erase(pane);
  }
  // Wakes end_of, which would otherwise sit out its whole limit.
  changed_.notify_all();
}

std::optional<EndedAssistantRun> AssistantRuns::end_of(const std::string& pane, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The terminal is removed a moment before its end is reported.
  changed_.wait_for(lock, limit, [&] {
    const auto found = runs_.find(pane);
    return found == runs_.end() || found->second.has_value();
  });
  const auto found = runs_.find(pane);
  if (found == runs_.end()) return std::nullopt;
  return found->second;
}

}  // namespace morvik::estado
