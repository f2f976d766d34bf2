#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/erro.hpp"
#include "core/workspace/agent_kind.hpp"
#include "core/workspace/ditado_motor.hpp"
#include "core/workspace/navegador_config.hpp"
#include "core/workspace/task_type.hpp"

namespace morvik::workspace {

// A project's own settings from its `projeto.json`, each value validated on
// its own: a bad one is dropped (or replaced by its default) with a warning.
struct ProjectConfig {
  std::optional<AgentKind> agentePadrao{};
  std::optional<AgentKind> maestro{};
  std::optional<std::int64_t> paralelo{};  // 1 to 10
  std::optional<std::string> preparo{};    // as written, possibly empty
  std::vector<std::string> copiar{};       // plain relative paths, as written
  std::vector<std::string> vocabulario{};  // non-empty texts, untrimmed
  std::optional<Motor> ditadoMotor{};
  std::vector<TipoTarefa> tipos{};             // trimmed, non-empty names, the first of each name
  std::optional<std::string> maestroModelo{};  // trimmed, non-empty
  std::optional<Esforco> maestroEsforco{};
  ConfigNavegador navegador = default_config_navegador();
  // In the order the checks produced them, in the UI language of the load.
  std::vector<std::string> warnings{};
  // The values that did not read as their key needs (wrong JSON type, no
  // agent kind, a key given twice), each left out so that the rest of the
  // file still applies; unlike warnings, the user is shown these.
  std::vector<std::string> problemas{};
  // Those of `preparo` and `copiar`, also among the problems: a task prepared
  // without them would work without its dependencies or its files, so its
  // preparation fails with these instead.
  std::vector<std::string> problemas_do_preparo{};
  // Those of `tipos`, `maestroModelo` and `maestroEsforco`, also among the
  // problems: the maestro settings show them beside the types.
  std::vector<std::string> problemas_do_maestro{};

  bool operator==(const ProjectConfig&) const = default;
};

// P/.morvik/projeto.json when it exists, else P/.zandoreth/projeto.json when
// that exists (the folder's former name), else P/.morvik/projeto.json. An
// entry of any kind counts, and so does one whose way cannot be walked (a
// folder committed as a link), so that reading it names the refusal.
std::filesystem::path project_json_path(const std::filesystem::path& project);

// A repository may commit the file as a link to a device or as a FIFO, or make
// it huge; nothing larger is read.
inline constexpr std::size_t kLimiteDoProjetoJson = 1024 * 1024;

// The text of the project file as `project_json_path` finds it, read beneath
// the project without following any link, non-blocking and bounded; none when
// it does not exist (nor the project). An unreadable file gives "projeto.json
// inválido: não foi possível ler o arquivo", followed by the cause when it is
// not simply a folder or invalid UTF-8.
Resultado<std::optional<std::string>> read_project_json_text(const std::filesystem::path& project);

// The project's settings as the file holds them now, read key by key; a
// missing file gives the defaults. Fails only for an unreadable file and for
// a text that is not one JSON object; every other fault costs its own key.
Resultado<ProjectConfig> load_project_json(const std::filesystem::path& project);

// The browser tools from the file's `navegador` value (absent or null gives
// the defaults), each bad field kept at its default with a warning appended.
ConfigNavegador validate_navegador(const std::optional<nlohmann::json>& value, std::vector<std::string>& warnings);

// Why a project folder cannot be opened; the folder as the caller gave it.
struct ProjectFolderError {
  // NotFound is Missing for a folder never opened before: the caller, who
  // knows the projects, tells the two apart.
  enum class Kind { Missing, NotAFolder, NotUtf8, NotFound };
  Kind kind = Kind::Missing;
  std::string folder;

  bool operator==(const ProjectFolderError&) const = default;
};

// The folder's canonical path (links followed), or why it cannot be used. A
// canonical path that is not valid UTF-8 is refused: every record that names
// the project carries its path as JSON text.
std::expected<std::string, ProjectFolderError> check_project_folder(std::string_view folder);

// "A pasta {} não existe mais. Escolha outra.", "A pasta {} não foi
// encontrada.", "{} não é uma pasta." or the invalid-UTF-8 refusal, in the UI
// language.
std::string project_folder_error_text(const ProjectFolderError& error);

}  // namespace morvik::workspace
