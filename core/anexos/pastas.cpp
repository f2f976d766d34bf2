#include "core/anexos/pastas.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/utf8.hpp"

namespace morvik::anexos {
namespace {

bool is_link(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::is_symlink(status);
}

std::filesystem::path root_of(const std::filesystem::path& project) { return project / ".morvik" / "anexos"; }

}  // namespace

std::optional<std::filesystem::path> attachments_dir(const std::filesystem::path& project) {
  if (link_on_path(project, root_of(project))) return std::nullopt;
  return root_of(project);
}

std::optional<std::filesystem::path> link_on_path(const std::filesystem::path& project,
                                                  const std::filesystem::path& path) {
  const auto inside = path.lexically_normal().lexically_relative(project.lexically_normal());
  if (inside.empty() || *inside.begin() == "..") return path;
  auto folder = project;
  for (const auto& part : inside) {
    if (part == ".") continue;
    folder /= part;
    if (is_link(folder)) return folder;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return std::nullopt;
  }
  return std::nullopt;
}

Resultado<void> check_attachment_folder(const std::filesystem::path& project, const std::filesystem::path& folder) {
  const auto link = link_on_path(project, folder);
  if (!link) return {};
  log::warn("app_lib::anexos", "pasta de anexos recusada: {} é link simbólico", utf8_lossy(link->native()));
  return falha(fmt::format(fmt::runtime(tr("a pasta de anexos passa por um link simbólico: {}",
                                           "the attachments folder goes through a symbolic link: {}")),
                           utf8_lossy(link->native())));
}

std::filesystem::path attachments_subdir(const std::filesystem::path& project, const DestinoAnexo& destino) {
  const auto root = root_of(project);
  struct Folder {
    const std::filesystem::path& root;
    std::filesystem::path operator()(const destino::Projeto&) const { return root; }
    std::filesystem::path operator()(const destino::Pedido& p) const { return root / std::to_string(p.missao) / "pedido"; }
    std::filesystem::path operator()(const destino::Tarefa& t) const {
      return root / std::to_string(t.missao) / std::to_string(t.tarefa);
    }
    std::filesystem::path operator()(const destino::Rascunho&) const { return root / "rascunho"; }
  };
  return std::visit(Folder{root}, destino);
}

bool is_attachment_path(const std::filesystem::path& project, const std::filesystem::path& path) {
  const auto root = attachments_dir(project);
  if (!root) return false;
  std::error_code error;
  const auto canonical_root = std::filesystem::canonical(*root, error);
  if (error) return false;
  const auto canonical = std::filesystem::canonical(path, error);
  if (error) return false;
  const auto [root_end, path_at] =
      std::mismatch(canonical_root.begin(), canonical_root.end(), canonical.begin(), canonical.end());
  return root_end == canonical_root.end();
}

}  // namespace morvik::anexos
