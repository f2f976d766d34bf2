#include "core/agents/opencode_start_gate.hpp"

namespace morvik::agents {

void OpencodeStartGate::insert_tracker(const std::string& pane, std::optional<AgentKind> kind) {
  std::unique_lock lock(mutex_);
  if (kind == AgentKind::opencode) probe_ended_.wait(lock, [this] { return !probing_; });
  // Under this lock, so a probe that looks next sees the pane starting.
  trackers_.insert_tracker(pane, kind);
}

std::optional<std::string> OpencodeStartGate::probe_apart(const std::function<std::optional<std::string>()>& probe) {
  {
    const std::lock_guard lock(mutex_);
    if (trackers_.any_starting(AgentKind::opencode)) return std::nullopt;
    probing_ = true;
  }
  struct Ended {
    OpencodeStartGate& gate;
    ~Ended() {
      {
        const std::lock_guard lock(gate.mutex_);
        gate.probing_ = false;
      }
      gate.probe_ended_.notify_all();
    }
  } ended{*this};
  return probe();
}

}  // namespace morvik::agents
