/*
 * Tests saving an edited plan through `mission_save_plan`, from the edited task views to the held
 * mission, the store and the plan file. The fixture holds a mission with a ready plan of two tasks
 * that share the resource `db`; the tests then save edits that replace fields, leave fields out or
 * must be refused. The count of `mission-changed` events shows whether a save was announced.
 * `trimmed_unique_strings` is tested by itself at the end.
 */
#include "desktop/missoes/plano/edicao_plano.hpp"

#include <gtest/gtest.h>

#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/comandos/comandos_missao.hpp"
#include "desktop/missoes/dados/visao.hpp"
#include "desktop/missoes/plano/planejamento.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "tests/support/language.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using test::MissionWorld;

// Members are built in the order declared: the language is set first, because refusal texts are
// compared word for word in Portuguese, and `w` comes before `callbacks`, whose initializer uses
// it.
struct PlanEdit : ::testing::Test {
  morvik::test::LanguageGuard pt{false};
  MissionWorld w;
  MissionCallbacks callbacks = mission_callbacks(w.handle());
  std::int64_t id = 0;
  std::string photo;

  PlanEdit() {
    id = w.add_mission();
    photo = (w.repo.path() / ".morvik" / "anexos" / std::to_string(id) / "pedido" / "foto.png").string();
    w.change(id, [&](estado::OpenMission& m) {
      auto first = test::planned(1, "Primeira");
      first.anexos = {photo};
      first.recursos = {"db"};
      auto second = test::planned(2, "Segunda", {1});
      second.recursos = {"db"};
      maestro::run_mission_event(m.mission,
                                 maestro::ev::plan_ready{{first, second}, {{.nome = "db", .descricao = "banco"}}});
      // The tasks' attachments are checked against the mission's own list, so the photo has to be
      // here as well as in the first task.
      m.anexos = {photo};
      m.aceite_final = "npm test";
      // A pane left over from the old plan, which a saved edit has to drop.
      m.tarefas_vivas[1].painel = "tarefa-velha";
    });
  }

  std::vector<TaskView> views() { return mission_view(w.held(id)).tarefas; }
  std::size_t changes() { return w.ui().payloads("mission-changed").size(); }
};

// The tasks are sent in the order 2, 1, and both the held plan and the file must keep it. Most
// fields carry spaces, blanks or repeats, so the test shows which are trimmed, which are cleared
// and which, like the area " src/ ", stay as typed.
TEST_F(PlanEdit, RewritesThePlanFileFromTheEditedTasks) {
  std::vector<TaskView> edited(2);
  edited[0] = {.id = 2,
               .titulo = " Segunda ",
               .descricao = "d2",
               .agente = AgentKind::codex,
               .depende_de = {1},
               .area = {" src/ ", "  "},
               .aceite = "  ",
               .anexos = std::vector<std::string>{"foto.png"},
               .recursos = {" db ", "db"}};
  edited[1] = {.id = 1,
               .titulo = "Primeira",
               .descricao = "d1",
               .aceite = "npm run unit",
               .anexos = std::vector<std::string>{},
               .tipo = " ",
               .modelo = " opus "};
  const auto view = mission_save_plan(w.st(), callbacks, id, edited, "  npm run check ",
                                      std::vector<maestro::Recurso>{{" db ", " banco ", 1}});
  ASSERT_TRUE(view) << view.error().texto;
  EXPECT_EQ(view->estado, MissionState::plano_pronto);
  EXPECT_EQ(changes(), 1u);
  const auto held = w.held(id);
  // Also passes when no live entry is left at all; what must not survive is "tarefa-velha".
  for (const auto& [task, runtime] : held.tarefas_vivas) EXPECT_EQ(runtime.painel, std::nullopt) << task;
  EXPECT_EQ(held.aceite_final, "npm run check");
  ASSERT_EQ(held.mission.tarefas.size(), 2u);
  const auto& first = held.mission.tarefas[1].plano;
  EXPECT_EQ(first.tipo, std::nullopt);
  EXPECT_EQ(first.modelo, "opus");
  EXPECT_EQ(held.mission.tarefas[0].plano.anexos, std::vector<std::string>{photo}) << "resolved to the request's path";
  // The whole text is compared, so key order and indentation count too. A blank `aceite` is
  // written as null and an empty `area` as an empty list, while the empty attachments of task 1
  // leave no key.
  EXPECT_EQ(morvik::test::read_file(plan_file_path(held)), R"({
  "aceite_final": "npm run check",
  "recursos": [
    {
      "descricao": "banco",
      "nome": "db",
      "simultaneas": 1
    }
  ],
  "tarefas": [
    {
      "aceite": null,
      "agente": "codex",
      "anexos": [
        "foto.png"
      ],
      "area": [
        " src/ "
      ],
      "depende_de": [
        1
      ],
      "descricao": "d2",
      "id": 2,
      "recursos": [
        "db"
      ],
      "titulo": "Segunda"
    },
    {
      "aceite": "npm run unit",
      "agente": "claude",
      "area": [],
      "depende_de": [],
      "descricao": "d1",
      "id": 1,
      "recursos": [],
      "titulo": "Primeira"
    }
  ]
})");
}

