/*
 * Checks, byte for byte, what an agent start is handed for its browser servers. Most tests build a
 * ConfigNavegador with config(), send it through wire() to configure_browser_for_agent and compare
 * the args, env, files and warnings that come back with literals. The setup is plain data, so
 * folders such as /dados/sessions need not exist. Other checks call browser_server_args,
 * chromium_for_servers, browser_profile_dir and append_browser_setup directly. Warnings and
 * Claude's prompt follow the UI language, so tests that compare those texts hold a LanguageGuard
 * first.
 */
#include "core/navegador/ferramentas.hpp"

#include <gtest/gtest.h>

#include "core/navegador/arquivos.hpp"
#include "tests/support/language.hpp"

namespace morvik::navegador {
namespace {

using workspace::ConfigNavegador;
using workspace::Servidor;
using Args = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

// AgentBrowserContext holds references to both folders, so they are named objects that outlive
// every context built from them.
const std::filesystem::path kSessions = "/dados/sessions";
const std::filesystem::path kProject = "/src/loja";

// The url is the same for every test, which is why each expected MORVIK_NAVEGADOR_URL is one fixed
// string. With manter_login the server args carry "--user-data-dir" and a folder per pane and
// server; without it they carry "--isolated".
ConfigNavegador config(std::vector<Servidor> servidores, bool manter_login, bool ligado = true) {
  return {ligado, std::move(servidores), "http://localhost:5173/app", manter_login};
}

// The context made here only borrows `cfg` and `pane`. A config(...) temporary written in the call
// lives until the full expression ends, and the setup that comes back owns its strings.
AgentBrowserSetup wire(const ConfigNavegador& cfg, AgentKind agent, bool npx = true,
                       std::optional<std::filesystem::path> chromium = std::nullopt, std::string_view pane = "p1") {
  return configure_browser_for_agent({pane, kSessions, kProject, cfg, agent, npx, std::move(chromium)});
}

// The cases fix the order of the checks: a switched-off configuration is silent whatever else is
// wrong, then Antigravity is refused, and only then does a missing npx count.
TEST(BrowserWiring, OffRefusedOrWithoutNpxGivesOnlyTheWarningItOwes) {
  morvik::test::LanguageGuard pt(false);
  const std::string antigravity =
      "Navegador ainda não disponível no Antigravity (a CLI não aceita configuração por sessão).";
  const std::string no_npx = "Navegador indisponível: Node (npx) não encontrado.";
  struct Case {
    const char* name;
    bool ligado;
    AgentKind agent;
    bool npx;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"off, claude", false, AgentKind::claude, true, {}},
      {"off, antigravity", false, AgentKind::antigravity, false, {}},
      {"off, opencode without npx", false, AgentKind::opencode, false, {}},
      {"antigravity", true, AgentKind::antigravity, true, {antigravity}},
      {"antigravity is refused before npx is looked at", true, AgentKind::antigravity, false, {antigravity}},
      {"codex without npx", true, AgentKind::codex, false, {no_npx}},
      {"claude without npx", true, AgentKind::claude, false, {no_npx}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cfg = config({Servidor::devtools, Servidor::playwright}, true, c.ligado);
    // Comparing the whole setup, not just the warnings, also proves that args, env and files stay
    // empty: not even MORVIK_NAVEGADOR_URL is set when no server is wired.
    EXPECT_EQ(wire(cfg, c.agent, c.npx), (AgentBrowserSetup{{}, {}, {}, c.warnings}));
  }

  morvik::test::LanguageGuard en(true);
  EXPECT_EQ(wire(config({Servidor::devtools}, false), AgentKind::codex, false).warnings,
            std::vector<std::string>{"Browser unavailable: Node (npx) not found."});
}

// Each server takes four arguments: "-c" with its command, then "-c" with its args list. Index 3
// is therefore the args list of the first server, which later tests read as args[3]. Everything
// travels on the command line, so there is no side file.
TEST(BrowserWiring, CodexGetsTwoOverridesPerServer) {
  const auto setup = wire(config({Servidor::devtools}, false), AgentKind::codex);
  EXPECT_EQ(setup.args, (Args{"-c", R"(mcp_servers.morvik-devtools.command="npx")", "-c",
                              R"(mcp_servers.morvik-devtools.args=["-y","chrome-devtools-mcp@latest","--isolated"])"}));
  EXPECT_EQ(setup.env, (Env{{"MORVIK_NAVEGADOR_URL", "http://localhost:5173/app"}}));
  EXPECT_TRUE(setup.files.empty());
  EXPECT_TRUE(setup.warnings.empty());
}

TEST(BrowserWiring, ClaudeGetsItsConfigFileAndAPromptNamingTheServersInTheListsOrder) {
  // Playwright is listed first on purpose. The prompt must keep that order, while the JSON below
  // has its keys sorted (devtools before playwright, "args" before "command"), so its bytes don't
  // show the order of the list.
  const auto cfg = config({Servidor::playwright, Servidor::devtools}, false);
  const std::string file_bytes =
      R"({"mcpServers":{"morvik-devtools":{"args":["-y","chrome-devtools-mcp@latest","--isolated"],"command":"npx"},)"
      R"("morvik-playwright":{"args":["-y","@playwright/mcp@latest","--isolated"],"command":"npx"}}})";
  struct Case {
    bool english;
    std::string prompt;
  };
  const Case cases[] = {
      {false,
       "O site deste projeto roda em http://localhost:5173/app. Para testá-lo no navegador, use as ferramentas dos "
       "servidores MCP morvik-playwright e morvik-devtools."},
      {true,
       "This project\u2019s site runs at http://localhost:5173/app. To test it in the browser, use the tools of the "
       "MCP servers morvik-playwright and morvik-devtools."},
  };
  // Only the prompt changes with the language; the arguments around it, the variable and the file
  // bytes are the same in both passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english ? "en" : "pt");
    morvik::test::LanguageGuard language(c.english);
    const auto setup = wire(cfg, AgentKind::claude);
    EXPECT_EQ(setup.args,
              (Args{"--mcp-config", "/dados/sessions/p1.navegador.json", "--append-system-prompt", c.prompt}));
    EXPECT_EQ(setup.env, (Env{{"MORVIK_NAVEGADOR_URL", "http://localhost:5173/app"}}));
    // An ASSERT, because the next lines index files[0] and would read past the end of an empty
    // vector.
    ASSERT_EQ(setup.files.size(), 1u);
    EXPECT_EQ(setup.files[0].first, "/dados/sessions/p1.navegador.json");
    EXPECT_EQ(setup.files[0].second, file_bytes);
    EXPECT_TRUE(setup.warnings.empty());
  }
}

// The path of the file goes in OPENCODE_CONFIG instead of an argument, hence the empty args. The
// url comes first in env, so the config path is env[1]. Each server gets a folder of its own,
// p1-devtools and p1-playwright, since two browsers can't run separately on one Chromium profile
// folder.
TEST(BrowserWiring, OpencodeGetsAConfigFileNamedByItsVariableWithEachServersProfile) {
  const auto setup = wire(config({Servidor::devtools, Servidor::playwright}, true), AgentKind::opencode);
  EXPECT_TRUE(setup.args.empty());
  EXPECT_EQ(setup.env, (Env{{"MORVIK_NAVEGADOR_URL", "http://localhost:5173/app"},
                            {"OPENCODE_CONFIG", "/dados/sessions/p1.opencode-navegador.json"}}));
  ASSERT_EQ(setup.files.size(), 1u);
  EXPECT_EQ(setup.files[0].first, "/dados/sessions/p1.opencode-navegador.json");
  EXPECT_EQ(setup.files[0].second,
            R"({"$schema":"https://opencode.ai/config.json","mcp":{"morvik-devtools":{"command":["npx","-y",)"
            R"("chrome-devtools-mcp@latest","--user-data-dir","/src/loja/.morvik/browser/p1-devtools"],)"
            R"("enabled":true,"type":"local"},"morvik-playwright":{"command":["npx","-y","@playwright/mcp@latest",)"
            R"("--user-data-dir","/src/loja/.morvik/browser/p1-playwright"],"enabled":true,"type":"local"}}})");
}

TEST(BrowserWiring, ServerArgsEndWithChromiumWhenThatIsTheMachinesBrowser) {
  const std::filesystem::path chromium = "/usr/bin/chromium";
  const auto login = config({Servidor::devtools, Servidor::playwright}, true);
  const AgentBrowserContext context{"p1", kSessions, kProject, login, AgentKind::codex, true, chromium};
  EXPECT_EQ(browser_server_args(context, Servidor::playwright),
            (Args{"-y", "@playwright/mcp@latest", "--user-data-dir", "/src/loja/.morvik/browser/p1-playwright",
                  "--executable-path", "/usr/bin/chromium"}));
  // The executable pair comes last after "--isolated" too, not just after a profile folder;
  // args[3] is the args list of the single server.
  EXPECT_EQ(wire(config({Servidor::devtools}, false), AgentKind::codex, true, chromium).args[3],
            R"(mcp_servers.morvik-devtools.args=["-y","chrome-devtools-mcp@latest","--isolated",)"
            R"("--executable-path","/usr/bin/chromium"])");

  struct Case {
    const char* name;
    std::vector<std::filesystem::path> candidates;
    std::optional<std::filesystem::path> chromium;
  };
  // The first candidate alone decides. With Google Chrome in front the answer is none even though
  // Chromium follows, and "chromium-browser" counts as Chromium just as "chromium" does.
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"chrome first", {"/opt/google/google-chrome-stable", "/usr/bin/chromium"}, std::nullopt},
      {"chromium only", {"/usr/bin/chromium"}, "/usr/bin/chromium"},
      {"chromium-browser first", {"/snap/bin/chromium-browser", "/usr/bin/chromium"}, "/snap/bin/chromium-browser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chromium_for_servers(c.candidates), c.chromium);
  }
}

