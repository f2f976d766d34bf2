#include "desktop/estado/worktree_guardado.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "core/git/processo.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::estado {
namespace {

namespace fs = std::filesystem;

// A project with one mission worktree, "<project>/.morvik/worktrees/1/1",
// whose report file an agent could try to reach through a link.
class MissionWorktree : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.commit({{"README", "x\n"}});
    repo.git({"worktree", "add", "-q", "-b", "zd-1-1", worktree().string()});
    test::write_file(worktree() / ".morvik" / "tarefa.json", "{}");
  }

  fs::path worktree() const { return repo.path() / ".morvik" / "worktrees" / "1" / "1"; }

  test::LanguageGuard en{true};
  test::GitEnvironment env;
  test::GitRepo repo;
  test::TempDir outside;
};

TEST_F(MissionWorktree, OpensTheProjectAndAWorktreeGitHolds) {
  const auto project = WorktreeGuardado::abrir(repo.path(), repo.path());
  ASSERT_TRUE(project) << project.error().texto;
  EXPECT_EQ(project->dentro(), fs::path());

  const auto opened = WorktreeGuardado::da_missao(worktree());
  ASSERT_TRUE(opened) << opened.error().texto;
  EXPECT_EQ(opened->dentro(), fs::path(".morvik/worktrees/1/1"));
  EXPECT_EQ(opened->caminho(), fs::canonical(worktree()));
  EXPECT_EQ(opened->pasta().ler(".morvik/tarefa.json").value(), "{}");

  // A worktree kept elsewhere is where the user put it.
  const auto elsewhere = outside.path() / "wt";
  repo.git({"worktree", "add", "-q", "-b", "elsewhere", elsewhere.string()});
  const auto kept = WorktreeGuardado::abrir(repo.path(), elsewhere);
  ASSERT_TRUE(kept) << kept.error().texto;
  EXPECT_EQ(kept->dentro(), std::nullopt);
}

TEST_F(MissionWorktree, AFolderGitDoesNotHoldIsNoWorktree) {
  const auto made = repo.path() / ".morvik" / "worktrees" / "1" / "2";
  fs::create_directories(made);
  const auto opened = WorktreeGuardado::da_missao(made);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().texto, made.string() + " is not a worktree of this project");
  EXPECT_FALSE(WorktreeGuardado::da_missao(outside.path()));
}

// An agent moves a folder on the way aside and leaves a link to a copy of
// it outside the project in its place.
TEST_F(MissionWorktree, ALinkOnTheWayToTheWorktreeIsRefused) {
  for (const char* on_the_way : {".morvik", ".morvik/worktrees", ".morvik/worktrees/1", ".morvik/worktrees/1/1"}) {
    SCOPED_TRACE(on_the_way);
    const auto place = repo.path() / on_the_way;
    const auto copy = outside.path() / "copy";
    fs::copy(place, copy, fs::copy_options::recursive);
    fs::rename(place, outside.path() / "moved");
    fs::create_symlink(copy, place);

    const auto opened = WorktreeGuardado::da_missao(worktree());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().texto, texto_de_link_recusado(fs::canonical(repo.path()) / on_the_way));

    fs::remove(place);
    fs::rename(outside.path() / "moved", place);
    fs::remove_all(copy);
  }
  EXPECT_TRUE(WorktreeGuardado::da_missao(worktree())) << "all put back";
}

std::atomic<int> git_runs{0};
void count_git_run(const std::vector<std::string>&) { ++git_runs; }

// Whether a folder is a worktree is asked on every pass over the running
// tasks, under the missions' lock: it is read from git's records, also for a
// project opened on a repository's subfolder, which has no .git of its own.
TEST_F(MissionWorktree, AProjectOnASubfolderTellsItsWorktreesWithoutRunningGit) {
  const auto project = repo.path() / "app";
  repo.commit({{"app/main.c", "int main;\n"}});
  const auto inside = project / ".morvik" / "worktrees" / "2" / "1";
  repo.git({"worktree", "add", "-q", "-b", "zd-2-1", inside.string()});
  const auto not_one = project / ".morvik" / "worktrees" / "2" / "2";
  fs::create_directories(not_one);

  git_runs = 0;
  git::set_before_run(&count_git_run);
  const auto opened = WorktreeGuardado::da_missao(inside);
  const auto refused = WorktreeGuardado::da_missao(not_one);
  git::set_before_run(nullptr);
  ASSERT_TRUE(opened) << opened.error().texto;
  EXPECT_EQ(opened->dentro(), fs::path(".morvik/worktrees/2/1"));
  EXPECT_FALSE(refused);
  EXPECT_EQ(git_runs, 0);
}

// The branch a mission lands on may be checked out in the repository's own
// folder, above a project opened on its subfolder: that folder is the
// repository's main worktree, as git lists it.
TEST_F(MissionWorktree, AProjectOnASubfolderOpensTheRepositoryFolderAbove) {
  const auto project = repo.path() / "app";
  repo.commit({{"app/main.c", "int main;\n"}});
  const auto main = WorktreeGuardado::abrir(project, repo.path());
  ASSERT_TRUE(main) << main.error().texto;
  EXPECT_EQ(main->dentro(), std::nullopt);
  EXPECT_EQ(main->caminho(), fs::canonical(repo.path()));

  // Not any folder above it.
  const auto above = WorktreeGuardado::abrir(project, repo.path().parent_path());
  ASSERT_FALSE(above);
  EXPECT_EQ(above.error().texto, repo.path().parent_path().string() + " is not a worktree of this project");
}

}  // namespace
}  // namespace morvik::estado
