/*
 * Checks the mission views and the folders they show. The first tests use missions built in memory
 * and look at task order, errors and the moments when holders and lines appear. The others create
 * real git repositories, because the folder of a final conflict depends on which worktree has the
 * target branch. The last test holds another worktree command halfway and requires the view to be
 * finished meanwhile.
 */
#include "desktop/missoes/dados/visao.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "core/git/branches.hpp"
#include "core/maestro/mission_rules.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/motor/motor.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using maestro::TaskState;

// Goes through the plan event, so the tasks and resources are set up by the mission rules and the
// state becomes `plano_pronto`. The id 12 returns in the expected pane names, such as
// "consolidacao-12".
OpenMission planned_mission(std::vector<maestro::PlannedTask> tasks, std::vector<maestro::Recurso> recursos = {}) {
  OpenMission open{.project_name = "p", .project_path = "/proj"};
  open.mission.id = 12;
  maestro::run_mission_event(open.mission, maestro::ev::plan_ready{std::move(tasks), std::move(recursos)});
  return open;
}

TEST(MissionView, OrdersTasksAndPicksTheErrorToShow) {
  auto open = planned_mission({test::planned(1, "a"), test::planned(2, "b"), test::planned(3, "c")});
  // Orders 2, 1, 1 must give b, c, a: the tie between b and c keeps them in the order of their
  // ids.
  open.mission.tarefas[0].ordem = 2;
  open.mission.tarefas[1].ordem = 1;
  open.mission.tarefas[2].ordem = 1;
  open.erro = "guardado";
  auto view = mission_view(open);
  ASSERT_EQ(view.tarefas.size(), 3u);
  EXPECT_EQ(view.tarefas[0].titulo, "b");
  EXPECT_EQ(view.tarefas[1].titulo, "c");
  EXPECT_EQ(view.tarefas[2].titulo, "a");
  EXPECT_EQ(view.erro, "guardado");
  EXPECT_EQ(view.tarefas[0].anexos, std::vector<std::string>{}) << "never null";
  EXPECT_FALSE(view.painel_consolidacao);
  // Both errors are now set, and the model's must hide the stored one.
  open.mission.erro = "do modelo";
  open.mission.consolidacao = maestro::Consolidacao{};
  const auto next = mission_view(open);
  EXPECT_EQ(next.erro, "do modelo");
  EXPECT_EQ(next.painel_consolidacao, "consolidacao-12");
  // Holds because no other view is built between the two calls; a third call in between would make
  // the difference 2.
  EXPECT_EQ(next.seq, view.seq + 1);
}

// The reading has more than may be shown: a resource outside the plan, a line for a task in review
// and a line for task 9, which does not exist. Each must be dropped for its own reason.
TEST(MissionView, ShowsHoldersAndBoardLinesOnlyWhileRunning) {
  auto open = planned_mission({test::planned(1, "a"), test::planned(2, "b")}, {{"db", "banco", 1}});
  open.mission.tarefas[0].plano.recursos = {"db"};
  open.mission.tarefas[0].estado = TaskState::trabalhando;
  open.mission.tarefas[1].estado = TaskState::em_revisao;
  open.leitura_coordenacao = estado::CoordinationSnapshot{
      {{"db", "", 1, estado::UsoRecurso{12, 1, 5, "npm t"}, {}}, {"outro", "", 1, std::nullopt, {}}},
      {{"na tarefa", 1, 70}, {"revisando", 2, 71}, {"de ninguém", 9, 72}}};
  // The reading is already there, so it is the state alone that hides the holder and the lines.
  auto [hidden, no_lines] = collect_resource_views(open);
  EXPECT_FALSE(hidden.at(0).usando) << "plano_pronto shows no holder";
  EXPECT_TRUE(no_lines.empty());
  // Set directly, without an event, so that nothing but the state differs from the check above.
  open.mission.estado = MissionState::executando;
  const auto view = mission_view(open);
  ASSERT_EQ(view.recursos.size(), 1u) << "a resource the plan lacks does not appear";
  EXPECT_EQ(view.recursos[0].usando->comando, "npm t");
  EXPECT_EQ(view.tarefas[0].nota, "na tarefa");
  EXPECT_EQ(view.tarefas[0].nota_em, 70);
  EXPECT_FALSE(view.tarefas[1].nota) << "a task in review has no line";
}

