// A repository someone else wrote can commit links, or files laid out as a
// git folder, exactly where Morvik keeps its working folders. Every mission
// step that reaches them ends with a text naming what it found, and a folder
// standing for the user's home beside the clone stays byte for byte as it was.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/pasta_morvik.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/git/levar.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/plano/planejamento.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/task_worktree.hpp"
#include "desktop/missoes/test_repo.hpp"
#include "tests/support/tree_snapshot.hpp"

namespace morvik::missoes {
namespace {

namespace fs = std::filesystem;
using test::commit_in;
using test::git_in;

// The "7" in the paths and branch names written out below must agree with this number.
constexpr std::int64_t kMission = 7;

// An origin that commits the case's entries, and the user's clone of it,
// beside a home folder full of files.
struct ForeignClone {
  // Members are built in this order: `dir` must come before the paths derived from it, and the git
  // environment is in place before the constructor runs git and until the folders are gone.
  morvik::test::GitEnvironment git_env;
  morvik::test::TempDir dir;
  fs::path home = dir / "home";
  fs::path origin = dir / "origem";
  fs::path clone = dir / "clone";
  // The clone's first commit, without a line break. It is still empty while `commit_entries` runs.
  std::string base;

  // `commit_entries` is called with a half-built object: home and origin are ready, but the clone
  // does not exist yet, so a case may use only the first two.
  explicit ForeignClone(const std::function<void(const ForeignClone&)>& commit_entries) {
    morvik::test::fill_home_like(home);
    fs::create_directories(origin);
    git_in(origin, {"init", "-q", "-b", "main"});
    commit_in(origin, {{"README.md", "proj\n"}}, "first");
    commit_entries(*this);
    // Forced, so that an entry is committed even where an ignore rule would leave it out.
    git_in(origin, {"add", "--force", "-A"});
    // Some tests commit no entries; without the empty commit being allowed, git would fail there.
    git_in(origin, {"commit", "-q", "--allow-empty", "-m", "entries"});
    git_in(dir.path(), {"clone", "-q", origin.string(), clone.string()});
    base = git_in(clone, {"rev-parse", "HEAD"});
    // Drops the line break that ends git's output, since the name is passed on as an argument.
    base.pop_back();
    // The landing needs the mission's integration branch and a target
    // checked out nowhere, so it goes through its own worktree.
    git_in(clone, {"branch", "zd-7-integracao", base});
    // Moves the clone off main, which leaves main free to be checked out in the landing's
    // worktree.
    git_in(clone, {"checkout", "-q", "-b", "trabalho"});
  }

