/*
 * Checks the browser setup with fake agents and a fake npx on PATH. Some cases call
 * browser_args_for_agent on a launch built by hand; others spawn the pane and read the arguments
 * and environment the fake agent received. The fixture opens a pane, writes the project's file
 * and, unless told otherwise, confirms its browser commands, since unconfirmed tools yield just a
 * warning. Launches that must stay untouched are compared whole with a fresh one.
 */
#include "desktop/paineis/navegador_do_agente.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/paineis/lancamento.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/tree_snapshot.hpp"

namespace morvik::paineis {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr const char* kOn =
    R"({"navegador":{"ligado":true,"servidores":["devtools"],"url":"http://127.0.0.1:4000","manterLogin":false}})";

// Fake agents first on PATH, then a folder that holds `npx` unless a test
// takes it away.
struct BrowserPane : test::PaneWorld {
  morvik::test::LanguageGuard pt{false};
  morvik::test::FakeAgents fakes;
  morvik::test::TempDir node;
  // Declared after `node`, so it is destroyed first, while the folder its PATH names still exists.
  morvik::test::EnvGuard env;

  BrowserPane() {
    morvik::test::write_file(node / "npx", "#!/bin/sh\nexit 0\n");
    fs::permissions(node / "npx", fs::perms::owner_all);
    // The members are built before this body runs, so PATH is read once `fakes` exists. Appending
    // keeps the earlier entries ahead of this npx.
    env.set("PATH", std::string(std::getenv("PATH")) + ":" + node.path().string());
  }
  // The terminals end in the destructor's body, before the members, and the folders they hold, are
  // destroyed.
  ~BrowserPane() { end_terminals(); }
  // The browser tools as the user allowed them, unless `allowed` is false.
  std::string open(AgentKind agent, const char* projeto_json = kOn, bool allowed = true) {
    const std::string pane = open_pane(agent);
    morvik::test::write_file(folder() / ".morvik/projeto.json", projeto_json);
    // The confirmation is worked out from the file just written, so it has to follow the write.
    // Rewriting the browser fields later makes them pending again.
    if (allowed) allow_browser_tools();
    return pane;
  }
  void allow_browser_tools() {
    const auto config = workspace::load_project_json(folder());
    // A file that cannot be read has nothing to confirm. Returning quietly lets `open` serve the
    // case whose file is a lone "{".
    if (!config) return;
    const auto digests = workspace::digestos_dos_comandos(workspace::comandos_do_projeto(*config));
    // Only the browser digest is confirmed; the other digests keep their defaults. ASSERT_TRUE
    // needs a function that returns void, and a failure leaves this helper, not the test that
    // called it.
    ASSERT_TRUE(workspace::confirmar_comandos(*st->store.lock(), folder(), {.navegador = digests.navegador}));
  }
  // Answers the history the spawn returned, which is where warnings appear. A failed spawn also
  // gives "", but it is recorded as a test failure, so a case expecting "" cannot pass by it.
  std::string spawn(const std::string& pane) {
    auto answer = pty_spawn(*st, ui, pane, 80, 24);
    EXPECT_TRUE(answer) << answer.error().texto;
    return answer ? answer->history : "";
  }
};

// True when `run` appears in `args` unbroken and in order: {"--x", "--mcp-config", "f"} holds
// {"--mcp-config", "f"} but not {"--x", "f"}. An empty run is found in any non-empty list, which
// is how the opencode row gets through.
bool holds(const Args& args, const Args& run) {
  return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
}

TEST(BrowserArgsForAgent, EachAgentStartsWithItsOwnWiringAndTheSitesAddress) {
  struct Case {
    AgentKind agent;
    const char* kind;
    std::string side_file;  // "" for none
    // True when the agent learns of its side file through OPENCODE_CONFIG instead of an argument.
    bool named_by_variable;
    Args run;
  };
  const Case cases[] = {
      {AgentKind::claude, "claude", ".navegador.json", false, {"--mcp-config"}},
      {AgentKind::opencode, "opencode", ".opencode-navegador.json", true, {}},
      {AgentKind::codex, "codex", "", false, {"-c", R"(mcp_servers.morvik-devtools.command="npx")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    BrowserPane w;
    const std::string pane = w.open(c.agent);
    EXPECT_EQ(w.spawn(pane), "");
    // The agent is a process of its own, so its record may appear only after the spawn has
    // returned.
    ASSERT_TRUE(morvik::test::wait_until([&] { return w.fakes.env(c.kind).contains("MORVIK_NAVEGADOR_URL"); }));
    const auto env = w.fakes.env(c.kind);
    EXPECT_EQ(env.at("MORVIK_NAVEGADOR_URL"), "http://127.0.0.1:4000");
    const Args argv = w.fakes.argv(c.kind);
    EXPECT_TRUE(holds(argv, c.run));
    if (c.side_file.empty()) continue;
    const fs::path file = w.data / "sessions" / (pane + c.side_file);
    EXPECT_TRUE(fs::exists(file));
    if (c.named_by_variable) {
      EXPECT_EQ(env.at("OPENCODE_CONFIG"), file.string());
    } else {
      EXPECT_TRUE(holds(argv, {"--mcp-config", file.string()}));
    }
  }
}

TEST(BrowserArgsForAgent, OnAChromiumMachineTheServersAreToldWhereItIs) {
  BrowserPane w;
  morvik::test::write_file(w.node / "chromium", "#!/bin/sh\n");
  fs::permissions(w.node / "chromium", fs::perms::owner_all);
  // Put first on PATH, so this chromium comes ahead of another program of the same name.
  w.env.set("PATH", w.node.path().string() + ":" + std::getenv("PATH"));
  const std::string pane = w.open(AgentKind::codex);
  agents::AgentLaunch launch{"codex", {}, {}, {}};
  EXPECT_TRUE(browser_args_for_agent(*w.st, pane, AgentKind::codex, launch).empty());
  // The launch began with no arguments, so all four come from the setup: the command setting, then
  // the args setting, whose value sits at index 3.
  ASSERT_EQ(launch.args.size(), 4u);
  EXPECT_EQ(launch.args[3], R"(mcp_servers.morvik-devtools.args=["-y","chrome-devtools-mcp@latest","--isolated",)"
                            R"("--executable-path",")" +
                                (w.node / "chromium").string() + R"("])");
}

TEST(BrowserArgsForAgent, AWarningFollowsTheHistoryAndTheAgentStartsAnyway) {
  const std::string antigravity =
      "\r\n\x1b[33m[Morvik] Navegador ainda não disponível no Antigravity (a CLI não aceita configuração por "
      "sessão).\x1b[0m\r\n";
  {
    BrowserPane w;
    const std::string pane = w.open(AgentKind::antigravity);
    ASSERT_TRUE(w.st->store.lock()->save_scrollback(pane, "antes"));
    EXPECT_EQ(w.spawn(pane), "antes" + antigravity);
    // PATH in the record shows that the agent did start. Without this wait, the missing address
    // below could just mean that nothing had been recorded yet.
    ASSERT_TRUE(morvik::test::wait_until([&] { return w.fakes.env("agy").contains("PATH"); }));
    EXPECT_FALSE(w.fakes.env("agy").contains("MORVIK_NAVEGADOR_URL"));
  }
  {
    BrowserPane w;
    const std::string pane = w.open(AgentKind::claude);
    // The searched folder holds no npx. The launch is built by hand, so no agent has to be found
    // there either.
    w.env.set_search_path(w.data.path().string());
    // The `--x` gives the comparison something to lose: a setup that cleared or replaced the
    // arguments on its way to the warning would show.
    agents::AgentLaunch launch{"claude", {"--x"}, {}, {}};
    EXPECT_EQ(browser_args_for_agent(*w.st, pane, AgentKind::claude, launch),
              Args{"Navegador indisponível: Node (npx) não encontrado."});
    EXPECT_EQ(launch, (agents::AgentLaunch{"claude", {"--x"}, {}, {}}));
  }
}

// Tools a project's file turned on start nothing until the user allows
// them; the window is asked once the agent started without them, and a
// change of any field of the tools asks again.
TEST(BrowserArgsForAgent, ToolsTheUserHasNotAllowedStartNothingAndTheWindowIsAsked) {
  const Args waiting{
      "As ferramentas de navegador deste projeto só começam depois que você confirmar os comandos dele."};
  BrowserPane w;
  const std::string pane = w.open(AgentKind::claude, kOn, false);
  agents::AgentLaunch launch{"claude", {"--x"}, {}, {}};
  EXPECT_EQ(browser_args_for_agent(*w.st, pane, AgentKind::claude, launch), waiting);
  EXPECT_EQ(launch, (agents::AgentLaunch{"claude", {"--x"}, {}, {}}));

  EXPECT_EQ(w.spawn(pane), "\r\n\x1b[33m[Morvik] " + waiting.front() + "\x1b[0m\r\n");
  ASSERT_TRUE(morvik::test::wait_until([&] { return w.fakes.env("claude").contains("PATH"); }));
  EXPECT_FALSE(w.fakes.env("claude").contains("MORVIK_NAVEGADOR_URL"));
  EXPECT_FALSE(fs::exists(w.data / "sessions" / (pane + ".navegador.json")));
  const auto asked = w.ui.payloads("comandos-do-projeto");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.front()["projeto"], w.st->workspace.lock()->tabs.front().id);
  // The question is kept in the application's state as well as sent to the window, so both are
  // checked.
  const auto held = project_commands_questions(*w.st);
  ASSERT_EQ(held.size(), 1u) << "a window that starts later still asks";
  EXPECT_EQ(held.front().pasta, w.folder().string());

