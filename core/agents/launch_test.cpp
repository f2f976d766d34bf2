/*
 * Pins down the exact arguments, settings text and file paths the launch functions give. Expected
 * values are mostly written out as literals and compared whole, so a changed order or an added
 * blank fails. One table runs the agent kinds through combinations of resume, model and effort;
 * the other tests take awkward executable and pane names through JSON escaping, through a real
 * /bin/sh and through file naming. Only the shell test touches the disk and starts processes.
 */
#include "core/agents/launch.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

using Args = std::vector<std::string>;

// These three belong together with the values in request(): kSettings is its sessions folder plus
// pane "p1", and kNotify holds kExe and the same pane. Changing one means changing the others.
constexpr const char* kExe = "/opt/morvik/morvik";
constexpr const char* kSettings = "/data/sessions/p1.claude.json";
constexpr const char* kNotify = R"(notify=["/opt/morvik/morvik","--zd-hook","p1","stop"])";

AgentLaunchRequest request(std::optional<std::string> resume, std::optional<std::string> model,
                           std::optional<Esforco> effort) {
  // The values are matched to the fields of AgentLaunchRequest by position, so reordering that
  // struct would put them in the wrong fields, in some cases without a compile error.
  return {"p1", kExe, "/data/sessions", "new-uuid", std::move(resume), std::move(model), effort};
}

// One table row: the kind and the optional parts of the request, then the program and arguments
// expected from them.
struct LaunchCase {
  const char* name;
  AgentKind kind;
  std::optional<std::string> resume;
  std::optional<std::string> model;
  std::optional<Esforco> effort;
  const char* program;
  Args args;
};

