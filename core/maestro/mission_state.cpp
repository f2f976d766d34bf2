/*
 * Converts mission and task states to their stored texts and back, and answers which groups a task
 * state belongs to. Two tables indexed by enum value serve both directions, so writing is a lookup
 * and reading is a linear search for an exact, case-sensitive match.
 */
#include "core/maestro/mission_state.hpp"

#include <fmt/format.h>

#include <array>
#include <string>

#include "core/base/idioma.hpp"

namespace morvik::maestro {
namespace {

// Position i must hold the text of the enumerator with value i. Too many entries fail to compile,
// but too few leave empty texts at the end, and "" would then parse as a state.
constexpr std::array<std::string_view, kMissionStateCount> kMissionTexts = {
    "planejando",
    "plano_pronto",
    "executando",
    "concluida",
    "cancelada",
    "consolidando",
    "conflito_integracao",
    "consolidada",
    "consolidacao_incompleta",
    "voltando",
    "levando",
    "conflito_final",
    "limpando",
};

constexpr std::array<std::string_view, kTaskStateCount> kTaskTexts = {
    "aguardando",      "na_fila",    "preparando", "trabalhando",    "esperando_voce",
    "pronta",          "bloqueada",  "falhou",     "preparo_falhou", "conflito_nas_dependencias",
    "testando",        "em_revisao", "aprovada",   "descartada",     "integrada",
    "pausada_por_uso",
};

// The unknown text is quoted as given, with nothing escaped.
std::unexpected<Erro> unknown_state(std::string_view text) {
  return falha(fmt::format("{}\"{}\"", tr("estado desconhecido: ", "unknown state: "), text));
}

}  // namespace

std::string_view mission_state_text(MissionState state) { return kMissionTexts[static_cast<std::size_t>(state)]; }

std::string_view task_state_text(TaskState state) { return kTaskTexts[static_cast<std::size_t>(state)]; }

Resultado<MissionState> parse_mission_state(std::string_view text) {
  for (std::size_t i = 0; i < kMissionTexts.size(); ++i) {
    if (kMissionTexts[i] == text) return static_cast<MissionState>(i);
  }
  // Tried after the table, so current texts win. Old spellings are read but not written back:
  // "integrando" comes out as "consolidando".
  if (text == "integrando") return MissionState::consolidando;
  if (text == "integrada") return MissionState::consolidada;
  return unknown_state(text);
}

Resultado<TaskState> parse_task_state(std::string_view text) {
  for (std::size_t i = 0; i < kTaskTexts.size(); ++i) {
    if (kTaskTexts[i] == text) return static_cast<TaskState>(i);
  }
  return unknown_state(text);
}

bool is_running(TaskState state) {
  return state == TaskState::preparando || state == TaskState::trabalhando || state == TaskState::esperando_voce;
}

bool is_dependency_done(TaskState state) {
  return state == TaskState::pronta || state == TaskState::testando || state == TaskState::em_revisao ||
         state == TaskState::aprovada || state == TaskState::integrada;
}

// A task under test is counted here although is_running leaves it out.
bool has_open_agent(TaskState state) { return is_running(state) || state == TaskState::testando; }

}  // namespace morvik::maestro
