/*
 * Runs the generated scripts for real, in a temporary git repository that plays the task's
 * worktree, and checks exit codes, output and the files left behind. The copies come from a
 * separate project folder. The fixture's run() starts a script with a fake agent that records its
 * arguments in a scratch folder outside the worktree, so the presence of that record tells whether
 * the script got as far as the agent. A test that runs several scripts and asks this question has
 * to remove the record between runs.
 */
#include "core/workspace/preparo.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/plataforma/executar.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::workspace {
namespace {

namespace fs = std::filesystem;

// A task worktree: a repository on main with a branch "feature" that adds a
// file, and a project folder to copy from.
class Preparo : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.commit({{"README", "main\n"}});
    repo_.git({"checkout", "-q", "-b", "feature"});
    repo_.commit({{"feature.txt", "from feature\n"}});
    repo_.git({"checkout", "-q", "main"});
    repo_.commit({{"main.txt", "moved on\n"}});
  }

  fs::path worktree() const { return repo_.path(); }
  fs::path marker() const { return worktree() / ".morvik" / "preparo.ok"; }
  // The script writes by the third path, which is relative, so the copy lands in the right place
  // only when the worktree is the current folder.
  CopiaPreparo copy_of(const std::string& entry) const { return {project_ / entry, worktree() / entry, entry}; }

  // Gives the program's output. When the program could not be run at all, it adds a test failure
  // and returns exit code -1, which no test here expects.
  plataforma::ProgramOutput run(const PreparoScript& script, const std::vector<std::string>& agent_args,
                                const std::string& agent = test::fake_program("preparo-agent"), int agent_exit = 0) {
    const auto command = script.command(agent, agent_args);
    plataforma::RunOptions options;
    // The script names the marker and the destinations relative to its current folder.
    options.cwd = worktree();
    // The first variable tells the fake agent where to write its record, the second which code to
    // end with.
    options.env = {{"FAKE_AGENT_ARGS", (scratch_ / "args").string()}, {"FAKE_AGENT_EXIT", std::to_string(agent_exit)}};
    auto result = plataforma::run_program(command.program, command.args, options);
    if (result) return *result;
    ADD_FAILURE() << result.error().texto;
    plataforma::ProgramOutput failed;
    failed.exit_code = -1;
    return failed;
  }

  bool agent_ran() const { return fs::exists(scratch_ / "args"); }
  std::string agent_record() const { return test::read_file(scratch_ / "args"); }

  // Members are constructed in the order of declaration, so this one is in place before the
  // repository below it is made.
  test::GitEnvironment git_env_;
  test::GitRepo repo_;
  test::TempDir project_dir_;
  test::TempDir scratch_dir_;
  // Initialised from the temporary folders above, so these two paths must stay declared after
  // them.
  fs::path project_ = project_dir_.path();
  fs::path scratch_ = scratch_dir_.path();
};