// One mission is changed step by step, and each step adds the fact that should move a pane to
// another folder. The order matters, since later steps rest on earlier ones.
TEST(PaneWorkingDir, FollowsTheMissionsFolders) {
  morvik::test::GitEnvironment git_env;
  morvik::test::GitRepo repo;
  repo.commit({{"a.txt", "a"}});
  estado::MissionRegistry registry;
  auto open = planned_mission({test::planned(1, "a")});
  open.project_path = repo.path();
  open.base_branch = "main";
  open.tarefas_vivas[1].worktree = "/w/1";
  // The registry gets a copy of the mission, so later changes must go through `held` and not
  // through `open`.
  registry.missions.emplace(12, open);
  const auto dir = [&](estado::PaneRole role) { return estado::pane_working_dir(registry, role); };
  const auto integration = estado::integration_worktree_path(repo.path(), 12);

  EXPECT_EQ(dir(estado::MaestroPane{12}), repo.path());
  EXPECT_EQ(dir(estado::TaskPane{12, 1}), std::filesystem::path("/w/1"));
  EXPECT_EQ(dir(estado::TaskPane{12, 2}), repo.path()) << "no worktree recorded";
  EXPECT_EQ(dir(estado::ConflictPane{12}), repo.path()) << "no conflict";
  // With no integration recorded, the answer is the path computed from the project and the id,
  // although nothing has created that folder here.
  EXPECT_EQ(dir(estado::ConsolidationPane{12}), integration);
  EXPECT_EQ(dir(estado::MaestroPane{13}), std::nullopt);

  auto& held = registry.missions.at(12);
  // In the integration stage the conflict lives in the integration worktree: first at the computed
  // path, then at the recorded one once there is a record.
  held.mission.conflito = maestro::Conflito{maestro::EtapaConflito::integracao, {"f"}, 1};
  EXPECT_EQ(dir(estado::ConflictPane{12}), integration);
  held.integracao = estado::Integracao{"zd-12-integracao", "/w/int"};
  EXPECT_EQ(dir(estado::ConflictPane{12}), std::filesystem::path("/w/int"));
  EXPECT_EQ(dir(estado::ConsolidationPane{12}), std::filesystem::path("/w/int"));

  // In the final stage the folder depends on where git has the base branch checked out, no longer
  // on the integration record.
  held.mission.conflito->etapa = maestro::EtapaConflito::final;
  EXPECT_EQ(dir(estado::ConflictPane{12}), repo.path()) << "main is checked out in the project";
  const auto landing = estado::landing_worktree_path(repo.path(), 12);
  repo.git({"branch", "alvo"});
  // Puts the target branch in a worktree of its own, so the answer must leave the project folder.
  repo.git({"worktree", "add", (repo.path() / "outro").string(), "alvo"});
  held.base_branch = "alvo";
  EXPECT_EQ(dir(estado::ConflictPane{12}), repo.path() / "outro");
  // Only a worktree git lists there counts: a folder a repository committed
  // in its place does not.
  std::filesystem::create_directories(landing);
  EXPECT_EQ(dir(estado::ConflictPane{12}), repo.path() / "outro");
  // This call removes a plain folder only while it is empty, which it is; git then creates its
  // worktree at the same path.
  std::filesystem::remove(landing);
  // A detached worktree has no branch, so it can only be found by its path. It must still win over
  // the one that has `alvo` checked out.
  repo.git({"worktree", "add", "--detach", landing.string()});
  EXPECT_EQ(dir(estado::ConflictPane{12}), landing) << "the landing worktree wins";
  EXPECT_EQ(mission_view(held).conflito->pasta, landing.string());
}

// Counts the git runs started while a test watches.
std::atomic<int> git_runs = 0;
void count_git_run(const std::vector<std::string>&) { ++git_runs; }

