/*
 * Puts the repository questions to repositories built by running git itself, and compares whole
 * answers, refusal texts included. Two tables drive the layout tests: a row shapes a fresh
 * repository and returns the folder to open or the path a refusal must name, and the loop under
 * the table then runs the checks on it. The remaining repository tests grow one repository step by
 * step, so their later expectations rest on the commits and edits before them. Recognising the
 * program's own status lines is tested on plain strings, with no repository.
 */
#include "core/git/repositorio.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/base/idioma.hpp"
#include "core/git/runner.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

// Each test gets a new fixture, and so an empty repository of its own. Tests that need commits
// make them, and the ids those commits return serve as expected values.
class Repositorio : public ::testing::Test {
 protected:
  // The language is global state and the expected texts below are in Portuguese, so it is set
  // again for each test instead of relying on what ran before.
  Repositorio() { set_global_language(false); }

  // Declared before `repo` because members are built in order and destroyed in reverse: the
  // environment is in place for the repository's whole life.
  test::GitEnvironment git_env;
  test::GitRepo repo;
};

// An empty repository already passes as a git folder but is not ready. The order matters: the
// refusal can only be seen before the first commit.
TEST_F(Repositorio, ReadinessNeedsACommit) {
  EXPECT_TRUE(check_git_folder(repo.path()).has_value());
  EXPECT_FALSE(has_commits(repo.path()));
  EXPECT_EQ(check_repository_ready(repo.path()),
            (RepositoryReadiness{false, "o repositório ainda não tem commits",
                                 "Faça um primeiro commit (git add -A e git commit) e tente de novo."}));
  repo.commit({{"a.txt", "a\n"}});
  EXPECT_TRUE(has_commits(repo.path()));
  EXPECT_EQ(check_repository_ready(repo.path()), (RepositoryReadiness{true, std::nullopt, std::nullopt}));
  // A folder inside the repository is as good as its root.
  repo.write("sub/b.txt", "b");
  // The answer is the folder that was asked about, not the repository's root above it.
  EXPECT_EQ(check_git_folder(repo / "sub"), repo / "sub");
}

TEST_F(Repositorio, HeadCommitAndBranch) {
  const auto first = repo.commit({{"a.txt", "a\n"}});
  EXPECT_EQ(head_commit_and_branch(repo.path()), (HeadInfo{first, "main"}));
  EXPECT_EQ(rev_parse_commit(repo.path(), "main"), first);
  repo.git({"checkout", "-q", "--detach"});
  // Detaching stays on the same commit, so only the branch may change: from "main" to absent, not
  // to an empty string or "HEAD".
  EXPECT_EQ(head_commit_and_branch(repo.path()), (HeadInfo{first, std::nullopt}));
  // The error quotes the command as run, which shows the `^{commit}` suffix added to the revision.
  // With it git resolves an annotated tag to its commit and rejects names that lead to no commit.
  EXPECT_EQ(rev_parse_commit(repo.path(), "nada").error().texto,
            "git rev-parse --verify nada^{commit} falhou: fatal: Needed a single revision");
}

// `git merge-base --is-ancestor` exits with 0 for yes, 1 for no and another code on failure. The
// three calls cover one outcome each: a "no" has to arrive as the value false, and an unknown
// revision as an error.
TEST_F(Repositorio, IsAncestor) {
  const auto first = repo.commit({{"a.txt", "1"}});
  const auto second = repo.commit({{"a.txt", "2"}});
  EXPECT_EQ(is_ancestor(repo.path(), first, second), true);
  EXPECT_EQ(is_ancestor(repo.path(), second, first), false);
  const auto bad = is_ancestor(repo.path(), "nada", second);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().texto.starts_with("git merge-base --is-ancestor nada " + second + " falhou: fatal: "))
      << bad.error().texto;
}

