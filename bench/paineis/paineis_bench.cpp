// One pass of the agent watch over 20 panes whose agents print without
// pause, each pass also reading one hook line per pane. The watch runs every
// 250 ms, so a pass must stay a small share of that period: the counter
// `ratio_to_period` (pass time / 250 ms) should stay under 0.02, that is a
// pass under 5 ms. `ratio_to_empty` compares it with a pass over no panes
// measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/agents/agent_events.hpp"
#include "core/pty/tela.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/saida.hpp"
#include "desktop/paineis/ui.hpp"
#include "desktop/paineis/vigia.hpp"

namespace {

using namespace morvik;

struct DiscardingUi final : paineis::Ui {
  void emit(std::string_view, std::string) override {}
  void notify(std::string, std::string) override {}
};

struct BusyWorld {
  std::filesystem::path folder;
  DiscardingUi ui;
  paineis::OutputCoalescer outputs{ui, std::chrono::milliseconds{16}, 256 * 1024};
  std::shared_ptr<estado::AppState> st;
  agents::EventTail tail;
  std::vector<std::string> panes;

  explicit BusyWorld(int pane_count) {
    char name[] = "/tmp/bench-paineis-XXXXXX";
    folder = ::mkdtemp(name);
    auto store = store::open_store(folder / "morvik.db");
    if (!store) throw std::runtime_error(store.error().texto);
    estado::AppStateParts parts{
        .pty_events = [this](pty::PtyEvent event) { paineis::on_pty_event(st.get(), ui, outputs, std::move(event)); },
        .sequencer_writer = [](const std::string&, std::uint64_t, std::string_view) { return false; },
        .events_log = folder / "agent-events.log",
        .sessions_dir = folder / "sessions",
        .processes_file = folder / "processos.json",
    };
    st = std::make_shared<estado::AppState>(std::move(*store), std::move(parts));
    for (int i = 0; i < pane_count; ++i) {
      const std::string pane = "pane-" + std::to_string(i);
      st->trackers.insert_tracker(pane);
      pty::PtySpawnRequest request;
      request.cwd = folder;
      request.command = pty::PtyCommand{"sh", {"-c", "while :; do echo 'compilando módulo 42 ......... ok'; done"}};
      request.cols = 120;
      request.rows = 40;
      auto started = st->pty.spawn_terminal(pane, std::move(request));
      if (!started) throw std::runtime_error(started.error().message());
      panes.push_back(pane);
    }
    tail = agents::open_event_tail(st->events_log);
  }
  ~BusyWorld() {
    st->pty.kill_all_terminals();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

double run_passes(benchmark::State& state, int pane_count) {
  BusyWorld world(pane_count);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& pane : world.panes) (void)agents::append_agent_event(world.st->events_log, pane, "stop");
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    paineis::agent_watch_pass(*world.st, world.ui, world.tail, &pty::texto_da_tela);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return total / static_cast<double>(state.iterations());
}

double g_empty_pass = 0;

void BM_WatchPassNoPanes(benchmark::State& state) { g_empty_pass = run_passes(state, 0); }

void BM_WatchPass20BusyPanes(benchmark::State& state) {
  const double pass = run_passes(state, 20);
  state.counters["pass_ms"] = pass * 1000;
  state.counters["ratio_to_period"] = pass / 0.25;
  if (g_empty_pass > 0) state.counters["ratio_to_empty"] = pass / g_empty_pass;
}

BENCHMARK(BM_WatchPassNoPanes)->Iterations(200);
BENCHMARK(BM_WatchPass20BusyPanes)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
