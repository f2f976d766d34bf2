/*
 * Checks that state texts survive a round trip, that older mission texts still parse, and that
 * unknown texts give an error in the chosen language.
 */
#include "core/maestro/mission_state.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"

namespace morvik::maestro {
namespace {

TEST(MissionState, EveryTextReadsBackToItsState) {
  for (int i = 0; i < kMissionStateCount; ++i) {
    const auto state = static_cast<MissionState>(i);
    EXPECT_EQ(parse_mission_state(mission_state_text(state)), state);
  }
  for (int i = 0; i < kTaskStateCount; ++i) {
    const auto state = static_cast<TaskState>(i);
    EXPECT_EQ(parse_task_state(task_state_text(state)), state);
  }
  // The round trip would still pass with two texts swapped, so one literal from each table is
  // pinned.
  EXPECT_EQ(mission_state_text(MissionState::consolidacao_incompleta), "consolidacao_incompleta");
  EXPECT_EQ(task_state_text(TaskState::pausada_por_uso), "pausada_por_uso");
}

TEST(MissionState, EarlierVersionTextsAndUnknownTexts) {
  // The error wording follows a global language, so it is set first and put back to Portuguese at
  // the end.
  set_global_language(false);
  EXPECT_EQ(parse_mission_state("integrando"), MissionState::consolidando);
  EXPECT_EQ(parse_mission_state("integrada"), MissionState::consolidada);
  // For tasks this is a current text, while "integrando" is unknown.
  EXPECT_EQ(parse_task_state("integrada"), TaskState::integrada);
  EXPECT_EQ(parse_task_state("integrando").error().texto, "estado desconhecido: \"integrando\"");
  EXPECT_EQ(parse_mission_state("").error().texto, "estado desconhecido: \"\"");
  EXPECT_EQ(parse_mission_state(" Planejando\"").error().texto, "estado desconhecido: \" Planejando\"\"");
  set_global_language(true);
  EXPECT_EQ(parse_task_state("feita").error().texto, "unknown state: \"feita\"");
  set_global_language(false);
}

}  // namespace
}  // namespace morvik::maestro
