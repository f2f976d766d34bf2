#pragma once
// A pane test's world: an application state over a real database in a temp
// data folder, real terminals whose events reach the pane code, and a UI
// that writes down what it was told.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/clock.hpp"
#include "core/store/layout_node.hpp"
#include "core/workspace/layout.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/estado/programas_retidos.hpp"
#include "desktop/paineis/saida.hpp"
#include "desktop/paineis/ui.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::paineis::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

class RecordingUi final : public Ui {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };

  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), nlohmann::json::parse(payload_json)});
  }
  void notify(std::string title, std::string body) override {
    std::lock_guard lock(mutex_);
    notices_.push_back(title + " / " + body);
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The payloads of one event, in emission order.
  std::vector<nlohmann::json> payloads(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& e : events_) {
      if (e.name == name) out.push_back(e.payload);
    }
    return out;
  }
  // The states announced for a pane, null as "null".
  std::vector<std::string> states(const std::string& pane) const {
    std::vector<std::string> out;
    for (const auto& p : payloads("agent-state")) {
      if (p["pane"] == pane) out.push_back(p["state"].is_null() ? "null" : p["state"].get<std::string>());
    }
    return out;
  }
  std::vector<std::string> notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    notices_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<std::string> notices_;
};

// The hook inbox is where the real executable's hook mode writes it for a
// configuration folder of `data`: set XDG_CONFIG_HOME to `data` for agents'
// hooks to reach the world.
struct PaneWorld {
  morvik::test::TempDir data;
  morvik::test::TempDir project;
  const Clock& clock_;
  pty::OutputFlowLimits output_flow_;
  RecordingUi ui;
  OutputCoalescer outputs{ui, std::chrono::milliseconds{16}, 256 * 1024};
  std::atomic<estado::AppState*> registered{nullptr};
  // Runs after the pane code for every terminal that ended on its own; set
  // before the first terminal starts.
  std::function<void(estado::AppState&, const pty::PtyExit&)> after_exit;
  std::shared_ptr<estado::AppState> st;
  int markers_ = 0;

  explicit PaneWorld(const Clock& clock = system_clock(), pty::OutputFlowLimits output_flow = pty::kPageOutputFlow)
      : clock_(clock), output_flow_(output_flow) {
    st = build_state();
  }
  ~PaneWorld() {
    if (st) st->pty.kill_all_terminals();
    registered = nullptr;
  }

  // Ends every terminal and waits for their threads. A fixture built on this
  // one whose own members must outlive the terminals (an environment guard,
  // fake agents: their threads read the environment) calls it from its
  // destructor, since this one's own end comes after those members are gone.
  void end_terminals() {
    if (st) st->pty.shutdown();
  }

  // A new start over the same data folder, after the old state is gone: the
  // open projects come back with their stored layouts.
  void restart() {
    std::vector<estado::OpenProject> tabs = st->workspace.lock()->tabs;
    st->pty.kill_all_terminals();
    registered = nullptr;
    st.reset();
    st = build_state();
    for (auto& tab : tabs) {
      tab.layout = st->store.lock()->load_layout(tab.id).value().value();
      st->workspace.lock()->tabs.push_back(std::move(tab));
    }
    st->workspace.lock()->active = tabs.empty() ? std::nullopt : std::optional(tabs.front().id);
  }

  // Opens a project holding `layout` as the active tab; returns its id.
  std::int64_t open_project(store::Node layout, std::string name = "proj") {
    const auto folder = project / name;
    std::filesystem::create_directories(folder);
    std::int64_t id = 0;
    {
      auto store = st->store.lock();
      id = store->upsert_project(folder).value().id;
      if (auto saved = store->save_layout(id, layout); !saved) throw std::runtime_error(saved.error().texto);
    }
    auto ws = st->workspace.lock();
    ws->tabs.push_back({std::move(name), folder, id, std::move(layout)});
    ws->active = id;
    return id;
  }
  // A project of one pane with that agent; returns the pane id.
  std::string open_pane(std::optional<AgentKind> agent = std::nullopt) {
    store::Node layout = workspace::new_layout();
    const std::string pane = workspace::pane_ids(layout).front();
    workspace::set_pane_agent(layout, pane, agent);
    open_project(std::move(layout));
    return pane;
  }

