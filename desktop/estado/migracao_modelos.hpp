#pragma once
// Short Claude model names ("opus", "sonnet", "haiku", "fable") in the
// maestro's settings become the full ids of the live catalogue. A migration
// writes only when something changed, so running it again does nothing, and a
// full id never turns back into a short name.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/models.hpp"
#include "core/base/erro.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/estado/config_maestro.hpp"

namespace morvik::estado {

using Catalogo = std::vector<agents::ModeloConhecido>;

// An exact short name gives the first catalogue id that starts with
// "claude-<name>-"; anything else, or no such id, stays as it is.
std::optional<std::string> resolve_claude_alias(const std::optional<std::string>& modelo, const Catalogo& catalogo);

// Each Claude type's model resolved; the other kinds' models stay.
std::vector<TipoTarefa> resolve_task_type_models(const std::vector<TipoTarefa>& tipos, const Catalogo& catalogo);

// Resolves the stored global types and, for a Claude maestro, its model; true
// when that changed and was stored. A failed save counts as no change.
bool migrate_global_maestro_models(store::Store& store, const Catalogo& catalogo);

// Resolves the project file's types and, when the maestro in effect there (its
// own `maestro`, else `global_maestro`) is Claude, its `maestroModelo`; true
// when the file was rewritten. The project file's error texts pass unchanged.
Resultado<bool> migrate_project_maestro_model(const std::filesystem::path& folder, const Catalogo& catalogo,
                                              AgentKind global_maestro);

// `migrate_project_maestro_model`, with each part of the project's commands
// that the user had allowed still allowed once rewritten, as long as the file
// differs from what was allowed only by the names resolved. Takes the store
// lock only after the rewrite.
Resultado<bool> migrate_project_keeping_answers(AppState& st, const std::filesystem::path& folder,
                                                const Catalogo& catalogo, AgentKind global_maestro);

// After the live catalogue changed: the global settings, then each open
// project's file, against Claude's live list; nothing without a non-empty
// one. Never holds two locks, and none while a project file is rewritten; a
// project that fails goes to standard error and the next one follows.
void migrate_maestro_models_to_live_catalogue(AppState& st);

}  // namespace morvik::estado
