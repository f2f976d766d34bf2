// One supervisor pass over 10 executing missions of 10 working tasks each,
// none of which has anything new to report, and one planning-watch pass over
// 20 planning missions whose plan files stand still. Both passes run four
// times a second on the agent-watch thread; `ratio_to_empty` compares each
// with the same pass over no mission measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/base/arquivos.hpp"
#include "core/maestro/mission_rules.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/missoes.hpp"

namespace {

using namespace morvik;

struct QuietWorld {
  std::filesystem::path folder;
  std::shared_ptr<estado::AppState> st;
  missoes::MissionCallbacks callbacks;
  // Declared after the state, so stopped before it goes.
  std::shared_ptr<missoes::MissionWorkers> workers = std::make_shared<missoes::MissionWorkers>(1);

  struct Silent final : paineis::Ui {
    void emit(std::string_view, std::string) override {}
    void notify(std::string, std::string) override {}
  };

  // The application's handle over this world's state.
  missoes::MissionHandle handle() {
    return {[this] { return st; }, std::make_shared<Silent>(), workers};
  }

  QuietWorld(int missions, int tasks) {
    char name[] = "/tmp/bench-missoes-XXXXXX";
    folder = ::mkdtemp(name);
    auto store = store::open_store(folder / "morvik.db");
    if (!store) throw std::runtime_error(store.error().texto);
    estado::AppStateParts parts{
        .pty_events = [](pty::PtyEvent) {},
        .sequencer_writer = [](const std::string&, std::uint64_t, std::string_view) { return false; },
        .events_log = folder / "agent-events.log",
        .sessions_dir = folder / "sessions",
        .processes_file = folder / "processos.json",
    };
    st = std::make_shared<estado::AppState>(std::move(*store), std::move(parts));
    callbacks.emit_agent_state = [](const std::string&, std::optional<agents::AgentState>) {};
    callbacks.mission_changed = [](const missoes::MissionView&) {};
    callbacks.type_prompt = [](estado::AppState&, const std::string&, const std::string&) {};
    auto registry = st->open_missions.lock();
    for (int m = 1; m <= missions; ++m) {
      estado::OpenMission open;
      open.mission.id = m;
      open.project_path = folder;
      std::vector<maestro::PlannedTask> planned;
      for (int t = 1; t <= tasks; ++t) planned.push_back({.id = static_cast<std::uint32_t>(t), .titulo = "tarefa"});
      maestro::run_mission_event(open.mission, maestro::ev::plan_ready{std::move(planned)});
      maestro::run_mission_event(open.mission, maestro::ev::start_execution{});
      for (auto& task : open.mission.tarefas) {
        task.estado = maestro::TaskState::trabalhando;
        auto& runtime = open.tarefas_vivas[task.id()];
        runtime.worktree = (folder / std::to_string(m) / std::to_string(task.id())).string();
        runtime.painel = "tarefa-" + std::to_string(m) + "-" + std::to_string(task.id());
      }
      // Read once already, so the pass does not read turn files.
      open.quadro_verificado_em = std::chrono::steady_clock::now() + std::chrono::hours(1);
      registry->missions.emplace(m, std::move(open));
    }
  }
  // Adds `missions` planning missions whose plan file holds a text cut short,
  // already read three times: each pass only looks at the file's metadata.
  void add_planning(int missions) {
    auto registry = st->open_missions.lock();
    for (int m = 1; m <= missions; ++m) {
      estado::OpenMission open;
      open.mission.id = 100 + m;
      open.project_path = folder;
      const auto plan = missoes::plan_file_path(open);
      std::filesystem::create_directories(plan.parent_path());
      (void)gravar_se_mudou(plan, R"({"tarefas":[)");
      registry->missions.emplace(open.mission.id, std::move(open));
    }
    auto store = st->store.lock();
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, open] : registry->missions) {
      for (int read = 0; read < 3; ++read) (void)missoes::reload_plan_file(*store, open, now);
      open.plano_lido_em = now + std::chrono::hours(1);
    }
  }

  ~QuietWorld() {
    st.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

double pass_seconds(QuietWorld& world, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) missoes::watch_missions_tick(*world.st, world.callbacks);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_SupervisorPassOverQuietMissions(benchmark::State& state) {
  QuietWorld empty(0, 0);
  QuietWorld busy(10, 10);
  const double baseline = pass_seconds(empty, 200);
  for (auto _ : state) missoes::watch_missions_tick(*busy.st, busy.callbacks);
  state.counters["ratio_to_empty"] = pass_seconds(busy, 200) / baseline;
}
BENCHMARK(BM_SupervisorPassOverQuietMissions)->Unit(benchmark::kMicrosecond);

double plans_pass_seconds(QuietWorld& world, int rounds) {
  const auto handle = world.handle();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) missoes::watch_plans_tick(*world.st, handle);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_PlanWatchPassOverIdlePlanningMissions(benchmark::State& state) {
  QuietWorld empty(0, 0);
  QuietWorld planning(0, 0);
  planning.add_planning(20);
  const double baseline = plans_pass_seconds(empty, 200);
  const auto handle = planning.handle();
  for (auto _ : state) missoes::watch_plans_tick(*planning.st, handle);
  state.counters["ratio_to_empty"] = plans_pass_seconds(planning, 200) / baseline;
}
BENCHMARK(BM_PlanWatchPassOverIdlePlanningMissions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
