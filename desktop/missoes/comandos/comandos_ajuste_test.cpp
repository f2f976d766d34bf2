// Changes asked in review and the author's notices, as the page sends them
// through the command frame, on a mission whose task agent really runs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/comandos/test_frame.hpp"
#include "desktop/missoes/comandos/comandos_tarefa.hpp"
#include "desktop/missoes/test_tarefas.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;
using test::result_json;
using test::task_agent;

std::size_t count_of(const std::vector<std::string>& lines, std::string_view part) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// The agent is opened again in the task's pane with the request, and the
// notice it has not had yet rides along once; the task comes back to review
// with the new result.
TEST(ChangesAsked, ReopenTheTaskAgentWithTheRequestAndTheNoticeItHasNotHad) {
  test::TaskWorld w;
  comandos::test::TestFrame frame;
  frame.app.managed().manage(w.panes.st);
  registrar_comandos_de_tarefas(frame.comandos);
  const auto call = [&](const std::string& cmd, const std::string& args) {
    const auto answer = frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
    return answer.starts_with("ok ") ? std::string("ok") : answer;
  };

  const auto id = w.planned_mission({test::planned(1, "Primeira tarefa")});
  w.fakes.scenario("claude.tarefa-1", task_agent({"result " + result_json("pronta", "feito")}, "idle"));
  w.fakes.scenario("claude.tarefa-1.2", task_agent({"result " + result_json("pronta", "ajustado")}, "idle"));
  w.start_watch();
  ASSERT_TRUE(w.execute(id));
  ASSERT_TRUE(w.wait_state(id, 1, TaskState::em_revisao)) << w.describe(id);

  EXPECT_EQ(call("mission_avisar", fmt::format(R"({{"id":{},"texto":"  "}})", id)), "erro escreva o aviso");
  ASSERT_EQ(call("mission_avisar", fmt::format(R"({{"id":{},"texto":"use a API nova"}})", id)), "ok");
  ASSERT_EQ(w.held(id).mission.avisos.size(), 1u);
  EXPECT_EQ(w.held(id).mission.avisos.front().texto, "use a API nova");

  ASSERT_EQ(call("task_request_changes", fmt::format(R"({{"mission":{},"task":1,"comentario":"mais testes."}})", id)),
            "ok");
  EXPECT_EQ(w.state_of(id, 1), TaskState::trabalhando);
  ASSERT_TRUE(morvik::test::wait_until([&] {
    const auto m = w.held(id);
    return w.task(m, 1).estado == TaskState::em_revisao && w.task(m, 1).resumo == "ajustado";
  })) << w.describe(id);

  const auto typed = w.fakes.prompts("claude.tarefa-1");
  ASSERT_FALSE(typed.empty());
  const auto& adjustment = typed.back();
  EXPECT_TRUE(adjustment.starts_with("Ajuste pedido na revisão: mais testes. Commite no branch atual")) << adjustment;
  EXPECT_EQ(count_of(typed, "use a API nova"), 1u) << "the notice reaches the reopened agent once";
  EXPECT_NE(adjustment.find("use a API nova"), std::string::npos) << adjustment;
  EXPECT_EQ(w.stored().front().tasks.front().estado, "em_revisao");
}

}  // namespace
}  // namespace morvik::missoes