// A project's ".git" is a folder, or a file naming the git folder of a linked
// worktree or of a submodule's checkout. Either way the folder where a final
// conflict is resolved is read from git's records without running git (the
// view asks under the missions lock), and it is where git has the branch.
TEST(LandingFolder, IsReadFromGitsRecordsWhateverTheProjectsGitFolder) {
  enum class Project { repository, linked_worktree, submodule };
  for (const auto kind : {Project::repository, Project::linked_worktree, Project::submodule}) {
    SCOPED_TRACE(static_cast<int>(kind));
    morvik::test::GitEnvironment git_env;
    morvik::test::GitRepo repo;
    repo.commit({{"a.txt", "a"}});
    // The outer repository that takes `repo` as a submodule; the other two kinds leave it unused.
    morvik::test::GitRepo holder;
    const morvik::test::TempDir outside;
    std::filesystem::path project = repo.path();
    if (kind == Project::linked_worktree) {
      project = outside / "projeto";
      repo.git({"worktree", "add", "-q", "-b", "projeto", project.string()});
    } else if (kind == Project::submodule) {
      // Git refuses local paths as submodule sources by default, so the file protocol is allowed
      // for this one command.
      holder.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", repo.path().string(), "mod"});
      project = holder / "mod";
    }
    // Confirms the setup: a plain repository has a `.git` folder, the other two kinds a `.git`
    // file. Without this, the three rounds could be testing the same layout.
    ASSERT_EQ(std::filesystem::is_regular_file(project / ".git"), kind != Project::repository);
    // Moves the project off its first branch, so that `aqui` is checked out in the project and
    // `outro` in a worktree outside it.
    test::git_in(project, {"checkout", "-q", "-b", "aqui"});
    test::git_in(project, {"branch", "outro"});
    test::git_in(project, {"worktree", "add", "-q", (outside / "outro").string(), "outro"});
    const auto landing = estado::landing_worktree_path(project, 12);
    // Counts git runs during the lookup alone. The hook is set just before and removed just after,
    // so the git commands of the test's own setup do not count.
    const auto folder = [&](const char* target) {
      git_runs = 0;
      git::set_before_run(&count_git_run);
      auto found = estado::landing_folder(project, 12, std::string(target));
      git::set_before_run(nullptr);
      EXPECT_EQ(git_runs, 0) << "git ran for " << target;
      return found;
    };

    EXPECT_EQ(folder("aqui"), project);
    EXPECT_EQ(folder("outro"), std::filesystem::canonical(outside / "outro"));
    // The linked worktree has the original repository beside it, still on `main`. In the other two
    // kinds the checkout of `aqui` left `main` without a folder, so the lookup falls back to the
    // project.
    EXPECT_EQ(folder("main"), kind == Project::linked_worktree ? std::filesystem::canonical(repo.path()) : project)
        << "main is checked out only in the repository's own folder";
    test::git_in(project, {"worktree", "add", "-q", "--detach", landing.string()});
    EXPECT_EQ(folder("outro"), landing) << "the landing worktree wins";
  }
}

// A mission in its final conflict shows the folder where it is resolved,
// which git's records of the worktrees tell. Another mission adding a
// worktree of the same project meanwhile (a checkout can take minutes) must
// not hold the view up, nor may git run while the view holds the missions
// lock: every mission and the window wait on it.
TEST(MissionViewInAFinalConflict, IsBuiltWhileAnotherMissionsWorktreeIsBeingAdded) {
  test::MissionWorld w;
  const auto id = w.add_mission();
  const auto landing = estado::landing_worktree_path(w.repo.path(), id);
  // Created before the other command is held, so git already lists the landing worktree when the
  // view looks for it.
  w.repo.git({"worktree", "add", "-q", "--detach", landing.string()});
  w.change(id, [](estado::OpenMission& m) {
    m.mission.estado = MissionState::conflito_final;
    m.mission.conflito = maestro::Conflito{maestro::EtapaConflito::final, {"a.txt"}, std::nullopt};
    m.base_branch = "main";
  });

  const morvik::test::TempDir outside;
  // The other mission's add waits at this pipe until the test writes to it.
  const auto gate = outside / "porta";
  // A named pipe makes a wait without timing: opening it for reading blocks until someone opens it
  // for writing.
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  morvik::test::GitFault held("worktree add");
  // The held command first creates the file `dentro` to show that it has started, and then blocks
  // on the pipe.
  held.before(fmt::format(": > '{}'\nread _ < '{}'", (outside / "dentro").string(), gate.string()));
  const auto head = w.repo.head();
  // Runs on its own thread because the call does not return until the pipe is written to.
  std::thread other([&] {
    EXPECT_TRUE(
        git::add_worktree(w.repo.path(), estado::integration_worktree_path(w.repo.path(), id + 1), "zd-outra", head));
  });
  // Without this wait the view could be built before the other command starts, and the test would
  // prove nothing.
  ASSERT_TRUE(morvik::test::wait_until([&] { return std::filesystem::exists(outside / "dentro"); }));

  std::optional<MissionView> view;
  // Set after the view is stored, so the waiting thread can tell that building has ended. The view
  // itself is read only after the join.
  std::atomic<bool> built = false;
  bool returned = false;
  {
    // Its scope ends before the other thread is joined, so the watch covers the building of the
    // view.
    const test::NoGitUnderTheMissionsLock checked(w.st());
    std::thread viewer([&] {
      view = mission_view_with_panes(w.st(), id);
      built = true;
    });
    // The pipe is still closed here, so a view that depended on the other command could not finish
    // and the wait would give up.
    returned = morvik::test::wait_until([&] { return built.load(); });
    // Comes before the join, whatever the result: a view stuck behind the other command needs it
    // to end, or the join would hang.
    morvik::test::write_file(gate, "\n");
    viewer.join();
  }
  other.join();
  EXPECT_TRUE(returned) << "the view waited for another mission's worktree";
  ASSERT_TRUE(view && view->conflito);
  EXPECT_EQ(view->conflito->pasta, landing.string());
}

}  // namespace
}  // namespace morvik::missoes
