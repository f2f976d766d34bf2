/*
 * Checks what each coding agent's launch gains from the mission's MCP server, first as exact
 * arguments, files and environment, and finally by running a real client. The MissionMcp fixture
 * gives an application state one open mission and panes of several roles, and its `prepared`
 * passes a launch through preparar_mcp_do_painel. The remaining tests call the environment and
 * entry functions directly, without an application state.
 */
#include "desktop/paineis/mcp_missao.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>

#include "core/base/json.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/build_paths.hpp"
#include "tests/support/language.hpp"
#include "tests/support/process.hpp"

namespace morvik::paineis {
namespace {

namespace fs = std::filesystem;

class MissionMcp : public ::testing::Test {
 protected:
  MissionMcp() {
    estado::OpenMission open;
    // Only mission 12 is opened. The task pane of mission 99 below has a role but no open mission,
    // which is a case of its own.
    open.mission.id = 12;
    open.project_path = "/home/ana/loja";
    st->open_missions.lock()->missions.emplace(12, std::move(open));
    // Held to the end of the constructor, so it is free again before a test looks up a role.
    auto roles = st->pane_roles.lock();
    (*roles)["tarefa-12-3"] = estado::TaskPane{12, 3};
    (*roles)["consolidacao-12"] = estado::ConsolidationPane{12};
    (*roles)["maestro-12-x"] = estado::MaestroPane{12};
    (*roles)["missao-12-conflito"] = estado::ConflictPane{12};
    (*roles)["tarefa-99-1"] = estado::TaskPane{99, 1};
  }

  // Takes the launch by value, so a test can still compare the result with the one it passed in.
  agents::AgentLaunch prepared(const std::string& pane, AgentKind agent, agents::AgentLaunch launch = {}) {
    preparar_mcp_do_painel(*st, pane, agent, launch);
    return launch;
  }

  // Has to match the executable path make_app_state gives the state, as the expected texts are
  // built from it.
  std::string exe() const { return (data / "morvik").string(); }
  fs::path sessions() const { return data / "sessions"; }

