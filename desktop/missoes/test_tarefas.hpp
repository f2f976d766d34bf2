#pragma once
// A mission whose tasks really run: fake agents on PATH behind the real
// preparation script in real terminals, the agent watch with the planning
// watch and the missions' supervisor on its own thread, and terminal ends
// handled as the application handles them.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/maestro/mission_rules.hpp"
#include "core/pty/tela.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/missoes/motor/retomada.hpp"
#include "desktop/missoes/motor/supervisor.hpp"
#include "desktop/missoes/plano/painel_maestro.hpp"
#include "desktop/missoes/tarefa/saida_tarefa.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "desktop/missoes/test_repo.hpp"
#include "desktop/paineis/vigia.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/language.hpp"

namespace morvik::missoes::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// The agent watch over the world's panes, with the planning watch and the
// missions' supervisor on its thread, as the application runs it.
inline std::unique_ptr<paineis::AgentWatch> watch_agents(MissionWorld& w) {
  struct Forward final : paineis::Ui {
    paineis::Ui& to;
    explicit Forward(paineis::Ui& ui) : to(ui) {}
    void emit(std::string_view e, std::string p) override { to.emit(e, std::move(p)); }
    void notify(std::string t, std::string b) override { to.notify(std::move(t), std::move(b)); }
  };
  auto missions = [h = w.handle()](estado::AppState& s) {
    watch_plans_tick(s, h);
    watch_missions_tick(s, mission_callbacks(h));
  };
  return std::make_unique<paineis::AgentWatch>(w.panes.st, std::make_shared<Forward>(w.ui()), w.st().events_log,
                                               &pty::texto_da_tela, std::move(missions));
}

struct TaskWorld : MissionWorld {
  morvik::test::LanguageGuard pt{false};
  morvik::test::EnvGuard env;
  morvik::test::FakeAgents fakes;
  std::unique_ptr<paineis::AgentWatch> watch;

  explicit TaskWorld(bool with_commit = true) : MissionWorld(with_commit) {
    env.set("XDG_CONFIG_HOME", panes.data.path().string());
    std::filesystem::create_directories(st().events_log.parent_path());
    panes.after_exit = [this](estado::AppState& state, const pty::PtyExit& exit) {
      on_task_pane_exit(handle(), state, exit.pane, exit.code, exit.generation);
      on_maestro_pane_exit(handle(), state, exit.pane);
    };
  }
  ~TaskWorld() {
    watch.reset();
    panes.end_terminals();
  }

  void start_watch() { watch = watch_agents(*this); }

  // The project's commands as its file has them now, allowed as the user would.
  void allow_project_commands() {
    const auto config = workspace::load_project_json(repo.path());
    ASSERT_TRUE(config);
    ASSERT_TRUE(workspace::confirmar_comandos(
        *st().store.lock(), repo.path(), workspace::digestos_dos_comandos(workspace::comandos_do_projeto(*config))));
  }

  // A mission planned with `tasks` and ready to run from the repository's HEAD.
  std::int64_t planned_mission(std::vector<maestro::PlannedTask> tasks, std::uint32_t paralelo = 3) {
    const auto id = add_mission();
    const auto head = repo.head();
    change(id, [&](estado::OpenMission& m) {
      maestro::run_mission_event(m.mission, maestro::ev::plan_ready{std::move(tasks)});
      m.mission.paralelo = paralelo;
      m.base_commit = head;
      m.base_branch = "main";
    });
    return id;
  }

  // The application killed with its tasks at work and started again on the
  // same data: no end of the old terminals reaches any state, the open
  // missions are loaded back and restored, and the watch runs again.
  void crash_and_restart() {
    watch.reset();
    panes.restart();
    auto loaded = load_missions(*st().store.lock());
    *st().open_missions.lock() = std::move(loaded);
    restore_mission_panes(handle(), st());
    start_watch();
  }

  Resultado<MissionView> execute(std::int64_t id) {
    return dispatch_mission_event(st(), mission_callbacks(handle()), id, maestro::ev::start_execution{}, "x", false);
  }

  const maestro::Task& task(const estado::OpenMission& m, std::uint32_t id) {
    return *maestro::mission_task(m.mission, id);
  }
  maestro::TaskState state_of(std::int64_t mission, std::uint32_t id) { return task(held(mission), id).estado; }

  bool wait_state(std::int64_t mission, std::uint32_t id, maestro::TaskState state,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return morvik::test::wait_until([&] { return state_of(mission, id) == state; }, limit);
  }

  // Each task's state and reason, and the end of its pane's screen, for a
  // failure's message.
  std::string describe(std::int64_t mission) {
    const auto m = held(mission);
    std::string out;
    for (const auto& t : m.mission.tarefas) {
      out += "task " + std::to_string(t.id()) + ": " + std::string(maestro::task_state_text(t.estado)) + " " +
             t.motivo.value_or("") + "\n";
      const auto runtime = m.tarefas_vivas.find(t.id());
      if (runtime == m.tarefas_vivas.end() || !runtime->second.painel) continue;
      const auto screen = panes.scrollback(*runtime->second.painel);
      out += "  pane: " + screen.substr(screen.size() > 600 ? screen.size() - 600 : 0) + "\n";
    }
    return out;
  }

  std::filesystem::path worktree(std::int64_t mission, std::uint32_t id) {
    return repo.path() / ".morvik" / "worktrees" / std::to_string(mission) / std::to_string(id);
  }
};

// The task's agent: answers its prompt by running `work`, then exits with `code`.
inline std::vector<std::string> task_agent(std::vector<std::string> work, const std::string& end = "exit 0") {
  std::vector<std::string> steps = {"raw", "print agente (fake) pronto", "until tarefa.json"};
  steps.insert(steps.end(), work.begin(), work.end());
  steps.push_back(end);
  return steps;
}

inline bool contains(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
}

inline std::string result_json(const std::string& status, const std::string& resumo) {
  return R"({"status":")" + status + R"(","resumo":")" + resumo + R"("})";
}

}  // namespace morvik::missoes::test
