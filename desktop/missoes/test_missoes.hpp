#pragma once
// A mission test's world: the pane world's application state over a real
// database, a real git repository as the project, and the log lines the
// mission code wrote.
#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "core/git/processo.hpp"
#include "desktop/estado/test_sem_git.hpp"
#include "desktop/janela/window_system.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/motor/motor.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "tests/support/env.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/log_capture.hpp"

namespace morvik::missoes::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// While it lives, a git started on the test's own thread, standing for the UI
// thread, ends the program as the window system's thread check does.
class NoGitOnThisThread {
 public:
  NoGitOnThisThread() {
    (void)ui();
    git::set_before_run(&check);
  }
  ~NoGitOnThisThread() { git::set_before_run(nullptr); }
  NoGitOnThisThread(const NoGitOnThisThread&) = delete;
  NoGitOnThisThread& operator=(const NoGitOnThisThread&) = delete;

 private:
  // Made on the first use, on the thread the tests run on.
  static const janela::UiThreadGuard& ui() {
    static const janela::UiThreadGuard guard;
    return guard;
  }
  static void check(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& arg : argv) line += (line.empty() ? "" : " ") + arg;
    ui().check_off(line);
  }
};

// While it lives, a git started on a thread that holds the missions lock of
// `st` ends the program: every mission and the window wait on that lock.
class NoGitUnderTheMissionsLock {
 public:
  explicit NoGitUnderTheMissionsLock(estado::AppState& st)
      : check_(
            st, [](const estado::AppState& s) { return s.open_missions.held_here(); }, "missions lock") {}

 private:
  estado::test::NoGitUnder check_;
};

struct MissionWorld {
  morvik::test::GitEnvironment git_env;
  // Starts of agents and of acceptance runs look their programs up on the
  // login shell's PATH and wait for that shell's first answer: the machine's
  // own profile, however slow and whatever it shares between runs at once (a
  // version manager's lock), would hold them, and the command that asked.
  morvik::test::EnvGuard login_shell;
  // Before the panes: their terminals' threads reach it through `handle` until
  // they end.
  std::shared_ptr<MissionWorkers> workers = std::make_shared<MissionWorkers>(2);
  paineis::test::PaneWorld panes;
  morvik::test::GitRepo repo;
  std::int64_t project_id = 0;

  explicit MissionWorld(bool with_commit = true) : MissionWorld(system_clock(), with_commit) {}
  // The application state's time runs on `clock`.
  explicit MissionWorld(const Clock& clock, bool with_commit = true) : panes(clock) {
    login_shell.use_test_login_shell();
    if (with_commit) repo.commit({{"README.md", "proj\n"}}, "first");
    project_id = panes.st->store.lock()->upsert_project(repo.path()).value().id;
  }
  // The task starts under way end while the panes and the repository are there.
  ~MissionWorld() { workers->stop(); }
  MissionWorld(const MissionWorld&) = delete;
  MissionWorld& operator=(const MissionWorld&) = delete;

  estado::AppState& st() { return *panes.st; }
  paineis::test::RecordingUi& ui() { return panes.ui; }

  MissionHandle handle() {
    std::weak_ptr<estado::AppState> weak = panes.st;
    return {[weak] { return weak.lock(); }, std::shared_ptr<paineis::Ui>(std::shared_ptr<void>{}, &panes.ui), workers};
  }

  // A task's worktree where a mission's are made, as git adds it.
  std::filesystem::path add_task_worktree(std::int64_t mission, std::uint32_t task) {
    const auto folder = repo.path() / ".morvik" / "worktrees" / std::to_string(mission) / std::to_string(task);
    repo.git({"worktree", "add", "-q", "--detach", folder.string()});
    return folder;
  }

  // A new stored mission, opened into the registry; returns its id.
  // The missions lock comes before the store's, as everywhere else.
  std::int64_t add_mission() {
    std::int64_t id = 0;
    estado::MissionRegistry registry;
    {
      auto store = st().store.lock();
      id = store->insert_mission(project_id, "", "claude").value();
      registry = load_missions(*store);
    }
    auto missions = st().open_missions.lock();
    missions->missions.insert_or_assign(id, std::move(registry.missions.at(id)));
    return id;
  }

  // Changes the held mission and saves it.
  template <class F>
  void change(std::int64_t id, F&& f) {
    auto missions = st().open_missions.lock();
    auto& open = missions->missions.at(id);
    f(open);
    auto store = st().store.lock();
    if (auto saved = save_mission(open, *store); !saved) throw std::runtime_error(saved.error().texto);
  }

  estado::OpenMission held(std::int64_t id) { return st().open_missions.lock()->missions.at(id); }
  std::vector<store::LoadedMission> stored() { return st().store.lock()->load_open_missions().value(); }
};

// A planned task for the rules' `plan_ready`.
inline maestro::PlannedTask planned(std::uint32_t id, std::string titulo, std::vector<std::uint32_t> deps = {}) {
  return {.id = id, .titulo = std::move(titulo), .descricao = "faça", .depende_de = std::move(deps)};
}

}  // namespace morvik::missoes::test
