// A submodule's checkout opened as the project: its git folder names the
// checkout as its work tree, which git ignores in the checkout's own linked
// worktrees, so a task's worktree lists what the project does.
#include <gtest/gtest.h>

#include "core/git/programas_configurados.hpp"
#include "core/git/retencao.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

TEST(SubmoduleCheckoutAsProject, ItsTaskWorktreesListWhatItLists) {
  const test::GitEnvironment git_env;
  const test::GitRepo library;
  library.commit({{"lib.txt", "lib\n"}});
  const test::GitRepo app;
  app.commit({{"app.txt", "app\n"}});
  app.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.path().string(), "lib"});
  const fs::path checkout = app / "lib";
  const fs::path task = checkout / ".morvik/worktrees/1/1";
  ASSERT_EQ(test::run_process(
                {test::real_git(), "-C", checkout.string(), "worktree", "add", "-q", "-b", "zd-1-a", task.string()})
                .exit_code,
            0);
  for (const fs::path& folder : {checkout, task}) {
    SCOPED_TRACE(folder.string());
    const auto listed = programas_configurados(folder);
    ASSERT_TRUE(listed) << listed.error().texto;
    EXPECT_EQ(linhas_dos_programas(*listed), std::vector<std::string>{});
    const auto held = retencao_de_programas(folder, {"commit", "-q", "--allow-empty", "-m", "x"});
    EXPECT_TRUE(held) << held.error().texto;
  }
}

}  // namespace
}  // namespace morvik::git
