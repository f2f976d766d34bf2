#pragma once
#include <filesystem>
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
// in byte order, one final line break, replaced atomically. Updates of one
// project run one at a time. A failure leaves the project file as it was.
namespace morvik::workspace {

// "vocabulario" always written, "ditadoMotor" removed when none.
Resultado<void> save_project_dictation(const std::filesystem::path& project,
                                       const std::vector<std::string>& vocabulario, std::optional<Motor> motor);

// "navegador" replaced whole; a url that fails the url rule is refused before
// the file is looked at.
Resultado<void> save_project_browser(const std::filesystem::path& project, const ConfigNavegador& navegador);

// "tipos" always written, "maestroModelo" and "maestroEsforco" removed when none.
Resultado<void> save_project_maestro(const std::filesystem::path& project, const std::vector<TipoTarefa>& tipos,
                                     const std::optional<std::string>& modelo, std::optional<Esforco> esforco);

}  // namespace morvik::workspace
