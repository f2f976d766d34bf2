#include "desktop/estado/worktree_guardado.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "desktop/estado/pastas_da_missao.hpp"

namespace morvik::estado {
namespace {

std::unexpected<Erro> not_a_worktree(const std::filesystem::path& folder) {
  return falha(
      fmt::format(fmt::runtime(tr("{} não é um worktree deste projeto", "{} is not a worktree of this project")),
                  utf8_lossy(folder.native())));
}

// `folder` relative to the project, as the user named the project or as it
// was made canonical; none when it lies elsewhere.
std::optional<std::filesystem::path> beneath(const PastaGuardada& project, const std::filesystem::path& named,
                                             const std::filesystem::path& folder) {
  std::error_code error;
  const auto wanted = std::filesystem::absolute(folder, error).lexically_normal();
  if (error) return std::nullopt;
  for (const auto& root : {project.raiz(), std::filesystem::absolute(named, error).lexically_normal()}) {
    const auto inside = wanted.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") continue;
    return inside == "." ? std::filesystem::path() : inside;
  }
  return std::nullopt;
}

}  // namespace

Resultado<WorktreeGuardado> WorktreeGuardado::abrir(const std::filesystem::path& project,
                                                    const std::filesystem::path& folder) {
  auto root = PastaGuardada::abrir(project);
  if (!root) return std::unexpected(root.error());
  auto inside = beneath(*root, project, folder);
  // A worktree elsewhere is where the user or git put it, as the project is.
  auto opened = inside ? root->subpasta(*inside) : PastaGuardada::abrir(folder);
  if (!opened) return std::unexpected(opened.error());
  // Opened first, then asked about: what is held open is what git holds.
  const auto held = holds_worktree(*root, opened->raiz());
  if (!held) return std::unexpected(held.error());
  if (!*held) return not_a_worktree(folder);
  return WorktreeGuardado(std::move(*root), std::move(inside), std::move(*opened));
}

Resultado<WorktreeGuardado> WorktreeGuardado::da_missao(const std::filesystem::path& folder) {
  const auto project = mission_project_of(folder);
  if (!project) return not_a_worktree(folder);
  return abrir(*project, folder);
}

}  // namespace morvik::estado
