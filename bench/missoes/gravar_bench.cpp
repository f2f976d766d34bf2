// Saving a running mission of 50 tasks after a change: `save_mission` (the
// tasks' state times stamped, the rows built, stored in one transaction and
// the board rewritten) against storing the same rows bare with
// `save_mission_with_tasks`, measured in the same run on the same database.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/missoes.hpp"

namespace {

using namespace morvik;

struct SavedMission {
  // `folder` must stay declared before `store`: members are initialised in declaration order, and
  // `open_store(folder)` reads it.
  std::filesystem::path folder;
  store::Store store;
  estado::OpenMission open;

  static store::Store open_store(const std::filesystem::path& folder) {
    auto opened = store::open_store(folder / "morvik.db");
    if (!opened) throw std::runtime_error(opened.error().texto);
    return std::move(*opened);
  }

  // The project is stored first because the mission's row needs its id, and the mission's id in
  // turn goes into the branch names below.
  explicit SavedMission(std::filesystem::path where) : folder(std::move(where)), store(open_store(folder)) {
    const auto project = store.upsert_project(folder).value();
    open.mission.id = store.insert_mission(project.id, "pedido", "claude").value();
    open.project_id = project.id;
    open.project_path = folder;
    std::vector<maestro::PlannedTask> planned;
    for (std::uint32_t t = 1; t <= 50; ++t) {
      planned.push_back({.id = t,
                         .titulo = "tarefa " + std::to_string(t),
                         .descricao = std::string(400, 'd'),
                         .area = {"src/"},
                         .aceite = "npm test"});
    }
    // The plan has to be in place before execution starts. These two events bring the mission to
    // its running shape, and the loop below then sets the task states directly.
    maestro::run_mission_event(open.mission, maestro::ev::plan_ready{std::move(planned)});
    maestro::run_mission_event(open.mission, maestro::ev::start_execution{});
    for (auto& task : open.mission.tarefas) {
      task.estado = maestro::TaskState::trabalhando;
      // Indexing creates the task's live entry on first use, so all 50 tasks end up with a branch,
      // worktree and panel to be saved.
      auto& runtime = open.tarefas_vivas[task.id()];
      runtime.branch = "zd-" + std::to_string(open.mission.id) + "-" + std::to_string(task.id());
      runtime.worktree = (folder / std::to_string(task.id())).string();
      runtime.painel = "tarefa-" + std::to_string(task.id());
    }
    // This first save happens outside any timing, so both sides measured later store over a
    // mission already saved once.
    if (!missoes::save_mission(open, store)) throw std::runtime_error("first save failed");
  }
};

std::filesystem::path temp_folder() {
  // `mkdtemp` writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char name[] = "/tmp/bench-gravar-XXXXXX";
  return ::mkdtemp(name);
}

template <class Save>
double seconds_per_save(int rounds, Save&& save) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) save();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_SaveMissionOfFiftyTasks(benchmark::State& state) {
  const auto folder = temp_folder();
  {
    // The block closes the store before the folder holding its database is removed.
    SavedMission m(folder);
    const auto rows = missoes::open_mission_rows(m.open);
    if (!rows) throw std::runtime_error("mission rows not written");
    // `row` and `tasks` refer into `rows`, which must outlive the `bare` lambda. The rows are
    // built once here, so the baseline pays only for storing them.
    const auto& [row, tasks] = *rows;
    const auto bare = [&] {
      if (!m.store.save_mission_with_tasks(row, tasks)) throw std::runtime_error("bare save failed");
    };
    const auto whole = [&] {
      if (!missoes::save_mission(m.open, m.store)) throw std::runtime_error("save failed");
    };
    const double baseline = seconds_per_save(50, bare);
    for (auto _ : state) whole();
    // The ratio comes from its own 50 saves, timed by the same function as the baseline, and not
    // from the library's loop, whose iteration count varies. 3 ms against 2 ms gives 1.5.
    state.counters["ratio_to_bare_store"] = seconds_per_save(50, whole) / baseline;
  }
  // With an error code, `remove_all` reports a failed removal without throwing, so cleanup cannot
  // discard a finished measurement.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_SaveMissionOfFiftyTasks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
