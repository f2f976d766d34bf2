#include "desktop/estado/pastas_da_missao.hpp"

#include <algorithm>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/git/branches.hpp"
#include "core/plataforma/caminhos.hpp"

namespace morvik::estado {
namespace {

// A HEAD or gitdir record is a line; anything longer is not one.
constexpr std::size_t kGitRecordLimit = 64 * 1024;

std::optional<std::string> read_trimmed(const PastaGuardada& folder, const std::filesystem::path& file) {
  const auto bytes = folder.ler(file, kGitRecordLimit);
  if (!bytes || !*bytes) return std::nullopt;
  return std::string(trim_unicode_whitespace(**bytes));
}

std::optional<std::filesystem::path> in_git_folder(const std::filesystem::path& project, const PastaGuardada& git_dir,
                                                   const std::string& head) {
  if (read_trimmed(git_dir, "HEAD") == head) return project;
  const auto entries = git_dir.listar("worktrees");
  if (!entries || !*entries) return std::nullopt;
  for (const auto& entry : **entries) {
    if (entry.tipo != TipoDeEntrada::pasta) continue;
    const auto record = std::filesystem::path("worktrees") / entry.nome;
    if (read_trimmed(git_dir, record / "HEAD") != head) continue;
    const auto gitdir = read_trimmed(git_dir, record / "gitdir");
    if (!gitdir) continue;
    const auto folder = std::filesystem::path(*gitdir).parent_path();
    std::error_code exists_error;
    if (!std::filesystem::exists(folder, exists_error)) continue;
    return plataforma::same_path_text(folder, project) ? project : folder;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path integration_worktree_path(const std::filesystem::path& project, std::int64_t mission) {
  return project / mission_worktrees_inside(mission) / "integracao";
}

std::filesystem::path landing_worktree_path(const std::filesystem::path& project, std::int64_t mission) {
  return project / mission_worktrees_inside(mission) / "levar";
}

std::filesystem::path mission_worktrees_inside(std::int64_t mission) {
  return std::filesystem::path(".morvik") / "worktrees" / std::to_string(mission);
}

Resultado<std::vector<std::filesystem::path>> listed_worktrees(const std::filesystem::path& project) {
  auto listed = git::list_worktrees(project);
  if (!listed) return std::unexpected(listed.error());
  std::vector<std::filesystem::path> folders;
  std::istringstream lines(*listed);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("worktree ")) continue;
    std::filesystem::path folder = line.substr(9);
    std::error_code error;
    if (auto canonical = std::filesystem::canonical(folder, error); !error) folder = std::move(canonical);
    folders.push_back(std::move(folder));
  }
  return folders;
}

Resultado<bool> is_listed_worktree(const std::filesystem::path& project, const std::filesystem::path& folder) {
  auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return std::unexpected(guarded.error());
  auto checked = guarded->conferir(folder);
  if (!checked) return std::unexpected(checked.error());
  const auto found = guarded->entrada(folder);
  if (!found) return std::unexpected(found.error());
  if (!*found || (*found)->tipo != TipoDeEntrada::pasta) return false;
  const auto listed = listed_worktrees(guarded->raiz());
  if (!listed) return std::unexpected(listed.error());
  const auto wanted = guarded->caminho(*checked);
  return std::ranges::any_of(
      *listed, [&](const std::filesystem::path& entry) { return plataforma::same_path_text(entry, wanted); });
}

Resultado<std::optional<std::filesystem::path>> find_branch_worktree(const std::filesystem::path& project,
                                                                     std::string_view branch) {
  const std::string head = "ref: refs/heads/" + std::string(branch);
  std::error_code error;
  if (auto guarded = PastaGuardada::abrir(project)) {
    if (auto git_dir = guarded->subpasta(".git")) return in_git_folder(project, *git_dir, head);
  }

  auto listed = git::list_worktrees(project);
  if (!listed) return std::unexpected(listed.error());
  auto canonical = std::filesystem::canonical(project, error);
  if (error) canonical = project;
  const std::string wanted = "branch refs/heads/" + std::string(branch);
  std::optional<std::string> current;
  std::istringstream lines(*listed);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("worktree ")) {
      current = line.substr(9);
    } else if (line == wanted && current) {
      if (plataforma::same_path_text(*current, canonical)) return project;
      return std::filesystem::path(*current);
    }
  }
  return std::nullopt;
}

std::filesystem::path landing_folder(const std::filesystem::path& project, std::int64_t mission,
                                     const std::optional<std::string>& target) {
  const auto landing = landing_worktree_path(project, mission);
  if (is_listed_worktree(project, landing).value_or(false)) return landing;
  if (target) {
    if (auto found = find_branch_worktree(project, *target); found && *found) return **found;
  }
  return project;
}

std::filesystem::path conflict_folder(const OpenMission& mission) {
  if (mission.mission.conflito->etapa == maestro::EtapaConflito::final) {
    return landing_folder(mission.project_path, mission.mission.id, mission.base_branch);
  }
  if (mission.integracao) return mission.integracao->worktree;
  return integration_worktree_path(mission.project_path, mission.mission.id);
}

}  // namespace morvik::estado
