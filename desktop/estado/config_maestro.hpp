#pragma once
// The maestro's settings: the global agent and task types in the store
// ("maestro_agente", "maestro_tipos"), a project's own types, model and effort
// in its projeto.json, and the choice of the model and effort a maestro or a
// consolidation agent starts with. Plain functions: a store argument is the
// application state's store, whose lock the caller holds for the whole call.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "core/maestro/maestro_config.hpp"
#include "core/store/store.hpp"

namespace morvik::estado {

using maestro::ConfigProjeto;
using maestro::MaestroAgente;
using maestro::TipoTarefa;
using morvik::agent_kind_name;

// Trimmed of Unicode white space; none when absent or blank.
std::optional<std::string> trim_to_option(const std::optional<std::string>& text);

// The stored agent with its model trimmed; {claude, none, none} when the key
// is absent, the store fails or the value is not a valid record.
MaestroAgente read_global_maestro_agent(store::Store& store);

// The stored types, validated; the built-in defaults when the key is absent,
// the store fails, the value is not a valid list or it fails validation. A
// stored empty list stays empty.
std::vector<TipoTarefa> read_global_task_types(store::Store& store);

// The list with names and models trimmed (a blank model becomes none), or
// "tipo {n}: nome vazio" / "nome repetido \"x\"" for the first blank or
// repeated name (compared trimmed and lower-cased), in the UI language.
Resultado<std::vector<TipoTarefa>> validate_task_types(const std::vector<TipoTarefa>& tipos);

// Validates the types, trims the model and stores both keys in one
// transaction, "maestro_tipos" first; nothing is stored on an error.
Resultado<void> save_global_maestro_config(store::Store& store, const MaestroAgente& agente,
                                           const std::vector<TipoTarefa>& tipos);

// The project file's `tipos`, `maestroModelo` and `maestroEsforco`; empty when
// the file cannot be loaded.
ConfigProjeto read_project_maestro_config(const std::filesystem::path& folder);

// The global types, each replaced by the project's type of the same name, then
// the project's other types.
std::vector<TipoTarefa> effective_task_types(store::Store& store, const std::vector<TipoTarefa>& tipos);

// The model and effort for an agent of kind `running` that plans or
// consolidates in a project whose file names `project_maestro` (none when it
// names none or cannot be loaded).
std::pair<std::optional<std::string>, std::optional<Esforco>> choose_maestro_model(
    store::Store& store, const ConfigProjeto& projeto, AgentKind running, std::optional<AgentKind> project_maestro);

}  // namespace morvik::estado