  w.allow_browser_tools();
  // The same launch is used again: the refused call left it as it was, and the confirmation alone
  // makes the difference.
  EXPECT_TRUE(browser_args_for_agent(*w.st, pane, AgentKind::claude, launch).empty());
  EXPECT_TRUE(holds(launch.args, {"--mcp-config"}));

  // Each field of the record changed alone: the url goes into the agent's
  // prompt and a kept login leaves the throwaway profile.
  const char* changes[] = {
      R"({"navegador":{"ligado":true,"servidores":["devtools","playwright"],"url":"http://127.0.0.1:4000"}})",
      R"({"navegador":{"ligado":true,"servidores":["devtools"],"url":"https://elsewhere.test"}})",
      R"({"navegador":{"ligado":true,"servidores":["devtools"],"url":"http://127.0.0.1:4000","manterLogin":true}})",
  };
  for (const char* changed : changes) {
    SCOPED_TRACE(changed);
    morvik::test::write_file(w.folder() / ".morvik/projeto.json", changed);
    agents::AgentLaunch again{"claude", {"--x"}, {}, {}};
    // The confirmation still belongs to `kOn`. The entry that turns manterLogin on gets this same
    // warning because confirmation is checked before the profile folders.
    EXPECT_EQ(browser_args_for_agent(*w.st, pane, AgentKind::claude, again), waiting);
    EXPECT_EQ(again, (agents::AgentLaunch{"claude", {"--x"}, {}, {}}));
  }
}

