// Faults around landing a consolidated mission, on a real repository through
// the landing command: the user's files and every reachable commit survive
// each refusal and failure, the failure says what to fix, and landing again
// once it is fixed succeeds.
#include <gtest/gtest.h>

#include <functional>

#include "core/git/gitignore.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/git/levar_comandos.hpp"
#include "desktop/missoes/test_consolidacao.hpp"

namespace morvik::missoes {
namespace {

using maestro::EffectKind;
using maestro::MissionState;
using test::file_hashes;
using test::git_in;
using test::trimmed;

// Kept apart from the gtest fixture so that a table test can build a new world for each case,
// while LandingFaults inherits the same helpers for the single-case tests.
struct LandingWorld : test::ConsolidationState {
  // A consolidated mission whose first task changes README.md and adds um.txt
  // and gerado/um.txt.
  void consolidated() {
    task_branch(1, {{"README.md", "proj\nmais\n"}, {"um.txt", "1\n"}, {"gerado/um.txt", "do ramo\n"}});
    task_branch(2, {{"dois.txt", "2\n"}});
    consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
    run({{.kind = EffectKind::prepare_integration}, {.kind = EffectKind::integrate_task, .tarefa = 1}});
    // A failed ASSERT leaves only this function, so the calling test would still go on.
    ASSERT_EQ(state(), MissionState::consolidada);
  }

  // The user's files: everything outside the program's folder.
  std::map<std::string, std::string> user_files(const std::filesystem::path& root) const {
    std::map<std::string, std::string> files;
    for (auto& [path, hash] : file_hashes(root)) {
      // Matches by prefix: `.morvik/tarefa.json` is dropped while `.gitignore` stays watched. The
      // program may therefore change its own folder without failing a comparison.
      if (!path.starts_with(".morvik")) files.emplace(path, hash);
    }
    return files;
  }