// One row of the layout table. `shape` runs first and may change both repositories; `named` runs
// after it and sees only the repositories, so expected paths are derived from them.
struct LayoutCase {
  const char* name;
  // Shapes the repositories; answers the folder opened as the project.
  std::function<std::filesystem::path(const test::GitRepo& project, const test::GitRepo& other,
                                      const test::TempDir& dir)>
      shape;
  // What the refusal names; none when the layout is the folder's own.
  std::function<std::optional<std::filesystem::path>(const test::GitRepo& project, const test::GitRepo& other)> named;
};

// A work tree made with its git folder apart (git init --separate-git-dir),
// with one commit; `how` shapes the repository's object names and index.
std::filesystem::path work_tree_apart(const std::filesystem::path& work_tree, const std::filesystem::path& git_folder,
                                      const std::vector<std::string>& how = {}) {
  // Takes the arguments by value, since it puts the git program and `-C <work_tree>` in front of
  // them. A failing command is recorded without stopping the steps after it.
  const auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {test::real_git(), "-C", work_tree.string()});
    EXPECT_EQ(test::run_process(args).exit_code, 0);
  };
  std::filesystem::create_directories(work_tree);
  // With this option git leaves a ".git" file in the work tree that names `git_folder`, instead of
  // a ".git" folder.
  std::vector<std::string> init = {"init", "-q", "-b", "main", "--separate-git-dir=" + git_folder.string()};
  init.insert(init.end(), how.begin(), how.end());
  git(init);
  test::write_file(work_tree / "a.txt", "a\n");
  test::write_file(work_tree / "b/c.txt", "c\n");
  test::write_file(work_tree / "b/d.txt", "d\n");
  git({"add", "-A"});
  // Only the last entry's file is still the one the index was written from.
  for (const char* replaced : {"a.txt", "b/c.txt"}) {
    // Saved as editors save, through a new file renamed over the old one.
    test::write_file(work_tree / "novo", "novo\n");
    // The rename puts a different file under the old name, so what the index recorded about a.txt
    // and b/c.txt on disk no longer fits. Only b/d.txt, last in path order, still matches, so
    // recognising the work tree by its index cannot stop at the first entries.
    std::filesystem::rename(work_tree / "novo", work_tree / replaced);
  }
  // Without `-a` only the staged contents are committed. The two replaced files stay modified in
  // the work tree and their index entries stay out of step with the disk.
  git({"commit", "-q", "-m", "a"});
  return work_tree;
}