// Besides the usual starts, the rows hold the cases that are easy to break: an empty model keeps
// its flag, antigravity ignores a resumed session, and opencode drops the effort whether or not a
// model is given.
TEST(AgentLaunch, GivesEachKindItsProgramAndArgumentsInOrder) {
  const std::optional<std::string> none;
  const LaunchCase cases[] = {
      {"claude, fresh",
       AgentKind::claude,
       none,
       none,
       std::nullopt,
       "claude",
       {"--dangerously-skip-permissions", "--settings", kSettings, "--session-id", "new-uuid"}},
      {"claude, resumed with model and effort",
       AgentKind::claude,
       "s-9",
       "claude-opus-4-5",
       Esforco::high,
       "claude",
       {"--dangerously-skip-permissions", "--settings", kSettings, "--resume", "s-9", "--model", "claude-opus-4-5",
        "--effort", "high"}},
      {"claude, fresh with effort only",
       AgentKind::claude,
       none,
       none,
       Esforco::low,
       "claude",
       {"--dangerously-skip-permissions", "--settings", kSettings, "--session-id", "new-uuid", "--effort", "low"}},
      {"claude, empty model still gives the flag",
       AgentKind::claude,
       none,
       "",
       std::nullopt,
       "claude",
       {"--dangerously-skip-permissions", "--settings", kSettings, "--session-id", "new-uuid", "--model", ""}},
      {"codex, fresh",
       AgentKind::codex,
       none,
       none,
       std::nullopt,
       "codex",
       {"--dangerously-bypass-approvals-and-sandbox", "-c", kNotify}},
      {"codex, resumed with model and effort",
       AgentKind::codex,
       "rollout-1",
       "gpt-6-sol",
       Esforco::medium,
       "codex",
       {"resume", "rollout-1", "--dangerously-bypass-approvals-and-sandbox", "-c", kNotify, "-m", "gpt-6-sol", "-c",
        "model_reasoning_effort=medium"}},
      {"codex, effort only",
       AgentKind::codex,
       none,
       none,
       Esforco::high,
       "codex",
       {"--dangerously-bypass-approvals-and-sandbox", "-c", kNotify, "-c", "model_reasoning_effort=high"}},
      {"antigravity, fresh",
       AgentKind::antigravity,
       none,
       none,
       std::nullopt,
       "agy",
       {"--dangerously-skip-permissions"}},
      {"antigravity, resume ignored, model and effort",
       AgentKind::antigravity,
       "s-1",
       "gemini-3.8-flash-high",
       Esforco::medium,
       "agy",
       {"--dangerously-skip-permissions", "--model", "gemini-3.8-flash-high", "--effort", "medium"}},
      {"opencode, fresh", AgentKind::opencode, none, none, std::nullopt, "opencode", {"--auto"}},
      {"opencode, resumed with model, effort dropped",
       AgentKind::opencode,
       "ses_1",
       "openai/gpt-x",
       Esforco::high,
       "opencode",
       {"--auto", "--session", "ses_1", "-m", "openai/gpt-x"}},
      {"opencode, effort alone gives nothing", AgentKind::opencode, none, none, Esforco::low, "opencode", {"--auto"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AgentLaunch launch = agent_launch_args(c.kind, request(c.resume, c.model, c.effort));
    EXPECT_EQ(launch.program, c.program);
    EXPECT_EQ(launch.args, c.args);
    EXPECT_TRUE(launch.env.empty());
    if (c.kind == AgentKind::claude) {
      // ASSERT stops the test here, because the next lines index files[0], which does not exist in
      // an empty list.
      ASSERT_EQ(launch.files.size(), 1u);
      EXPECT_EQ(launch.files[0].first, std::filesystem::path(kSettings));
      // This only shows that the right text is attached; the literal form of that text is checked
      // in the next test.
      EXPECT_EQ(launch.files[0].second, claude_settings_json(kExe, "p1"));
    } else {
      EXPECT_TRUE(launch.files.empty());
    }
  }
}

// Both Notification entries report "waiting" and differ in their matcher alone, while Stop has no
// matcher. The adjacent raw strings join into one line, so the expected text holds no line breaks.
TEST(AgentLaunch, WritesTheClaudeSettingsCompactWithSortedKeys) {
  const char* expected =
      R"({"hooks":{"Notification":[)"
      R"({"hooks":[{"command":"'/opt/morvik/morvik' --zd-hook 'p1' waiting","type":"command"}],"matcher":"permission_prompt"},)"
      R"({"hooks":[{"command":"'/opt/morvik/morvik' --zd-hook 'p1' waiting","type":"command"}],"matcher":"elicitation_dialog"}],)"
      R"("Stop":[{"hooks":[{"command":"'/opt/morvik/morvik' --zd-hook 'p1' stop","type":"command"}]}]}})";
  EXPECT_EQ(claude_settings_json(kExe, "p1"), expected);
}

// Two layers of escaping meet here. Single quotes in the shell leave backslashes and double quotes
// alone, and JSON then puts a backslash before each of them, so \Mor "vik" in the path reads \\Mor
// \"vik\" in the file.
TEST(AgentLaunch, EscapesBackslashesAndQuotesOnlyAsJsonRequires) {
  const std::string exe = R"(C:\Mor "vik"\morvik.exe)";
  EXPECT_EQ(hook_command_template(exe, "p", "stop"), R"('C:\Mor "vik"\morvik.exe' --zd-hook 'p' stop)");
  const std::string settings = claude_settings_json(exe, "p");
  EXPECT_NE(settings.find(R"("command":"'C:\\Mor \"vik\"\\morvik.exe' --zd-hook 'p' stop")"), std::string::npos)
      << settings;
  EXPECT_EQ(codex_notify_setting(exe, "p"), R"(notify=["C:\\Mor \"vik\"\\morvik.exe","--zd-hook","p","stop"])");
  // Whatever the text, the file is one JSON value that reads back to the same commands.
  const auto parsed = nlohmann::json::parse(settings);
  EXPECT_EQ(parsed["hooks"]["Stop"][0]["hooks"][0]["command"], hook_command_template(exe, "p", "stop"));
}

// The hook command is run by `sh -c`: a stand-in executable records the words
// it receives, from a folder and for a pane whose names a shell would mangle.
TEST(AgentLaunch, HookCommandReachesTheExecutableUnchangedThroughSh) {
  test::TempDir dir;
  // The single quotes in this name matter most: in sh a single quote ends a single-quoted word, so
  // merely wrapping the path in quotes would not be enough.
  const std::filesystem::path folder = dir / "mor vik 'it's' $HOME \"q\" `x`";
  std::filesystem::create_directories(folder);
  const std::filesystem::path exe = folder / "morvik $PATH";
  const std::filesystem::path record = dir / "argv";
  // printf repeats its format for each argument, so the record gets one line per word and a pane
  // split at a blank would show up as an extra line. The record path itself sits in bare single
  // quotes, which works as long as the temporary folder has no single quote in its name.
  test::write_script(exe, "printf '%s\\n' \"$@\" > '" + record.string() + "'");

  // Each pane holds something sh acts on when unquoted: a blank splits the word, $(id) runs a
  // command, and the last one puts a backslash right before a quote.
  const struct {
    const char* name;
    std::string pane;
  } cases[] = {
      {"blank", "pane one"},
      {"quotes", "it's \"quoted\""},
      {"dollar and backquote", "$HOME`id`$(id)"},
      {"backslash", "a\\b\\'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* event : {"stop", "waiting"}) {
      const auto ran = test::run_process({"/bin/sh", "-c", hook_command_template(exe.string(), c.pane, event)});
      ASSERT_EQ(ran.exit_code, 0) << ran.err;
      // The script's ">" empties the record on each run, so it holds the words of the latest run
      // alone.
      EXPECT_EQ(test::read_file(record), "--zd-hook\n" + c.pane + "\n" + event + "\n");
    }
  }
}

TEST(AgentLaunch, SettingsPathIsThePaneFileInTheSessionsFolder) {
  // The "nul" row passes the length 3 because a string built from the bare literal would stop at
  // the NUL and be just "a".
  const struct {
    const char* name;
    std::string pane;
    const char* path;
  } cases[] = {
      {"uuid", "5a0e4c1e-1111-4222-8333-444455556666", "/d/sessions/5a0e4c1e-1111-4222-8333-444455556666.claude.json"},
      {"mission pane", "missao-7-conflito", "/d/sessions/missao-7-conflito.claude.json"},
      {"climbing out", "../../.bashrc", "/d/sessions/..%2F..%2F.bashrc.claude.json"},
      {"dot dot alone", "..", "/d/sessions/...claude.json"},
      {"escape kept apart", "a%2Fb", "/d/sessions/a%252Fb.claude.json"},
      {"nul", std::string("a\0b", 3), "/d/sessions/a%00b.claude.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = claude_settings_path("/d/sessions", c.pane);
    EXPECT_EQ(path, std::filesystem::path(c.path));
    // The parent is checked on its own because a kept "/" would move the file: "../../.bashrc"
    // would then climb out of the folder.
    EXPECT_EQ(path.parent_path(), std::filesystem::path("/d/sessions"));
  }
  const AgentLaunch launch = agent_launch_args(AgentKind::claude, request(std::nullopt, std::nullopt, std::nullopt));
  // Index 2 is the value after --settings, so this ties the path function to what the agent is
  // really given.
  EXPECT_EQ(launch.args[2], "/data/sessions/p1.claude.json");
}

}  // namespace
}  // namespace morvik::agents