  void expect_lands() {
    const auto landed = mission_merge_final(w.st(), callbacks, id);
    // The command can return a mission that still failed to land, so both the result and the state
    // are checked, and the mission's own error is shown.
    ASSERT_TRUE(landed) << landed.error().texto;
    EXPECT_EQ(landed->estado, MissionState::concluida) << landed->erro.value_or("");
  }
};

class LandingFaults : public ::testing::Test, public LandingWorld {};

// One way to block a landing: what to plant, the refusal it must cause, and how to clear it.
struct Refusal {
  const char* name;
  std::function<std::filesystem::path(LandingWorld&)> plant;  // gives the folder whose files are watched
  std::string text;                                           // "{}" stands for that folder
  std::function<void(LandingWorld&, const std::filesystem::path&)> fix;
};

// Each case plants an obstacle, expects an error with the mission still consolidada, compares
// files and commits, then clears the obstacle and lands for real.
TEST_F(LandingFaults, ARefusedLandingTouchesNothingAndLandsOnceFixed) {
  const Refusal cases[] = {
      {"a tracked change in the project folder",
       [](LandingWorld& t) {
         // README.md is also changed by the first task, so this edit sits right where the landing
         // would write.
         t.w.repo.write("README.md", "do usuário\n");
         return t.project();
       },
       "há mudanças não commitadas na pasta do projeto",
       [](LandingWorld& t, const std::filesystem::path&) {
         t.w.repo.git({"checkout", "--", "README.md"});
       }},
      {"a hidden untracked file where the landing adds one",
       [](LandingWorld& t) {
         // With this setting a plain git status does not list um.txt, so the refusal must not
         // depend on the user's status configuration.
         t.w.repo.git({"config", "status.showUntrackedFiles", "no"});
         t.w.repo.write("um.txt", "do usuário\n");
         return t.project();
       },
       "há mudanças não commitadas na pasta do projeto",
       [](LandingWorld& t, const std::filesystem::path&) { std::filesystem::remove(t.project() / "um.txt"); }},
      {"a file in an ignored folder where the landing adds one",
       [](LandingWorld& t) {
         // Ignoring through info/exclude leaves .gitignore alone, so no tracked change is there to
         // cause a different refusal.
         morvik::test::write_file(t.project() / ".git" / "info" / "exclude", "gerado/\n");
         morvik::test::write_file(t.project() / "gerado" / "um.txt", "do usuário\n");
         return t.project();
       },
       "o merge sobrescreveria arquivos ignorados pelo git na pasta do projeto: gerado/um.txt; mova-os antes de "
       "levar a missão",
       [](LandingWorld& t, const std::filesystem::path&) { std::filesystem::remove(t.project() / "gerado/um.txt"); }},
      {"the target checked out in a dirty linked worktree",
       [](LandingWorld& t) {
         const auto other = t.project().parent_path() / (t.project().filename().string() + "-w");
         // git allows a branch in one worktree at a time, so the project folder must let go of
         // main before the linked worktree can take it.
         t.w.repo.git({"checkout", "-q", "--detach"});
         t.w.repo.git({"worktree", "add", "-q", other.string(), "main"});
         morvik::test::write_file(other / "nota.txt", "do usuário\n");
         // Staged but not committed, which makes the linked worktree dirty.
         git_in(other, {"add", "nota.txt"});
         return other;
       },
       "o branch main está em uso em {}, com mudanças não commitadas; commite ou descarte antes de levar a missão",
       [](LandingWorld&, const std::filesystem::path& other) {
         // This puts a new commit on main, so the landing that follows meets a target that has
         // moved since the mission was consolidated.
         git_in(other, {"commit", "-q", "-am", "do usuário"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps the git settings and worktrees of one from reaching the
    // next.
    LandingWorld t;
    t.consolidated();
    const auto watched = c.plant(t);
    // Both snapshots are taken after planting, so the user's own change is part of what must
    // survive.
    const auto files = t.user_files(watched);
    const auto commits = test::reachable_commits(t.project());

    const auto refused = mission_merge_final(t.w.st(), t.callbacks, t.id);
    ASSERT_FALSE(refused);
    auto text = c.text;
    // The folder is known only at run time, so its path is put into the expected text here.
    if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, watched.string());
    EXPECT_EQ(refused.error().texto, text);
    EXPECT_EQ(t.state(), MissionState::consolidada);
    test::expect_same_files(files, watched);
    test::expect_no_commit_lost(t.project(), commits);

    c.fix(t, watched);
    t.expect_lands();
    // Checked again after the landing, which may add commits but must keep the earlier ones
    // reachable.
    test::expect_no_commit_lost(t.project(), commits);
    // The linked worktree lies beside the project folder, not inside it, so it is removed
    // separately.
    if (watched != t.project()) std::filesystem::remove_all(watched);
  }
}

TEST_F(LandingFaults, AFileEditedAfterTheCheckMakesGitRefuseAndLeavesNoMergeOpen) {
  consolidated();
  const auto commits = test::reachable_commits(project());
  {
    // The block limits the fault's life, so the second landing below runs without it.
    morvik::test::GitFault fault("merge --no-ff");
    // The edit happens just before git's merge, after the program's own check has passed, so git
    // itself has to refuse.
    fault.before("printf 'editado depois\\n' > README.md").once();
    const auto failed = mission_merge_final(w.st(), callbacks, id);
    // Unlike an early refusal, a failure inside git comes back as a mission that carries the error
    // text.
    ASSERT_TRUE(failed) << failed.error().texto;
    EXPECT_TRUE(fault.fired());
    EXPECT_EQ(failed->estado, MissionState::consolidada);
    const auto erro = failed->erro.value_or("");
    EXPECT_TRUE(erro.starts_with("git merge --no-ff zd-" + std::to_string(id) + "-integracao falhou: ")) << erro;
    EXPECT_NE(erro.find("README.md"), std::string::npos) << erro;
  }
  // No MERGE_HEAD may remain, or the project folder would be left in the middle of a merge.
  EXPECT_FALSE(test::has_merge_head(project()));
  EXPECT_EQ(morvik::test::read_file(project() / "README.md"), "editado depois\n");
  test::expect_no_commit_lost(project(), commits);

  w.repo.git({"checkout", "--", "README.md"});
  expect_lands();
}

TEST_F(LandingFaults, AStaleOrMissingTargetIsToldAndTheMissionCanLandAgain) {
  consolidated();
  // main lives in a linked worktree whose folder the user deleted.
  const auto gone = project().parent_path() / (project().filename().string() + "-gone");
  w.repo.git({"checkout", "-q", "--detach"});
  w.repo.git({"worktree", "add", "-q", gone.string(), "main"});
  // Only the folder goes; git still has main registered as checked out there, and the landing has
  // to succeed despite that.
  std::filesystem::remove_all(gone);
  const auto commits = test::reachable_commits(project());
  expect_lands();
  // The temporary landing worktree must not be left behind.
  EXPECT_FALSE(std::filesystem::exists(estado::landing_worktree_path(project(), id)));
  EXPECT_EQ(trimmed(w.repo.git({"log", "-1", "--format=%s", "main"})),
            "zd: missão #" + std::to_string(id) + " — Juntar as duas tarefas");
  test::expect_no_commit_lost(project(), commits);
}

TEST_F(LandingFaults, ADeletedTargetGivesGitsTextAndTheMissionStaysConsolidated) {
  consolidated();
  ASSERT_TRUE(missao_destino_novo(w.st(), callbacks, id, "entrega"));
  // The mission still names this branch as its target, so the next landing meets a branch that no
  // longer exists.
  w.repo.git({"branch", "-D", "entrega"});
  const auto failed = mission_merge_final(w.st(), callbacks, id);
  ASSERT_TRUE(failed) << failed.error().texto;
  EXPECT_EQ(failed->estado, MissionState::consolidada);
  // git's own words on the branch it could not check out, not any failure.
  const auto erro = failed->erro.value_or("");
  EXPECT_TRUE(erro.starts_with("git worktree add ")) << erro;
  EXPECT_NE(erro.find("falhou: fatal: invalid reference: entrega"), std::string::npos) << erro;
  EXPECT_FALSE(std::filesystem::exists(estado::landing_worktree_path(project(), id)));

  // Choosing an existing target is enough to recover; the mission needs no new consolidation.
  ASSERT_TRUE(missao_destino_levar(w.st(), callbacks, id, "main"));
  expect_lands();
}

TEST_F(LandingFaults, AnOddIgnoreFileKeepsEveryByteThroughLandingAndCleanup) {
  // CRLF endings, bytes that are not valid UTF-8 and a last line without a newline would each show
  // up a rewrite that treats the file as clean text.
  const std::string ignore = "build/\r\n# coment\xe1rio \xff\xfe\r\n.morvik/worktrees/";
  w.repo.commit({{".gitignore", ignore}}, "ignore");
  // The base moves to the commit that holds the ignore file, so the mission is built on top of it.
  base = w.repo.head();
  // As the mission's start leaves it: the program's own lines appended.
  ASSERT_TRUE(git::update_gitignore(project(), git::project_ignore_lines()));
  const auto appended = morvik::test::read_file(project() / ".gitignore");
  // The old bytes must be an untouched prefix and the whole must differ, which together show that
  // lines were added and none rewritten.
  ASSERT_TRUE(appended.starts_with(ignore)) << appended;
  ASSERT_NE(appended, ignore);
  consolidated();
  expect_lands();
  // The appended lines are an uncommitted change to a tracked file, yet the landing goes through
  // and leaves them in place.
  EXPECT_EQ(morvik::test::read_file(project() / ".gitignore"), appended);
  // The landed branch holds the user's version, so the program's own lines were not committed
  // along the way.
  EXPECT_EQ(git_in(project(), {"show", "main:.gitignore"}), ignore);
}

}  // namespace
}  // namespace morvik::missoes