TEST(BrowserWiring, BackslashesAreDoubledOnlyInsideJson) {
  // The path holds one backslash, an ordinary character in a Linux file name. Arguments and
  // variables must carry it unchanged, or the agent would look for another file.
  const std::filesystem::path sessions = "/dados/se\\ss";
  const auto cfg = config({Servidor::devtools}, true);
  // The project path is a temporary made from the literal; it lives until the call has returned,
  // which is as long as the context needs it.
  const auto claude = configure_browser_for_agent({"p1", sessions, "/p\\q", cfg, AgentKind::claude, true});
  EXPECT_EQ(claude.args[1], "/dados/se\\ss/p1.navegador.json");
  // Raw string, so two backslashes are really expected here: the JSON text escapes the one in the
  // path. The Codex override below quotes its list the same way.
  EXPECT_NE(claude.files[0].second.find(R"("/p\\q/.morvik/browser/p1-devtools")"), std::string::npos);
  const auto opencode = configure_browser_for_agent({"p1", sessions, "/p\\q", cfg, AgentKind::opencode, true});
  EXPECT_EQ(opencode.env[1].second, "/dados/se\\ss/p1.opencode-navegador.json");
  const auto codex = configure_browser_for_agent({"p1", sessions, "/p\\q", cfg, AgentKind::codex, true});
  EXPECT_NE(codex.args[3].find(R"("/p\\q/.morvik/browser/p1-devtools")"), std::string::npos);
}

