/*
 * Sends JSON requests for mission commands through a test frame and compares the answers, which
 * start with `ok ` or `erro `. The steps build on each other: a project is opened and may start a
 * mission, then a planned mission refuses to execute, takes a final acceptance and refuses a task
 * acceptance.
 */
#include "desktop/missoes/comandos_missao.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/maestro/mission_rules.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/projetos.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "tests/support/language.hpp"

namespace morvik::missoes {
namespace {

// The commands as a page calls them: names, keys and answers.
struct MissionCommands : ::testing::Test {
  morvik::test::LanguageGuard pt{false};
  test::MissionWorld w;
  comandos::test::TestFrame frame;

  MissionCommands() {
    frame.app.managed().manage(w.panes.st);
    registrar_comandos_de_missao(frame.comandos);
  }
  std::string call(const std::string& cmd, const std::string& args) {
    // Doubled braces are literal and `args` is pasted in raw, so it must already be JSON: `x` with
    // `{}` gives `{"cmd":"x","args":{}}`.
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
};

TEST_F(MissionCommands, AnswerThroughThePageBridge) {
  std::int64_t project = 0;
  {
    // The inner scope releases both locks before the first command is called.
    auto ws = w.st().workspace.lock();
    auto store = w.st().store.lock();
    project = estado::open_project_into_state(*ws, *store, w.repo.path().string()).value();
  }
  EXPECT_EQ(call("mission_can_start", fmt::format(R"({{"projectId":{}}})", project)),
            R"(ok {"ok":true,"motivo":null})");

  const auto id = w.add_mission();
  w.change(id, [](estado::OpenMission& m) {
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "a")}});
  });
  w.repo.write("solto.txt", "x");
  EXPECT_EQ(call("mission_execute", fmt::format(R"({{"id":{},"force":false}})", id)), "erro dirty");
  EXPECT_TRUE(call("mission_execute", fmt::format(R"({{"id":{}}})", id)).starts_with("erro ")) << "force is required";
  // Neither refused call may have moved the mission on.
  EXPECT_EQ(w.held(id).mission.estado, maestro::MissionState::plano_pronto);

  const auto answer = call("missao_aceite_final", fmt::format(R"({{"missao":{},"aceite":" npm test "}})", id));
  ASSERT_TRUE(answer.starts_with("ok ")) << answer;
  // Skips the three characters of `ok ` to reach the JSON; the spaces sent around the text must be
  // gone.
  EXPECT_EQ(nlohmann::json::parse(answer.substr(3))["aceite_final"], "npm test");
  EXPECT_EQ(call("missao_tarefa_aceite", fmt::format(R"({{"mission":{},"task":1,"aceite":"npm test"}})", id)),
            "erro o aceite só pode ser editado numa tarefa em revisão");
}

}  // namespace
}  // namespace morvik::missoes
