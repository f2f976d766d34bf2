#include "core/agents/opencode_start_gate.hpp"

#include <utility>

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
      std::vector<std::function<void()>> waiting;
      {
        const std::lock_guard lock(gate.mutex_);
        gate.probing_ = false;
        waiting = std::exchange(gate.after_probe_, {});
      }
      gate.probe_ended_.notify_all();
      for (auto& then : waiting) then();
    }
  } ended{*this};
  return probe();
}

bool OpencodeStartGate::probing() {
  const std::lock_guard lock(mutex_);
  return probing_;
}

void OpencodeStartGate::when_probe_ended(std::function<void()> then) {
  {
    const std::lock_guard lock(mutex_);
    if (probing_) {
      after_probe_.push_back(std::move(then));
      return;
    }
  }
  then();
}

}  // namespace morvik::agents