TEST_F(Preparo, SuccessCopiesPreparesMarksAndEndsWithTheAgentsCode) {
  test::write_file(project_ / ".env", "SECRET=1\n");
  fs::create_directories(project_ / "config" / "nested");
  test::write_file(project_ / "config" / ".hidden", "h\n");
  test::write_file(project_ / "config" / "nested" / "a.json", "{}\n");
  fs::create_directories(worktree() / "config");
  // The destination folder already exists with an older file. Copying the folder itself would make
  // "config/config" and leave "old" here; copying its contents overwrites it.
  test::write_file(worktree() / "config" / ".hidden", "old\n");
  fs::create_directories(project_ / "deep" / "er");
  test::write_file(project_ / "deep" / "er" / "x.txt", "x\n");
  test::write_file(project_ / "it's a file", "q\n");
  fs::create_directories(marker().parent_path());
  // Content in the old marker makes a difference visible: the script leaves an empty file.
  test::write_file(marker(), "stale");

  test::LanguageGuard pt(false);
  const auto script =
      build_preparo_script({copy_of(".env"), copy_of("config"), copy_of("deep/er/x.txt"), copy_of("it's a file")},
                           "  pwd -P > prepared.txt  ");
  // The code 7 is neither 0 nor the script's own 97, so it can only have come from the agent.
  const auto result = run(script, {"--flag"}, test::fake_program("preparo-agent"), 7);

  EXPECT_EQ(result.exit_code, 7) << result.out << result.err;
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_EQ(test::read_file(marker()), "");
  // The fake agent writes the last line itself, which shows that the marker was there before the
  // agent started.
  EXPECT_EQ(agent_record(), "[--flag]\nmarker present\n");
  EXPECT_EQ(test::read_file(worktree() / ".env"), "SECRET=1\n");
  EXPECT_EQ(test::read_file(worktree() / "config" / ".hidden"), "h\n");
  EXPECT_EQ(test::read_file(worktree() / "config" / "nested" / "a.json"), "{}\n");
  EXPECT_EQ(test::read_file(worktree() / "deep" / "er" / "x.txt"), "x\n");
  EXPECT_EQ(test::read_file(worktree() / "it's a file"), "q\n");
  // `pwd -P` prints the path with links resolved, so it is compared with the canonical one. The
  // file also shows that the command ran in the worktree.
  EXPECT_EQ(test::read_file(worktree() / "prepared.txt"), fs::canonical(worktree()).string() + "\n");

  const std::string out = result.out;
  EXPECT_EQ(out.find("git merge"), std::string::npos) << "Morvik's own git merged the dependencies before";
  const auto copy_label = out.find("▸ copiar " + (project_ / ".env").string() + " → " + (worktree() / ".env").string());
  // The spaces around the command stay in its label: trimming serves only to find out whether the
  // command is blank.
  const auto prep_label = out.find("▸   pwd -P > prepared.txt  \n");
  EXPECT_NE(copy_label, std::string::npos) << out;
  EXPECT_NE(prep_label, std::string::npos) << out;
  EXPECT_LT(copy_label, prep_label);
}

TEST_F(Preparo, FailedStepEndsBeforeTheMarkerAndTheAgent) {
  test::write_file(project_ / "present", "p\n");
  // In the second case "present" is copied first and the next copy fails. In the third the
  // command's own code 3 is turned into 97 by the script.
  const struct {
    const char* name;
    PreparoScript script;
    int exit_code;
  } cases[] = {
      {"a dependency's merge stopped on its conflicts", build_stopped_in_merge_script(), 98},
      {"missing copy source", build_preparo_script({copy_of("present"), copy_of("missing.txt")}, "true"), 97},
      {"failing preparation command", build_preparo_script({copy_of("present")}, "echo failing >&2; exit 3"), 97},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(marker().parent_path());
    // Put back for each case, since a script that fails must still have removed the marker of an
    // earlier run.
    test::write_file(marker(), "");
    // Without this a record from an earlier case would pass for this one's; remove does not fail
    // when there is none.
    fs::remove(scratch_ / "args");
    const auto result = run(c.script, {"x"});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_FALSE(agent_ran());
  }
}

