#pragma once
// What the application keeps of a sharing: which project the sharing window
// shows, the waiting notices held back meanwhile, and which calls that window
// may make.
#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/estado/app_state.hpp"
#include "desktop/estado/compartilhamento.hpp"
#include "desktop/estado/janelas.hpp"

namespace morvik::estado {

// The shared project's id; none when nothing is shared.
std::optional<std::int64_t> shared_project(AppState& st);

// Starts sharing `projeto` with no notices held, replacing any sharing in
// progress; returns what was there before, so a caller that fails to show the
// sharing can put it back.
std::optional<Compartilhamento> begin_sharing(AppState& st, std::int64_t projeto);
void restore_sharing(AppState& st, std::optional<Compartilhamento> previous);

// Takes the sharing out, leaving nothing shared; returns the notices it held.
std::vector<EstadoCompartilhamento> take_sharing(AppState& st);

// Holds the notice when another project than the notice's is shared (the
// caller then shows no desktop notification); false when it was not held.
bool hold_waiting_notice(AppState& st, EstadoCompartilhamento notice);

// Whether the sharing window may make a call of a command callable from
// `janelas`. `pane_project` is the project of the call's `pane` argument, none
// when the call has no string `pane` or the pane belongs to no project.
bool sharing_allowed_command(Janelas janelas, std::optional<std::int64_t> pane_project,
                             std::optional<std::int64_t> shared);

}  // namespace morvik::estado
