#include "desktop/estado/worktree_guardado.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace morvik::estado
