#include "desktop/missoes/git/mudancas.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>

#include "core/git/gitignore.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::missoes {
namespace {

Resultado<bool> changes_in(const std::filesystem::path& project) {
  const auto folder = estado::WorktreeGuardado::abrir(project, project);
  if (!folder) return std::unexpected(folder.error());
  return has_user_changes(*folder);
}

// Files written over the committed tree, and whether they are the user's work.
struct Case {
  const char* name;
  test::Files files;
  bool user_changes;
};

class UserChanges : public test::MissionRepo {
 protected:
  // Each case asked of `project` from each of `folders`, the tree put back after it.
  void expect_cases(std::span<const Case> cases, const std::filesystem::path& project,
                    std::initializer_list<std::filesystem::path> folders) {
    for (const auto& c : cases) {
      for (const auto& [file, content] : c.files) repo.write(file, content);
      for (const auto& folder : folders) {
        SCOPED_TRACE(std::string(c.name) + " in " + folder.string());
        const auto opened = estado::WorktreeGuardado::abrir(project, folder);
        ASSERT_TRUE(opened) << opened.error().texto;
        const auto changed = has_user_changes(*opened);
        ASSERT_TRUE(changed.has_value()) << changed.error().texto;
        EXPECT_EQ(*changed, c.user_changes);
      }
      repo.git({"checkout", "-q", "--", "."});
      repo.git({"clean", "-qfdx", "-e", ".morvik/worktrees"});
    }
  }
};

TEST_F(UserChanges, OnlyTheProgramsFolderAndItsOwnIgnoreLinesAreNotTheUsersWork) {
  const Case cases[] = {
      {"nothing changed", {}, false},
      {"a tracked file", {{"a.txt", "mudou\n"}}, true},
      {"a new file", {{"novo.txt", "x\n"}}, true},
      {"the program's folder", {{".morvik/missoes/1/plano.json", "{}"}}, false},
      {"its own ignore lines", {{".gitignore", ".morvik/worktrees/\n.morvik/missoes/\n\n.morvik/recursos/\n"}}, false},
      {"another ignore line", {{".gitignore", ".morvik/worktrees/\nbuild/\n"}}, true},
      {"an ignore line removed", {{".gitignore", ""}}, true},
      {"the program's folder and its ignore lines",
       {{".morvik/anexos/x.png", "png"}, {".gitignore", ".morvik/worktrees/\n.morvik/anexos/\n"}},
       false},
      {"a folder of that name elsewhere", {{"sub/.morvik/x", "x"}}, true},
  };
  expect_cases(cases, repo.path(), {repo.path()});
}

TEST_F(UserChanges, AnUntrackedIgnoreFileIsJudgedLineByLine) {
  repo.git({"rm", "-q", "--cached", ".gitignore"});
  repo.git({"commit", "-q", "-m", "sem gitignore"});
  repo.write(".gitignore", ".morvik/worktrees/\n.morvik/browser/\n");
  EXPECT_EQ(changes_in(repo.path()), false);
  repo.write(".gitignore", ".morvik/worktrees/\n*.log\n");
  EXPECT_EQ(changes_in(repo.path()), true);
}

// The program appends its lines after a line break of its own when the
// user's last line has none, and in "\n" whatever endings the file uses.
TEST_F(UserChanges, OwnLinesAppendedToAnIgnoreFileWithoutAFinalLineBreakAreNotTheUsers) {
  repo.commit({{".gitignore", "build/\r\n.morvik/worktrees/"}});
  ASSERT_TRUE(git::update_gitignore(repo.path(), git::project_ignore_lines()));
  EXPECT_EQ(changes_in(repo.path()), false);
  std::filesystem::remove(repo.path() / ".gitignore");
  EXPECT_EQ(changes_in(repo.path()), true);
}

// A project opened on the repository's subfolder "app" keeps its folder and
// its ignore lines there, and git names them from the repository's root,
// asked in the project or in the folder above that holds the branch.
TEST_F(UserChanges, AProjectOnASubfolderHasItsOwnFilesThere) {
  const auto project = repo.path() / "app";
  repo.commit({{"app/main.c", "int main;\n"}});
  const Case cases[] = {
      {"its folder", {{"app/.morvik/missoes/1/plano.json", "{}"}}, false},
      {"its own ignore lines", {{"app/.gitignore", ".morvik/worktrees/\n.morvik/missoes/\n"}}, false},
      {"another ignore line", {{"app/.gitignore", ".morvik/worktrees/\nbuild/\n"}}, true},
      {"a new file of its", {{"app/novo.c", "x\n"}}, true},
      {"a file above it", {{"a.txt", "mudou\n"}}, true},
      {"the ignore file above it", {{".gitignore", ".morvik/worktrees/\n.morvik/missoes/\n"}}, true},
  };
  expect_cases(cases, project, {project, repo.path()});
}

TEST_F(UserChanges, HiddenUntrackedFilesStillCount) {
  repo.git({"config", "status.showUntrackedFiles", "no"});
  repo.write("escondido/novo.txt", "trabalho\n");
  EXPECT_EQ(changes_in(repo.path()), true);
}

TEST(UserChangesOutsideARepository, AreRefused) {
  set_global_language(false);
  const morvik::test::TempDir folder;
  EXPECT_EQ(changes_in(folder.path()).error().texto, "a pasta do projeto não é um repositório git");
}

}  // namespace
}  // namespace morvik::missoes
