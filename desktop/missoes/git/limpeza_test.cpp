/*
 * Builds missions in a real git repository, runs the clean-up on them and compares its report with
 * the refs and files left behind. A test makes task or integration worktrees, leaves files in
 * them, then passes `cleanup_mission` the branches it may delete. What it reports as kept feeds
 * `remove_kept_worktree`, which wants the same record back before it deletes. File dates are set
 * by hand, because the clean-up tells an acceptance run's output from work by when it was written.
 */
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/estado/pastas_da_missao.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/git/branches.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::missoes {
namespace {

using test::commit_in;
using test::git_in;

// Adds to the mission repository what these tests need: a listing of refs, and files with chosen
// write times.
class Cleanup : public test::MissionRepo {
 protected:
  // Full ref names in name order, as git sorts them by default, so expected lists must be sorted
  // too. Passing "refs/morvik/" lists the kept tips instead of the branches; no match gives an
  // empty list.
  std::vector<std::string> branches(const std::string& pattern = "refs/heads/") const {
    std::vector<std::string> names;
    std::istringstream lines(repo.git({"for-each-ref", "--format=%(refname)", pattern}));
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
  }
  // The report holds paths as strings, so expected paths are compared in that form.
  std::string text(const std::filesystem::path& path) const { return path.string(); }

  // Writes `file` in `folder` as last written `seconds` from a fixed past
  // moment, so the order of writes is the test's, not the clock's.
  void write_at(const std::filesystem::path& folder, const std::string& file, int seconds,
                const std::string& content = "x") const {
    // Content goes first: writing sets the file's time to now, which would undo the date given
    // below.
    morvik::test::write_file(folder / file, content);
    std::filesystem::last_write_time(folder / file, start + std::chrono::seconds(seconds));
  }
  // A finished acceptance run from 0 to 10 seconds, as its script marks it.
  void acceptance_ran(const std::filesystem::path& folder) const {
    // The write times of these two markers bound the run. A file dated 4 or 10 falls inside it,
    // one dated -1 or 11 outside. Without them no untracked file is put down to a run.
    write_at(folder, ".morvik/aceite.inicio", 0, "");
    write_at(folder, ".morvik/aceite.codigo", 10, "0");
  }

  // An hour back leaves even the latest offset used here, 20 seconds, in the past.
  std::filesystem::file_time_type start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
};

// Both ways for an untracked file not to be work are tried in a task worktree and in the
// integration one. Either folder being kept would also keep its branch and fail the checks below.
TEST_F(Cleanup, WhatTheAcceptanceWroteAndWhatGitIgnoresAreNoWork) {
  const auto branch = task_branch(3, 1, "a", {{"c.txt", "c\n"}});
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 3, base, std::nullopt).has_value());
  // The task goes into the integration branch and that into main, so main holds both tips and
  // deleting the branches strands no commit.
  git_in(estado::integration_worktree_path(repo.path(), 3), {"merge", "-q", "--no-ff", "--no-edit", branch});
  repo.git({"merge", "-q", "--no-ff", "--no-edit", "zd-3-integracao"});
  // The exclude file belongs to the repository's common git folder, so the pattern also holds in
  // its worktrees, with no tracked file changed.
  morvik::test::write_file(repo.path() / ".git/info/exclude", "*.log\n");
  for (const auto& folder : {worktrees(3) / "1", estado::integration_worktree_path(repo.path(), 3)}) {
    acceptance_ran(folder);
    write_at(folder, "__pycache__/subtract.cpython-312.pyc", 4);
    // Dated 10, the very second the run ended: the end of the run still counts as inside it.
    write_at(folder, "tests/__pycache__/test_subtract.cpython-312.pyc", 10);
    // Dated 20, after the run, so only the "*.log" pattern keeps this from being work.
    write_at(folder, "debug.log", 20);
  }

  const auto report = cleanup_mission(repo.path(), 3, std::string("main"), {branch, "zd-3-integracao"});
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_TRUE(report->mantidos.empty());
  EXPECT_EQ(report->branches_apagados, (std::vector<std::string>{branch, "zd-3-integracao"}));
  EXPECT_EQ(branches(), std::vector<std::string>{"refs/heads/main"});
  // The mission's own worktrees folder goes too once nothing is left in it.
  EXPECT_FALSE(std::filesystem::exists(worktrees(3)));
}

