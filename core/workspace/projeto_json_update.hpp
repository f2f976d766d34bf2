#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/workspace/agent_kind.hpp"
#include "core/workspace/ditado_motor.hpp"
#include "core/workspace/navegador_config.hpp"
#include "core/workspace/task_type.hpp"

// Updates of the keys of `projeto.json` that the program owns. Each reads the
// file (from its former folder when only that one exists), sets or removes
// only its own keys, keeps every other key and value as it stands, valid or
// not, and writes the whole document to P/.morvik/projeto.json: pretty, keys
// in byte order, one final line break, replaced atomically. An update that
// leaves P/.morvik/projeto.json's document as it was writes nothing, so its
// text stays as written. Updates of one project run one at a time. A failure
// leaves the project file as it was.
namespace morvik::workspace {

// The user's saves write what the settings showed. A list's items that did
// not read (a task type whose name an earlier one bears among them), and a
// value that did not read where none is saved, were never shown, so they stay
// as the file holds them; so does an item or a value that reads as the one
// saved.

// "vocabulario" always written, "ditadoMotor" removed when none.
Resultado<void> save_project_dictation(const std::filesystem::path& project,
                                       const std::vector<std::string>& vocabulario, std::optional<Motor> motor);

// "navegador" replaced whole; a url that fails the url rule is refused before
// the file is looked at.
Resultado<void> save_project_browser(const std::filesystem::path& project, const ConfigNavegador& navegador);

// "tipos" always written, "maestroModelo" and "maestroEsforco" removed when none.
Resultado<void> save_project_maestro(const std::filesystem::path& project, const std::vector<TipoTarefa>& tipos,
                                     const std::optional<std::string>& modelo, std::optional<Esforco> esforco);

// The model a name stands for when `agente` runs it; the name itself when
// there is nothing to resolve.
using ResolveModel = std::function<std::string(AgentKind agente, const std::string& modelo)>;

// Each task type's "modelo", and "maestroModelo" (trimmed; run by the file's
// own "maestro", else `global_maestro`), replaced in place by what `resolve`
// gives. A type or a value that does not read is left as the file holds it,
// and so is everything else. Nothing is written when no name changes; answers
// whether the file was rewritten.
Resultado<bool> resolve_project_models(const std::filesystem::path& project, AgentKind global_maestro,
                                       const ResolveModel& resolve);

}  // namespace morvik::workspace
