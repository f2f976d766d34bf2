#pragma once
#include <cstdint>
#include <string>

#include "core/base/erro.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {

// Removes a worktree the finished or cancelled mission's clean-up kept, and
// its branch, losing what its record names; answers and emits the view.
// When it holds other work by now, nothing goes: the record names what it
// holds instead, and the answer asks to look again. Thread: any but the UI
// (runs git).
Resultado<MissionView> mission_remove_kept_worktree(estado::AppState& st, const MissionCallbacks& callbacks,
                                                    std::int64_t id, const std::string& caminho);

}  // namespace morvik::missoes