// Each case leaves one kind of change in a task worktree and expects the folder, its branch and
// its files to survive, with the record naming just the files that count as work.
TEST_F(Cleanup, AWorktreeIsKeptForFilesNoRunWroteNamingThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> untracked;  // file, seconds
    // Rewrites the committed c.txt at second 5, inside the run: a run's dates excuse new files,
    // not changes to tracked ones.
    bool changes_tracked;
    bool ran;
    // Holds the full list, while `reason` names at most three files and counts the others: for d1
    // to d5 it shows d1, d2, d3 and "mais 2".
    std::vector<std::string> files;
    const char* reason;
  };
  const Case cases[] = {
      {"written after the run",
       {{"__pycache__/x.pyc", 5}, {"notas.txt", 11}},
       false,
       true,
       {"notas.txt"},
       "mudanças não commitadas: notas.txt"},
      {"written before the run",
       {{"rascunho.txt", -1}},
       false,
       true,
       {"rascunho.txt"},
       "mudanças não commitadas: rascunho.txt"},
      {"no finished run",
       {{"__pycache__/x.pyc", 5}},
       false,
       false,
       {"__pycache__/x.pyc"},
       "mudanças não commitadas: __pycache__/x.pyc"},
      {"a tracked file changed during the run", {}, true, true, {"c.txt"}, "mudanças não commitadas: c.txt"},
      {"many",
       {{"d1", 20}, {"d2", 20}, {"d3", 20}, {"d4", 20}, {"d5", 20}},
       false,
       true,
       {"d1", "d2", "d3", "d4", "d5"},
       "mudanças não commitadas: d1, d2, d3 e mais 2"},
  };
  // Raised before use, so the cases get missions 11 to 15 and share the repository without meeting
  // each other's branches or folders.
  int mission = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++mission;
    const auto branch = task_branch(mission, 1, "a", {{"c.txt", "c\n"}});
    const auto task = worktrees(mission) / "1";
    if (c.ran) acceptance_ran(task);
    for (const auto& [file, seconds] : c.untracked) write_at(task, file, seconds);
    if (c.changes_tracked) write_at(task, "c.txt", 5, "mudado\n");

    const auto report = cleanup_mission(repo.path(), mission, std::string("main"), {branch});
    ASSERT_TRUE(report.has_value()) << report.error().texto;
    // The whole record is compared, so a file excused by the run must be absent: in the first case
    // the .pyc at second 5 is left out and notas.txt at 11 is named.
    EXPECT_EQ(report->mantidos, (std::vector<estado::Mantido>{{text(task), c.reason, c.files}}));
    EXPECT_TRUE(report->branches_apagados.empty());
    // A branch checked out in a kept worktree stays with it, even though the caller listed it for
    // deletion.
    EXPECT_TRUE(git::branch_exists(repo.path(), branch));
    for (const auto& [file, seconds] : c.untracked) EXPECT_TRUE(std::filesystem::exists(task / file)) << file;
  }
}

