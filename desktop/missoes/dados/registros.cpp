/*
 * Puts the JSON templates behind plain functions, so callers pass column text, a parsed value or a
 * view without naming a template; the readers hand a malformed input back as an error in their
 * result.
 */
#include "desktop/missoes/dados/registros.hpp"

namespace morvik::missoes {

Resultado<TaskDados> deserialize_task_dados_json(std::string_view text) { return json::from_text<TaskDados>(text); }

Resultado<maestro::PausaUso> deserialize_pausa_uso_json(std::string_view text) {
  return json::from_text<maestro::PausaUso>(text);
}

Resultado<MissionDados> deserialize_mission_dados_json(std::string_view text) {
  return json::from_text<MissionDados>(text);
}

Resultado<std::vector<TaskView>> deserialize_task_view_vec(const nlohmann::json& value) {
  return json::from_value<std::vector<TaskView>>(value);
}

std::string mission_view_to_json(const MissionView& view) { return json::to_text(view); }

}  // namespace morvik::missoes