// Each "/" in the pane id becomes "%2F", so "../a/b" turns into the single name "..%2Fa%2Fb". Its
// leading dots are then no parent-folder step, and the file stays directly under the sessions
// folder. browser_profile_dir must give the same name as the args written into the file.
TEST(BrowserWiring, APaneIdWithASlashNamesFilesInsideTheirFolders) {
  const auto cfg = config({Servidor::devtools}, true);
  const auto claude = wire(cfg, AgentKind::claude, true, std::nullopt, "../a/b");
  EXPECT_EQ(claude.files[0].first, "/dados/sessions/..%2Fa%2Fb.navegador.json");
  EXPECT_NE(claude.files[0].second.find(R"("/src/loja/.morvik/browser/..%2Fa%2Fb-devtools")"), std::string::npos);
  EXPECT_EQ(browser_profile_dir(kProject, "../a/b", Servidor::playwright),
            "/src/loja/.morvik/browser/..%2Fa%2Fb-playwright");
}

TEST(BrowserWiring, TheSetupGoesAfterWhatTheLaunchHolds) {
  // Every list of the launch already holds an entry, so the comparison below shows both that
  // nothing is replaced and that the new entries come second. The warning appears only in the
  // answer, not in the launch.
  agents::AgentLaunch launch{"claude", {"--settings", "s.json"}, {{"A", "1"}}, {{"/s/p1.claude.json", "{}"}}};
  AgentBrowserSetup setup{{"--mcp-config", "m.json"}, {{"B", "2"}}, {{"/s/p1.navegador.json", "[]"}}, {"aviso"}};
  EXPECT_EQ(append_browser_setup(std::move(setup), launch), std::vector<std::string>{"aviso"});
  EXPECT_EQ(launch, (agents::AgentLaunch{"claude",
                                         {"--settings", "s.json", "--mcp-config", "m.json"},
                                         {{"A", "1"}, {"B", "2"}},
                                         {{"/s/p1.claude.json", "{}"}, {"/s/p1.navegador.json", "[]"}}}));
}

}  // namespace
}  // namespace morvik::navegador
