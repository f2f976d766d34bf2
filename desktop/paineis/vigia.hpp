#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/agents/agent_events.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/ui.hpp"

// The agent watch: every 250 ms it turns the agents' hook lines into agent
// states, tells the user when an agent waits for them, finds the sessions of
// agents that name their own, types texts that waited for an agent to be
// ready, and looks at the screens of agents that went quiet to tell a
// finished turn from a start-up question.
namespace morvik::paineis {

// The text a terminal screen of that size shows after the bytes.
using ScreenRenderer = std::function<std::string(std::string_view bytes, std::uint16_t cols, std::uint16_t rows)>;

// The desktop notice that the pane's agent waits for the user, held back
// while a sharing shows another project.
void notify_agent_waiting(estado::AppState& st, Ui& ui, const std::string& pane);

// The missions' own pass, run between the hook events and the screen checks.
using MissionsPass = std::function<void(estado::AppState&)>;

// One pass over what happened since the last one.
void agent_watch_pass(estado::AppState& st, Ui& ui, agents::EventTail& tail, const ScreenRenderer& render,
                      const MissionsPass& missions = {});

// The pass on a thread of its own, from the inbox's current end, until the
// application state is gone or this object is dropped.
class AgentWatch {
 public:
  AgentWatch(std::weak_ptr<estado::AppState> state, std::shared_ptr<Ui> ui, const std::filesystem::path& inbox,
             ScreenRenderer render, MissionsPass missions = {});
  ~AgentWatch();
  AgentWatch(const AgentWatch&) = delete;
  AgentWatch& operator=(const AgentWatch&) = delete;

 private:
  void run();

  std::weak_ptr<estado::AppState> state_;
  std::shared_ptr<Ui> ui_;
  agents::EventTail tail_;
  ScreenRenderer render_;
  MissionsPass missions_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace morvik::paineis