  test::LanguageGuard pt{false};
  test::TempDir data;
  // Members are built in the order they are declared, and the state needs the folder, so `data`
  // must stay above it.
  std::shared_ptr<estado::AppState> st = estado::test::make_app_state(data);
};

TEST_F(MissionMcp, ClaudeTaskGetsAConfigFileWithTheServerEnvironmentOnly) {
  const agents::AgentLaunch launch = prepared("tarefa-12-3", AgentKind::claude, {"", {"--x"}, {}, {}});
  const fs::path file = sessions() / "tarefa-12-3.missao.json";
  // What the launch already had, here --x, stays in front of the new arguments.
  EXPECT_EQ(launch.args, (std::vector<std::string>{"--x", "--mcp-config", file.string()}));
  ASSERT_EQ(launch.files.size(), 1u);
  EXPECT_EQ(launch.files[0].first, file);
  // Keys come out in alphabetical order, which is why MORVIK_IDIOMA leads here although the list
  // starts with PATH. PATH and MORVIK_EXE must be absent.
  EXPECT_EQ(launch.files[0].second,
            "{\"mcpServers\":{\"morvik-missao\":{\"args\":[\"--zd-mcp\"],\"command\":\"" + exe() +
                "\",\"env\":{\"MORVIK_IDIOMA\":\"pt\",\"MORVIK_MISSAO\":\"12\",\"MORVIK_PROJETO\":\"/home/ana/"
                "loja\",\"MORVIK_TAREFA\":\"3\"}}}}");
  // The variables go to the server through the file, not to the agent's own environment.
  EXPECT_TRUE(launch.env.empty());
}

TEST_F(MissionMcp, CodexGetsThreeOverridesInListOrderAndTheConsolidationNoTask) {
  // Overrides the fixture's Portuguese; MORVIK_IDIOMA is read when the launch is prepared, so "en"
  // is expected.
  test::LanguageGuard en(true);
  const agents::AgentLaunch task = prepared("tarefa-12-3", AgentKind::codex);
  // Unlike the JSON forms, the table keeps the order of the list, so MORVIK_PROJETO comes first.
  EXPECT_EQ(task.args, (std::vector<std::string>{
                           "-c", "mcp_servers.morvik-missao.command=\"" + exe() + "\"", "-c",
                           "mcp_servers.morvik-missao.args=[\"--zd-mcp\"]", "-c",
                           "mcp_servers.morvik-missao.env={\"MORVIK_PROJETO\"=\"/home/ana/loja\",\"MORVIK_MISSAO\"="
                           "\"12\",\"MORVIK_IDIOMA\"=\"en\",\"MORVIK_TAREFA\"=\"3\"}"}));
  EXPECT_TRUE(task.files.empty());
  const agents::AgentLaunch consolidation = prepared("consolidacao-12", AgentKind::codex);
  // The env override is the last one added, so the last argument is enough to show that
  // MORVIK_TAREFA is left out.
  EXPECT_EQ(consolidation.args.back(),
            "mcp_servers.morvik-missao.env={\"MORVIK_PROJETO\"=\"/home/ana/loja\",\"MORVIK_MISSAO\"=\"12\","
            "\"MORVIK_IDIOMA\"=\"en\"}");
}

TEST_F(MissionMcp, OpenCodeJoinsTheFileItsLaunchAlreadyNamesElseGetsItsOwn) {
  const fs::path browser = sessions() / "tarefa-12-3.opencode.json";
  // The variable names a file that the launch also writes, and that file already lists another
  // server: both conditions for joining.
  const agents::AgentLaunch with_browser{
      "", {}, {{"OPENCODE_CONFIG", browser.string()}}, {{browser, R"({"mcp":{"navegador":{"type":"local"}}})"}}};
  const agents::AgentLaunch joined = prepared("tarefa-12-3", AgentKind::opencode, with_browser);
  ASSERT_EQ(joined.files.size(), 1u);
  const auto config = json::parse(joined.files[0].second);
  ASSERT_TRUE(config);
  // The server that was there before must survive the join.
  EXPECT_EQ((*config)["mcp"]["navegador"]["type"], "local");
  EXPECT_EQ((*config)["mcp"]["morvik-missao"]["command"], nlohmann::json::array({exe(), "--zd-mcp"}));
  // A joined file keeps its path, so the variable needs no change.
  EXPECT_EQ(joined.env, with_browser.env);

  // Here the variable names a file the launch does not write, so there is nothing to join.
  const agents::AgentLaunch own =
      prepared("tarefa-12-3", AgentKind::opencode, {"", {}, {{"OPENCODE_CONFIG", "/elsewhere.json"}}, {}});
  const fs::path file = sessions() / "tarefa-12-3.opencode-missao.json";
  // Comparing the whole list also shows that the old value is gone and not merely followed by the
  // new one.
  EXPECT_EQ(own.env, (EnvPairs{{"OPENCODE_CONFIG", file.string()}}));
  ASSERT_EQ(own.files.size(), 1u);
  EXPECT_EQ(own.files[0].second,
            "{\"$schema\":\"https://opencode.ai/config.json\",\"mcp\":{\"morvik-missao\":{\"command\":[\"" + exe() +
                "\",\"--zd-mcp\"],\"enabled\":true,\"environment\":{\"MORVIK_IDIOMA\":\"pt\",\"MORVIK_MISSAO\":"
                "\"12\",\"MORVIK_PROJETO\":\"/home/ana/loja\",\"MORVIK_TAREFA\":\"3\"},\"type\":\"local\"}}}");
}

TEST_F(MissionMcp, OtherPanesAndAgentsGetNothing) {
  const agents::AgentLaunch untouched{"claude", {"--a"}, {}, {}};
  // Each row stops at a different point: an agent that takes no entry, two roles that get no
  // server, a mission that is not open and a pane with no role at all.
  const struct {
    const char* pane;
    AgentKind agent;
  } cases[] = {{"tarefa-12-3", AgentKind::antigravity},
               {"maestro-12-x", AgentKind::claude},
               {"missao-12-conflito", AgentKind::claude},
               {"tarefa-99-1", AgentKind::claude},
               {"projeto-pane", AgentKind::claude}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pane);
    // Compares the whole launch, so a stray argument, file or variable would show.
    EXPECT_EQ(prepared(c.pane, c.agent, untouched), untouched);
  }
}

TEST(CoordinationEnvironment, ListsTheSixVariablesInOrderWithThePathTail) {
  test::LanguageGuard en(true);
  // The shims folder comes before the tail, so its programs are found first.
  EXPECT_EQ(ambiente_da_coordenacao("/d/bin", "/opt/morvik", "/p", 7, true, 2, "/usr/bin:/bin"),
            (EnvPairs{{"PATH", "/d/bin:/usr/bin:/bin"},
                      {"MORVIK_EXE", "/opt/morvik"},
                      {"MORVIK_PROJETO", "/p"},
                      {"MORVIK_MISSAO", "7"},
                      {"MORVIK_IDIOMA", "en"},
                      {"MORVIK_TAREFA", "2"}}));
  const EnvPairs consolidation = ambiente_da_coordenacao("/d/bin", "/opt/morvik", "/p", 7, false, 0, "");
  // With an empty tail there is no colon after the folder.
  EXPECT_EQ(consolidation.front(), (std::pair<std::string, std::string>{"PATH", "/d/bin"}));
  // The six variables less MORVIK_TAREFA.
  EXPECT_EQ(consolidation.size(), 5u);
}

// The real MCP client starts the real server from the written entry alone.
TEST(MissionMcpEntry, StartsTheServerThatReadsTheMissionBoard) {
  test::TempDir temp;
  const fs::path project = temp / "loja";
  // Dates the board 600 s ahead, so the ages below do not depend on how long the run takes: a time
  // in the future shows as 0 s.
  const auto later =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
      600;
  fs::create_directories(project / ".morvik/missoes/12");
  // The doubled braces are literal ones for fmt, and {0} puts the same time in both places.
  test::write_file(project / ".morvik/missoes/12/quadro.json",
                   fmt::format(R"({{"missao":12,"atualizado_em":{0},"tarefas":[{{"id":3,"titulo":"Login",)"
                               R"("estado":"trabalhando","desde":{0},"esperando_recurso":null}}]}})",
                               later));
  test::LanguageGuard en(true);
  EnvPairs server_env;
  // Repeats the filter of preparar_mcp_do_painel, because this test calls mcp_server_entry
  // directly.
  for (auto& pair : ambiente_da_coordenacao(temp / "bin", test::morvik_exe(), project, 12, true, 3, "")) {
    if (pair.first != "PATH" && pair.first != "MORVIK_EXE") server_env.push_back(std::move(pair));
  }
  agents::AgentLaunch launch;
  mcp_server_entry(AgentKind::claude, "tarefa-12-3", test::morvik_exe(), temp / "sessions", server_env, launch);
  ASSERT_EQ(launch.files.size(), 1u);
  // The entry only queues the file in the launch, so the test has to create the folder and write
  // it.
  fs::create_directories(launch.files[0].first.parent_path());
  test::write_file(launch.files[0].first, launch.files[0].second);

  // The client is given nothing but the path of the config file, so the command, its argument and
  // the mission variables must all come from there.
  const test::RunResult run = test::run_process(
      {"/usr/bin/env", "node", std::string(MORVIK_SOURCE_DIR) + "/tests/mcp-client/entry.mjs", launch.files[0].first});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The mark on #3 shows that the task number reached the server through the entry.
  EXPECT_EQ(run.out, "Mission #12 board (updated 0 s ago)\n#3 Login · working for 0 s   ← you\n");
}

}  // namespace
}  // namespace morvik::paineis
