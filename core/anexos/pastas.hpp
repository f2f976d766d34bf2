#pragma once
// A project's attachments live under ".morvik/anexos": drafts of a request
// not yet planned, each mission's request, each task's copies.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

#include "core/base/erro.hpp"

namespace morvik::anexos {

namespace destino {
struct Projeto {};
struct Pedido {
  std::int64_t missao = 0;
};
struct Tarefa {
  std::int64_t missao = 0;
  std::uint32_t tarefa = 0;
};
struct Rascunho {};
}  // namespace destino
using DestinoAnexo = std::variant<destino::Projeto, destino::Pedido, destino::Tarefa, destino::Rascunho>;

// "<project>/.morvik/anexos"; none when ".morvik" or "anexos" is a symbolic
// link, so nothing written there can land outside the project. A folder that
// does not exist yet still gives the path.
std::optional<std::filesystem::path> attachments_dir(const std::filesystem::path& project);

// The first folder on the way from the project down to `path` (`path`
// included) that is a symbolic link, or none; the walk ends at the first
// folder that does not exist yet. A path outside the project is its own
// answer. A repository can commit any of these folders as a link to
// anywhere.
std::optional<std::filesystem::path> link_on_path(const std::filesystem::path& project,
                                                  const std::filesystem::path& path);

// Before anything is deleted from or written into an attachment folder of the
// project: an error naming the link on its way, also written to the log.
Resultado<void> check_attachment_folder(const std::filesystem::path& project, const std::filesystem::path& folder);

// The folder of the target under the attachments root: the root itself,
// "<mission>/pedido", "<mission>/<task>" or "rascunho". Touches no file.
std::filesystem::path attachments_subdir(const std::filesystem::path& project, const DestinoAnexo& destino);

// True when the path exists and resolves inside the project's (existing,
// unlinked) attachments root, compared by whole components.
bool is_attachment_path(const std::filesystem::path& project, const std::filesystem::path& path);

}  // namespace morvik::anexos