TEST(BrowserArgsForAgent, OffOrUnreadableLeavesTheLaunchAsItIs) {
  // Tools switched off, a file that does not parse, and a file that says nothing of the browser.
  const char* files[] = {R"({"navegador":{"ligado":false}})", "{", R"({"agentePadrao":"nenhum"})"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    BrowserPane w;
    const std::string pane = w.open(AgentKind::claude, file);
    agents::AgentLaunch launch{"claude", {"--x"}, {}, {}};
    EXPECT_TRUE(browser_args_for_agent(*w.st, pane, AgentKind::claude, launch).empty());
    EXPECT_EQ(launch, (agents::AgentLaunch{"claude", {"--x"}, {}, {}}));
  }
  BrowserPane w;
  agents::AgentLaunch launch{"claude", {}, {}, {}};
  EXPECT_TRUE(browser_args_for_agent(*w.st, "no-project", AgentKind::claude, launch).empty());
  EXPECT_EQ(launch, (agents::AgentLaunch{"claude", {}, {}, {}}));
}

TEST(BrowserArgsForAgent, AKeptLoginKeepsTheProfilesOutOfGitWhateverTheAgent) {
  morvik::test::GitEnvironment git_env;
  BrowserPane w;
  const std::string pane =
      w.open(AgentKind::antigravity, R"({"navegador":{"ligado":true,"servidores":["playwright"],"manterLogin":true}})");
  ASSERT_EQ(morvik::test::run_process({"/usr/bin/git", "init", "-q", w.folder().string()}).exit_code, 0);
  agents::AgentLaunch launch{"agy", {}, {}, {}};
  // The one warning is that Antigravity cannot take the tools. The .gitignore is written before
  // the agent's kind matters, so it is there all the same.
  EXPECT_EQ(browser_args_for_agent(*w.st, pane, AgentKind::antigravity, launch).size(), 1u);
  EXPECT_NE(morvik::test::read_file(w.folder() / ".gitignore").find(".morvik/browser/\n"), std::string::npos);
}

TEST(BrowserArgsForAgent, AKeptLoginThroughACommittedLinkIsRefusedWithTheLinkNamed) {
  BrowserPane w;
  const std::string pane =
      w.open(AgentKind::claude, R"({"navegador":{"ligado":true,"servidores":["playwright"],"manterLogin":true}})");
  morvik::test::TempDir home;
  morvik::test::fill_home_like(home.path());
  const auto before = morvik::test::tree_snapshot(home.path());
  // The link can be made only now, because `open` creates the .morvik folder when it writes the
  // project's file.
  fs::create_symlink(home.path(), w.folder() / ".morvik/browser");
  agents::AgentLaunch launch{"claude", {"--x"}, {}, {}};
  EXPECT_EQ(browser_args_for_agent(*w.st, pane, AgentKind::claude, launch),
            Args{"recusado: " + (w.folder() / ".morvik/browser").string() + " é um link simbólico"});
  EXPECT_EQ(launch, (agents::AgentLaunch{"claude", {"--x"}, {}, {}}));
  // The link leads to `home`, so an equal snapshot shows that the check created nothing through
  // it.
  EXPECT_EQ(morvik::test::tree_snapshot(home.path()), before);
}

}  // namespace
}  // namespace morvik::paineis