// A row whose `named` is empty must be accepted; any other must be refused with a text that
// contains the named path. Both public checks are asked about each folder, so they cannot drift
// apart.
TEST_F(Repositorio, ALayoutThatSendsGitElsewhereIsRefused) {
  namespace fs = std::filesystem;
  using Shaped = std::optional<fs::path>;
  const auto none = [](const test::GitRepo&, const test::GitRepo&) { return Shaped(); };
  const auto other_git = [](const test::GitRepo&, const test::GitRepo& other) { return Shaped(other / ".git"); };
  const LayoutCase cases[] = {
      {"the repository's root", [](const auto& p, const auto&, const auto&) { return p.path(); }, none},
      {"a folder inside it",
       [](const auto& p, const auto&, const auto&) {
         p.write("app/a.txt", "a");
         return p / "app";
       },
       none},
      {"a linked worktree of it",
       [](const auto& p, const auto&, const auto& dir) {
         // The worktree lies outside the project's folder and its ".git" is a file leading into
         // the project's git folder. It is still accepted, because the record there names the
         // worktree back.
         p.git({"worktree", "add", "-q", "-b", "lado", (dir / "lado").string()});
         return dir / "lado";
       },
       none},
      {"a submodule's checkout",
       [](const auto& p, const auto& o, const auto&) {
         // Newer git versions refuse to clone a submodule from a local path by default. The `-c`
         // option lifts that for this one command and leaves the repository's configuration alone.
         p.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", o.path().string(), "sub"});
         return p / "sub";
       },
       none},
      {"a work tree whose git folder lies apart",
       [](const auto&, const auto& o, const auto& dir) {
         return work_tree_apart(dir / "trabalho", o.path().parent_path() / "separada.git");
       },
       none},
      {"one whose objects are named by sha256, its index in version 4",
       [](const auto&, const auto& o, const auto& dir) {
         // SHA-256 ids take 32 bytes in an index entry where SHA-1 ids take 20, and version 4
         // shortens each path against the one before it. Reading the index with the default
         // layout's sizes would go astray here.
         const auto work_tree =
             work_tree_apart(dir / "trabalho", o.path().parent_path() / "separada.git", {"--object-format=sha256"});
         EXPECT_EQ(
             test::run_process({test::real_git(), "-C", work_tree.string(), "update-index", "--index-version", "4"})
                 .exit_code,
             0);
         return work_tree;
       },
       none},
      {"a copy of a work tree whose git folder lies apart",
       [](const auto&, const auto& o, const auto& dir) {
         work_tree_apart(dir / "trabalho", o.path().parent_path() / "separada.git");
         // The copy brings the ".git" file along, so two folders now name the same git folder. The
         // copied files are new files on disk, b/d.txt included, so the index speaks for
         // "trabalho" and not for "copia".
         EXPECT_EQ(
             test::run_process({"/bin/cp", "-r", (dir / "trabalho").string(), (dir / "copia").string()}).exit_code, 0);
         return dir / "copia";
       },
       [](const auto&, const auto& o) { return Shaped(o.path().parent_path() / "separada.git"); }},
      {"a .git file naming a git folder apart, its folders linked to that work tree's",
       [](const auto&, const auto& o, const auto& dir) {
         work_tree_apart(dir / "trabalho", o.path().parent_path() / "separada.git");
         test::write_file(dir / "copia/.git", "gitdir: " + (o.path().parent_path() / "separada.git").string() + "\n");
         // Through this link, copia/b/d.txt reaches the very file the index was written from. A
         // comparison that followed linked folders would take "copia" for the real work tree.
         fs::create_directory_symlink(dir / "trabalho/b", dir / "copia/b");
         return dir / "copia";
       },
       [](const auto&, const auto& o) { return Shaped(o.path().parent_path() / "separada.git"); }},
      {"core.worktree at another repository",
       [](const auto& p, const auto& o, const auto&) {
         p.git({"config", "core.worktree", o.path().string()});
         return p.path();
       },
       [](const auto&, const auto& o) { return Shaped(o.path()); }},
      {"core.worktree at the folder above",
       [](const auto& p, const auto&, const auto&) {
         // A relative core.worktree counts from the git folder: from project/.git, ".." is the
         // project and "../.." the folder above it. That parent is what the refusal has to name.
         p.git({"config", "core.worktree", "../.."});
         return p.path();
       },
       [](const auto& p, const auto&) { return Shaped(p.path().parent_path()); }},
      {"a .git file naming another repository's git folder",
       [](const auto&, const auto& o, const auto& dir) {
         test::write_file(dir / "copia/.git", "gitdir: " + (o / ".git").string() + "\n");
         return dir / "copia";
       },
       other_git},
      {"a .git file naming it relatively, from a folder inside",
       [](const auto&, const auto& o, const auto& dir) {
         // A relative path in a ".git" file counts from the folder holding that file, here
         // "copia", although the project is opened one level further down in "copia/app".
         test::write_file(dir / "copia/.git", "gitdir: " + fs::relative(o / ".git", dir / "copia").string() + "\n");
         test::write_file(dir / "copia/app/a.txt", "a");
         return dir / "copia/app";
       },
       other_git},
      {".git as a link to another repository's",
       [](const auto&, const auto& o, const auto& dir) {
         // Only "copia" is created beforehand: the link itself must be the ".git" entry. The
         // refusal names that entry, not where it leads.
         fs::create_directories(dir / "copia");
         fs::create_directory_symlink(o / ".git", dir / "copia/.git");
         return dir / "copia";
       },
       [](const auto&, const auto&) { return Shaped(".git"); }},
      {"worktree records in the folder naming another repository",
       [](const auto&, const auto& o, const auto& dir) {
         // These records look like a linked worktree's and their "gitdir" correctly names "copia"
         // back. Only "commondir" leads into the other repository, so a match on "gitdir" alone
         // must not be enough.
         const auto records = dir / "copia/registros";
         test::write_file(dir / "copia/.git", "gitdir: " + records.string() + "\n");
         test::write_file(records / "HEAD", "ref: refs/heads/main\n");
         test::write_file(records / "commondir", (o / ".git").string() + "\n");
         test::write_file(records / "gitdir", (dir / "copia/.git").string() + "\n");
         return dir / "copia";
       },
       other_git},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::GitRepo project;
    project.commit({{"a.txt", "a\n"}});
    const test::GitRepo other;
    other.commit({{"b.txt", "b\n"}});
    const test::TempDir dir;
    const auto folder = c.shape(project, other, dir);
    const auto named = c.named(project, other);
    const auto checked = check_repository_layout(folder);
    const auto ensured = ensure_project_repository(folder);
    if (!named) {
      EXPECT_TRUE(checked) << checked.error().texto;
      EXPECT_TRUE(ensured) << ensured.error().texto;
      continue;
    }
    // An ASSERT leaves the whole test, so the rows after a wrongly accepted layout are not run. It
    // also has to come before `error()` is read.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().tipo, Erro::Tipo::recusado);
    EXPECT_TRUE(checked.error().texto.starts_with("o git deste projeto trabalha fora da pasta do projeto ("))
        << checked.error().texto;
    // Absolute paths are compared with links resolved, since the temporary folder may itself be
    // reached through one. The bare ".git" is kept as written: `canonical` would look for it in
    // the test's current folder.
    const auto shown = named->is_absolute() ? fs::canonical(*named).string() : named->string();
    EXPECT_NE(checked.error().texto.find(shown), std::string::npos) << checked.error().texto;
    ASSERT_FALSE(ensured);
    EXPECT_EQ(ensured.error(), checked.error());
  }
}