// The record works as the user's consent: removal goes ahead only while the folder still holds
// what the record names. The test asks with a stale record, then with the fresh one, then once
// more after the folder is gone.
TEST_F(Cleanup, AKeptWorktreeGoesWhenAskedLosingOnlyWhatWasNamed) {
  const auto branch = task_branch(3, 1, "a", {{"c.txt", "c\n"}});
  // Read while the branch exists, to compare with the kept ref once it is deleted.
  const auto tip = repo.git({"rev-parse", branch});
  const auto task = worktrees(3) / "1";
  morvik::test::write_file(task / "notas.txt", "minhas notas\n");
  const auto report = cleanup_mission(repo.path(), 3, std::string("main"), {branch, "zd-3-integracao"});
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  ASSERT_EQ(report->mantidos.size(), 1u);
  const auto kept = report->mantidos.front();

  // Written after the user was asked: nothing goes, and the record to ask
  // again names it.
  morvik::test::write_file(task / "mais.txt", "outra\n");
  // `kept` names only notas.txt but the folder now also has mais.txt, so the call succeeds without
  // removing anything and returns a new record in `ainda`.
  const auto changed = remove_kept_worktree(repo.path(), 3, kept, std::string("main"), {branch});
  ASSERT_TRUE(changed.has_value()) << changed.error().texto;
  EXPECT_EQ(*changed,
            (RemocaoDoMantido{
                estado::Mantido{text(task), "mudanças não commitadas: mais.txt, notas.txt", {"mais.txt", "notas.txt"}},
                std::nullopt}));
  EXPECT_TRUE(std::filesystem::exists(task / "mais.txt"));

  // The record just returned names both files and matches the folder, so this time the worktree
  // and its branch go.
  const auto removed = remove_kept_worktree(repo.path(), 3, *changed->ainda, std::string("main"), {branch});
  ASSERT_TRUE(removed.has_value()) << removed.error().texto;
  EXPECT_EQ(*removed, (RemocaoDoMantido{std::nullopt, branch}));
  EXPECT_FALSE(std::filesystem::exists(worktrees(3)));
  EXPECT_EQ(branches(), std::vector<std::string>{"refs/heads/main"});
  // The branch's commit was on no other branch: it is kept.
  EXPECT_EQ(repo.git({"rev-parse", kept_tip_ref(3, branch)}), tip);

  // Asking again for a removed worktree is an error, not a silent success.
  const auto gone = remove_kept_worktree(repo.path(), 3, *changed->ainda, std::string("main"), {branch});
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().texto, text(task) + " não é um worktree desta missão");
}

// Ownership comes from the mission's record, not from a name's prefix: zd-1-a and zd/1/b look like
// mission 1's branches but belong to none of its tasks, so they stay.
TEST_F(Cleanup, OnlyTheMissionsOwnBranchesGo) {
  // A folder copied from elsewhere held these before this mission 1 existed.
  repo.git({"branch", "zd-1-a"});
  repo.git({"branch", "zd/1/b"});
  estado::OpenMission open;
  open.project_path = repo.path();
  open.mission.id = 1;
  open.mission.tarefas = {maestro::Task{.plano = {.id = 1, .titulo = "Somar números"}},
                          maestro::Task{.plano = {.id = 2, .titulo = "Subtrair"}}};
  // Task 2 has a recorded branch, which is used as it is. Task 1 has none, so its name is built
  // from mission, task and title: "Somar números" gives zd-1-1-somar-numeros.
  open.tarefas_vivas[2].branch = "zd/1/2";
  EXPECT_EQ(mission_branches(open), (std::vector<std::string>{"zd-1-1-somar-numeros", "zd/1/2", "zd-1-integracao"}));
  repo.git({"branch", "zd-1-1-somar-numeros"});
  repo.git({"branch", "zd/1/2"});

  // The list also offers zd-1-integracao, which was not created here; a missing branch is skipped
  // and left out of the report.
  const auto report = cleanup_mission(repo.path(), 1, std::string("main"), mission_branches(open));
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(report->branches_apagados, (std::vector<std::string>{"zd-1-1-somar-numeros", "zd/1/2"}));
  EXPECT_EQ(branches(), (std::vector<std::string>{"refs/heads/main", "refs/heads/zd-1-a", "refs/heads/zd/1/b"}));
}

