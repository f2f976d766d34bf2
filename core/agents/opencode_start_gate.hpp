#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/tracker.hpp"
#include "core/base/agent_kind.hpp"

namespace morvik::agents {

// OpenCode opens its database as it starts and brings it up to date, and two
// of its starts over the same data at once can fail ("database is locked", a
// migration that finds its table already made). The model probe is the one
// OpenCode start the application makes of its own accord, so it keeps out of
// the panes' way: it is left out while an OpenCode pane is starting, and a
// pane's start waits for a probe under way to end, which its time limit
// bounds. A pane is starting until its tracker first leaves that state.
class OpencodeStartGate {
 public:
  explicit OpencodeStartGate(TrackerMap& trackers) : trackers_(trackers) {}

  // Puts in the pane's fresh tracker, which counts its agent as starting;
  // for OpenCode, once no probe runs.
  void insert_tracker(const std::string& pane, std::optional<AgentKind> kind);

  // What `probe` answers, or none without running it while an OpenCode pane
  // is starting.
  std::optional<std::string> probe_apart(const std::function<std::optional<std::string>()>& probe);

  // Whether a probe is under way, so an OpenCode pane's start now would wait.
  // Thread: any.
  bool probing();
  // Runs `then` once no probe is under way: at once on the caller's thread,
  // or on the probe's when it ends. `then` must not wait: the probe's thread
  // runs it.
  // Thread: any.
  void when_probe_ended(std::function<void()> then);

 private:
  TrackerMap& trackers_;  // its lock is taken inside this one's
  std::mutex mutex_;
  std::condition_variable probe_ended_;
  bool probing_ = false;
  std::vector<std::function<void()>> after_probe_;
};

}  // namespace morvik::agents