// What git writes by name inside its folder goes where a link there leads:
// each is refused naming the path to remove, wherever in the repository's
// git folders it lies, and however often it is asked.
TEST_F(Repositorio, ALinkInsideTheGitFolderIsRefused) {
  namespace fs = std::filesystem;
  // Makes a file and a folder outside the repository as link targets. It returns the file; rows
  // that need the folder call it for its effect and use `d / "fora"`.
  const auto beside = [](const test::TempDir& dir) {
    test::write_file(dir / "fora.txt", "fora\n");
    fs::create_directories(dir / "fora");
    return dir / "fora.txt";
  };
  // Replaces `inside` (a file or folder of the git folder) by a link to what `to` names.
  const auto linked = [](const fs::path& git_folder, const char* inside, const fs::path& to) {
    // `create_symlink` fails on a name that exists, so whatever is there goes first. `remove_all`
    // accepts a missing path too, as with MERGE_MSG, which no merge has written yet.
    fs::remove_all(git_folder / inside);
    fs::create_directories((git_folder / inside).parent_path());
    fs::create_symlink(to, git_folder / inside);
    return git_folder / inside;
  };
  const struct {
    const char* name;
    // Shapes the repository; answers the path the refusal names.
    std::function<fs::path(const test::GitRepo& project, const test::TempDir& dir)> shape;
    const char* why;
  } cases[] = {
      {"logs/HEAD", [&](const auto& p, const auto& d) { return linked(p / ".git", "logs/HEAD", beside(d)); },
       "link simbólico"},
      {"a logs/refs folder",
       [&](const auto& p, const auto& d) {
         beside(d);
         return linked(p / ".git", "logs/refs", d / "fora");
       },
       "link simbólico"},
      {"worktrees",
       [&](const auto& p, const auto& d) {
         beside(d);
         return linked(p / ".git", "worktrees", d / "fora");
       },
       "link simbólico"},
      {"a linked worktree's record",
       [&](const auto& p, const auto& d) {
         // The link sits in the record of a worktree while the question is asked from the
         // project's root, so the check has to cover the records of the other worktrees as well.
         p.git({"worktree", "add", "-q", "-b", "lado", (d / "lado").string()});
         return linked(p / ".git", "worktrees/lado/ORIG_HEAD", beside(d));
       },
       "link simbólico"},
      {"refs/heads",
       [&](const auto& p, const auto& d) {
         beside(d);
         // The branches are moved to the link's target rather than deleted, so "main" still
         // resolves through the link. The refusal must come from the link, not from a broken
         // repository.
         fs::rename(p / ".git/refs/heads", d / "fora/heads");
         return linked(p / ".git", "refs/heads", d / "fora/heads");
       },
       "link simbólico"},
      {"objects",
       [&](const auto& p, const auto& d) {
         beside(d);
         // Moved for the same reason as the branches: the commit stays readable through the link.
         fs::rename(p / ".git/objects", d / "fora/objects");
         return linked(p / ".git", "objects", d / "fora/objects");
       },
       "link simbólico"},
      {"a folder of loose objects",
       [&](const auto& p, const auto& d) {
         beside(d);
         return linked(p / ".git", "objects/ff", d / "fora");
       },
       "link simbólico"},
      {"MERGE_MSG", [&](const auto& p, const auto& d) { return linked(p / ".git", "MERGE_MSG", beside(d)); },
       "link simbólico"},
      {"a submodule's reflog",
       [&](const auto& p, const auto& d) {
         const test::GitRepo inner;
         inner.commit({{"b.txt", "b\n"}});
         p.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path().string(), "sub"});
         // A submodule's git folder lies under the project's ".git/modules", so the check must
         // also descend there when only the project itself is opened.
         return linked(p / ".git/modules/sub", "logs/HEAD", beside(d));
       },
       "link simbólico"},
      {"a hard-linked reflog",
       [&](const auto& p, const auto& d) {
         const auto outside = beside(d);
         // A hard link is an ordinary file by type; only its link count, two here, shows that
         // writing to it would also change the file outside.
         fs::remove(p / ".git/logs/refs/heads/main");
         fs::create_hard_link(outside, p / ".git/logs/refs/heads/main");
         return p / ".git/logs/refs/heads/main";
       },
       "outros links físicos"},
      {"a hard-linked MERGE_MSG",
       [&](const auto& p, const auto& d) {
         fs::create_hard_link(beside(d), p / ".git/MERGE_MSG");
         return p / ".git/MERGE_MSG";
       },
       "não é um arquivo nem uma pasta comum"},
      {"a FIFO in a rebase's folder",
       [&](const auto& p, const auto&) {
         fs::create_directories(p / ".git/rebase-merge");
         // The rebase folder is made by hand, with no rebase running. Opening a FIFO can block
         // until another process opens its other end, so a check that read the file before looking
         // at its type could hang.
         EXPECT_EQ(::mkfifo((p / ".git/rebase-merge/message").c_str(), 0600), 0);
         return p / ".git/rebase-merge/message";
       },
       "não é um arquivo nem uma pasta comum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::GitRepo project;
    project.commit({{"a.txt", "a\n"}});
    // Shows that the repository was accepted before the row changes it. It also means that an
    // approval remembered from this moment would make the next check fail the test.
    ASSERT_TRUE(check_repository_layout(project.path()));
    const test::TempDir dir;
    const auto named = c.shape(project, dir);
    // The second round repeats the same questions on an unchanged folder: having refused once must
    // not let the next call through.
    for (int asked = 0; asked < 2; ++asked) {
      const auto checked = check_repository_layout(project.path());
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().tipo, Erro::Tipo::recusado);
      // Only the parent is resolved. Resolving the full path would follow the planted link:
      // .git/logs/HEAD would become fora.txt, while the user has to remove the link itself.
      const auto shown = (fs::canonical(named.parent_path()) / named.filename()).string();
      EXPECT_NE(checked.error().texto.find(c.why), std::string::npos) << checked.error().texto;
      EXPECT_NE(checked.error().texto.find("remova " + shown), std::string::npos) << checked.error().texto;
      // Every git call Morvik makes there is refused alike, not only the check.
      const auto status = run_git(git_command(project.path(), {"status"}));
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().tipo, Erro::Tipo::recusado);
      // The error from running git has to contain the check's text, but may put words of its own
      // around it.
      EXPECT_NE(status.error().texto.find(checked.error().texto), std::string::npos) << status.error().texto;
    }
  }
}

