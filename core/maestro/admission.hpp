#pragma once
#include <optional>
#include <string>

#include "core/base/idioma.hpp"
#include "core/maestro/mission.hpp"
#include "core/maestro/mission_event.hpp"

namespace morvik::maestro {

// Why the user may not do this now, or what they must confirm first (then
// the same event comes back with `force`), in the UI language; none when the
// event may be sent. Never changes the mission.
// The two refusals a page turns into a confirmation question; `{}` holds the
// dependent tasks' numbers.
inline constexpr Bilingue kConfirmarAprovacao{"aceite falhou; confirme para aprovar mesmo assim",
                                              "verification failed; confirm to approve anyway"};
inline constexpr Bilingue kDescartarDependentes{"descartar também as tarefas {}?", "discard tasks {} too?"};

std::optional<std::string> check_mission_event(const Mission& mission, const MissionEvent& event);

}  // namespace morvik::maestro