// One mission with a finished task, a task still being edited, a stray folder and a neighbouring
// mission, to show that keeping one worktree does not stop the rest from going.
TEST_F(Cleanup, FinishedWorkIsRemovedAndWorkInProgressKept) {
  // Lists .env as a file copied into worktrees, so finding it there is no work. It is written
  // "./.env" while git reports ".env", so the two spellings have to match.
  repo.commit({{".morvik/projeto.json", R"({"copiar": ["./.env"]})"}});
  const auto done = task_branch(3, 1, "feito", {{"c.txt", "c\n"}});
  const auto busy = task_branch(3, 2, "ocupado", {{"d.txt", "d\n"}});
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 3, base, std::nullopt).has_value());
  git_in(estado::integration_worktree_path(repo.path(), 3), {"merge", "-q", "--no-ff", "--no-edit", done});
  git_in(estado::integration_worktree_path(repo.path(), 3), {"merge", "-q", "--no-ff", "--no-edit", busy});
  repo.git({"merge", "-q", "--no-ff", "--no-edit", "zd-3-integracao"});
  // Task 1 left only its result and a copied file; task 2 is still editing.
  morvik::test::write_file(worktrees(3) / "1/.morvik/tarefa.json", "{}");
  morvik::test::write_file(worktrees(3) / "1/.env", "X=1\n");
  morvik::test::write_file(worktrees(3) / "2/d.txt", "mais\n");
  // A plain folder that git has no worktree record of; it is removed and reported like the others.
  morvik::test::write_file(worktrees(3) / "sobra/lixo.txt", "x");
  morvik::test::write_file(repo.path() / ".morvik/missoes/3/plano.json", "{}");
  morvik::test::write_file(repo.path() / ".morvik/anexos/3/pedido/a.png", "png");
  // Mission 4's folder lies beside mission 3's and must survive.
  morvik::test::write_file(repo.path() / ".morvik/missoes/4/plano.json", "{}");

  const auto report = cleanup_mission(repo.path(), 3, std::string("main"), {done, busy, "zd-3-integracao"});
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(report->removidos, (std::vector<std::string>{text(worktrees(3) / "1"), text(worktrees(3) / "integracao"),
                                                         text(worktrees(3) / "sobra")}));
  EXPECT_EQ(report->mantidos,
            (std::vector<estado::Mantido>{{text(worktrees(3) / "2"), "mudanças não commitadas: d.txt", {"d.txt"}}}));
  // `busy` is merged into main as well, but its worktree is kept, so it is not deleted.
  EXPECT_EQ(report->branches_apagados, (std::vector<std::string>{done, "zd-3-integracao"}));
  EXPECT_EQ(branches(), (std::vector<std::string>{"refs/heads/main", "refs/heads/" + busy}));
  // Every deleted tip was already on main: nothing needed keeping.
  EXPECT_TRUE(branches("refs/morvik/").empty());
  EXPECT_EQ(morvik::test::read_file(worktrees(3) / "2/d.txt"), "mais\n");
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".morvik/missoes/3"));
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".morvik/anexos/3"));
  EXPECT_TRUE(std::filesystem::exists(repo.path() / ".morvik/missoes/4/plano.json"));
  EXPECT_TRUE(std::filesystem::exists(worktrees(3)));
}

// With this setting a plain git status leaves out untracked files. The clean-up must still see
// them, or it would delete the agent's only copy.
TEST_F(Cleanup, NewFilesCountAsWorkWhereTheRepositoryHidesThem) {
  const auto branch = task_branch(3, 1, "a", {{"c.txt", "c\n"}});
  repo.git({"config", "status.showUntrackedFiles", "no"});
  morvik::test::write_file(worktrees(3) / "1/novo/arquivo.txt", "trabalho do agente\n");

  const auto report = cleanup_mission(repo.path(), 3, std::string("main"), {branch});
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(report->mantidos.size(), 1u);
  EXPECT_TRUE(report->branches_apagados.empty());
  EXPECT_EQ(morvik::test::read_file(worktrees(3) / "1/novo/arquivo.txt"), "trabalho do agente\n");
  EXPECT_TRUE(git::branch_exists(repo.path(), "zd-3-1-a"));
}