// Links are what git itself and teams leave there too: a shared hooks
// folder, and what git writes for merges and rebases as plain files.
TEST_F(Repositorio, WhatGitAndTeamsLeaveInTheGitFolderIsNoLink) {
  namespace fs = std::filesystem;
  repo.commit({{"a.txt", "a\n"}});
  const test::TempDir dir;
  fs::create_directories(dir / "ganchos");
  fs::remove_all(repo / ".git/hooks");
  // Git runs what lies in the hooks folder, so a team can share one through a link. The check must
  // let this link pass while it refuses the ones in the test above.
  fs::create_directory_symlink(dir / "ganchos", repo / ".git/hooks");
  repo.git({"checkout", "-q", "-b", "outro"});
  repo.commit({{"b.txt", "b\n"}});
  repo.git({"checkout", "-q", "main"});
  // Both branches add b.txt with different contents, "b" on "outro" and "c" on "main", so the
  // merge below cannot be settled by git alone.
  repo.commit({{"b.txt", "c\n"}});
  EXPECT_NE(repo.try_git({"merge", "-q", "outro"}).exit_code, 0);  // a conflict: MERGE_HEAD, MERGE_MSG
  ASSERT_TRUE(fs::exists(repo / ".git/MERGE_MSG"));
  repo.git({"worktree", "add", "-q", "-b", "lado", (dir / "lado").string()});
  // Packing moves loose objects and branch files into packs and packed-refs, so the check also
  // meets a git folder in that form, with the merge still open.
  repo.git({"gc", "-q"});
  const auto checked = check_repository_layout(repo.path());
  EXPECT_TRUE(checked) << checked.error().texto;
  const auto linked = check_repository_layout(dir / "lado");
  EXPECT_TRUE(linked) << linked.error().texto;
}

