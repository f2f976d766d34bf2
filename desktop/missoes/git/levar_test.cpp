/*
 * Runs the landing functions against real git repositories and compares their results and error
 * texts with what git then shows. The Landing fixture builds mission 7's integration branch; most
 * tests then ask check_can_land whether something stands in the way, merge with
 * land_in_temporary_worktree, or ask check_final_merge how an interrupted landing ended. The
 * scenarios vary where the target branch is checked out: in the project folder, in another
 * worktree, or nowhere. The last test leaves merging aside and checks that choosing a target
 * changes the mission, the store and the repository together or not at all.
 */
#include "desktop/missoes/git/levar.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/git/branches.hpp"
#include "core/git/repositorio.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::missoes {
namespace {

using test::commit_in;
using test::git_in;

// The verdict on an interrupted landing as text: "landed",
// "conflict: <files>", "failed: <text>".
std::string verdict(const maestro::MissionEvent& event) {
  if (std::holds_alternative<maestro::ev::landed>(event)) return "landed";
  if (const auto* conflict = std::get_if<maestro::ev::landing_conflict>(&event)) {
    std::string text = "conflict:";
    for (const auto& file : conflict->arquivos) text += " " + file;
    return text;
  }
  if (const auto* failed = std::get_if<maestro::ev::operation_failed>(&event)) return "failed: " + failed->erro;
  // An event of another kind gets its own text, so a comparison fails with a readable value.
  return "other";
}

TEST(LandingMessage, TheRequestsFirstLineCutAtSixtyCharacters) {
  const std::string sixty(60, 'a');
  // "ç" takes two bytes in UTF-8, so these 61 characters are 122 bytes. A cut after 60 characters
  // keeps 120 bytes, which is the substr(0, 120) expected below; a cut counted in bytes would end
  // after 30 characters.
  std::string sixty_one_cedillas;
  for (int i = 0; i < 61; ++i) sixty_one_cedillas += "ç";
  struct Case {
    const char* name;
    std::string request;
    std::string message;
  };
  // The last case fixes the order of the steps: the first line is taken before blanks are trimmed.
  // Trimming first would drop the leading line feed and yield "Corrige" instead of an empty
  // subject.
  const Case cases[] = {
      {"sixty characters stay whole", sixty + "\nresto", "zd: missão #7 — " + sixty},
      {"sixty-one are cut", sixty + "b", "zd: missão #7 — " + sixty + "…"},
      {"characters, not bytes", sixty_one_cedillas, "zd: missão #7 — " + sixty_one_cedillas.substr(0, 120) + "…"},
      {"blanks trimmed", "  Corrige o login \t\nmais", "zd: missão #7 — Corrige o login"},
      {"a leading line feed leaves it empty", "\nCorrige", "zd: missão #7 — "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(landing_message(7, c.request), c.message);
  }
}

// Everything here uses mission number 7, which is why the tests can spell out names such as
// zd-7-integracao and zd-7-1-a.
class Landing : public test::MissionRepo {
 public:
  // Mission 7 consolidated: its integration branch holds one task's work.
  void consolidate(const test::Files& files = {{"c.txt", "c\n"}}) {
    const auto branch = task_branch(7, 1, "a", files);
    const auto made = ensure_integration_worktree(repo.path(), 7, base, std::string("main"));
    // A failed ASSERT returns only from this helper; the calling test still goes on to its next
    // line.
    ASSERT_TRUE(made.has_value()) << made.error().texto;
    // --no-ff forces a merge commit even though the integration branch could simply move forward.
    // The integration tip is therefore never the same commit as the task's tip, which the checks
    // on "^2" rely on.
    git_in(estado::integration_worktree_path(repo.path(), 7), {"merge", "-q", "--no-ff", "--no-edit", branch});
    // Only the worktree goes; the task's branch stays in the repository.
    repo.git({"worktree", "remove", "--force", (worktrees(7) / "1").string()});
  }
  // The revision is handed to git as it stands, so a branch named like an option has to come as a
  // full ref. git ends the subject with a line feed, which pop_back takes off.
  std::string subject(const std::string& revision) const {
    auto text = repo.git({"log", "-1", "--format=%s", revision});
    text.pop_back();
    return text;
  }
  std::filesystem::path levar() const { return estado::landing_worktree_path(repo.path(), 7); }
};

// Both a task branch and an integration branch of another mission are made, to show that the
// filter goes by the program's naming and not by mission 7.
TEST_F(Landing, TargetsAreTheProgramsBranchesLeftOut) {
  for (const auto* name : {"zd-3-1-login", "zd-3-integracao", "release"}) repo.git({"branch", name});
  EXPECT_EQ(target_branches(repo.path()), (std::vector<std::string>{"main", "release"}));
}

TEST_F(Landing, ANewTargetBranchNeedsAFreeValidName) {
  const auto made = make_target_branch(repo.path(), "  entrega \t", base);
  ASSERT_TRUE(made.has_value()) << made.error().texto;
  // The name comes back trimmed, so the caller can store the result as the branch's real name.
  EXPECT_EQ(*made, "entrega");
  EXPECT_EQ(repo.git({"rev-parse", "entrega"}), base + "\n");
  struct Case {
    const char* name;
    std::optional<std::string> base_commit;
    const char* error;
  };
  // Blanks trim down to nothing, so that error ends right after the colon. "zd-x" would be fine
  // for git but falls among the program's own names; "-x" and "a..b" are names git refuses for a
  // branch. "outra" is free and valid, and fails only for want of a base commit.
  const Case cases[] = {
      {"   ", base, "nome de branch inválido: "},  {"zd-x", base, "nome de branch inválido: zd-x"},
      {"-x", base, "nome de branch inválido: -x"}, {"a..b", base, "nome de branch inválido: a..b"},
      {"main", base, "o branch main já existe"},   {"outra", std::nullopt, "a missão não tem commit base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(make_target_branch(repo.path(), c.name, c.base_commit).error().texto, c.error);
  }
}

TEST_F(Landing, WhereTheTargetIsCheckedOutTheMergeHappensThere) {
  consolidate();
  // nullopt means that nothing stands in the way; otherwise the value is the text for the user.
  EXPECT_EQ(check_can_land(repo.path(), std::string("main"), 7), std::nullopt);
  const auto landed = land_in_temporary_worktree(repo.path(), 7, "main", "Corrige o login\ncom detalhes");
  ASSERT_TRUE(landed.has_value()) << landed.error().texto;
  EXPECT_EQ(*landed, git::MergeResult(git::Merged{repo.head()}));
  EXPECT_EQ(subject("main"), "zd: missão #7 — Corrige o login");
  // The second parent must be the integration tip itself. Had main merely been moved forward,
  // main^2 would be the task's tip, because the integration tip is a merge commit too.
  EXPECT_EQ(repo.git({"rev-parse", "main^2"}), repo.git({"rev-parse", "zd-7-integracao"}));
  EXPECT_FALSE(std::filesystem::exists(levar()));
  // Asking again after a finished landing still answers "landed": the verdict is drawn from the
  // repository, so a repeated question does no harm.
  EXPECT_EQ(verdict(check_final_merge(repo.path(), 7, std::string("main"))), "landed");
}

TEST_F(Landing, ATargetCheckedOutNowhereLandsInATemporaryWorktree) {
  repo.git({"branch", "release"});
  consolidate();
  const auto landed = land_in_temporary_worktree(repo.path(), 7, "release", "Entrega");
  ASSERT_TRUE(landed.has_value()) << landed.error().texto;
  EXPECT_EQ(subject("release"), "zd: missão #7 — Entrega");
  EXPECT_FALSE(std::filesystem::exists(levar()));
  // The folder being gone is not enough: git's own list of worktrees must have lost the entry as
  // well.
  EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find("levar"), std::string::npos);
}

// A clone of a remote whose HEAD is "-x" records "-x" as the mission's base
// branch: git must read it as a name wherever the landing names it.
TEST_F(Landing, ATargetNamedLikeAnOptionLandsInTheProjectAndInATemporaryWorktree) {
  // "git branch" refuses a name with a leading dash, so the ref is written directly.
  repo.git({"update-ref", "refs/heads/-x", "HEAD"});
  for (const bool checked_out : {true, false}) {
    SCOPED_TRACE(checked_out ? "checked out in the project" : "checked out nowhere");
    consolidate();
    // symbolic-ref moves HEAD without touching the index or files. That works here because "-x"
    // and main name the same commit during the checked-out pass, so the folder still matches its
    // branch.
    repo.git({"symbolic-ref", "HEAD", checked_out ? "refs/heads/-x" : "refs/heads/main"});
    EXPECT_EQ(check_can_land(repo.path(), std::string("-x"), 7), std::nullopt);
    const auto landed = land_in_temporary_worktree(repo.path(), 7, "-x", "Entrega");
    ASSERT_TRUE(landed.has_value()) << landed.error().texto;
    ASSERT_TRUE(std::holds_alternative<git::Merged>(*landed));
    // The full ref is needed in the test's own commands too: a bare "-x" would be read by git log
    // as an option.
    EXPECT_EQ(subject("refs/heads/-x"), "zd: missão #7 — Entrega");
    EXPECT_EQ(repo.git({"rev-parse", "refs/heads/-x^2"}), repo.git({"rev-parse", "zd-7-integracao"}));
    EXPECT_FALSE(std::filesystem::exists(levar()));
    EXPECT_EQ(verdict(check_final_merge(repo.path(), 7, std::string("-x"))), "landed");
    // The rest of the loop restores the start for the next pass. HEAD returns to main, which never
    // received the merge, and the hard reset brings index and files back to it.
    repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
    repo.git({"reset", "-q", "--hard"});
    // The worktree has to go before its branch: git refuses to delete a branch that is checked out
    // somewhere. Both branches must go because the next consolidate makes them under the same
    // names.
    repo.git({"worktree", "remove", "--force", estado::integration_worktree_path(repo.path(), 7).string()});
    repo.git({"branch", "-D", "zd-7-integracao", "zd-7-1-a"});
  }
}

TEST_F(Landing, AConflictKeepsTheTemporaryWorktreeUntilItIsResolved) {
  // release is branched off before either side changes a.txt, so the two edits start from the same
  // ancestor and collide.
  repo.git({"branch", "release"});
  consolidate({{"a.txt", "da missão\n"}});
  repo.git({"checkout", "-q", "release"});
  repo.commit({{"a.txt", "do release\n"}});
  // Going back to main leaves release checked out nowhere, which is what sends the landing to a
  // temporary worktree.
  repo.git({"checkout", "-q", "main"});

  const auto landed = land_in_temporary_worktree(repo.path(), 7, "release", "Entrega");
  ASSERT_TRUE(landed.has_value()) << landed.error().texto;
  // A conflict is a successful result that carries the files, not an error.
  EXPECT_EQ(*landed, git::MergeResult(git::Conflicts{{"a.txt"}}));
  EXPECT_TRUE(git::merge_in_progress(levar()));
  // While the worktree exists it holds release, so the landing folder is now that worktree and the
  // user can be sent there.
  EXPECT_EQ(estado::landing_folder(repo.path(), 7, std::string("release")), levar());
  EXPECT_EQ(verdict(check_final_merge(repo.path(), 7, std::string("release"))), "conflict: a.txt");

  morvik::test::write_file(levar() / "a.txt", "resolvido\n");
  // A plain commit concludes the merge, because git still has the other parent on record in this
  // worktree.
  git_in(levar(), {"commit", "-q", "-am", "resolvido"});
  // The commit does not remove the worktree; the check that finds the merge finished does, as the
  // next line shows.
  EXPECT_EQ(verdict(check_final_merge(repo.path(), 7, std::string("release"))), "landed");
  EXPECT_FALSE(std::filesystem::exists(levar()));
}

TEST_F(Landing, AnInterruptedLandingThatNeverMergedIsToBeLandedAgain) {
  consolidate();
  // main lacks the integration tip and no merge is open, so there is nothing to resume and the
  // user is asked to land again.
  EXPECT_EQ(verdict(check_final_merge(repo.path(), 7, std::string("main"))),
            "failed: o merge final não terminou; leve de novo");
}

TEST_F(Landing, AMergeWhoseGitDiedBeforeItsCommitIsLandedAgain) {
  consolidate();
  // What git leaves in the project folder when it is killed once it staged the merge.
  repo.git({"merge", "-q", "--no-ff", "--no-commit", "zd-7-integracao"});
  // --quit forgets that a merge was going on but leaves its result in the index and files. What
  // remains looks like staged changes, with no merge to abort.
  repo.git({"merge", "--quit"});
  EXPECT_EQ(verdict(check_final_merge(repo.path(), 7, std::string("main"))),
            "failed: o merge final não terminou; leve de novo");
  // An edit of the user's beside it still waits.
  repo.write("a.txt", "mudança do usuário\n");
  // The leftovers of the dead merge alone do not block a landing, but they must not hide a real
  // edit beside them.
  EXPECT_EQ(check_can_land(repo.path(), std::string("main"), 7), "há mudanças não commitadas na pasta do projeto");
  // This restores a.txt from the index and leaves the staged merge in place, so the next check
  // sees the leftovers alone.
  repo.git({"checkout", "--", "a.txt"});
  EXPECT_EQ(check_can_land(repo.path(), std::string("main"), 7), std::nullopt);

  const auto landed = land_in_temporary_worktree(repo.path(), 7, "main", "Entrega");
  ASSERT_TRUE(landed.has_value()) << landed.error().texto;
  EXPECT_TRUE(std::holds_alternative<git::Merged>(*landed));
  EXPECT_EQ(subject("main"), "zd: missão #7 — Entrega");
  EXPECT_EQ(repo.git({"rev-parse", "main^2"}), repo.git({"rev-parse", "zd-7-integracao"}));
  // The new landing has absorbed the staged leftovers: no tracked file differs from the commit.
  // Untracked files are left out of the question.
  EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=no"}), "");
}

TEST_F(Landing, ChecksBeforeLanding) {
  consolidate();
  // A mission started on a detached HEAD has no branch to land on.
  EXPECT_EQ(check_can_land(repo.path(), std::nullopt, 7), "a missão não tem branch base (HEAD solto ao executar)");
  repo.write("a.txt", "mudança do usuário\n");
  EXPECT_EQ(check_can_land(repo.path(), std::string("main"), 7), "há mudanças não commitadas na pasta do projeto");
  repo.git({"checkout", "--", "a.txt"});

  // Only the program's own files changed: no reason to wait.
  repo.write(".morvik/missoes/7/plano.json", "{}");
  EXPECT_EQ(check_can_land(repo.path(), std::string("main"), 7), std::nullopt);

  // Two branches that change a.txt differently make the merge below stop on a conflict and stay
  // open.
  repo.git({"checkout", "-q", "-b", "lado"});
  repo.commit({{"a.txt", "lado\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit({{"a.txt", "main\n"}});
  // The merge has to fail here; a clean one would leave nothing in progress for the next check.
  EXPECT_NE(repo.try_git({"merge", "lado"}).exit_code, 0);
  // An open merge also leaves uncommitted changes. The text about the merge wins, since it tells
  // the user what to do.
  EXPECT_EQ(check_can_land(repo.path(), std::string("main"), 7),
            "há um merge em andamento na pasta do projeto; resolva ou aborte antes de levar a missão");
  // Without the abort the project folder would stay mid-merge for the remaining steps.
  repo.git({"merge", "--abort"});

  // The target in another worktree is judged there, and named by its path.
  const morvik::test::TempDir elsewhere;
  const auto other = elsewhere.path() / "outra";
  repo.git({"branch", "release"});
  repo.git({"worktree", "add", "-q", other.string(), "release"});
  EXPECT_EQ(estado::landing_folder(repo.path(), 7, std::string("release")), other);
  EXPECT_EQ(check_can_land(repo.path(), std::string("release"), 7), std::nullopt);
  // An untracked file is enough to count as uncommitted work in that worktree.
  morvik::test::write_file(other / "novo.txt", "do usuário\n");
  EXPECT_EQ(check_can_land(repo.path(), std::string("release"), 7),
            "o branch release está em uso em " + other.string() +
                ", com mudanças não commitadas; commite ou descarte antes de levar a missão");
}

TEST_F(Landing, IgnoredFilesTheMergeWouldWriteOverStopItUntilTheyAreMoved) {
  // The mission brings a file and a folder the project ignores locally.
  consolidate({{"secret.env", "DO_RAMO=1\n"}, {"build/saida.txt", "do ramo\n"}, {"c.txt", "c\n"}});
  // This commit goes to main after the integration branch was made, so the ignore rules exist only
  // on the target's side. "build" has no trailing slash and so matches a plain file as well as a
  // folder.
  repo.commit({{".gitignore", ".morvik/worktrees/\nsecret.env\nbuild\nlocal.log\n"}});
  // Three ignored files are set up, two of them in the way: secret.env has the same path as a
  // mission file, and the file build occupies the name of a folder the merge needs. local.log
  // collides with nothing and must not be named.
  repo.write("secret.env", "SENHA=minha\n");
  repo.write("build", "um arquivo onde o ramo traz uma pasta\n");
  repo.write("local.log", "ignorado e fora do caminho\n");
  const auto refusal =
      "o merge sobrescreveria arquivos ignorados pelo git na pasta do projeto: build, secret.env; "
      "mova-os antes de levar a missão";
  EXPECT_EQ(check_can_land(repo.path(), std::string("main"), 7), refusal);
  // The check only reports; the user's file keeps its content.
  EXPECT_EQ(morvik::test::read_file(repo.path() / "secret.env"), "SENHA=minha\n");

  // The same in another worktree that holds the target.
  const morvik::test::TempDir elsewhere;
  const auto other = elsewhere.path() / "outra";
  repo.git({"branch", "release"});
  repo.git({"worktree", "add", "-q", other.string(), "release"});
  morvik::test::write_file(other / "secret.env", "SENHA=outra\n");
  // Only secret.env was written in this worktree, so build is not named: each folder is judged by
  // the files it holds.
  EXPECT_EQ(check_can_land(repo.path(), std::string("release"), 7),
            "o merge sobrescreveria arquivos ignorados pelo git em " + other.string() +
                " (branch release): secret.env; mova-os antes de levar a missão");

  std::filesystem::remove(repo.path() / "secret.env");
  std::filesystem::remove(repo.path() / "build");
  EXPECT_EQ(check_can_land(repo.path(), std::string("main"), 7), std::nullopt);
  const auto landed = land_in_temporary_worktree(repo.path(), 7, "main", "Entrega");
  ASSERT_TRUE(landed.has_value()) << landed.error().texto;
  EXPECT_EQ(morvik::test::read_file(repo.path() / "secret.env"), "DO_RAMO=1\n");
  // An ignored file outside the merge's paths survives the landing.
  EXPECT_EQ(morvik::test::read_file(repo.path() / "local.log"), "ignorado e fora do caminho\n");
}

TEST_F(Landing, ATargetWhoseWorktreeFolderIsGoneLandsThroughAFreshTemporaryWorktree) {
  consolidate();
  const morvik::test::TempDir elsewhere;
  const auto other = elsewhere.path() / "outra";
  repo.git({"branch", "release"});
  repo.git({"worktree", "add", "-q", other.string(), "release"});
  // The folder is deleted behind git's back, so git still records release as checked out there.
  // That stale record must neither block the landing nor be taken for a place to merge in.
  std::filesystem::remove_all(other);

  EXPECT_EQ(check_can_land(repo.path(), std::string("release"), 7), std::nullopt);
  const auto landed = land_in_temporary_worktree(repo.path(), 7, "release", "Entrega");
  ASSERT_TRUE(landed.has_value()) << landed.error().texto;
  EXPECT_EQ(subject("release"), "zd: missão #7 — Entrega");
  EXPECT_FALSE(std::filesystem::exists(levar()));
  const auto listed = repo.git({"worktree", "list", "--porcelain"});
  EXPECT_EQ(listed.find("levar"), std::string::npos);
  // The record of the vanished folder is gone too, not just that of the temporary worktree.
  EXPECT_EQ(listed.find("outra"), std::string::npos);
}

TEST_F(Landing, ADeletedTargetFailsWithGitsTextAndLeavesNoWorktree) {
  repo.git({"branch", "release"});
  consolidate();
  // The target disappears between the consolidation and the landing.
  repo.git({"branch", "-D", "release"});
  const auto landed = land_in_temporary_worktree(repo.path(), 7, "release", "Entrega");
  ASSERT_FALSE(landed.has_value());
  // Only the branch name is looked for, since the rest of the text is git's and may differ between
  // its versions.
  EXPECT_NE(landed.error().texto.find("release"), std::string::npos) << landed.error().texto;
  EXPECT_FALSE(std::filesystem::exists(levar()));
}

TEST(TargetBranch, ChoosingOrMakingOneSavesTheMissionOnlyWhenTheStoreTakesIt) {
  test::MissionWorld world;
  const auto base = world.repo.head();
  world.repo.git({"branch", "release"});
  const auto id = world.add_mission();
  world.change(id, [&](estado::OpenMission& m) {
    m.base_commit = base;
    m.base_branch = "main";
  });

  // The calls below change this mission object, and stored() is read separately, so memory and
  // store are checked each on its own.
  auto mission = world.held(id);
  EXPECT_EQ(set_target_branch(*world.st().store.lock(), mission, "nada").error().texto, "o branch nada não existe");
  EXPECT_EQ(set_target_branch(*world.st().store.lock(), mission, "zd-1-integracao").error().texto,
            "o branch zd-1-integracao não existe");
  ASSERT_TRUE(set_target_branch(*world.st().store.lock(), mission, "release").has_value());
  EXPECT_EQ(mission.base_branch, "release");
  EXPECT_EQ(world.stored().at(0).mission.base_branch, "release");

  // The blanks are trimmed here as well; the mission gets "entrega", not the text as typed.
  ASSERT_TRUE(create_target_branch(*world.st().store.lock(), mission, " entrega ").has_value());
  EXPECT_EQ(mission.base_branch, "entrega");
  EXPECT_EQ(world.repo.git({"rev-parse", "entrega"}), base + "\n");
  EXPECT_EQ(create_target_branch(*world.st().store.lock(), mission, "entrega").error().texto,
            "o branch entrega já existe");

  // A store that refuses keeps the mission as it was and the new branch unmade.
  ASSERT_EQ(sqlite3_exec(world.st().store.lock()->connection(),
                         "CREATE TRIGGER refuse BEFORE UPDATE ON mission BEGIN SELECT RAISE(FAIL, 'recusado'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The trigger makes each update of the mission table fail. The branch name is free and the base
  // commit known, so the store's refusal is the only reason left for this failure.
  EXPECT_FALSE(create_target_branch(*world.st().store.lock(), mission, "outra").has_value());
  EXPECT_EQ(mission.base_branch, "entrega");
  // The refused save must leave no branch behind, or a second try with the same name would be told
  // it already exists.
  EXPECT_FALSE(git::branch_exists(world.repo.path(), "outra"));
  EXPECT_FALSE(set_target_branch(*world.st().store.lock(), mission, "release").has_value());
  EXPECT_EQ(mission.base_branch, "entrega");
}

}  // namespace
}  // namespace morvik::missoes
