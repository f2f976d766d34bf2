// The consolidation agent starts with the model and effort the maestro
// settings give its kind in the project.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/estado/config_maestro.hpp"
#include "desktop/missoes/test_consolidacao.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/process.hpp"

namespace morvik::missoes {
namespace {

using Args = std::vector<std::string>;

bool has_pair(const Args& argv, const std::string& flag, const std::string& value) {
  const auto found = std::ranges::find(argv, flag);
  return found != argv.end() && std::next(found) != argv.end() && *std::next(found) == value;
}

struct ConsolidationAgent : test::ConsolidationWorld {
  morvik::test::FakeAgents fakes;
  // The body runs before fakes is destroyed, so the terminals are ended while the fake agents are
  // still in place.
  ~ConsolidationAgent() override { w.panes.end_terminals(); }

  void allow_the_project_file() {
    const auto config = workspace::load_project_json(project());
    ASSERT_TRUE(config);
    ASSERT_TRUE(workspace::confirmar_comandos(
        *w.st().store.lock(), project(), workspace::digestos_dos_comandos(workspace::comandos_do_projeto(*config))));
  }

  Args start(AgentKind agent) {
    // The fake keeps a consolidation pane's records apart from the kind's own.
    const std::string records = std::string(agent_kind_name(agent)) + ".consolidacao";
    // A record left by an earlier start would satisfy the wait below at once and hand back the old
    // arguments.
    std::filesystem::remove(fakes.dir() / (records + ".argv"));
    const auto started = start_consolidation_agent(w.st(), {}, id, project(), project(), agent);
    EXPECT_TRUE(started) << (started ? "" : started.error().texto);
    EXPECT_TRUE(morvik::test::wait_until([&] { return !fakes.argv(records).empty(); }));
    const Args argv = fakes.argv(records);
    // The pane has to be free again before the next start uses it.
    w.st().pty.kill_all_terminals();
    EXPECT_TRUE(pane_ends());
    return argv;
  }
};

TEST_F(ConsolidationAgent, StartsWithTheModelAndEffortOfTheMaestroSettings) {
  ASSERT_TRUE(estado::save_global_maestro_config(*w.st().store.lock(),
                                                 {AgentKind::claude, "claude-opus-4-7", Esforco::high}, {}));
  // The project sets the effort alone, so the two settings mix field by field: the model stays the
  // global one and "low" replaces the global "high".
  morvik::test::write_file(project() / ".morvik/projeto.json", R"({"maestroEsforco":"low"})");
  allow_the_project_file();
  const Args claude = start(AgentKind::claude);
  EXPECT_TRUE(has_pair(claude, "--model", "claude-opus-4-7"));
  EXPECT_TRUE(has_pair(claude, "--effort", "low"));

  morvik::test::write_file(project() / ".morvik/projeto.json", R"({"maestro":"codex","maestroModelo":"gpt-6-luna"})");
  allow_the_project_file();
  const Args codex = start(AgentKind::codex);
  EXPECT_TRUE(has_pair(codex, "-m", "gpt-6-luna"));
  EXPECT_FALSE(std::ranges::any_of(codex, [](const std::string& a) { return a.starts_with("model_reasoning_effort"); }))
      << "the global effort belongs to a Claude maestro";
}

TEST_F(ConsolidationAgent, AMaestroTheRepositoryChoseWaitsForTheUsersWord) {
  morvik::test::write_file(project() / ".morvik/projeto.json", R"({"maestro":"codex"})");
  std::vector<std::filesystem::path> asked;
  MissionCallbacks callbacks;
  callbacks.ask_project_commands = [&](estado::AppState&, const std::filesystem::path& p) { asked.push_back(p); };
  // The refusal has to come before anything runs: the question is asked and recorded for the
  // project, and neither a terminal nor a fake's record may exist.
  const auto held = start_consolidation_agent(w.st(), callbacks, id, project(), project(), AgentKind::codex);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().texto,
            "O projeto.json deste repositório escolhe Codex como maestro, que roda sem pedir aprovação; ele só "
            "começa depois que você permitir os comandos do projeto.");
  EXPECT_EQ(asked, std::vector{project()});
  EXPECT_TRUE(w.st().command_questions.lock()->contains(project()));
  EXPECT_FALSE(w.st().pty.terminal_exists(pane()));
  EXPECT_TRUE(fakes.argv("codex.consolidacao").empty());

  allow_the_project_file();
  const Args argv = start(AgentKind::codex);
  ASSERT_FALSE(argv.empty());
  EXPECT_EQ(argv.front(), "--dangerously-bypass-approvals-and-sandbox");
}

}  // namespace
}  // namespace morvik::missoes
