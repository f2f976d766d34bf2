#include "core/anexos/pastas.hpp"

#include <string>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/primeiro_link.hpp"
#include "core/base/utf8.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;

fs::path root_of(const fs::path& project) { return project / ".morvik" / "anexos"; }

// `path` relative to the project, judged lexically; none when it lies
// outside.
std::optional<fs::path> inside_project(const fs::path& project, const fs::path& path) {
  auto inside = path.lexically_normal().lexically_relative(project.lexically_normal());
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  return inside;
}

bool begins_with(const fs::path& path, const fs::path& prefix) {
  auto at = path.begin();
  for (const auto& part : prefix) {
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return true;
}

}  // namespace

fs::path attachments_subdir(const fs::path& project, const DestinoAnexo& destino) {
  const auto root = root_of(project);
  struct Folder {
    const fs::path& root;
    fs::path operator()(const destino::Projeto&) const { return root; }
    fs::path operator()(const destino::Pedido& p) const { return root / std::to_string(p.missao) / "pedido"; }
    fs::path operator()(const destino::Tarefa& t) const {
      return root / std::to_string(t.missao) / std::to_string(t.tarefa);
    }
    fs::path operator()(const destino::Rascunho&) const { return root / "rascunho"; }
  };
  return std::visit(Folder{root}, destino);
}

std::optional<fs::path> link_on_path(const fs::path& project, const fs::path& path) {
  const auto inside = inside_project(project, path);
  if (!inside) return path;
  const auto folder = PastaGuardada::abrir(project);
  if (!folder) return std::nullopt;
  const auto link = primeiro_link(*folder, *inside);
  if (!link) return std::nullopt;
  return project / *link;
}

Resultado<PastaDeAnexos> check_attachment_folder(const fs::path& project, const fs::path& folder) {
  if (const auto link = link_on_path(project, folder)) {
    log::warn("app_lib::anexos", "pasta de anexos recusada: {} é link simbólico", utf8_lossy(link->native()));
    return falha(fmt::format(fmt::runtime(tr("a pasta de anexos passa por um link simbólico: {}",
                                             "the attachments folder goes through a symbolic link: {}")),
                             utf8_lossy(link->native())));
  }
  auto opened = PastaGuardada::abrir(project);
  if (!opened) return std::unexpected(opened.error());
  auto inside = *inside_project(project, folder);
  return PastaDeAnexos{std::move(*opened), inside, project / inside};
}

bool is_attachment_path(const fs::path& project, const fs::path& path) {
  const auto inside = inside_project(project, path);
  if (!inside || !begins_with(*inside, fs::path(".morvik") / "anexos")) return false;
  const auto folder = PastaGuardada::abrir(project);
  if (!folder || primeiro_link(*folder, *inside)) return false;
  const auto entry = folder->entrada(*inside);
  return entry && *entry && (*entry)->tipo != TipoDeEntrada::link;
}

Resultado<void> remove_attachment(const fs::path& project, const fs::path& path) {
  const auto inside = inside_project(project, path);
  if (!inside)
    return falha(fmt::format(fmt::runtime(tr("{} está fora de {}", "{} is outside {}")), utf8_lossy(path.native()),
                             utf8_lossy(project.native())));
  auto folder = PastaGuardada::abrir(project);
  if (!folder) return std::unexpected(folder.error());
  auto removed = folder->remover(*inside);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

}  // namespace morvik::anexos