TEST(IsOwnStatusLine, TheProjectsProgramFoldersOnly) {
  // Paths start at the repository's root; a project opened on its subfolder
  // "app" keeps its own files under "app/".
  const struct {
    const char* line;
    // Ends with a slash, or is empty at the root, so it can stand directly before ".morvik/" in a
    // path.
    const char* place;
    bool own;
  } cases[] = {
      {"?? .morvik/worktrees/", "", true},
      {" M .zandoreth/notas.txt", "", true},
      {"R  src/a.txt -> .morvik/a.txt", "", true},
      {"R  .morvik/a.txt -> src/a.txt", "", false},
      {"?? \".morvik/com espa\\303\\247o.txt\"", "", true},
      {" M src/main.cpp", "", false},
      {"?? .morvikx/a", "", false},
      {"?? .morvik", "", false},
      {"M", "", false},
      {"", "", false},
      {"?? app/.morvik/worktrees/", "", false},
      {"?? app/.morvik/worktrees/", "app/", true},
      {" M app/.zandoreth/notas.txt", "app/", true},
      {"?? \"app/.morvik/com espa\\303\\247o.txt\"", "app/", true},
      {"R  app/.morvik/a.txt -> app/a.txt", "app/", false},
      {"?? .morvik/worktrees/", "app/", true},
      {"?? lib/.morvik/a", "app/", false},
      {"?? app/.morvikx/a", "app/", false},
      {" M app/.gitignore", "app/", false},
      {" M app/main.cpp", "app/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " in \"" + c.place + "\"");
    EXPECT_EQ(is_own_status_line(c.line, c.place), c.own);
  }
}

