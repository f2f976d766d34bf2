#include "core/anexos/pastas.hpp"

#include <algorithm>
#include <string>
#include <system_error>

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
  if (is_link(project / ".morvik") || is_link(root_of(project))) return std::nullopt;
  return root_of(project);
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