TEST_F(PlanEdit, WhatTheEditorLeavesOutIsKept) {
  auto edited = views();
  // A reset list means "not sent", unlike the empty list that the test above uses to say there are
  // no attachments.
  for (auto& task : edited) task.anexos.reset();
  edited[1].titulo = "Outra";
  const auto view = mission_save_plan(w.st(), callbacks, id, edited, std::nullopt, std::nullopt);
  ASSERT_TRUE(view) << view.error().texto;
  const auto held = w.held(id);
  EXPECT_EQ(held.aceite_final, "npm test");
  EXPECT_EQ(held.mission.recursos, (std::vector<maestro::Recurso>{{.nome = "db", .descricao = "banco"}}));
  EXPECT_EQ(held.mission.tarefas[0].plano.anexos, std::vector<std::string>{photo});
  EXPECT_EQ(held.mission.tarefas[1].plano.recursos, std::vector<std::string>{"db"});
  EXPECT_EQ(held.mission.tarefas[1].plano.titulo, "Outra");
  // Read back from the store, to show that the kept command was saved and not only held in memory.
  EXPECT_EQ(w.stored().front().mission.aceite_final, "npm test");
}

// Each case fails a different check, and the held mission is compared as a whole afterwards, so a
// change made before the refusal would show.
TEST_F(PlanEdit, RefusalsLeaveThePlanAsItWas) {
  const auto before = w.held(id);
  auto cycle = views();
  // Task 2 already waits on task 1, so this closes the circle.
  cycle[0].depende_de = {2};
  auto undeclared = views();
  // The blank name is trimmed to an empty one, which the declared `db` does not cover. Its case
  // has to send a resource list, or the task's names would be taken from the mission and the blank
  // never looked at.
  undeclared[0].recursos = {"  "};
  struct Case {
    const char* name;
    std::vector<TaskView> tasks;
    std::optional<std::string> aceite_final;
    std::optional<std::vector<maestro::Recurso>> recursos;
  };
  const Case cases[] = {
      {"no tasks", {}, std::nullopt, std::nullopt},
      {"a dependency cycle", cycle, std::nullopt, std::nullopt},
      {"a blank resource name", undeclared, std::nullopt, std::vector<maestro::Recurso>{{"db", "", 1}}},
      {"a blank final acceptance", views(), " ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = mission_save_plan(w.st(), callbacks, id, c.tasks, c.aceite_final, c.recursos);
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().texto.empty());
    EXPECT_EQ(w.held(id), before);
  }
  EXPECT_EQ(mission_save_plan(w.st(), callbacks, id, {}, std::nullopt, std::nullopt).error().texto,
            "o plano não tem nenhuma tarefa");
  EXPECT_EQ(mission_save_plan(w.st(), callbacks, id, views(), " ", std::nullopt).error().texto,
            "escreva o comando do aceite final");
  // Applied to the rules directly, without a start of the mission, just to leave the
  // `plano_pronto` state.
  w.change(id, [](estado::OpenMission& m) { maestro::run_mission_event(m.mission, maestro::ev::start_execution{}); });
  EXPECT_EQ(mission_save_plan(w.st(), callbacks, id, views(), std::nullopt, std::nullopt).error().texto,
            "o plano só pode ser editado com o plano pronto");
  EXPECT_EQ(changes(), 0u);
  // The fixture sets the plan in memory only, so a file here could come only from a refused save.
  EXPECT_FALSE(std::filesystem::exists(plan_file_path(before)));
}

// " b " and "b" are one text once trimmed, as are "a" and "a "; "  " and "" leave a single empty
// string in the place where the first of them stood.
TEST(TrimmedUniqueStrings, TrimsAndDropsRepeatsInFirstOrder) {
  EXPECT_EQ(trimmed_unique_strings({" b ", "a", "b", "  ", "", "a "}), (std::vector<std::string>{"b", "a", ""}));
}

}  // namespace
}  // namespace morvik::missoes