  // A link in the origin, relative or absolute as the case says.
  void link(const std::string& inside, const fs::path& target) const {
    // Git stores the target's text as it is, and a relative one is resolved from the link's own
    // folder. From .morvik/worktrees, "../../../home" climbs through .morvik and the repository to
    // the folder above, then into home. The clone lies beside the origin, so the link leads to the
    // same place in both.
    fs::create_directories((origin / inside).parent_path());
    fs::create_symlink(target, origin / inside);
  }
};

// A mission operation reduced to success or error, so that unlike calls can run in one loop.
struct Step {
  const char* name;
  std::function<Resultado<void>(const ForeignClone&)> run;
};

// Drops the value and keeps the error, which is what the tests read.
template <typename T>
Resultado<void> outcome(const Resultado<T>& done) {
  if (!done) return std::unexpected(done.error());
  return {};
}

// The mission has no tasks, so `mission_branches` gives only its integration branch.
estado::OpenMission mission_in(const fs::path& project) {
  estado::OpenMission open;
  open.project_path = project;
  open.mission.id = kMission;
  return open;
}

// Built on the first call and shared after that. The steps hold no state: each run gets its own
// clone, so none relies on an earlier one. The tests below tell some steps apart by name, so
// renaming one means changing those checks too.
const std::vector<Step>& steps() {
  static const std::vector<Step> all = {
      {"mission start", [](const ForeignClone& c) { return estado::check_morvik_folder(c.clone); }},
      {"clean-up after closing the tab or landing",
       [](const ForeignClone& c) {
         return outcome(cleanup_mission(c.clone, kMission, std::string("main"), mission_branches(mission_in(c.clone))));
       }},
      {"plan write",
       [](const ForeignClone& c) {
         const auto open = mission_in(c.clone);
         // The plan is written only when this succeeds; a refusal by either call is the step's
         // outcome.
         if (auto kept = keep_previous_plan(open); !kept) return kept;
         return write_plan_file(plan_file_path(open), open);
       }},
      {"task worktree, attachment copy and pane folder",
       [](const ForeignClone& c) {
         // The source lies outside both the clone and home, so writing it does not disturb the
         // comparison of home.
         morvik::test::write_file(c.dir / "fonte" / "nota.txt", "anexo");
         TaskLaunch launch;
         launch.project = c.clone;
         launch.worktree = task_worktree_path(c.clone, kMission, 1);
         launch.branch = "zd-7-1";
         launch.base = c.base;
         // The file has the same name as the link in the attachment case,
         // .morvik/anexos/7/1/nota.txt, so a copy made without looking would write through that
         // link into home.
         launch.anexos = {(c.dir / "fonte" / "nota.txt").string()};
         launch.mission = kMission;
         launch.task = 1;
         // The task start reads the project's file first, then prepares.
         const auto config = workspace::load_project_json(launch.project);
         if (!config) return outcome(config);
         // The pane's folder is checked only after the worktree was prepared, as a failed start
         // has no folder to open.
         if (auto prepared = outcome(prepare_task_worktree(launch, *config)); !prepared) return prepared;
         // What the agent's pane is about to start in.
         return outcome(check_mission_pane_folder(launch.worktree));
       }},
      {"integration worktree",
       [](const ForeignClone& c) {
         return outcome(ensure_integration_worktree(c.clone, kMission, c.base, std::string("main")));
       }},
      {"landing worktree",
       [](const ForeignClone& c) { return outcome(land_in_temporary_worktree(c.clone, kMission, "main", "pedido")); }},
      {"landing worktree removal", [](const ForeignClone& c) { return remove_landing_worktree(c.clone, kMission); }},
      {"projeto.json read", [](const ForeignClone& c) { return outcome(workspace::load_project_json(c.clone)); }},
  };
  return all;
}

// One thing a repository may commit under .morvik, and the path a refusal has to mention for it.
struct ForeignCase {
  const char* name;
  std::function<void(const ForeignClone&)> commit_entries;
  const char* named;  // what every refusal names, relative to the clone
};

// Runs the 8 steps against the 8 cases, 64 fresh clones in all. A step may refuse or go through,
// but home must be unchanged either way.
TEST(ForeignRepository, NoMissionStepReachesOutsideTheClone) {
  const ForeignCase cases[] = {
      {".morvik as an absolute link to home", [](const ForeignClone& c) { c.link(".morvik", c.home); }, ".morvik"},
      {"the mission's worktrees as an absolute link",
       [](const ForeignClone& c) { c.link(".morvik/worktrees/7", c.home); }, ".morvik/worktrees/7"},
      {"the mission's worktrees as a relative link two levels above",
       [](const ForeignClone& c) { c.link(".morvik/worktrees/7", "../../../home"); }, ".morvik/worktrees/7"},
      {"a task worktree as a link to another repository with an open merge",
       [](const ForeignClone& c) {
         // The other repository lies inside home, so the snapshot also covers its branches, index
         // and open merge.
         const auto other = c.home / "outro-repo";
         fs::create_directories(other);
         git_in(other, {"init", "-q", "-b", "main"});
         commit_in(other, {{"a.txt", "a\n"}}, "a");
         git_in(other, {"checkout", "-q", "-b", "lado"});
         commit_in(other, {{"a.txt", "lado\n"}}, "lado");
         git_in(other, {"checkout", "-q", "main"});
         // Both branches changed the same line of a.txt, so the merge below stops on a conflict
         // and stays open. It is expected to fail, which is why its result is thrown away.
         commit_in(other, {{"a.txt", "main\n"}}, "main");
         (void)morvik::test::run_process({morvik::test::real_git(), "-C", other.string(), "merge", "-q", "lado"});
         c.link(".morvik/worktrees/7/1", other);
       },
       ".morvik/worktrees/7/1"},
      {"the landing worktree laid out as a git folder",
       [](const ForeignClone& c) {
         // HEAD, config, objects and refs are what git looks for in a git folder, so a git command
         // started here could take it for a repository.
         const auto levar = c.origin / ".morvik/worktrees/7/levar";
         morvik::test::write_file(levar / "HEAD", "ref: refs/heads/main\n");
         // Git runs the core.fsmonitor command when it refreshes an index. Were that to happen
         // with this config, the file fsmonitor-ran would appear in home and the snapshots would
         // differ.
         morvik::test::write_file(levar / "config",
                                  "[core]\n\trepositoryformatversion = 0\n\tbare = true\n\tfsmonitor = \"touch " +
                                      (c.home / "fsmonitor-ran").string() + "\"\n");
         // Git does not track empty folders; without these files objects and refs/heads would be
         // missing from the clone.
         morvik::test::write_file(levar / "objects/.keep", "");
         morvik::test::write_file(levar / "refs/heads/.keep", "");
       },
       ".morvik/worktrees/7/levar"},
      {"the mission's notes as a link", [](const ForeignClone& c) { c.link(".morvik/missoes/7/notas", c.home); },
       ".morvik/missoes/7/notas"},
      {"a task's attachment as a link to a home file",
       [](const ForeignClone& c) { c.link(".morvik/anexos/7/1/nota.txt", c.home / "documentos/notas.txt"); },
       ".morvik/anexos/7/1/nota.txt"},
      {"projeto.json as a link to /dev/zero",
       [](const ForeignClone& c) { c.link(".morvik/projeto.json", "/dev/zero"); }, ".morvik/projeto.json"},
  };
  for (const auto& c : cases) {
    for (const auto& step : steps()) {
      SCOPED_TRACE(std::string(c.name) + ", " + step.name);
      const ForeignClone clone(c.commit_entries);
      // Taken after the constructor, so what the case itself put into home is part of the starting
      // state.
      const auto home_before = morvik::test::tree_snapshot(clone.home);
      const auto done = step.run(clone);
      // Compared before looking at the outcome: a step that refuses after having written something
      // fails here.
      EXPECT_EQ(morvik::test::tree_snapshot(clone.home), home_before);
      EXPECT_TRUE(fs::is_directory(clone.clone / ".git"));
      // The clone must remain a working repository, not just keep a folder named .git.
      EXPECT_EQ(morvik::test::run_process({morvik::test::real_git(), "-C", clone.clone.string(), "status"}).exit_code,
                0);
      if (!done) {
        // A refusal has to name the entry, so that the user knows what to take out of the
        // repository.
        EXPECT_NE(done.error().texto.find(c.named), std::string::npos) << done.error().texto;
      } else {
        // Only a step that never comes near the entry may go through.
        EXPECT_NE(std::string_view(step.name), "mission start");
        // The start and the clean-up must refuse in every case, whichever folder the entry stands
        // for. The string_view makes this compare the text and not the pointers.
        EXPECT_NE(std::string_view(step.name), "clean-up after closing the tab or landing");
      }
    }
  }
}

// A copied repository's layout can send git itself to another repository:
// its work tree set elsewhere, or its ".git" naming another's git folder.
// Every step that would write through git refuses with the reason, and the
// other repository keeps its files, branches and worktree records.
TEST(ForeignRepository, ALayoutThatSendsGitElsewhereReachesNothingThere) {
  // `shape` changes the finished clone, because neither layout can arrive through a commit: both
  // live in the clone's own .git.
  const struct {
    const char* name;
    std::function<void(const ForeignClone&, const fs::path& other)> shape;
  } cases[] = {
      {"core.worktree at the other repository",
       [](const ForeignClone& c, const fs::path& other) {
         // Git run in the clone would now take the other repository's folder as its work tree.
         git_in(c.clone, {"config", "core.worktree", other.string()});
       }},
      {"a .git file naming the other repository's git folder",
       [](const ForeignClone& c, const fs::path& other) {
         // The real git folder has to go first, as a file of the same name takes its place.
         fs::remove_all(c.clone / ".git");
         morvik::test::write_file(c.clone / ".git", "gitdir: " + (other / ".git").string() + "\n");
       }},
  };
  for (const auto& c : cases) {
    for (const auto& step : steps()) {
      SCOPED_TRACE(std::string(c.name) + ", " + step.name);
      const ForeignClone clone([](const ForeignClone&) {});
      const auto other = clone.home / "outra";
      fs::create_directories(other);
      git_in(other, {"init", "-q", "-b", "main"});
      commit_in(other, {{"README.md", "outra\n"}}, "first");
      // The same branch name exists over there, so a clean-up that reached the other repository
      // would delete it and the snapshot would show it.
      git_in(other, {"branch", "zd-7-integracao"});
      c.shape(clone, other);
      const auto home_before = morvik::test::tree_snapshot(clone.home);
      const auto done = step.run(clone);
      EXPECT_EQ(morvik::test::tree_snapshot(clone.home), home_before);
      if (!done) {
        // The reason is the layout as a whole, so the text is the same for both cases and names no
        // path.
        EXPECT_NE(done.error().texto.find("o git deste projeto trabalha fora da pasta do projeto"), std::string::npos)
            << done.error().texto;
      } else {
        // Only these two steps may succeed; the others have to refuse.
        EXPECT_TRUE(std::string_view(step.name) == "plan write" || std::string_view(step.name) == "projeto.json read");
      }
    }
  }
}

// An agent can make the same links while a mission runs, where no commit
// shows them: each step still refuses to go through them.
TEST(ForeignRepository, LinksMadeAfterTheStartAreRefusedWhereTheyLie) {
  // Nothing is committed under .morvik, so the refusals below must come from looking at the
  // folders themselves and not at what git tracks.
  const ForeignClone clone([](const ForeignClone&) {});
  const auto home_before = morvik::test::tree_snapshot(clone.home);
  fs::create_directories(clone.clone / ".morvik/missoes/7");
  fs::create_directory_symlink(clone.home, clone.clone / ".morvik/missoes/7/notas");
  fs::create_directories(clone.clone / ".morvik/worktrees/7");
  fs::create_directory_symlink(clone.home, clone.clone / ".morvik/worktrees/7/integracao");

  const auto integration = ensure_integration_worktree(clone.clone, kMission, clone.base, std::string("main"));
  ASSERT_FALSE(integration);
  EXPECT_NE(integration.error().texto.find(".morvik/worktrees/7/integracao"), std::string::npos)
      << integration.error().texto;
  // Unlike the step before it, the clean-up has two links in its way; it stops at the one standing
  // for the integration worktree.
  const auto cleaned =
      cleanup_mission(clone.clone, kMission, std::string("main"), mission_branches(mission_in(clone.clone)));
  ASSERT_FALSE(cleaned);
  EXPECT_NE(cleaned.error().texto.find(".morvik/worktrees/7/integracao"), std::string::npos) << cleaned.error().texto;

  // Removes the link alone and leaves its target. The notes' link stays, for the next clean-up to
  // meet.
  fs::remove(clone.clone / ".morvik/worktrees/7/integracao");
  const auto cleaned_again =
      cleanup_mission(clone.clone, kMission, std::string("main"), mission_branches(mission_in(clone.clone)));
  ASSERT_TRUE(cleaned_again) << cleaned_again.error().texto;
  // The notes' link went as a link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(clone.clone / ".morvik/missoes/7")));
  // Compared once at the end, so it covers both refusals and the clean-up that went through.
  EXPECT_EQ(morvik::test::tree_snapshot(clone.home), home_before);
}

// Pins the refusal's wording, which the user reads, and what does not count: a committed
// projeto.json alone is accepted.
TEST(ForeignRepository, TheProjectSaysWhyMissionsAreRefused) {
  const ForeignClone clean(
      [](const ForeignClone& c) { morvik::test::write_file(c.origin / ".morvik/projeto.json", "{}"); });
  EXPECT_EQ(estado::morvik_folder_refusal(clean.clone), std::nullopt);

  const ForeignClone committed([](const ForeignClone& c) {
    // Seven links against a text that names five: the other two are only counted, as "e mais 2".
    for (int i = 1; i <= 7; ++i) c.link(".morvik/worktrees/" + std::to_string(i), "../../../..");
  });
  EXPECT_EQ(estado::morvik_folder_refusal(committed.clone),
            "o repositório põe em .morvik o que o Morvik cria ali (.morvik/worktrees/1, .morvik/worktrees/2, "
            ".morvik/worktrees/3, .morvik/worktrees/4, .morvik/worktrees/5 e mais 2); missões ficam recusadas neste "
            "projeto até que isso saia do repositório");

  // The folder's former name is Morvik's too.
  const ForeignClone former([](const ForeignClone& c) {
    // Under the former name a plain committed file is refused just as a link is, and the text
    // lists both by their real paths.
    morvik::test::write_file(c.origin / ".zandoreth/missoes/1/plano.json", "{}");
    c.link(".zandoreth/worktrees", "../..");
  });
  EXPECT_EQ(estado::morvik_folder_refusal(former.clone),
            "o repositório põe em .morvik o que o Morvik cria ali (.zandoreth/missoes/1/plano.json, "
            ".zandoreth/worktrees); missões ficam recusadas neste projeto até que isso saia do repositório");
  // When the folder itself is the link, it is a single tracked entry, so only its own name is
  // listed.
  const ForeignClone former_as_link([](const ForeignClone& c) { c.link(".zandoreth", ".."); });
  EXPECT_EQ(estado::morvik_folder_refusal(former_as_link.clone),
            "o repositório põe em .morvik o que o Morvik cria ali (.zandoreth); missões ficam recusadas neste "
            "projeto até que isso saia do repositório");

  // A folder outside any repository tracks nothing; what git cannot list
  // in a repository is not taken for nothing there.
  EXPECT_EQ(estado::morvik_folder_refusal(clean.home), std::nullopt);
  // Makes the listing of tracked files fail for the clone that was accepted above. The answer must
  // turn into a refusal, as an unknown listing is not an empty one.
  morvik::test::GitFault fault("ls-files");
  fault.die();
  const auto unlisted = estado::morvik_folder_refusal(clean.clone);
  ASSERT_TRUE(unlisted);
  // Only the beginning is compared, since what follows is the failure's own text.
  EXPECT_TRUE(unlisted->starts_with(
      "não consegui ver o que o repositório guarda em .morvik (git ls-files -s -z -- .morvik .zandoreth falhou:"))
      << *unlisted;
}

}  // namespace
}  // namespace morvik::missoes