  std::shared_ptr<estado::AppState> build_state() {
    auto store = store::open_store(data / "morvik.db");
    if (!store) throw std::runtime_error(store.error().texto);
    estado::AppStateParts parts{
        .pty_events =
            [this](pty::PtyEvent event) {
              const auto* ended = std::get_if<pty::PtyExit>(&event);
              const std::optional<pty::PtyExit> exit = ended ? std::optional(*ended) : std::nullopt;
              auto* state = registered.load();
              on_pty_event(state, ui, outputs, std::move(event));
              if (exit && state != nullptr && after_exit) after_exit(*state, *exit);
            },
        .sequencer_writer =
            [this](const std::string& pane, std::uint64_t generation, std::string_view bytes) {
              auto* state = registered.load();
              if (state == nullptr) return false;
              auto wrote = state->pty.try_write_terminal(pane, generation, bytes);
              return wrote && *wrote;
            },
        .sequencer_unread = [this](const std::string& pane, std::uint64_t generation) -> std::optional<std::size_t> {
          auto* state = registered.load();
          return state == nullptr ? std::nullopt : state->pty.unread_input(pane, generation);
        },
        .exe_path = morvik::test::morvik_exe(),
        .events_log = data / "com.morvik.app" / "agent-events.log",
        .bin_dir = data / "bin",
        .sessions_dir = data / "sessions",
        .models_file = data / "modelos.json",
        .processes_file = data / "processos.json",
        .clock = &clock_,
        .output_flow = output_flow_,
    };
    auto state = std::make_shared<estado::AppState>(std::move(*store), std::move(parts));
    // git finds the answers stored here, as the application's set-up has it.
    if (auto answers = estado::buscar_respostas_dos_programas(data / "morvik.db"); !answers) {
      throw std::runtime_error(answers.error().texto);
    }
    registered = state.get();
    return state;
  }

  // Runs `argv` in the pane's terminal, in the project folder.
  // `history`: the earlier output the pane shows above the program's own.
  bool run_in(const std::string& pane, std::vector<std::string> argv, std::uint16_t cols = 80, std::uint16_t rows = 24,
              std::string history = {}) {
    std::filesystem::create_directories(folder());
    pty::PtySpawnRequest request;
    request.history = std::move(history);
    request.cwd = folder();
    request.command = pty::PtyCommand{argv.front(), {argv.begin() + 1, argv.end()}};
    request.cols = cols;
    request.rows = rows;
    return st->pty.spawn_terminal(pane, std::move(request)).has_value();
  }

  // The folder of the project `open_pane` opens.
  std::filesystem::path folder() const { return project / "proj"; }

  // The panes of the pty-exit events told so far, taken once a marker
  // terminal started now has ended by itself and been told: a terminal ended
  // earlier has had the marker's whole life to tell its exit.
  std::vector<std::string> exits_told() {
    const std::string marker = "exit-marker-" + std::to_string(++markers_);
    EXPECT_TRUE(run_in(marker, {"true"}));
    const auto panes = [&] {
      std::vector<std::string> out;
      for (const auto& payload : ui.payloads("pty-exit")) out.push_back(payload["pane"].get<std::string>());
      return out;
    };
    EXPECT_TRUE(morvik::test::wait_until([&] { return std::ranges::count(panes(), marker) == 1; }));
    std::vector<std::string> out = panes();
    std::erase_if(out, [](const std::string& pane) { return pane.starts_with("exit-marker-"); });
    return out;
  }

  std::string scrollback(const std::string& pane) const { return st->pty.terminal_snapshot(pane).value_or(""); }
  // An agent's output waits on its start and the watch's ticks, which a busy
  // machine slows most: the deadline is generous, a pass returns at once.
  bool wait_for_output(const std::string& pane, std::string_view text) const {
    return morvik::test::wait_until([&] { return scrollback(pane).find(text) != std::string::npos; },
                                    std::chrono::seconds(30));
  }
};

}  // namespace morvik::paineis::test
