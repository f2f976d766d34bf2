#pragma once
// A project's attachments live under ".morvik/anexos": drafts of a request
// not yet planned, each mission's request, each task's copies. A repository
// can commit any of these folders, or a name inside them, as a link to
// anywhere, so they are reached only through the project held as a guarded
// folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"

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

// The folder of the target under the attachments root
// "<project>/.morvik/anexos": the root itself, "<mission>/pedido",
// "<mission>/<task>" or "rascunho". Touches no file.
std::filesystem::path attachments_subdir(const std::filesystem::path& project, const DestinoAnexo& destino);

// An attachment folder, and the project it lies in held as a guarded folder.
struct PastaDeAnexos {
  PastaGuardada projeto;
  std::filesystem::path dentro;   // relative to the project
  std::filesystem::path caminho;  // the project's path joined with `dentro`, as texts and references show it
};

// Before anything is deleted from or written into an attachment folder of the
// project (a folder beneath it, such as attachments_subdir gives): the folder
// once no link lies on the part of its way that exists, else an error naming
// the link, also written to the log. Creates nothing.
Resultado<PastaDeAnexos> check_attachment_folder(const std::filesystem::path& project,
                                                 const std::filesystem::path& folder);

// The first name on the way from the project down to `path` (`path`
// included) that is a symbolic link, joined to the project's path; none when
// there is none, or when the way ends first at a name that does not exist
// yet. A path outside the project is its own answer.
std::optional<std::filesystem::path> link_on_path(const std::filesystem::path& project,
                                                  const std::filesystem::path& path);

// True when the path names an existing entry, itself no link, beneath the
// project's attachments root with no link on its way.
bool is_attachment_path(const std::filesystem::path& project, const std::filesystem::path& path);

// Deletes one file of the attachments tree (is_attachment_path holds for it)
// without following any link.
Resultado<void> remove_attachment(const std::filesystem::path& project, const std::filesystem::path& path);

}  // namespace morvik::anexos