TEST_F(Repositorio, OutsideChangesIgnoreTheProgramsFolders) {
  // One file under ".morvik" is committed so that both kinds of change are tried there: a new file
  // (plano.json) and a modified tracked one (kept.txt).
  repo.commit({{"a.txt", "a\n"}, {".morvik/kept.txt", "k\n"}});
  EXPECT_EQ(has_outside_changes(repo.path(), ""), false);
  repo.write(".morvik/missoes/1/plano.json", "{}");
  repo.write(".morvik/kept.txt", "changed\n");
  EXPECT_EQ(has_outside_changes(repo.path(), ""), false);
  repo.write("a.txt", "changed\n");
  EXPECT_EQ(has_outside_changes(repo.path(), ""), true);
  // The blank before the M means the change is in the working tree and not staged. Searching up to
  // the line end keeps a longer path from matching.
  EXPECT_TRUE(status_porcelain(repo.path())->find(" M a.txt\n") != std::string::npos);
}

TEST_F(Repositorio, NewFilesShowEvenWhereTheRepositoryHidesThem) {
  repo.commit({{"a.txt", "a\n"}});
  repo.git({"config", "status.showUntrackedFiles", "no"});
  repo.write("novo/dentro/b.txt", "b\n");
  EXPECT_EQ(has_outside_changes(repo.path(), ""), true);
  EXPECT_TRUE(status_porcelain(repo.path())->find("?? novo/dentro/b.txt\n") != std::string::npos);
}

TEST_F(Repositorio, ChangedPathsAndLog) {
  const auto base = repo.commit({{"a.txt", "a\n"}, {"b.txt", "b\n"}}, "primeiro");
  repo.commit({{"a.txt", "a2\n"}}, "segundo");
  repo.commit({{"com espaço.txt", "c\n"}}, "terceiro");
  // b.txt has not changed since `base` and is left out. The name with a space and a non-ASCII
  // letter must come back as it is on disk, although git by default prints such names quoted and
  // escaped.
  EXPECT_EQ(changed_paths(repo.path(), base), (std::vector<std::string>{"a.txt", "com espaço.txt"}));
  const auto commits = log_commits(repo.path(), base, "HEAD");
  ASSERT_TRUE(commits.has_value());
  // Guards the indexing below. The range leaves out its start, so of three commits only "segundo"
  // and "terceiro" remain, newest first.
  ASSERT_EQ(commits->size(), 2u);
  EXPECT_TRUE((*commits)[0].ends_with(" terceiro"));
  EXPECT_TRUE((*commits)[1].ends_with(" segundo"));
  // The id is everything up to the first space, since a subject may contain spaces too. "segundo"
  // is the commit before HEAD, hence `HEAD~1`.
  EXPECT_EQ((*commits)[1].substr(0, (*commits)[1].find(' ')),
            repo.git({"rev-parse", "--short", "HEAD~1"}).substr(0, 7));
  // A range with no commits is a successful empty list, not an error.
  EXPECT_EQ(log_commits(repo.path(), "HEAD", "HEAD"), std::vector<std::string>());
}

TEST_F(Repositorio, TrackedFilesSummary) {
  // With nothing tracked, both lists are empty and only the blank line between them remains.
  EXPECT_EQ(tracked_files_summary(repo.path(), 200), "\n");
  repo.commit({{"z.txt", ""}, {"a.txt", ""}, {"src/x.cpp", ""}, {"src/y.cpp", ""}, {"Docs/um.md", ""}});
  // Names sort by byte value, so "Docs" comes before "a.txt". Files at the root are counted under
  // ".", and a count of one takes the singular "arquivo".
  EXPECT_EQ(tracked_files_summary(repo.path(), 200),
            ". (2 arquivos)\nDocs (1 arquivo)\nsrc (2 arquivos)\n\n"
            "Docs/um.md\na.txt\nsrc/x.cpp\nsrc/y.cpp\nz.txt\n");
  // The limit of 2 cuts only the path list. The folder counts still cover all five tracked files:
  // 2 + 1 + 2.
  EXPECT_EQ(tracked_files_summary(repo.path(), 2),
            ". (2 arquivos)\nDocs (1 arquivo)\nsrc (2 arquivos)\n\nDocs/um.md\na.txt\n");
}

}  // namespace
}  // namespace morvik::git