// The copies are checked before the script is written; a dependency branch
// merged there may put a link on a copy's way, or on ".morvik", as the
// script runs.
TEST_F(Preparo, ALinkAMergeBroughtOnACopysWayIsRefusedAndNothingWritesThroughIt) {
  test::write_file(project_ / "config" / "settings", "from the project\n");
  test::write_file(project_ / ".env", "SECRET=1\n");
  test::TempDir outside;
  // The commit without links: each case branches from it and goes back to it at the end.
  const auto start = repo_.head();
  const struct {
    const char* name;
    const char* link;  // committed on the merged branch, pointing outside
    const char* copy;
  } cases[] = {
      {"the copied folder itself", "config", "config"},
      {"a folder above a copied file", "deep", "deep/.env"},
      {"the copied file itself", ".env", ".env"},
      {"the marker's folder", ".morvik", "config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The index in the table makes the branch names differ, from "links-0" to "links-3".
    const std::string branch = std::string("links-") + std::to_string(&c - cases);
    repo_.git({"checkout", "-q", "-b", branch, start});
    fs::create_symlink(outside.path(), worktree() / c.link);
    repo_.git({"add", c.link});
    repo_.git({"commit", "-q", "-m", "link"});
    repo_.git({"checkout", "-q", "main"});
    fs::remove(scratch_ / "args");
    CopiaPreparo copy = copy_of(c.copy);
    // The project has no "deep/.env". Without an existing origin the copy would fail with 97 by
    // itself, even if the link at "deep" were not noticed.
    if (std::string_view(c.copy) == "deep/.env") copy.origem = project_ / ".env";
    // Built before the merge, while the link is not in the worktree yet, so only the checks that
    // run inside the script can find it.
    const auto script = build_preparo_script({copy}, std::nullopt);
    repo_.git({"merge", "-q", "--no-edit", branch});
    const auto result = run(script, {"x"});
    EXPECT_EQ(result.exit_code, 97) << result.out << result.err;
    // A failed copy also ends with 97; the message is what shows that the link was the reason.
    EXPECT_NE(result.err.find("link"), std::string::npos) << result.err;
    EXPECT_FALSE(agent_ran());
    EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing was written through the link";
    repo_.git({"reset", "-q", "--hard", start});
    // The reset leaves untracked files alone. In the ".morvik" case "config" has already been
    // copied when the link is refused, and it must not reach a later case.
    repo_.git({"clean", "-q", "-f", "-d"});
  }
}

TEST_F(Preparo, AgentGetsItsArgumentsUnchangedAndItsOwnExitCodeCounts) {
  const auto script = build_preparo_script({}, std::nullopt);
  // Each of these would change if a shell read it again: the empty one would vanish, "$HOME" and
  // the backquotes would be expanded, and "*" would become file names.
  const std::vector<std::string> args = {"a b\\", "say \"hi\"", "x\\", "back\\\"slash", "it's", "", "$HOME `id`", "*"};
  auto result = run(script, args);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(agent_record(),
            "[a b\\]\n[say \"hi\"]\n[x\\]\n[back\\\"slash]\n[it's]\n[]\n[$HOME `id`]\n[*]\nmarker present\n");

  result = run(script, {"--help"}, (scratch_ / "no-such-agent").string());
  EXPECT_EQ(result.exit_code, 127) << result.err;
  EXPECT_TRUE(fs::exists(marker())) << "the preparation itself succeeded";

  // A bare name is searched for on PATH, unlike the path above, and bash ends with 127 for both.
  result = run(script, {"--help"}, "no-such-agent-on-path");
  EXPECT_EQ(result.exit_code, 127) << result.err;

  const auto command = script.command("unused", {});
  auto without_agent = command;
  // With no arguments the program is the last item. Dropping it leaves "zd-preparo" as $0 and no
  // positional parameters, so the script ends with 0 by its `$#` test.
  without_agent.args.resize(without_agent.args.size() - 1);
  plataforma::RunOptions options;
  options.cwd = worktree();
  auto bare = plataforma::run_program(without_agent.program, without_agent.args, options);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->exit_code, 0) << "no agent given: nothing to start";
}

TEST_F(Preparo, LabelsFollowTheLanguageOfTheBuildAndQuotesSurvive) {
  test::write_file(project_ / "it's f", "f\n");
  std::string built_in_english;
  {
    test::LanguageGuard en(true);
    built_in_english = build_preparo_script({copy_of("it's f")}, std::nullopt).text;
  }
  // The language changes between the build and the run, so the English label below can only have
  // been fixed at the build.
  test::LanguageGuard pt(false);
  const auto result = run(PreparoScript{built_in_english}, {});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("▸ copy " + (project_ / "it's f").string() + " → "), std::string::npos) << result.out;
  EXPECT_EQ(test::read_file(worktree() / "it's f"), "f\n");

  EXPECT_EQ(build_preparo_script({}, " \t\n").text, build_preparo_script({}, std::nullopt).text)
      << "a blank preparation command is no step";
  EXPECT_EQ(build_preparo_script({}, "").text, build_preparo_script({}, std::nullopt).text);
}

}  // namespace
}  // namespace morvik::workspace
