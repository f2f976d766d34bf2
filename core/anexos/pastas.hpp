#pragma once
// A project's attachments live under ".morvik/anexos": drafts of a request
// not yet planned, each mission's request, each task's copies.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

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

// The folder of the target under the attachments root: the root itself,
// "<mission>/pedido", "<mission>/<task>" or "rascunho". Touches no file.
std::filesystem::path attachments_subdir(const std::filesystem::path& project, const DestinoAnexo& destino);

// True when the path exists and resolves inside the project's (existing,
// unlinked) attachments root, compared by whole components.
bool is_attachment_path(const std::filesystem::path& project, const std::filesystem::path& path);

}  // namespace morvik::anexos