// The base is named like one of the mission's branches, and the second task is built on the first,
// so the order of deletion decides which tips need keeping.
TEST_F(Cleanup, ACancelledMissionLosesNoCommitAndKeepsItsBase) {
  // The mission started from a branch of its own name.
  repo.git({"checkout", "-q", "-b", "zd-3-base"});
  const auto base_tip = repo.commit({{"e.txt", "e\n"}});
  const auto first = task_branch(3, 1, "a", {{"c.txt", "c\n"}}, "zd-3-base");
  const auto second = task_branch(3, 2, "b", {{"d.txt", "d\n"}}, first);
  const auto first_tip = repo.git({"rev-parse", first});
  const auto second_tip = repo.git({"rev-parse", second});
  // The integration branch stays at the base's tip, which zd-3-base still holds, so its deletion
  // leaves no kept ref.
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 3, base_tip, std::nullopt).has_value());

  const auto report = cleanup_mission(repo.path(), 3, std::string("zd-3-base"), {first, second, "zd-3-integracao"});
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(report->branches_apagados, (std::vector<std::string>{first, second, "zd-3-integracao"}));
  EXPECT_EQ(branches(), (std::vector<std::string>{"refs/heads/main", "refs/heads/zd-3-base"}));
  // Task 1's tip was inside task 2's branch when it went; task 2's tip was in
  // no other branch, so it is kept, and task 1's commits with it.
  EXPECT_EQ(branches("refs/morvik/"), (std::vector<std::string>{"refs/morvik/limpeza/3/" + second}));
  EXPECT_EQ(repo.git({"rev-parse", "refs/morvik/limpeza/3/" + second}), second_tip);
  // Cutting at 40 characters drops the line break after the commit's name. Exit code 0 means the
  // first tip is an ancestor of the second, so the one kept ref holds both.
  EXPECT_EQ(repo.try_git({"merge-base", "--is-ancestor", first_tip.substr(0, 40), second_tip.substr(0, 40)}).exit_code,
            0);
}

// Nothing to remove is a success with an empty report, whereas a folder outside git is an error.
TEST_F(Cleanup, AMissionWithNothingLeftGivesAnEmptyReport) {
  const auto report = cleanup_mission(repo.path(), 5, std::nullopt, {});
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(*report, estado::Limpeza{});
  morvik::test::TempDir plain;
  EXPECT_EQ(cleanup_mission(plain.path(), 5, std::nullopt, {}).error().texto,
            "a pasta do projeto não é um repositório git");
}

TEST_F(Cleanup, AMissionFolderReachedThroughALinkIsLeftAloneAndTheLinkNamed) {
  morvik::test::TempDir home;
  // These are the places where mission 5's folders would lie if the links were followed, so a
  // clean-up that went through them would delete the files.
  for (const char* folder : {"anexos/5", "missoes/5"}) {
    morvik::test::write_file(home / folder / "importante.txt", "meu");
  }
  std::filesystem::create_directories(repo.path() / ".morvik");
  std::filesystem::create_symlink(home / "anexos", repo.path() / ".morvik/anexos");
  std::filesystem::create_symlink(home / "missoes", repo.path() / ".morvik/missoes");
  // The commit takes in the links along with README.md, which is why the refusal says the
  // repository puts them there.
  repo.commit({{"README.md", "com links\n"}});
  const auto report = cleanup_mission(repo.path(), 5, std::nullopt, {});
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().texto,
            "o repositório põe em .morvik o que o Morvik cria ali (.morvik/anexos, .morvik/missoes); missões ficam "
            "recusadas neste projeto até que isso saia do repositório");
  for (const char* folder : {"anexos/5", "missoes/5"}) {
    EXPECT_EQ(morvik::test::read_file(home / folder / "importante.txt"), "meu") << folder;
  }
}

}  // namespace
}  // namespace morvik::missoes
